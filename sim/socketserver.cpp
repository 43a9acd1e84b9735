#include "socketserver.h"

#include <dirent.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "connection.h"
#include "simbusprotocol.h"
#include "socketaccess.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kListenKey = 0;
constexpr uint64_t kWakeKey = 1;
// Connections taken per readiness of the listening socket, so that a flood of connects does not
// keep the loop from the connections it already has.
constexpr int kAcceptsPerWake = 16;
constexpr int kEventsPerWait = 64;

void log(const std::string& line) { std::fprintf(stderr, "vk_jointsim: %s\n", line.c_str()); }

// Tells a peer why it is not served and closes its socket. The socket is fresh, so the message
// fits its buffer; if not, the peer still sees the connection closed.
void refuse(int fd, const std::string& reason) {
    std::vector<uint8_t> message;
    simbus::appendMessage(message, simbus::MsgType::Refused,
                          reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
    (void)!::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

bool addToEpoll(int epollFd, int fd, uint32_t events, uint64_t key) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    return ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

// True when more than kSpareDescriptors descriptors are free: the process's soft limit less those
// open now (listed in /proc/self/fd, less the one that lists them). Without /proc, true.
bool descriptorsToSpare() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return errno == ENOENT;
    rlim_t open = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    return limit.rlim_cur > open - 1 + SocketServer::kSpareDescriptors;
}

bool modifyInEpoll(int epollFd, int fd, uint32_t events, uint64_t key) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    return ::epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event) == 0;
}

}  // namespace

SocketServer::SocketServer(Simulator& simulator) : simulator_(simulator) {}

SocketServer::~SocketServer() { stop(); }

bool SocketServer::listen(const std::string& path, std::string& error) {
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        error = "socket path too long or empty: " + path;
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            error = "a simulator already listens on " + path;
            return false;
        }
        ::unlink(path.c_str());  // left behind by a simulator that died
    }

    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listenFd_, 64) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

bool SocketServer::run(std::string& error) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeFd_ = wakeFd;
        wakeOpen_ = wakeFd >= 0;
    }
    if (epollFd_ < 0 || wakeFd < 0 || !addToEpoll(epollFd_, listenFd_, EPOLLIN, kListenKey) ||
        !addToEpoll(epollFd_, wakeFd, EPOLLIN, kWakeKey)) {
        error = std::string("cannot set up the event loop: ") + std::strerror(errno);
        return false;
    }
    running_ = true;
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& e) {
        running_ = false;
        error = std::string("cannot start the event loop: ") + e.what();
        return false;
    }
    return true;
}

void SocketServer::stop() {
    running_ = false;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        if (wakeOpen_) wake();
    }
    if (thread_.joinable()) thread_.join();
    connections_.clear();  // each leaves its bus, so no bus thread reaches it afterwards
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeOpen_ = false;
        flushIds_.clear();
        roomPending_ = false;
        wakePending_ = false;
    }
    acceptPaused_ = false;
    acceptFailureLogged_ = false;
    capLogged_ = false;
    for (int* fd : {&wakeFd_, &epollFd_, &listenFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

void SocketServer::wake() {
    if (wakePending_) return;
    wakePending_ = true;
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

void SocketServer::requestFlush(uint64_t connectionId) {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (!wakeOpen_) return;
    flushIds_.push_back(connectionId);
    // The loop looks at the list after every round, so it need not wake itself.
    if (std::this_thread::get_id() != loopThread_.load()) wake();
}

void SocketServer::busHasRoom() {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (!wakeOpen_) return;
    roomPending_ = true;
    wake();
}

int SocketServer::waitMs() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        if (!flushIds_.empty() || roomPending_) return 0;
    }
    if (!acceptPaused_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(acceptResumeAt_ - Clock::now());
    return static_cast<int>(std::max<int64_t>(left.count() + 1, 0));
}

void SocketServer::loop() {
    loopThread_ = std::this_thread::get_id();
    epoll_event events[kEventsPerWait];
    while (running_) {
        const int ready = ::epoll_wait(epollFd_, events, kEventsPerWait, waitMs());
        for (int i = 0; i < ready && running_; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key == kListenKey) {
                acceptReady();
            } else if (key == kWakeKey) {
                uint64_t count = 0;
                (void)!::read(wakeFd_, &count, sizeof(count));
            } else if (auto it = connections_.find(key); it != connections_.end()) {
                it->second.connection->event(events[i].events);
                update(it);
            }
        }
        resumeAcceptingIfDue();
        serviceWoken();
    }
}

void SocketServer::acceptReady() {
    for (int i = 0; i < kAcceptsPerWake; ++i) {
        // The last few descriptors are the process's own (a capture file, the C library, the
        // sanitizers' checks): connections never take them.
        if (!descriptorsToSpare()) {
            pauseAccepting(EMFILE);
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            acceptFailureLogged_ = false;
            admitPeer(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of file descriptors or memory, or anything else that would fail again at once:
        // the listening socket stays readable, so retrying now would only spin.
        if (errno != EAGAIN && errno != EWOULDBLOCK) pauseAccepting(errno);
        return;
    }
}

void SocketServer::pauseAccepting(int error) {
    if (!acceptFailureLogged_) {
        log(std::string("cannot accept a connection (") + std::strerror(error) +
            "): trying again every " + std::to_string(kAcceptBackoffMs) + " ms");
        acceptFailureLogged_ = true;
    }
    modifyInEpoll(epollFd_, listenFd_, 0, kListenKey);
    acceptPaused_ = true;
    acceptResumeAt_ = Clock::now() + std::chrono::milliseconds(kAcceptBackoffMs);
}

void SocketServer::resumeAcceptingIfDue() {
    if (!acceptPaused_ || Clock::now() < acceptResumeAt_) return;
    acceptPaused_ = false;
    modifyInEpoll(epollFd_, listenFd_, EPOLLIN, kListenKey);
}

void SocketServer::admitPeer(int fd) {
    uid_t uid = 0;
    if (!simbus::peerUid(fd, uid) || !simbus::trustedUid(uid)) {
        log("refused a connection from uid " + std::to_string(uid) +
            ": only this simulator's user (uid " + std::to_string(::geteuid()) +
            ") and root may join its buses");
        refuse(fd, "the simulator runs as another user");
        return;
    }
    if (connections_.size() >= kMaxConnections) {
        if (!capLogged_)
            log("refusing connections beyond " + std::to_string(kMaxConnections) + " at a time");
        capLogged_ = true;
        refuse(fd, "too many connections (at most " + std::to_string(kMaxConnections) + ")");
        return;
    }
    capLogged_ = false;
    const uint64_t id = nextId_++;
    auto connection = std::make_unique<Connection>(simulator_, *this, fd, id);
    if (!addToEpoll(epollFd_, fd, EPOLLIN, id)) {
        log(std::string("cannot watch a connection: ") + std::strerror(errno));
        return;  // the connection closes its socket
    }
    connections_.emplace(id, Slot{std::move(connection), EPOLLIN, true});
}

void SocketServer::serviceWoken() {
    std::vector<uint64_t> ids;
    bool room = false;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        ids.swap(flushIds_);
        room = roomPending_;
        roomPending_ = false;
        wakePending_ = false;
    }
    if (room) {
        std::vector<uint64_t> waiting;  // in id order
        for (const auto& [id, slot] : connections_)
            if (slot.connection->waitingForBus()) waiting.push_back(id);
        // Who goes first takes turns: the first may fill the bus again, and a sender without pause
        // must not keep the others off it.
        std::rotate(waiting.begin(), std::upper_bound(waiting.begin(), waiting.end(), firstToBus_),
                    waiting.end());
        if (!waiting.empty()) firstToBus_ = waiting.front();
        ids.insert(ids.begin(), waiting.begin(), waiting.end());
    }
    for (uint64_t id : ids) {
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        it->second.connection->service();
        update(it);
    }
}

void SocketServer::update(std::map<uint64_t, Slot>::iterator it) {
    Slot& slot = it->second;
    Connection& connection = *slot.connection;
    if (connection.finished()) {
        if (slot.registered) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection.fd(), nullptr);
        connections_.erase(it);
        return;
    }
    const uint32_t wanted = connection.wantedEvents();
    // A hung-up socket is reported whatever it is registered for: while the connection waits for
    // its bus it leaves epoll, and comes back once it can read again.
    if (wanted == 0 && connection.hungUp()) {
        if (slot.registered) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, connection.fd(), nullptr);
        slot.registered = false;
        return;
    }
    if (!slot.registered) {
        slot.registered = addToEpoll(epollFd_, connection.fd(), wanted, it->first);
    } else if (wanted != slot.events) {
        modifyInEpoll(epollFd_, connection.fd(), wanted, it->first);
    }
    slot.events = wanted;
}

}  // namespace sim

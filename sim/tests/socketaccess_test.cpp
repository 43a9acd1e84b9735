// Who may be at either end of the simulator's socket, and the per-user directory the socket lives
// in when no place is configured. The cases with a peer of another user fork a child that drops
// to that user, so they need root; elsewhere they are skipped.
#include "socketaccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "childprocess.h"
#include "simbusclient.h"
#include "simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Used as gid as well as uid; the expected error texts name this number.
constexpr uid_t kOtherUid = 65534;  // nobody
// Bound in milliseconds on every wait for a child process or a reply.
constexpr int kWaitMs = 10000;

// Environment variables set or unset for one test; the old values come back afterwards.
class Environment {
public:
    // Each name is restored once, to the value recorded by its first set, so setting it twice in
    // one test still brings back the value from before the test.
    ~Environment() {
        for (const auto& [name, old] : saved_) {
            if (old) {
                ::setenv(name.c_str(), old->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const char* value) {
        if (saved_.count(name) == 0) {
            const char* old = std::getenv(name.c_str());
            // An unset variable is stored as nullopt, so the destructor unsets it again instead of
            // setting it to an empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// A scratch directory under /tmp (reachable by every user), removed with all it holds.
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/vk-simbus-access-XXXXXX";
        // mkdtemp fills in the XXXXXX of name in place and creates the directory with mode 0700;
        // the chmod to 0755 lets a child running as another user reach paths inside.
        path_ = ::mkdtemp(name) ? name : "";
        ::chmod(path_.c_str(), 0755);
    }
    ~Scratch() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    // scratch / "fake.sock" gives path_ + "/fake.sock".
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than sun_path holds keeps the value-initialised last byte zero, so a
    // path that is too long is cut off rather than left unterminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    return addr;
}

// Connects client to a fake simulator listening at path: the fake's end of the connection, or -1.
int connectToFake(simbus::Client& client, const std::string& path) {
    const sockaddr_un addr = unixAddress(path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    int server = -1;
    // The client's connect completes against the listen backlog, so accept returns at once; the
    // listener is closed afterwards because only this one connection is needed.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::listen(listener, 1) == 0 && client.connect(path))
        server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return server;
}

void dropToOtherUserOrExit() {
    // The group is changed first, since a process that is no longer root can no longer change its
    // gid; exit code 10 marks a failed drop, apart from the 11-13 used later.
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(10);
}

TEST(SocketLocation, ComesFromTheEnvironmentElseFromADirectoryOfTheUsersOwn) {
    const std::string uid = std::to_string(::geteuid());
    struct Row {
        const char* vkSimbus;
        const char* xdgRuntimeDir;
        const char* tmpDir;
        std::string path;
        std::string privateDir;
    };
    // VK_SIMBUS wins; without it the socket goes straight into XDG_RUNTIME_DIR with no private
    // directory; otherwise into vk-simbus-<euid> under TMPDIR or /tmp, and that directory is
    // reported as privateDir.
    const Row rows[] = {
        {"/x/bus.sock", "/run/user/7", "/t", "/x/bus.sock", ""},
        {nullptr, "/run/user/7", "/t", "/run/user/7/vk-simbus.sock", ""},
        {nullptr, nullptr, "/t", "/t/vk-simbus-" + uid + "/vk-simbus.sock", "/t/vk-simbus-" + uid},
        {nullptr, nullptr, nullptr, "/tmp/vk-simbus-" + uid + "/vk-simbus.sock",
         "/tmp/vk-simbus-" + uid},
    };
    for (const Row& row : rows) {
        // A new Environment per row restores the variables at the end of each iteration, so rows
        // do not see each other's settings.
        Environment env;
        env.set("VK_SIMBUS", row.vkSimbus);
        env.set("XDG_RUNTIME_DIR", row.xdgRuntimeDir);
        env.set("TMPDIR", row.tmpDir);
        const auto location = simbus::defaultSocketLocation();
        EXPECT_EQ(location.path, row.path);
        EXPECT_EQ(location.privateDir, row.privateDir);
    }
}

TEST(PrivateDir, IsTakenOnlyWhenItIsARealDirectoryOfThisUserClosedToOthers) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
        bool create;
        bool needsRoot;
        std::string error;  // what follows the directory's name; "" when accepted
    };
    // mkdir's mode is reduced by the umask, so chmod sets the exact mode afterwards.
    auto dirWithMode = [](mode_t mode) {
        return [mode](const std::string& dir) {
            ::mkdir(dir.c_str(), 0700);
            ::chmod(dir.c_str(), mode);
        };
    };
    // create lets checkPrivateDir make a missing directory; the rows that pass create=true with a
    // wrongly made directory show it never overrides the checks, and the link row is refused even
    // though its target is private.
    const Row rows[] = {
        {"missing, made", [](const std::string&) {}, true, false, ""},
        {"missing", [](const std::string&) {}, false, false, ": No such file or directory"},
        {"private", dirWithMode(0700), false, false, ""},
        {"readable by all", dirWithMode(0755), true, false,
         " is open to other users (mode 0755, not 0700)"},
        {"enterable by others", dirWithMode(0701), false, false,
         " is open to other users (mode 0701, not 0700)"},
        {"a link to a private directory",
         [](const std::string& dir) {
             ::mkdir((dir + "-target").c_str(), 0700);
             ::symlink((dir + "-target").c_str(), dir.c_str());
         },
         true, false, " is not a directory"},
        {"a file", [](const std::string& dir) { ::close(::creat(dir.c_str(), 0600)); }, true, false,
         " is not a directory"},
        {"made first by another user",
         [](const std::string& dir) {
             ::mkdir(dir.c_str(), 0700);
             (void)!::chown(dir.c_str(), kOtherUid, kOtherUid);
         },
         true, true, " belongs to uid 65534, not to this user"},
    };
    for (const Row& row : rows) {
        if (row.needsRoot && ::geteuid() != 0) continue;
        Scratch scratch;
        const std::string dir = scratch / "vk-simbus-x";
        row.make(dir);
        std::string error;
        const bool ok = simbus::checkPrivateDir(dir, row.create, error);
        // The call must succeed exactly when the row expects no error.
        EXPECT_EQ(ok, row.error.empty()) << row.what << ": " << error;
        if (!row.error.empty()) {
            EXPECT_EQ(error, dir + row.error) << row.what;
        } else {
            struct stat st {};
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            // lstat, so that a link would not count; every accepted directory, including one made
            // by the call, ends with mode exactly 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << row.what;
        }
    }
}

TEST(PrivateDir, TheDefaultSocketServesItsUserAndNeitherEndUsesADirectoryOpenToOthers) {
    Scratch scratch;
    Environment env;
    env.set("VK_SIMBUS", nullptr);
    env.set("XDG_RUNTIME_DIR", nullptr);
    // With both variables unset, TMPDIR decides the place, so the private directory is made inside
    // the scratch directory, as in the third location row.
    env.set("TMPDIR", scratch.path().c_str());
    const std::string dir = scratch / ("vk-simbus-" + std::to_string(::geteuid()));

    sim::Simulator simulator;
    std::string error;
    ASSERT_TRUE(simulator.start(sim::SimulatorConfig(), error)) << error;
    EXPECT_EQ(simulator.socketPath(), dir + "/vk-simbus.sock");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    simbus::Client client;
    // Without a path the client looks in the same default location as the simulator.
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.list(kWaitMs));
    client.close();

    // Only the directory changes; the socket inside it is the same, yet both ends now refuse the
    // place.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    EXPECT_FALSE(client.connect()) << "a client does not use it";
    simulator.stop();
    EXPECT_FALSE(simulator.start(sim::SimulatorConfig(), error)) << "nor does a simulator";
    EXPECT_EQ(error, dir + " is open to other users (mode 0755, not 0700)");
}

TEST(PeerCredentials, AClientLeavesASimulatorOfAnotherUserWithoutAWord) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another uid";
    Scratch scratch;
    const std::string theirs = scratch / "theirs";
    // The directory belongs to the other user with mode 0700, so only the child, once running as
    // that user, can bind a socket there.
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUid, kOtherUid), 0);
    const std::string path = theirs + "/vk-simbus.sock";
    const sockaddr_un addr = unixAddress(path);
    // The child writes one byte once it is listening, so the client only tries after the socket
    // exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    simtest::ChildProcess child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0) {  // another user's listener: only async-signal-safe calls
        dropToOtherUserOrExit();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(11);
        (void)!::write(ready[1], "r", 1);
        // The listener accepts one connection and reads: read returning 0 means the client closed
        // without sending anything.
        const int peer = ::accept(listener, nullptr, nullptr);
        char bytes[64];
        // 0: the client went without sending anything.
        ::_exit(peer >= 0 && ::read(peer, bytes, sizeof(bytes)) == 0 ? 0 : 12);
    }
    ::close(ready[1]);
    char byte;
    pollfd p{ready[0], POLLIN, 0};
    // The poll bounds the wait, so a child that failed before writing ends the test instead of
    // hanging it.
    ASSERT_GT(::poll(&p, 1, kWaitMs), 0);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    testing::internal::CaptureStderr();
    simbus::Client client;
    const bool connected = client.connect(path);
    // The HELLO runs only if connect wrongly succeeded, and it would reach the other user's
    // listener.
    if (connected) client.hello(simbus::Kind::ControlCan, 0, "would be heard", 1000);
    // The second attempt fails too, yet the expected log holds the line only once.
    EXPECT_FALSE(client.connect(path));
    const std::string log = testing::internal::GetCapturedStderr();
    client.close();
    EXPECT_FALSE(connected);
    EXPECT_EQ(log, "simbus: not connecting to " + path +
                       ": the simulator there runs as uid 65534, not as this user\n")
        << "one line, however often the adapter is looked for";
    // Exit code 0 needs the child to have accepted a connection that closed with no bytes sent.
    EXPECT_EQ(child.exitCode(), 0) << "the other user's socket got nothing";
}

TEST(PeerCredentials, TheSimulatorRefusesAClientOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer under another uid";
    Scratch scratch;
    sim::Simulator simulator;
    sim::SimulatorConfig config;
    config.socketPath = scratch / "vk-simbus.sock";
    std::string error;
    ASSERT_TRUE(simulator.start(config, error)) << error;
    // As if the socket had been opened to everybody by mistake.
    ASSERT_EQ(::chmod(config.socketPath.c_str(), 0666), 0);
    const sockaddr_un addr = unixAddress(config.socketPath);

    testing::internal::CaptureStderr();
    simtest::ChildProcess child(::fork());
    ASSERT_GE(child.pid(), 0);
    if (child.pid() == 0) {  // another user's client: only async-signal-safe calls
        dropToOtherUserOrExit();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(11);
        // A hand-built LIST: a two-byte little-endian length of 1, counting only the type byte,
        // then the type.
        const uint8_t list[] = {1, 0, static_cast<uint8_t>(simbus::MsgType::List)};
        // The simulator may have closed the connection already: no SIGPIPE.
        (void)!::send(fd, list, sizeof(list), MSG_NOSIGNAL);
        uint8_t in[256];
        size_t got = 0;
        // Reads until the simulator closes (n <= 0); a wait longer than kWaitMs exits with 12.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0) ::_exit(12);
            const ssize_t n = ::read(fd, in + got, sizeof(in) - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // 0: exactly one REFUSED, then the end.
        const bool refused = got >= 3 && in[2] == static_cast<uint8_t>(simbus::MsgType::Refused) &&
                             got == 2u + (in[0] | in[1] << 8);
        ::_exit(refused ? 0 : 13);
    }
    const int code = child.exitCode();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_NE(log.find("vk_jointsim: refused a connection from uid 65534"), std::string::npos)
        << log;

    simbus::Client own;
    // The socket, now mode 0666, still serves its owner; only the peer's uid decided the refusal.
    ASSERT_TRUE(own.connect(config.socketPath));
    EXPECT_TRUE(own.list(kWaitMs)) << "its own user is served";
}

// A receive whose wait ends with nothing queued first takes what the simulator had already written
// to the socket (the reader thread may not have had a processor yet): a look right after a burst
// was written gets every frame of it, in order; the beginning of a frame is no frame yet, and the
// look does not wait for the rest.
TEST(Client, ALookGetsWhatTheSimulatorHadWrittenBeforeIt) {
    Scratch scratch;
    const std::string path = scratch / "fake.sock";
    simbus::Client client;
    const int server = connectToFake(client, path);
    ASSERT_GE(server, 0);

    constexpr uint32_t kFrames = 200;
    std::vector<uint8_t> burst;
    for (uint32_t id = 1; id <= kFrames + 1; ++id) {
        simbus::Frame frame;
        frame.id = id;
        uint8_t record[simbus::kFrameRecordSize];
        simbus::encodeFrame(frame, record);
        ASSERT_TRUE(simbus::appendMessage(burst, simbus::MsgType::Frame, record, sizeof record));
    }
    // The last frame is cut short: its first half goes with the burst, the rest later.
    const size_t whole = burst.size() / (kFrames + 1) * kFrames;
    const size_t cut = whole + (burst.size() - whole) / 2;
    ASSERT_EQ(::send(server, burst.data(), cut, MSG_NOSIGNAL), ssize_t(cut));
    for (uint32_t id = 1; id <= kFrames; ++id) {
        simbus::Frame frame;
        // A timeout of 0 does not wait, yet every frame the server wrote before the call is
        // returned in order.
        ASSERT_EQ(client.receiveFrame(frame, 0), simbus::RecvResult::Ok) << id;
        ASSERT_EQ(frame.id, id);
    }
    simbus::Frame frame;
    // Half a message is no frame yet, so the zero wait ends in Timeout instead of waiting for the
    // rest.
    EXPECT_EQ(client.receiveFrame(frame, 0), simbus::RecvResult::Timeout);
    ASSERT_EQ(::send(server, burst.data() + cut, burst.size() - cut, MSG_NOSIGNAL),
              ssize_t(burst.size() - cut));
    // Once the rest has been written, a zero-wait receive completes the 201st frame.
    ASSERT_EQ(client.receiveFrame(frame, 0), simbus::RecvResult::Ok);
    EXPECT_EQ(frame.id, kFrames + 1);
    ::close(server);
}

TEST(Client, AddsUpOverrunsAndTakesARefusalAsTheEnd) {
    Scratch scratch;
    const std::string path = scratch / "fake.sock";
    simbus::Client client;
    const int server = connectToFake(client, path);
    ASSERT_GE(server, 0);

    // Polls every millisecond until the condition holds or kWaitMs pass, then returns the
    // condition's last value, so one that became true at the deadline still counts.
    auto waitFor = [](auto condition) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!condition() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    ASSERT_TRUE(
        simbus::writeMessage(server, simbus::MsgType::Overrun, simbus::Writer().u32(5).data()));
    ASSERT_TRUE(
        simbus::writeMessage(server, simbus::MsgType::Overrun, simbus::Writer().u32(7).data()));
    // The two OVERRUN counts, 5 and 7, add up to 12 in the client.
    EXPECT_TRUE(waitFor([&] { return client.overrunFrames() == 12; })) << client.overrunFrames();

    testing::internal::CaptureStderr();
    const std::string reason = "too busy";
    // The REFUSED payload is the bare reason text, which the client writes into its single log
    // line.
    ASSERT_TRUE(simbus::writeMessage(server, simbus::MsgType::Refused,
                                     std::vector<uint8_t>(reason.begin(), reason.end())));
    ::close(server);
    EXPECT_TRUE(waitFor([&] { return client.gone(); }));
    // A refused connection stays gone, so a later LIST fails.
    EXPECT_FALSE(client.list(kWaitMs));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "simbus: the simulator refused the connection: too busy\n");
}

}  // namespace

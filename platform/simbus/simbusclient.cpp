/*
 * Implements Client: connect() opens a Unix stream socket, refuses a listener that is neither this
 * user nor root, and starts readerLoop, which sorts each incoming message into the frame or bulk
 * IN queue, a reply slot, the fault state or the overrun count, then wakes only the condition that
 * message concerns. Request methods hold requestMutex_, drop stale replies, write under
 * writeMutex_ and wait on answered_ for their reply type. Receives wait on received_ and then on
 * the reader's catch-up flags (handing_, catchingUp_). usbBulkOut registers its transfer id before
 * sending, spins briefly, waits, and cancels on timeout. connect() must come first; close() ends
 * the reader by shutting the socket down.
 */
#include "simbusclient.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

namespace simbus {

namespace {

// A negative timeout becomes 0 ms, so a wait_for with it only checks its predicate once.
std::chrono::milliseconds ms(int timeoutMs) {
    return std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

// One line on standard error per distinct refusal, so that an adapter scan repeated every few
// seconds does not fill the log with the same line.
void logRefusal(const std::string& line) {
    // Shared by every Client in the process; the set only grows, one entry per distinct line.
    static std::mutex mutex;
    static std::set<std::string> logged;
    std::lock_guard<std::mutex> lock(mutex);
    if (logged.insert(line).second) std::fprintf(stderr, "simbus: %s\n", line.c_str());
}

}  // namespace

Client::~Client() { close(); }

bool Client::connect() {
    const SocketLocation location = defaultSocketLocation();
    std::string error;
    // The private directory is checked only when it exists; a missing one is left to
    // connect(path), where ::connect then fails.
    if (!location.privateDir.empty() && ::access(location.privateDir.c_str(), F_OK) == 0 &&
        !checkPrivateDir(location.privateDir, false, error)) {
        logRefusal("not connecting to " + location.path + ": " + error);
        return false;
    }
    return connect(location.path);
}

bool Client::connect(const std::string& path) {
    // Reusing a client drops the old connection and joins its reader before fd_ is replaced.
    close();
    sockaddr_un addr{};
    // sun_path must also hold the terminating NUL that memcpy copies (size + 1 bytes), so a path
    // exactly as long as sun_path is rejected.
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    // Whoever listens there gets every frame this adapter sends and can put frames on its bus.
    uid_t uid = 0;
    // Refused also when the system cannot tell the peer's uid.
    if (!peerUid(fd, uid) || !trustedUid(uid)) {
        ::close(fd);
        logRefusal("not connecting to " + path + ": the simulator there runs as uid " +
                   std::to_string(uid) + ", not as this user");
        return false;
    }
    {
        // Leftovers of an earlier connection are cleared before the new reader starts; faultsSeen_
        // and overrunFrames_ carry on counting, and hello only compares faultsSeen_ with its own
        // earlier reading.
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.clear();
        bulkIn_.clear();
        replies_.clear();
        for (auto& awaited : bulkOutReplies_) awaited.second.reset();
        faults_ = FaultState();
        closing_ = false;
    }
    gone_ = false;
    // fd_ must be set before the thread starts, because readerLoop reads it.
    fd_ = fd;
    try {
        reader_ = std::thread([this] { readerLoop(); });
    } catch (const std::system_error&) {  // out of threads: as if no simulator listened
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

void Client::close() {
    // After a first close fd_ is -1, which makes the second call a no-op.
    if (fd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // closing_ lets a reader blocked on a full queue push its message and then leave its loop.
        closing_ = true;
    }
    // Shutting the socket down makes the reader's poll return and its read see the end; fd_ is
    // closed only after the join so its number cannot be reused while the reader still polls it.
    roomMade_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
    fd_ = -1;
}

// Takes every whole message already buffered before reading again; OutOfStep, where the framing
// cannot be followed, ends the connection like end of stream.
void Client::readerLoop() {
    MessageReader reader(fd_);
    Message msg;
    for (;;) {
        const MessageReader::Take taken = reader.take(msg);
        if (taken == MessageReader::Take::OutOfStep) break;
        if (taken == MessageReader::Take::Incomplete) {
            if (!fillFromSocket(reader)) break;
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Only the waiters a message concerns are woken: a receive is not stirred by a reply.
        bool received = false;
        bool answered = false;
        switch (msg.type) {
            case MsgType::Frame:
                // A FRAME shorter than the 24-byte record is dropped.
                if (msg.payload.size() < kFrameRecordSize) break;
                // The wait releases mutex_ while the queue holds kQueueLimit (1048576) frames, so
                // receives can drain it; while closing, it pushes past the limit.
                roomMade_.wait(lock, [this] { return frames_.size() < kQueueLimit || closing_; });
                frames_.push_back(decodeFrame(msg.payload.data()));
                received = true;
                break;
            case MsgType::UsbBulkIn:
                roomMade_.wait(lock, [this] { return bulkIn_.size() < kQueueLimit || closing_; });
                bulkIn_.push_back(std::move(msg.payload));
                received = true;
                break;
            case MsgType::UsbBulkOutReply: {
                Reader r(msg.payload);
                const uint32_t id = r.u32();
                const int32_t taken = r.i32();
                const auto awaited = bulkOutReplies_.find(id);
                // A reply for an id nobody waits for is dropped, but the seen count still grows,
                // so a sender watching that count also stops on another transfer's reply and then
                // checks its own entry.
                if (r.ok() && awaited != bulkOutReplies_.end()) awaited->second = taken;
                bulkOutRepliesSeen_.fetch_add(1);
                answered = true;
                break;
            }
            case MsgType::Faults: {
                Reader r(msg.payload);
                FaultState state;
                // Layout: one unplugged byte, then names each ended by a NUL; empty names are
                // skipped and a name without a final NUL is not kept. E.g. 01 'A' 'B' 00 00 'C' 00
                // gives unplugged with {"AB", "C"}.
                state.unplugged = r.u8() != 0;
                std::string name;
                for (uint8_t c : r.rest()) {
                    if (c != 0) {
                        name.push_back(static_cast<char>(c));
                    } else if (!name.empty()) {
                        state.failingCalls.insert(name);
                        name.clear();
                    }
                }
                faults_ = std::move(state);
                // hello waits for this count to change.
                ++faultsSeen_;
                received = true;  // an unplugged adapter's receive ends
                answered = true;
                break;
            }
            case MsgType::Overrun: {
                Reader r(msg.payload);
                const uint32_t lost = r.u32();
                // A truncated OVERRUN adds nothing.
                if (r.ok()) overrunFrames_ += lost;
                break;
            }
            case MsgType::Refused:
                // The simulator closes the connection right after it.
                logRefusal("the simulator refused the connection: " +
                           std::string(msg.payload.begin(), msg.payload.end()));
                break;
            case MsgType::HelloReply:
            case MsgType::StartReply:
            case MsgType::ControlReply:
            case MsgType::ListReply:
            case MsgType::UsbControlReply:
                // Only one waiter per reply type exists, since every request holds requestMutex_.
                replies_[msg.type].push_back(std::move(msg));
                answered = true;
                break;
            default:  // a message this client does not know: skipped
                break;
        }
        // Read under the lock; the notifies run after unlocking so woken waiters do not block at
        // once on mutex_.
        const bool closing = closing_;
        lock.unlock();
        if (received) received_.notify_all();
        if (answered) answered_.notify_all();
        if (closing) break;
    }
    {
        // Under the lock, so that a waiter between its check and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        gone_ = true;
    }
    received_.notify_all();
    answered_.notify_all();
}

bool Client::fillFromSocket(MessageReader& reader) {
    bool wake = false;
    {
        // Every whole message read is handed on; the beginning of one is not a message yet.
        std::lock_guard<std::mutex> lock(mutex_);
        // Every whole message has been handed on at this point, so receives waiting to catch up
        // are woken to check caughtUp() again.
        handing_ = false;
        wake = catchingUp_ > 0;
    }
    if (wake) received_.notify_all();
    pollfd readable{fd_, POLLIN, 0};
    // Waits without a timeout; EINTR retries, and close() ends the wait through shutdown.
    while (::poll(&readable, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    {
        // Set before the bytes leave the socket: until they are handed on, either the socket or
        // this flag shows them to a receive that waits for the reader.
        std::lock_guard<std::mutex> lock(mutex_);
        handing_ = true;
    }
    return reader.fillOnce() == MessageReader::Fill::Data;
}

bool Client::caughtUp() const {
    // A failing FIONREAD counts as caught up, so a receive cannot wait forever on it.
    if (handing_) return false;
    int unread = 0;
    return ::ioctl(fd_, FIONREAD, &unread) != 0 || unread == 0;
}

bool Client::write(MsgType type, const std::vector<uint8_t>& payload) {
    if (fd_ < 0 || gone_) return false;
    std::lock_guard<std::mutex> lock(writeMutex_);
    // writeMutex_ keeps concurrent messages from interleaving on the stream.
    return writeMessage(fd_, type, payload);
}

std::optional<Message> Client::awaitReply(MsgType type, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto& slot = replies_[type];
    // nullopt on timeout, or on the connection's end with nothing queued; a reply that came before
    // the end is still taken.
    if (!answered_.wait_for(lock, ms(timeoutMs), [&] { return !slot.empty() || gone_; }) ||
        slot.empty())
        return std::nullopt;
    Message msg = std::move(slot.front());
    slot.pop_front();
    return msg;
}

void Client::dropStale(MsgType type) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[type].clear();
}

std::optional<HelloResult> Client::hello(Kind kind, uint8_t bus, const std::string& name,
                                         int timeoutMs) {
    std::lock_guard<std::mutex> request(requestMutex_);
    dropStale(MsgType::HelloReply);
    uint64_t faultsBefore;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        faultsBefore = faultsSeen_;
    }
    Writer w;
    // Version, kind, bus, a zero byte, then the name's bytes without a terminator.
    w.u8(kProtocolVersion).u8(static_cast<uint8_t>(kind)).u8(bus).u8(0).text(name);
    if (!write(MsgType::Hello, w.data())) return std::nullopt;
    // One deadline covers both waits: with 2000 ms and a reply after 300 ms, about 1700 ms are
    // left for FAULTS.
    const auto deadline = std::chrono::steady_clock::now() + ms(timeoutMs);
    auto reply = awaitReply(MsgType::HelloReply, timeoutMs);
    if (!reply) return std::nullopt;
    Reader r(reply->payload);
    HelloResult result;
    result.status = static_cast<HelloStatus>(r.u8());
    // Three bytes between status and bitrate are skipped.
    r.u8();
    r.u8();
    r.u8();
    result.bitrate = r.u32();
    if (!r.ok()) return std::nullopt;
    // Waiting for the first FAULTS means faults() already shows the adapter's state when hello
    // returns Ok.
    if (result.status == HelloStatus::Ok) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!answered_.wait_until(lock, deadline,
                                  [&] { return faultsSeen_ != faultsBefore || gone_; }) ||
            faultsSeen_ == faultsBefore)
            return std::nullopt;
    }
    return result;
}

bool Client::start(uint32_t bitrate, int timeoutMs) {
    std::lock_guard<std::mutex> request(requestMutex_);
    dropStale(MsgType::StartReply);
    Writer w;
    w.u32(bitrate);
    if (!write(MsgType::Start, w.data())) return false;
    auto reply = awaitReply(MsgType::StartReply, timeoutMs);
    // Status byte 0 is ok; an empty payload counts as failure.
    return reply && !reply->payload.empty() && reply->payload[0] == 0;
}

// No reply is awaited, so stop does not take requestMutex_.
bool Client::stop() { return write(MsgType::Stop, {}); }

bool Client::sendFrame(const Frame& frame) {
    std::vector<uint8_t> payload(kFrameRecordSize);
    encodeFrame(frame, payload.data());
    return write(MsgType::Frame, payload);
}

template <class Queue>
RecvResult Client::awaitQueued(std::unique_lock<std::mutex>& lock, const Queue& queue,
                               int timeoutMs) {
    // An unplugged adapter is as gone as a closed connection, though it may come back.
    auto dead = [this] { return gone_ || faults_.unplugged; };
    // After the timed wait, an empty queue leads to a second wait without a timeout that ends once
    // the reader has handed on what the socket held; catchingUp_ makes fillFromSocket notify for
    // it.
    received_.wait_for(lock, ms(timeoutMs), [&] { return !queue.empty() || dead(); });
    if (queue.empty() && !dead()) {
        ++catchingUp_;
        received_.wait(lock, [&] { return !queue.empty() || dead() || caughtUp(); });
        --catchingUp_;
    }
    if (!queue.empty()) return RecvResult::Ok;
    return dead() ? RecvResult::Gone : RecvResult::Timeout;
}

RecvResult Client::receiveFrame(Frame& frame, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const RecvResult result = awaitQueued(lock, frames_, timeoutMs);
    if (result != RecvResult::Ok) return result;
    frame = frames_.front();
    frames_.pop_front();
    lock.unlock();
    // A full queue may have stopped the reader.
    roomMade_.notify_all();  // the reader may wait for room
    return RecvResult::Ok;
}

void Client::clearFrames() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_.clear();
    }
    // Emptying the queue may free a reader waiting for room.
    roomMade_.notify_all();
}

std::optional<std::string> Client::control(const std::string& text, int timeoutMs) {
    std::lock_guard<std::mutex> request(requestMutex_);
    dropStale(MsgType::ControlReply);
    Writer w;
    w.text(text);
    if (!write(MsgType::Control, w.data())) return std::nullopt;
    auto reply = awaitReply(MsgType::ControlReply, timeoutMs);
    if (!reply) return std::nullopt;
    return std::string(reply->payload.begin(), reply->payload.end());
}

std::optional<std::vector<BusInfo>> Client::list(int timeoutMs) {
    std::lock_guard<std::mutex> request(requestMutex_);
    dropStale(MsgType::ListReply);
    if (!write(MsgType::List, {})) return std::nullopt;
    auto reply = awaitReply(MsgType::ListReply, timeoutMs);
    if (!reply) return std::nullopt;
    Reader r(reply->payload);
    // A count byte, then five bytes per bus: a count of 2 needs 11 bytes, and anything shorter
    // makes r.ok() false and yields nullopt.
    std::vector<BusInfo> buses(r.u8());
    for (auto& bus : buses) {
        bus.bitrate = r.u32();
        bus.gsUsb = static_cast<GsUsbState>(r.u8());
    }
    if (!r.ok()) return std::nullopt;
    return buses;
}

std::optional<UsbControlResult> Client::usbControl(const UsbSetup& setup,
                                                   const std::vector<uint8_t>& outData,
                                                   int timeoutMs) {
    std::lock_guard<std::mutex> request(requestMutex_);
    dropStale(MsgType::UsbControlReply);
    Writer w;
    // The 8-byte setup packet, then the OUT data.
    w.u8(setup.requestType).u8(setup.request).u16(setup.value).u16(setup.index).u16(setup.length);
    w.bytes(outData.data(), outData.size());
    if (!write(MsgType::UsbControl, w.data())) return std::nullopt;
    auto reply = awaitReply(MsgType::UsbControlReply, timeoutMs);
    if (!reply) return std::nullopt;
    Reader r(reply->payload);
    UsbControlResult result;
    result.result = r.i32();
    if (!r.ok()) return std::nullopt;
    result.data = r.rest();
    return result;
}

std::optional<int32_t> Client::usbBulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes,
                                          int timeoutMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Registered before sending, so a reply that comes before the wait starts is kept; reset
        // clears a value left from an earlier use of the id.
        bulkOutReplies_[transferId].reset();
    }
    const uint64_t repliesBefore = bulkOutRepliesSeen_.load();
    Writer w;
    w.u32(transferId).bytes(bytes.data(), bytes.size());
    std::optional<int32_t> taken;
    if (write(MsgType::UsbBulkOut, w.data())) {
        // The reply comes within the simulator's turn-around: watched for a short while before
        // the wait below, so that a sender is not put to sleep and woken again for every
        // transfer.
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + ms(timeoutMs);
        const auto watchEnd = std::min(deadline, start + std::chrono::milliseconds(kReplyWatchMs));
        // Yields for at most kReplyWatchMs (1 ms), less when timeoutMs is smaller (0 skips it),
        // ending early on any bulk OUT reply or the connection's end.
        while (bulkOutRepliesSeen_.load() == repliesBefore && !gone_.load() &&
               std::chrono::steady_clock::now() < watchEnd)
            std::this_thread::yield();
        taken = awaitBulkOutReply(transferId, deadline);
        // Given up on, the transfer is cancelled so that it cannot still go out unannounced; the
        // adapter answers the cancel with what it had taken by then.
        if (!taken) {
            Writer cancel;
            cancel.u32(transferId);
            // If the cancel cannot be written, taken stays nullopt.
            if (write(MsgType::UsbBulkOutCancel, cancel.data()))
                taken = awaitBulkOutReply(
                    transferId, std::chrono::steady_clock::now() + ms(kBulkOutCancelWaitMs));
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Erased on every path, so later replies for this id are dropped by the reader.
    bulkOutReplies_.erase(transferId);
    return taken;
}

std::optional<int32_t> Client::awaitBulkOutReply(uint32_t transferId,
                                                 std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The entry stays while its sender waits: a reply to the cancel can still come.
    std::optional<int32_t>& reply = bulkOutReplies_[transferId];
    answered_.wait_until(lock, deadline, [&] { return reply.has_value() || gone_; });
    const std::optional<int32_t> taken = reply;
    reply.reset();
    return taken;
}

RecvResult Client::receiveBulkIn(std::vector<uint8_t>& bytes, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const RecvResult result = awaitQueued(lock, bulkIn_, timeoutMs);
    if (result != RecvResult::Ok) return result;
    bytes = std::move(bulkIn_.front());
    bulkIn_.pop_front();
    lock.unlock();
    roomMade_.notify_all();
    return RecvResult::Ok;
}

RecvResult Client::waitBulkIn(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Nothing is popped, so no room is made and roomMade_ is not notified.
    return awaitQueued(lock, bulkIn_, timeoutMs);
}

FaultState Client::faults() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, so the caller's view does not change when the next FAULTS arrives.
    return faults_;
}

uint64_t Client::overrunFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrunFrames_;
}

}  // namespace simbus

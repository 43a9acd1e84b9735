// A connection to the simulated CAN bus as one participant (one adapter channel), used by the
// ControlCAN and ZLG stand-ins, the simulated gs_usb transport, tools and tests. It connects only
// to a simulator that runs as this user or as root (socketaccess.h); a refused socket is logged
// once on standard error and the adapter is then simply absent.
//
// Threads: any thread may call any member; a send and a receive may run at the same time.
// An internal reader thread takes every message off the socket: frames and bulk IN transfers go
// to bounded queues (when one is full the reader stops reading and the simulator, like a CAN
// controller, loses what it cannot hand over and reports it in OVERRUN), replies and the FAULTS
// state go to their slots; each kind of waiter has its own condition (of mutex_), so a message
// wakes only those it concerns. A receive whose wait ends with its queue empty first lets the
// reader hand on what the simulator had already written to the socket (the reader may not have
// had a processor yet): an empty receive means nothing had come to this participant's socket when
// its wait ended. mutex_ guards the queues, the reply slots (bulk OUT replies are kept only for
// transfers a sender waits for), the fault state, the overrun count and the reader's hand-on
// state; writeMutex_ guards socket writes; requestMutex_ keeps one request/reply exchange (HELLO,
// START, CONTROL, LIST, USB control) in flight at a time. Lock order: requestMutex_, then
// writeMutex_, then mutex_ (never two of the last two at once).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simbusprotocol.h"
#include "socketaccess.h"

namespace simbus {

struct HelloResult {
    HelloStatus status = HelloStatus::NoSuchBus;
    uint32_t bitrate = 0;  // the bus's rate in bit/s
};

// What the simulator currently imposes on this participant's adapter.
struct FaultState {
    bool unplugged = false;
    std::set<std::string> failingCalls;  // vendor call names, e.g. "VCI_InitCAN"
    bool fails(const std::string& call) const { return failingCalls.count(call) != 0; }
};

struct BusInfo {
    uint32_t bitrate = 0;
    GsUsbState gsUsb = GsUsbState::Unplugged;
};

struct UsbSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
};

struct UsbControlResult {
    int32_t result = -1;        // bytes transferred, negative: stalled or failed
    std::vector<uint8_t> data;  // IN data
};

enum class RecvResult { Ok, Timeout, Gone };

class Client {
public:
    // Bound of each receive queue, in messages.
    static constexpr size_t kQueueLimit = 1u << 20;
    static constexpr int kReplyWatchMs = 1;
    // The simulator answers a cancel at once; this bounds the wait of one that stopped running.
    static constexpr int kBulkOutCancelWaitMs = 1000;

    Client() = default;
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects to the simulator's socket at the default location (after checking its private
    // directory when it has one) or at path. False when no simulator listens there or the one
    // that does runs as another user.
    bool connect();
    bool connect(const std::string& path);
    // Closes the connection and joins the reader thread. Safe to call twice. connect() and close()
    // must not overlap other calls on the same client.
    void close();

    // Joins a bus. Waits for HELLO_REPLY and, when it is ok, the first FAULTS.
    // nullopt: no answer within timeoutMs or the connection is gone.
    std::optional<HelloResult> hello(Kind kind, uint8_t bus, const std::string& name,
                                     int timeoutMs = 2000);
    // Starts the channel at bitrate (bit/s). True when START_REPLY says ok.
    bool start(uint32_t bitrate, int timeoutMs = 2000);
    bool stop();

    bool sendFrame(const Frame& frame);
    // Waits up to timeoutMs (0: just look) for the next received frame; Timeout only once the
    // reader has handed on what the simulator had written before the wait ended. Gone when the
    // connection ended or the adapter is unplugged and no frame is left.
    RecvResult receiveFrame(Frame& frame, int timeoutMs);
    void clearFrames();

    // A CONTROL text and its reply text ("ok", "ok <data>", "error: <why>").
    std::optional<std::string> control(const std::string& text, int timeoutMs = 2000);
    std::optional<std::vector<BusInfo>> list(int timeoutMs = 2000);

    // gs_usb participants only.
    std::optional<UsbControlResult> usbControl(const UsbSetup& setup,
                                               const std::vector<uint8_t>& outData,
                                               int timeoutMs = 1000);
    // Sends one bulk OUT transfer and waits for its reply: the bytes the adapter took (negative:
    // it failed the transfer and took none). When no reply came within timeoutMs the transfer is
    // cancelled and its reply then tells what the adapter had taken before the cancel (0: none,
    // and they never go out). nullopt: not even the cancel was answered within
    // kBulkOutCancelWaitMs, or the connection is gone, so what the adapter took is unknown.
    // The first kReplyWatchMs of the wait watch for the reply without sleeping (the thread gives
    // its processor away between looks).
    std::optional<int32_t> usbBulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes,
                                      int timeoutMs = 1000);
    // Waits up to timeoutMs (0: just look) for the next bulk IN transfer; Timeout as for
    // receiveFrame. Gone when the connection ended or the adapter is unplugged and no transfer is
    // left.
    RecvResult receiveBulkIn(std::vector<uint8_t>& bytes, int timeoutMs);
    // As receiveBulkIn, but leaves the transfer queued: Ok when one is there.
    RecvResult waitBulkIn(int timeoutMs);

    FaultState faults() const;
    // Frames (or bulk IN transfers) the simulator could not hand to this participant because it
    // did not read them in time, summed over the OVERRUN messages received.
    uint64_t overrunFrames() const;
    // True once the simulator closed the connection or it failed.
    bool gone() const { return gone_.load(); }
    bool connected() const { return fd_ >= 0 && !gone_.load(); }

private:
    void readerLoop();
    // Reader thread: waits until the socket is readable and reads what it holds into reader.
    // False at the end of the stream.
    bool fillFromSocket(MessageReader& reader);
    // True when no whole message the simulator wrote is left on its way from the socket to the
    // queues. Caller holds mutex_.
    bool caughtUp() const;
    bool write(MsgType type, const std::vector<uint8_t>& payload);
    // Waits for a reply of this type (or the connection's end). Caller holds requestMutex_.
    std::optional<Message> awaitReply(MsgType type, int timeoutMs);
    // Drops a late reply to an earlier, timed-out request so that it cannot answer the next one.
    void dropStale(MsgType type);
    // Waits until deadline for the reply to an awaited bulk OUT transfer and takes it.
    std::optional<int32_t> awaitBulkOutReply(uint32_t transferId,
                                             std::chrono::steady_clock::time_point deadline);
    // Waits until queue holds an entry or the adapter is gone. Caller holds lock on mutex_.
    template <class Queue>
    RecvResult awaitQueued(std::unique_lock<std::mutex>& lock, const Queue& queue, int timeoutMs);

    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> gone_{false};
    bool closing_ = false;  // mutex_
    // The reader may hold whole messages read from the socket that it has not handed on (mutex_).
    bool handing_ = false;
    int catchingUp_ = 0;  // receives waiting for the reader to hand on what it holds (mutex_)

    std::mutex requestMutex_;
    std::mutex writeMutex_;
    mutable std::mutex mutex_;
    std::condition_variable received_;  // a frame or bulk IN transfer, the faults, the end
    std::condition_variable answered_;  // a reply, a bulk OUT reply, the faults, the end
    std::condition_variable roomMade_;  // a receive queue gave room, or the client closes
    std::deque<Frame> frames_;
    std::deque<std::vector<uint8_t>> bulkIn_;
    std::map<MsgType, std::deque<Message>> replies_;
    // The transfers whose reply a sender waits for, with their replies once come; replies to
    // others are dropped.
    std::map<uint32_t, std::optional<int32_t>> bulkOutReplies_;
    std::atomic<uint64_t> bulkOutRepliesSeen_{0};  // bulk OUT replies received, ever
    FaultState faults_;
    uint64_t faultsSeen_ = 0;
    uint64_t overrunFrames_ = 0;
};

}  // namespace simbus

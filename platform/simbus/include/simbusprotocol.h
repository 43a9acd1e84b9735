// The simulated CAN bus socket protocol (docs/simbus-protocol.md): message types, the 24-byte
// frame record, little-endian packing helpers and whole-message socket I/O.
// Used by the simulator (sim/) and by every client (simbusclient.h). Plain functions without
// shared state; callers serialise writes to one socket themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace simbus {

constexpr uint8_t kProtocolVersion = 1;
// Payload limit: the u16 length counts the type byte as well.
constexpr size_t kMaxPayload = 0xFFFF - 1;

enum class MsgType : uint8_t {
    Hello = 0x01,
    Start = 0x02,
    Stop = 0x03,
    Frame = 0x04,
    Control = 0x06,
    List = 0x07,
    UsbControl = 0x10,
    UsbBulkOut = 0x11,
    UsbBulkOutCancel = 0x12,
    HelloReply = 0x81,
    StartReply = 0x82,
    Faults = 0x85,
    ControlReply = 0x86,
    ListReply = 0x87,
    Overrun = 0x88,
    Refused = 0x89,
    UsbControlReply = 0x90,
    UsbBulkOutReply = 0x91,
    UsbBulkIn = 0x92,
};

// Adapter kind declared in HELLO. Faults are kept per (kind, bus).
enum class Kind : uint8_t { Tool = 0, ControlCan = 1, Zlg = 2, GsUsb = 3, Count };

enum class HelloStatus : uint8_t { Ok = 0, NoSuchBus = 1, AdapterBusy = 2, Unplugged = 3 };

enum class GsUsbState : uint8_t { Free = 0, InUse = 1, Unplugged = 2 };
// "free", "in-use" or "unplugged", as the simulator's commands and tools write the state.
const char* gsUsbStateName(GsUsbState state);

// Flag bits of the frame record's identifier, as SocketCAN.
constexpr uint32_t kIdExtended = 1u << 31;
constexpr uint32_t kIdRemote = 1u << 30;
constexpr uint32_t kIdError = 1u << 29;
constexpr uint32_t kIdMask = 0x1FFFFFFF;

struct Frame {
    uint32_t id = 0;  // identifier with the flag bits above
    uint8_t len = 0;  // 0..8
    uint8_t flags = 0;
    uint8_t data[8] = {};
    uint64_t timestampUs = 0;  // since the simulator started; 0 from a participant
};

constexpr size_t kFrameRecordSize = 24;

void encodeFrame(const Frame& frame, uint8_t* out);  // writes kFrameRecordSize bytes
Frame decodeFrame(const uint8_t* in);                // reads kFrameRecordSize bytes

// Appends little-endian values to a payload.
class Writer {
public:
    Writer& u8(uint8_t v);
    Writer& u16(uint16_t v);
    Writer& u32(uint32_t v);
    Writer& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Writer& u64(uint64_t v);
    Writer& bytes(const void* data, size_t n);
    Writer& text(const std::string& s) { return bytes(s.data(), s.size()); }
    std::vector<uint8_t>& data() { return buf_; }

private:
    std::vector<uint8_t> buf_;
};

// Reads little-endian values from a payload; a read past the end sets !ok() and yields 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t n) : p_(data), n_(n) {}
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    bool bytes(void* out, size_t n);
    std::vector<uint8_t> rest();
    size_t remaining() const { return n_ - pos_; }
    bool ok() const { return ok_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

struct Message {
    MsgType type = MsgType::Hello;
    std::vector<uint8_t> payload;
};

// Appends one whole message (length, type, payload) to out. False, and nothing appended, when the
// payload is longer than kMaxPayload.
bool appendMessage(std::vector<uint8_t>& out, MsgType type, const uint8_t* payload, size_t n);

// Writes one whole message (retrying short writes and EINTR). False when the peer is gone or the
// payload is longer than kMaxPayload. Never raises SIGPIPE.
bool writeMessage(int fd, MsgType type, const uint8_t* payload, size_t n);
inline bool writeMessage(int fd, MsgType type, const std::vector<uint8_t>& payload) {
    return writeMessage(fd, type, payload.data(), payload.size());
}
// Blocks until one whole message arrived. False on end of stream or error. Reads exactly the
// message's bytes (three reads); a stream's reader thread uses MessageReader instead.
bool readMessage(int fd, Message& msg);

// Reads the messages of one stream through a buffer, so that a burst of small messages costs
// few system calls. One thread per reader: it calls take() until Incomplete, then fillOnce() once
// the socket is readable (a blocking socket's reader may wait for that in poll()).
class MessageReader {
public:
    explicit MessageReader(int fd) : fd_(fd), buf_(size_t{64} * 1024) {}

    enum class Fill { Data, Again, End };
    // One read of what the socket holds. Again: nothing there now; End: end of stream or error.
    Fill fillOnce();
    enum class Take { Whole, Incomplete, OutOfStep };
    // The next whole message already read, without reading.
    Take take(Message& msg);

private:
    int fd_;
    std::vector<uint8_t> buf_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// The CAN controller's bit count of a frame without stuff bits, including the intermission:
// what pacing and the benchmarks use as the frame time at a bus rate.
uint32_t frameBits(const Frame& frame);

}  // namespace simbus

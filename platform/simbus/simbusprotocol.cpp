/*
 * Encodes the simulated bus's wire formats. A frame is a fixed 24-byte record, payload fields go
 * through the little-endian Writer and Reader, and a message is a 16-bit little-endian length, a
 * type byte and the payload, where the length counts the type byte plus the payload. writeMessage
 * and readMessage move one whole message with blocking socket calls. MessageReader works over a
 * non-blocking socket instead: fillOnce reads once into its buffer, then take is called repeatedly
 * to split off whole messages until it reports Incomplete. frameBits gives the bus time of a frame
 * in bits for rate timing.
 */
#include "simbusprotocol.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace simbus {

namespace {

// Stores v least significant byte first: 0x11223344 becomes the bytes 44 33 22 11.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Inverse of put32: p[0] is the lowest byte.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Loops because send may take fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE, so the caller just sees false; interrupted calls are retried.
bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t done = ::send(fd, p, n, MSG_NOSIGNAL);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Reads exactly n bytes. End of stream (read returns 0) before n bytes counts as failure, so a
// caller never gets a partial record reported as whole.
bool readAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, p, n);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// Layout: id at 0 to 3, len at 4, flags at 5, two zero bytes at 6 and 7, data at 8 to 15, and the
// timestamp as low then high 32-bit halves at 16 and 20. out must hold 24 bytes, and all 8 data
// bytes are copied whatever len says.
void encodeFrame(const Frame& frame, uint8_t* out) {
    put32(out, frame.id);
    out[4] = frame.len;
    out[5] = frame.flags;
    out[6] = 0;
    out[7] = 0;
    std::memcpy(out + 8, frame.data, 8);
    put32(out + 16, static_cast<uint32_t>(frame.timestampUs));
    put32(out + 20, static_cast<uint32_t>(frame.timestampUs >> 32));
}

// Mirrors encodeFrame; bytes 6 and 7 are ignored.
Frame decodeFrame(const uint8_t* in) {
    Frame frame;
    frame.id = get32(in);
    frame.len = in[4];
    frame.flags = in[5];
    std::memcpy(frame.data, in + 8, 8);
    frame.timestampUs = uint64_t(get32(in + 16)) | uint64_t(get32(in + 20)) << 32;
    return frame;
}

// Each Writer call appends to buf_ and returns the writer, so fields chain in wire order.
Writer& Writer::u8(uint8_t v) {
    buf_.push_back(v);
    return *this;
}

Writer& Writer::u16(uint16_t v) {
    buf_.push_back(static_cast<uint8_t>(v));
    buf_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

Writer& Writer::u32(uint32_t v) {
    uint8_t b[4];
    put32(b, v);
    buf_.insert(buf_.end(), b, b + 4);
    return *this;
}

// Low half first, matching Reader::u64.
Writer& Writer::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    return u32(static_cast<uint32_t>(v >> 32));
}

Writer& Writer::bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
    return *this;
}

// On short input this and the other readers return 0, because bytes zero-fills its output on
// failure.
uint8_t Reader::u8() {
    uint8_t v = 0;
    bytes(&v, 1);
    return v;
}

uint16_t Reader::u16() {
    uint8_t b[2] = {};
    bytes(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t Reader::u32() {
    uint8_t b[4] = {};
    bytes(b, 4);
    return get32(b);
}

uint64_t Reader::u64() {
    uint64_t low = u32();
    return low | uint64_t(u32()) << 32;
}

// Compares n with the remaining n_ - pos_ rather than pos_ + n with n_, so a huge n cannot wrap
// around. Once a read fails, ok_ stays false and every later read yields zeros, so a whole payload
// can be decoded and ok_ checked once. Example: n_ = 5, pos_ = 4, u32 asks for 4 > 1 and gets 0.
bool Reader::bytes(void* out, size_t n) {
    if (!ok_ || n > n_ - pos_) {
        ok_ = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
}

// Returns all unread bytes and consumes them; it does not look at ok_.
std::vector<uint8_t> Reader::rest() {
    std::vector<uint8_t> out(p_ + pos_, p_ + n_);
    pos_ = n_;
    return out;
}

// For a 3-byte payload the length is 4, written 04 00, then the type, then the payload. A payload
// above kMaxPayload is refused with nothing appended.
bool appendMessage(std::vector<uint8_t>& out, MsgType type, const uint8_t* payload, size_t n) {
    if (n > kMaxPayload) return false;
    const size_t length = n + 1;
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(type));
    out.insert(out.end(), payload, payload + n);
    return true;
}

bool writeMessage(int fd, MsgType type, const uint8_t* payload, size_t n) {
    // One buffer, one send: small messages stay whole even when two threads write in turn.
    std::vector<uint8_t> buf;
    // 3 is the two length bytes plus the type byte.
    buf.reserve(3 + n);
    return appendMessage(buf, type, payload, n) && writeAll(fd, buf.data(), buf.size());
}

// Blocking read of length, type, then length - 1 payload bytes. Any short read returns false, and
// msg may already hold the new type.
bool readMessage(int fd, Message& msg) {
    uint8_t head[2];
    if (!readAll(fd, head, 2)) return false;
    const size_t length = size_t(head[0]) | size_t(head[1]) << 8;
    if (length == 0) return false;  // no type byte: the stream is out of step
    uint8_t type = 0;
    if (!readAll(fd, &type, 1)) return false;
    msg.type = static_cast<MsgType>(type);
    msg.payload.resize(length - 1);
    // The empty check skips a zero-length read.
    return msg.payload.empty() || readAll(fd, msg.payload.data(), msg.payload.size());
}

// Moves unread bytes to the front, then reads once into the free space. It reports Data when bytes
// arrived or the buffer was already full, Again when the non-blocking socket has nothing yet, and
// End on end of stream or any other error.
MessageReader::Fill MessageReader::fillOnce() {
    if (begin_ > 0) {  // keep the unread part at the front
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buf_.size()) return Fill::Data;  // full of whole messages: take them first
    for (;;) {
        const ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (got > 0) {
            end_ += static_cast<size_t>(got);
            return Fill::Data;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Fill::Again;
        // Reached on got == 0, end of stream, or on an error other than EINTR, EAGAIN or
        // EWOULDBLOCK.
        return Fill::End;
    }
}

// Whole means one message was copied into msg and consumed. Incomplete means more bytes are
// needed, and the buffer is grown when the message is larger than it, so a later fillOnce can hold
// all of it. For example, a length of 300 in a 256-byte buffer resizes it to 302.
MessageReader::Take MessageReader::take(Message& msg) {
    if (end_ - begin_ < 2) return Take::Incomplete;
    const size_t length = size_t(buf_[begin_]) | size_t(buf_[begin_ + 1]) << 8;
    if (length == 0) return Take::OutOfStep;  // no type byte: the stream is out of step
    if (end_ - begin_ < 2 + length) {
        if (buf_.size() < 2 + length) buf_.resize(2 + length);  // the largest is 2 + 0xFFFF bytes
        return Take::Incomplete;
    }
    const uint8_t* p = buf_.data() + begin_ + 2;
    msg.type = static_cast<MsgType>(p[0]);
    msg.payload.assign(p + 1, p + length);
    begin_ += 2 + length;
    // Resetting both indices once all is consumed spares the next fillOnce a memmove.
    if (begin_ == end_) begin_ = end_ = 0;
    return Take::Whole;
}

// Example: a standard identifier with len 8 costs 47 + 64 = 111 bits, and an extended remote frame
// costs 67. A len above 8 counts as 8.
uint32_t frameBits(const Frame& frame) {
    // Start of frame, arbitration, control, CRC, ACK, end of frame and intermission: 47 bits with
    // an 11-bit identifier, 67 with a 29-bit one; a remote frame carries no data.
    const uint32_t overhead = (frame.id & kIdExtended) ? 67 : 47;
    const uint32_t len = frame.len > 8 ? 8 : frame.len;
    return overhead + ((frame.id & kIdRemote) ? 0 : 8 * len);
}

// Unplugged, and any value not listed, fall through to "unplugged".
const char* gsUsbStateName(GsUsbState state) {
    switch (state) {
        case GsUsbState::Free:
            return "free";
        case GsUsbState::InUse:
            return "in-use";
        case GsUsbState::Unplugged:
            break;
    }
    return "unplugged";
}

}  // namespace simbus

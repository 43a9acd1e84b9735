/*
 * Implements the server side of CANopen SDO transfers, taking one 8-byte request and filling one
 * 8-byte response, on top of the object dictionary in od_. handle picks a handler from the top
 * three bits of the first request byte. Initiate requests start a fresh transfer, and segment
 * requests continue the transfer remembered in state_, index_, subIndex_, buffer_, offset_ and
 * toggle_. Downloads gather segments in buffer_ and write the whole value to the dictionary on the
 * last one. Uploads read the value up front and hand it out seven bytes per segment, and every
 * error path ends in abortTransfer, which clears the transfer state.
 */
#include "sdoserver.h"

#include <cstring>

namespace simjoint {

namespace {

// The index is little-endian in request bytes 1 and 2, so bytes 0x40 0x60 give 0x6040.
uint16_t indexOf(const uint8_t* rq) { return uint16_t(rq[1] | (rq[2] << 8)); }

void putMux(uint8_t* rs, uint16_t index, uint8_t subIndex) {
    rs[1] = uint8_t(index);
    rs[2] = uint8_t(index >> 8);
    rs[3] = subIndex;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void SdoServer::reset() {
    state_ = State::Idle;
    buffer_.clear();
    offset_ = 0;
    toggle_ = 0;
}

// Always returns true so callers can return its result directly, because an abort is still a
// response to send. The state is reset first, so a later segment request finds Idle and is
// refused.
bool SdoServer::abortTransfer(uint16_t index, uint8_t subIndex, uint32_t code, uint8_t* rs) {
    reset();
    std::memset(rs, 0, 8);
    rs[0] = 0x80;
    putMux(rs, index, subIndex);
    put32(rs + 4, code);
    return true;
}

// Returns whether response holds something to send; only a client abort gives false. The response
// is zeroed first so that unused bytes go out as 0.
bool SdoServer::handle(const uint8_t request[8], uint8_t response[8]) {
    std::memset(response, 0, 8);
    // The client command specifier sits in bits 5 to 7; for example 0x40 >> 5 = 2, which is an
    // initiate upload.
    const uint8_t ccs = request[0] >> 5;
    switch (ccs) {
        case 0:
            return downloadSegment(request, response);
        case 1:
            return initiateDownload(request, response);
        case 2:
            return initiateUpload(request, response);
        case 3:
            return uploadSegment(request, response);
        case 4:  // abort from the client: no answer
            reset();
            return false;
        default:
            // Specifiers 5 to 7 get an abort that carries the mux taken from the request.
            return abortTransfer(indexOf(request), request[3], abort_code::kUnknownCommand,
                                 response);
    }
}

bool SdoServer::initiateDownload(const uint8_t* rq, uint8_t* rs) {
    // A new initiate drops any transfer still in progress.
    reset();
    const uint16_t index = indexOf(rq);
    const uint8_t sub = rq[3];
    // A nonzero code from the override aborts before the dictionary is consulted at all.
    if (abortOverride_) {
        if (uint32_t code = abortOverride_(index, sub)) return abortTransfer(index, sub, code, rs);
    }
    const ObjectEntry* entry = od_.find(index, sub);
    // locate supplies the abort code that says why the entry was not found.
    if (!entry) return abortTransfer(index, sub, od_.locate(index, sub), rs);
    if (entry->access == Access::ReadOnly)
        return abortTransfer(index, sub, abort_code::kReadOnly, rs);
    const size_t objectSize = valueTypeInfo(entry->type).size;
    const bool expedited = rq[0] & 0x02;
    const bool sized = rq[0] & 0x01;
    if (expedited) {
        // With the size bit set, bits 2 and 3 count the unused bytes, so 0x2B gives 4 - 2 = 2
        // bytes. Without it the object's own size is used, falling back to 4 for types with no
        // fixed size, and it is capped at 4 on the next line.
        size_t length = sized ? 4 - ((rq[0] >> 2) & 0x03) : (objectSize ? objectSize : 4);
        if (!sized && objectSize > 4) length = 4;
        std::vector<uint8_t> bytes(rq + 4, rq + 4 + length);
        const uint32_t code = od_.write(index, sub, bytes, WriteOrigin::Sdo);
        if (code != 0) return abortTransfer(index, sub, code, rs);
        rs[0] = 0x60;
        putMux(rs, index, sub);
        return true;
    }
    // For a segmented download an indicated size arrives little-endian in bytes 4 to 7. A value of
    // 0 means the size is unknown and turns off the length checks in downloadSegment.
    announcedSize_ =
        sized ? uint32_t(rq[4] | (rq[5] << 8) | (rq[6] << 16) | (uint32_t(rq[7]) << 24)) : 0;
    // A fixed-size object must be announced with exactly its size, while variable-size objects
    // (size 0) accept any announcement.
    if (sized && objectSize != 0 && announcedSize_ != objectSize) {
        return abortTransfer(index, sub, abort_code::kLength, rs);
    }
    state_ = State::Download;
    index_ = index;
    subIndex_ = sub;
    toggle_ = 0;
    rs[0] = 0x60;
    putMux(rs, index, sub);
    return true;
}

bool SdoServer::downloadSegment(const uint8_t* rq, uint8_t* rs) {
    // The abort reports the mux kept from the last initiated transfer, because reset does not
    // clear index_ or subIndex_.
    if (state_ != State::Download)
        return abortTransfer(index_, subIndex_, abort_code::kUnknownCommand, rs);
    const uint8_t toggle = (rq[0] >> 4) & 1;
    // The toggle must alternate, starting at 0; a repeated or skipped segment aborts the whole
    // transfer.
    if (toggle != toggle_) return abortTransfer(index_, subIndex_, abort_code::kToggle, rs);
    // Bits 1 to 3 count the unused data bytes, so 0x0B gives 7 - 5 = 2 bytes, and bit 0 of 0x0B
    // marks it as the last segment.
    const size_t length = 7 - ((rq[0] >> 1) & 0x07);
    buffer_.insert(buffer_.end(), rq + 1, rq + 1 + length);
    const bool last = rq[0] & 0x01;
    const uint16_t index = index_;
    const uint8_t sub = subIndex_;
    // Too much data aborts as soon as it arrives, either above 4096 bytes or above the announced
    // size.
    if (buffer_.size() > 4096 || (announcedSize_ && buffer_.size() > announcedSize_)) {
        return abortTransfer(index, sub, abort_code::kLength, rs);
    }
    if (last) {
        // Too little data is only caught at the last segment.
        if (announcedSize_ && buffer_.size() != announcedSize_) {
            return abortTransfer(index, sub, abort_code::kLength, rs);
        }
        const uint32_t code = od_.write(index, sub, buffer_, WriteOrigin::Sdo);
        if (code != 0) return abortTransfer(index, sub, code, rs);
    }
    // The response echoes the client's toggle bit.
    rs[0] = uint8_t(0x20 | (toggle << 4));
    toggle_ ^= 1;
    // The reset runs after the flip, so the next transfer starts again at toggle 0.
    if (last) reset();
    return true;
}

bool SdoServer::initiateUpload(const uint8_t* rq, uint8_t* rs) {
    reset();
    const uint16_t index = indexOf(rq);
    const uint8_t sub = rq[3];
    if (abortOverride_) {
        if (uint32_t code = abortOverride_(index, sub)) return abortTransfer(index, sub, code, rs);
    }
    std::vector<uint8_t> bytes;
    const uint32_t code = od_.read(index, sub, bytes);
    if (code != 0) return abortTransfer(index, sub, code, rs);
    // An appended zero byte reports a size one larger than the object, which also turns a 4-byte
    // value into a segmented upload.
    if (lengthOverride_ && lengthOverride_(index, sub)) bytes.push_back(0);
    putMux(rs, index, sub);
    // One to four bytes go expedited with the size bit; for example 2 bytes give 0x43 | (2 << 2) =
    // 0x4B. An empty value takes the segmented path with size 0.
    if (!bytes.empty() && bytes.size() <= 4) {
        rs[0] = uint8_t(0x43 | ((4 - bytes.size()) << 2));
        std::memcpy(rs + 4, bytes.data(), bytes.size());
        return true;
    }
    // Segmented upload: the size is indicated in bytes 4 to 7, and the data is kept in buffer_ for
    // uploadSegment.
    rs[0] = 0x41;
    put32(rs + 4, uint32_t(bytes.size()));
    state_ = State::Upload;
    index_ = index;
    subIndex_ = sub;
    buffer_ = std::move(bytes);
    offset_ = 0;
    toggle_ = 0;
    return true;
}

bool SdoServer::uploadSegment(const uint8_t* rq, uint8_t* rs) {
    if (state_ != State::Upload)
        return abortTransfer(index_, subIndex_, abort_code::kUnknownCommand, rs);
    const uint8_t toggle = (rq[0] >> 4) & 1;
    if (toggle != toggle_) return abortTransfer(index_, subIndex_, abort_code::kToggle, rs);
    const size_t remaining = buffer_.size() - offset_;
    // At most 7 bytes go in each segment, so a 10-byte value goes out as 7 bytes and then 3.
    const size_t length = remaining < 7 ? remaining : 7;
    // An empty buffer gives length 0 and is sent as a single last segment with no data.
    const bool last = offset_ + length >= buffer_.size();
    // Bit 4 echoes the toggle, bits 1 to 3 carry the unused byte count and bit 0 the last flag;
    // the specifier bits stay 0.
    rs[0] = uint8_t((toggle << 4) | ((7 - length) << 1) | (last ? 1 : 0));
    if (length > 0) std::memcpy(rs + 1, buffer_.data() + offset_, length);
    offset_ += length;
    toggle_ ^= 1;
    if (last) reset();
    return true;
}

}  // namespace simjoint

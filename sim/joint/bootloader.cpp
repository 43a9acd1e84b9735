/*
 * Simulates a joint's CAN boot loader. While the application runs, an armed node switches into the
 * boot loader on a switch request, after a delay set by a fault. In the boot loader it answers
 * queries and takes erase, prepare, data and checksum requests that build a flash image. receive()
 * sorts each frame, and tick() must be called regularly to finish the switch and send late
 * replies. Flash is written one chunk at a time: erase sets the image size, prepare picks an
 * aligned offset, data frames fill a buffer, and checksum copies that buffer in when its CRC
 * matches. Faults decide per request whether a reply is sent, delayed or refused.
 */
#include "bootloader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bootprotocol.h"

namespace simjoint {

namespace bp = bootprotocol;

namespace {

uint32_t bigEndian32(const uint8_t* d) {
    return uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
}

bool isWord(const uint8_t* d, const char* word, size_t length) {
    return std::memcmp(d, word, length) == 0;
}

// A reply on the reply identifier: address, length, the service's positive answer, 5 bytes.
JointFrame replyFrame(uint8_t service, uint8_t first, uint32_t rest) {
    JointFrame f;
    f.id = bp::kReplyId;
    f.length = 8;
    f.data[0] = bp::kAddress;
    f.data[1] = bp::kSingleLength;
    f.data[2] = uint8_t(service + bp::kReplyOffset);
    f.data[3] = first;
    // rest goes out big-endian in bytes 4..7, e.g. 0x01020304 gives 01 02 03 04.
    for (int i = 0; i < 4; ++i) f.data[4 + i] = uint8_t(rest >> (24 - 8 * i));
    return f;
}

}  // namespace

// MSB-first CRC with polynomial 0x1021 and start value 0; empty input gives 0.
uint16_t crc16Xmodem(const uint8_t* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Only the running state is reset; flash_, erased_, committed_ and eraseCount_ survive a power
// cycle, as flash would.
void BootLoader::powerUp() {
    firmware_ = Firmware::Application;
    armed_ = false;
    chunk_ = Chunk::None;
    late_.clear();
}

uint64_t BootLoader::committedBytes() const {
    uint64_t total = 0;
    // Chunks start at multiples of kChunkBytes and are at most kChunkBytes long, so the entries
    // never overlap and the sum counts each byte once.
    for (const auto& [offset, length] : committed_) total += length;
    return total;
}

// Writes the image at its last erased size; an empty string means success.
std::string BootLoader::dump(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot create " + path + ": " + std::strerror(errno);
    const bool written = std::fwrite(flash_.data(), 1, flash_.size(), file) == flash_.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed ? "" : "cannot write " + path;
}

// Result::Application means the frame is the application's to handle. Handled means the boot
// loader consumed or ignored it. StartApplication leaves the switch back to the caller.
BootLoader::Result BootLoader::receive(const JointFrame& frame, Micros now,
                                       const BootFaults& faults, const Sink& sink) {
    const bool ours = !frame.extended && !frame.remote && frame.id == nodeId_ &&
                      frame.length == 8 && frame.data[0] == bp::kAddress;
    switch (firmware_) {
        case Firmware::Application:
            if (ours && armed_ && (frame.data[1] & bp::kPciTypeMask) == bp::kPciSingle &&
                frame.data[2] == bp::kServiceSwitch && frame.data[3] == bp::kSubSwitch &&
                isWord(frame.data + 4, bp::kSwitchWord, sizeof bp::kSwitchWord)) {
                armed_ = false;
                firmware_ = Firmware::Switching;
                // e.g. switchDelayMs 250 completes the switch 250000 µs later, in tick().
                switchDoneAt_ = now + Micros(int64_t(faults.switchDelayMs) * 1000);
                return Result::Handled;
            }
            return Result::Application;
        case Firmware::Switching:
            // During the switch the node is deaf; every frame is swallowed.
            return Result::Handled;
        case Firmware::BootLoader:
            break;
    }
    // The guarding answer claims pre-operational, so a master polling node guarding sees the node
    // alive while it is in the boot loader.
    if (faults.answerGuarding && !frame.extended && frame.remote && frame.id == 0x700u + nodeId_) {
        JointFrame answer;
        answer.id = 0x700u + nodeId_;
        answer.length = 1;
        answer.data[0] = uint8_t(NmtState::PreOperational);
        sink(answer);
        return Result::Handled;
    }
    // Frames for other nodes are swallowed too; the application does not see them while the boot
    // loader runs.
    return ours ? bootFrame(frame, now, faults, sink) : Result::Handled;
}

void BootLoader::tick(Micros now, const Sink& sink) {
    if (firmware_ == Firmware::Switching && now >= switchDoneAt_) {
        firmware_ = Firmware::BootLoader;
        chunk_ = Chunk::None;
    }
    // Only the front entry is checked, so late replies leave in the order they were queued.
    while (!late_.empty() && late_.front().due <= now) {
        const JointFrame frame = late_.front().frame;
        late_.pop_front();
        sink(frame);
    }
}

BootLoader::Result BootLoader::bootFrame(const JointFrame& frame, Micros now,
                                         const BootFaults& faults, const Sink& sink) {
    const uint8_t* d = frame.data;
    switch (d[1] & bp::kPciTypeMask) {
        case bp::kPciSingle:
            // The start request gets no reply here; the caller decides what starting means.
            if (d[2] == bp::kServiceFlash && d[3] == bp::kSubStartApplication &&
                isWord(d + 4, bp::kStartWord, sizeof bp::kStartWord))
                return Result::StartApplication;
            single(d, now, faults, sink);
            break;
        case bp::kPciFirst:
            firstFrame(d, faults);
            break;
        case bp::kPciConsecutive:
            consecutive(d, faults);
            break;
        default:
            break;
    }
    return Result::Handled;
}

void BootLoader::single(const uint8_t* d, Micros now, const BootFaults& faults, const Sink& sink) {
    const unsigned length = d[1] & ~bp::kPciTypeMask;
    // For a single frame the low PCI bits count the payload after d[1], so 6 is the most that fits
    // in 8 bytes.
    if (length < 2 || length > 6) return;
    const uint8_t service = d[2];
    const uint8_t sub = d[3];
    if (service == bp::kServiceQuery && sub == bp::kSubQuery) {
        // Refused, the query is answered as by a node that is not in its boot loader.
        reply(BootRequest::Query,
              faults.reply(BootRequest::Query).reply != BootFaults::Reply::Refuse, now, faults,
              sink);
        return;
    }
    if (service != bp::kServiceFlash) return;
    if (sub == bp::kSubData) {
        // e.g. length 6 takes 4 data bytes from d[4..7] as a complete 4-byte chunk.
        beginChunk(length - 2, d + 4, length - 2, faults);
        return;
    }
    BootRequest request;
    if (sub == bp::kSubErase)
        request = BootRequest::Erase;
    else if (sub == bp::kSubPrepare)
        request = BootRequest::Prepare;
    else if (sub == bp::kSubChecksum)
        request = BootRequest::Checksum;
    else
        return;
    // Erase, prepare and checksum must carry exactly kSingleLength bytes; any other length gets no
    // reply at all.
    if (length != bp::kSingleLength) return;
    // A refused request does nothing and ends the chunk in progress.
    bool ok = false;
    if (faults.reply(request).reply == BootFaults::Reply::Refuse)
        chunk_ = Chunk::None;
    else if (request == BootRequest::Erase)
        ok = erase(bigEndian32(d + 4));
    else if (request == BootRequest::Prepare)
        ok = prepare(bigEndian32(d + 4));
    else
        ok = checksum(uint16_t(d[4] << 8 | d[5]));
    reply(request, ok, now, faults, sink);
}

void BootLoader::firstFrame(const uint8_t* d, const BootFaults& faults) {
    // The 12-bit length counts the service and sub bytes, hence the minus 2 below.
    const unsigned length = (d[1] & ~bp::kPciTypeMask) << 8 | d[2];
    if (d[3] != bp::kServiceFlash || d[4] != bp::kSubData || length < 2) return;
    const unsigned dataLength = length - 2;
    beginChunk(dataLength, d + 5, std::min(dataLength, bp::kFirstDataBytes), faults);
}

void BootLoader::consecutive(const uint8_t* d, const BootFaults& faults) {
    if (chunk_ != Chunk::Receiving) return;
    // A lost or repeated frame breaks the chunk. Later frames are ignored, and the checksum then
    // fails, because it needs Receiving.
    if ((d[1] & bp::kSequenceMask) != nextSequence_) {
        chunk_ = Chunk::Broken;
        return;
    }
    nextSequence_ = uint8_t((nextSequence_ + 1) & bp::kSequenceMask);
    // Cannot wrap, because the first frame takes at most dataLength bytes; once the chunk is full,
    // further frames add 0 bytes.
    const unsigned left = unsigned(chunkLength_ - received_.size());
    take(d + 2, std::min(left, bp::kConsecutiveDataBytes), faults);
}

void BootLoader::beginChunk(unsigned length, const uint8_t* bytes, unsigned count,
                            const BootFaults& faults) {
    // A data frame is taken only after a prepare; a new one restarts the chunk.
    if (chunk_ == Chunk::None) return;
    received_.clear();
    chunkLength_ = length;
    nextSequence_ = 1;
    // An oversized chunk is refused only when its checksum fails.
    chunk_ = length > bp::kChunkBytes ? Chunk::Broken : Chunk::Receiving;
    if (chunk_ == Chunk::Receiving) take(bytes, count, faults);
}

void BootLoader::take(const uint8_t* bytes, unsigned count, const BootFaults& faults) {
    const bool first = received_.empty();
    received_.insert(received_.end(), bytes, bytes + count);
    // The badCrc fault flips the first byte of each chunk, so its CRC never matches.
    if (first && count > 0 && faults.badCrc) received_[0] ^= 0xFF;
}

bool BootLoader::erase(uint32_t size) {
    if (size > kFlashBytes) return false;
    // The image takes the erased size and reads as blank (0xFF); earlier commits are forgotten.
    flash_.assign(size, 0xFF);
    erased_ = true;
    ++eraseCount_;
    committed_.clear();
    chunk_ = Chunk::None;
    return true;
}

bool BootLoader::prepare(uint32_t offset) {
    const bool ok = erased_ && offset % bp::kChunkBytes == 0 && offset < flash_.size();
    chunk_ = ok ? Chunk::Prepared : Chunk::None;
    // The offset is stored even when refused; the None state alone blocks the data.
    chunkOffset_ = offset;
    received_.clear();
    return ok;
}

bool BootLoader::checksum(uint16_t crc) {
    // Each checksum ends the chunk either way, so a new prepare is needed to retry.
    const bool complete = chunk_ == Chunk::Receiving && received_.size() == chunkLength_ &&
                          chunkLength_ > 0 &&
                          uint64_t(chunkOffset_) + chunkLength_ <= flash_.size();
    chunk_ = Chunk::None;
    if (!complete || crc16Xmodem(received_.data(), received_.size()) != crc) return false;
    std::copy(received_.begin(), received_.end(), flash_.begin() + chunkOffset_);
    // Rewriting a chunk at the same offset replaces its recorded length.
    committed_[chunkOffset_] = chunkLength_;
    return true;
}

void BootLoader::reply(BootRequest request, bool ok, Micros now, const BootFaults& faults,
                       const Sink& sink) {
    const BootFaults::ReplyFault& fault = faults.reply(request);
    // Reply::None means silence: no frame now or later.
    if (fault.reply == BootFaults::Reply::None) return;
    const JointFrame frame =
        request == BootRequest::Query
            ? replyFrame(bp::kServiceQuery, ok ? bp::kModeBootLoader : 0, kVersion)
            : replyFrame(bp::kServiceFlash, ok ? bp::kStatusOk : bp::kStatusRefused, 0xFFFFFFFF);
    // Late replies wait in late_ until tick() passes their due time.
    if (fault.reply == BootFaults::Reply::Late)
        late_.push_back({now + Micros(int64_t(fault.lateMs) * 1000), frame});
    else
        sink(frame);
}

}  // namespace simjoint

/*
 * Writes frames to a pcap capture: open() truncates the file, writes the 24-byte global header and
 * notes the wall-clock time. Each write() appends a 16-byte record header and a 16-byte SocketCAN
 * frame, with its time stamp formed as that wall time plus the frame's simulator offset. write()
 * does not flush; flush() makes the records visible to a reader following the file.
 */
#include "pcapwriter.h"

#include <chrono>
#include <cstring>

namespace sim {

namespace {

constexpr uint32_t kLinkTypeSocketCan = 227;
constexpr uint32_t kSnapLength = 16;  // a classic SocketCAN frame

void put32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

PcapWriter::~PcapWriter() {
    if (file_) std::fclose(file_);
}

bool PcapWriter::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    uint8_t header[24] = {};
    put32le(header, 0xA1B2C3D4);  // microsecond time stamps, written little-endian
    header[4] = 2;                // version 2.4
    header[6] = 4;
    put32le(header + 16, kSnapLength);
    put32le(header + 20, kLinkTypeSocketCan);
    // Taken once, so all record times keep the simulator's steady offsets and only their origin is
    // wall-clock.
    wallAtOpenUs_ = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    return std::fwrite(header, sizeof(header), 1, file_) == 1 && std::fflush(file_) == 0;
}

void PcapWriter::write(const simbus::Frame& frame) {
    if (!file_) return;
    const uint64_t us = wallAtOpenUs_ + frame.timestampUs;
    uint8_t record[16 + kSnapLength] = {};
    // Splits into seconds and microseconds, e.g. 1,500,000 µs gives 1 s and 500,000 µs.
    put32le(record, static_cast<uint32_t>(us / 1000000));
    put32le(record + 4, static_cast<uint32_t>(us % 1000000));
    put32le(record + 8, kSnapLength);
    put32le(record + 12, kSnapLength);
    // The SocketCAN header's identifier is in network byte order in this link type.
    uint8_t* can = record + 16;
    can[0] = static_cast<uint8_t>(frame.id >> 24);
    can[1] = static_cast<uint8_t>(frame.id >> 16);
    can[2] = static_cast<uint8_t>(frame.id >> 8);
    can[3] = static_cast<uint8_t>(frame.id);
    // The length byte is capped at 8. Bytes 5..7 of the SocketCAN header stay zero from the
    // initializer.
    can[4] = frame.len > 8 ? 8 : frame.len;
    // All 8 data bytes are copied whatever the length, so a short frame's record still has the
    // fixed snap length.
    std::memcpy(can + 8, frame.data, 8);
    std::fwrite(record, sizeof(record), 1, file_);
}

void PcapWriter::flush() {
    if (file_) std::fflush(file_);
}

}  // namespace sim

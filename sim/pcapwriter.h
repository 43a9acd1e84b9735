// Writes the frames of one bus to a pcap file with link type SocketCAN (227), readable by any
// standard CAN tool. Called only from the bus thread; no lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "simbusprotocol.h"

namespace sim {

class PcapWriter {
public:
    ~PcapWriter();
    // Creates (truncates) the file and writes the global header. False when it cannot.
    bool open(const std::string& path);
    // One record; the frame's time stamp (microseconds since the simulator started) is added to
    // the wall-clock time at open().
    void write(const simbus::Frame& frame);
    // Pushes written records to the file, so a reader following it sees them.
    void flush();

private:
    std::FILE* file_ = nullptr;
    uint64_t wallAtOpenUs_ = 0;
};

}  // namespace sim

// The bare-client reference of the benchmarks: a client that speaks the simulator's socket
// directly (simbus::Client, no adapter library) and reads object 0x1000:00 of one simulated joint
// with expedited SDO uploads, one request at a time. What it reaches is the most an adapter path
// can reach through the same simulator. Benchmark threads only; one thread per client.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "simbusclient.h"

namespace benchsdo {

class BareSdoClient {
public:
    BareSdoClient(const std::string& socketPath, uint8_t nodeId, uint32_t bitrate)
        : nodeId_(nodeId) {
        const uint8_t upload1000[8] = {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0};
        request_.id = 0x600u + nodeId;
        request_.len = 8;
        std::copy(upload1000, upload1000 + 8, request_.data);
        const auto hello = client_.connect(socketPath)
                               ? client_.hello(simbus::Kind::Tool, 0, "bare reference client")
                               : std::nullopt;
        ready_ = hello && hello->status == simbus::HelloStatus::Ok && client_.start(bitrate);
    }

    // Joined bus 0 and started at the bus's rate.
    bool ready() const { return ready_; }
    const simbus::Frame& request() const { return request_; }

    // One request and its answer (other frames are passed over); false when no answer came
    // within 100 ms.
    bool uploadOnce(simbus::Frame& answer) {
        if (!client_.sendFrame(request_)) return false;
        while (client_.receiveFrame(answer, 100) == simbus::RecvResult::Ok) {
            if (answer.id == 0x580u + nodeId_) return true;
        }
        return false;
    }

private:
    const uint8_t nodeId_;
    simbus::Frame request_;
    simbus::Client client_;
    bool ready_ = false;
};

}  // namespace benchsdo

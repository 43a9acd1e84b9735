// The bare-client reference of the benchmarks: a client that speaks the simulator's socket
// directly (simbus::Client, no adapter library) and reads objects of one simulated joint with SDO
// uploads (0x1000:00 expedited, or any object expedited or segmented) and writes them with
// expedited downloads, one request at a time. What it reaches is the most an adapter path can
// reach through the same simulator. Benchmark threads only; one thread per client.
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

    // What became of an expedited download.
    enum class Download { Confirmed, Aborted, Unanswered };

    // Joined bus 0 and started at the bus's rate.
    bool ready() const { return ready_; }
    const simbus::Frame& request() const { return request_; }

    // One request and its answer (other frames are passed over); false when no answer came
    // within 100 ms.
    bool uploadOnce(simbus::Frame& answer) { return exchange(request_, answer); }

    // A whole upload of index:subIndex, expedited or segmented; the number of bytes received,
    // or -1 when an answer was missing or an abort. Answers that do not fit the step (late ones
    // of an upload given up) are passed over.
    int upload(uint16_t index, uint8_t subIndex) {
        simbus::Frame request = request_;
        request.data[1] = uint8_t(index);
        request.data[2] = uint8_t(index >> 8);
        request.data[3] = subIndex;
        const simbus::Frame initiate = request;
        const auto sameObject = [&](const simbus::Frame& a) { return names(a, initiate); };
        simbus::Frame answer;
        const auto initiated = [&](const simbus::Frame& a) {
            return ((a.data[0] >> 5) == 2 || a.data[0] == 0x80) && sameObject(a);
        };
        if (!exchange(request, answer, initiated) || answer.data[0] == 0x80) return -1;
        if (answer.data[0] & 0x02)  // expedited: the size, when given, is 4 less the unused bytes
            return (answer.data[0] & 0x01) ? 4 - ((answer.data[0] >> 2) & 0x03) : 4;
        int received = 0;
        for (uint8_t toggle = 0;; toggle ^= 0x10) {
            request.data[0] = uint8_t(0x60 | toggle);
            std::fill(request.data + 1, request.data + 8, 0);
            const auto segment = [&](const simbus::Frame& a) {
                return (a.data[0] & 0xF0) == toggle || (a.data[0] == 0x80 && sameObject(a));
            };
            if (!exchange(request, answer, segment) || answer.data[0] == 0x80) return -1;
            received += 7 - ((answer.data[0] >> 1) & 0x07);
            if (answer.data[0] & 0x01) return received;
        }
    }

    // An expedited download of the low bytes (1 to 4) of value to index:subIndex, with the size
    // given. Answers that do not fit it are passed over.
    Download download(uint16_t index, uint8_t subIndex, uint32_t value, int bytes) {
        simbus::Frame request = request_;
        request.data[0] = uint8_t(0x23 | ((4 - bytes) << 2));
        request.data[1] = uint8_t(index);
        request.data[2] = uint8_t(index >> 8);
        request.data[3] = subIndex;
        for (int k = 0; k < 4; ++k) request.data[4 + k] = k < bytes ? uint8_t(value >> 8 * k) : 0;
        const auto answered = [&](const simbus::Frame& a) {
            return (a.data[0] == 0x60 || a.data[0] == 0x80) && names(a, request);
        };
        simbus::Frame answer;
        if (!exchange(request, answer, answered)) return Download::Unanswered;
        return answer.data[0] == 0x80 ? Download::Aborted : Download::Confirmed;
    }

private:
    // Whether answer names the object of the initiate request.
    static bool names(const simbus::Frame& answer, const simbus::Frame& request) {
        return std::equal(answer.data + 1, answer.data + 4, request.data + 1);
    }

    // Sends request and waits for the joint's next SDO answer that fits.
    template <class Fits>
    bool exchange(const simbus::Frame& request, simbus::Frame& answer, Fits fits) {
        if (!client_.sendFrame(request)) return false;
        while (client_.receiveFrame(answer, 100) == simbus::RecvResult::Ok) {
            if (answer.id == 0x580u + nodeId_ && fits(answer)) return true;
        }
        return false;
    }
    bool exchange(const simbus::Frame& request, simbus::Frame& answer) {
        return exchange(request, answer, [](const simbus::Frame&) { return true; });
    }

    const uint8_t nodeId_;
    simbus::Frame request_;
    simbus::Client client_;
    bool ready_ = false;
};

}  // namespace benchsdo

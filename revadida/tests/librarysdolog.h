// librarysdolog.h - the SDO frames of one joint as the joint library's own callbacks saw them:
// each request it handed to the adapter (its send callback: only hand-overs that succeeded) and
// each answer that reached it (its receive callback), with the moment and the call that was
// running. The bus's own view of the same traffic is SdoBusLog.
//
//   LibrarySdoLog log(kJoint);
//   log.setCall(i);  ... the call ...  log.setCall(-1);
//
// Only one log at a time: it installs the library's two data callbacks for its lifetime.
// Threads: construct and destroy on the test's thread while no call runs; the callbacks run on
// the library's threads; mutex_ guards everything below it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "revadida.h"

namespace revadidatest {

// The SDO identifiers of a node and the command bytes the tests look for in its frames.
constexpr uint32_t kSdoRequestBase = 0x600;  // + node id: the client's requests
constexpr uint32_t kSdoAnswerBase = 0x580;   // + node id: the node's answers
constexpr uint8_t kAbortCommand = 0x80;      // an abort, from either side
constexpr uint8_t kConfirmation = 0x60;      // the node's confirmation of an expedited write

// The status word polled as the main program polls it: calls of 100 ms, 10 ms apart.
constexpr uint16_t kStatusWord = 0x6041;
constexpr uint32_t kPollTimeoutMs = 100;
constexpr std::chrono::milliseconds kPollGap{10};

// Whether an SDO frame (8 data bytes: a request, an answer or an abort) names an index of the
// reserved range 0xC000 to 0xFFFF, which no device has: the library's probes name them.
inline bool namesReservedIndex(const uint8_t* frame) {
    return uint16_t(frame[1] | frame[2] << 8) >= 0xC000;
}

// Whether a request (8 data bytes) is a probe: an upload of an index of the reserved range.
inline bool isProbe(const uint8_t* request) {
    return request[0] == 0x40 && namesReservedIndex(request);
}

// Whether a request (8 data bytes) is one of the library's markers: an upload of the device type,
// the error register or an entry of the identity object, which the tests' own calls do not read,
// or a probe.
inline bool isMarker(const uint8_t* request) {
    const auto index = uint16_t(request[1] | request[2] << 8);
    return isProbe(request) ||
           (request[0] == 0x40 && (index == 0x1000 || index == 0x1001 || index == 0x1018));
}

class LibrarySdoLog {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point at;
        _revadida_CanMsg frame;
        int call;  // the call running when a request was handed over (-1: none; answers: -1)
    };

    explicit LibrarySdoLog(uint8_t nodeId);
    ~LibrarySdoLog();
    LibrarySdoLog(const LibrarySdoLog&) = delete;
    LibrarySdoLog& operator=(const LibrarySdoLog&) = delete;

    void setCall(int call);
    // Requests that ask for an answer (the master's abort frames ask for none).
    std::vector<Entry> requests() const;
    std::vector<Entry> answers() const;

private:
    static void onSent(uint8_t, const _revadida_CanMsg* frame);
    static void onReceived(uint8_t, const _revadida_CanMsg* frame);

    static LibrarySdoLog* active;
    const uint8_t nodeId_;
    mutable std::mutex mutex_;
    int call_ = -1;
    std::vector<Entry> requests_;
    std::vector<Entry> answers_;
};

}  // namespace revadidatest

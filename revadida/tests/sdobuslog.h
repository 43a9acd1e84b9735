// sdobuslog.h - every SDO request to one node and every answer from it, as the simulated bus
// carried them, for tests that judge the joint library's transfers from the bus rather than from
// the library's own counts; and short stalls of the whole bus, as a simulator process stopped for
// a moment would cause.
//
//   SdoBusLog log(bench.bus(kBus0), kJoint);
//   // Holds back the answer to the first request that writes 7, due 84 ms after it:
//   log.stallAfterRequest([](const simbus::Frame& f) { return f.data[4] == 7; },
//                         milliseconds(80), milliseconds(30));
//   ... calls ...
//   log.waitAllAnswered(library.requests().size(), milliseconds(10000));  // a LibrarySdoLog
//
// Times are the moments the bus put each frame on the wire (before any participant, the library's
// adapter among them, got it), on the steady clock. Requests are the client's frames that ask for
// an answer; the client's abort frames, which ask for none, are kept apart; answers are every frame
// on the node's answer identifier.
//
// A stall holds the bus thread: no frame moves and no participant's clock runs (a simulated
// joint's delayed answers wait too) until it ends; frames sent meanwhile queue up.
//
// Threads: construct and destroy on the test's thread (not a bus callback); the bus thread runs
// the Participant callbacks; the queries from any thread. mutex_ guards everything below it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bus.h"
#include "participant.h"

namespace revadidatest {

class SdoBusLog : public sim::Participant {
public:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point at;  // when it went out on the bus
        simbus::Frame frame;
    };

    // Attaches to bus at its rate.
    SdoBusLog(sim::Bus& bus, uint8_t nodeId);
    ~SdoBusLog() override;  // detaches
    SdoBusLog(const SdoBusLog&) = delete;
    SdoBusLog& operator=(const SdoBusLog&) = delete;

    // The bus stands still for stall, from lead after the first request that which() accepts
    // went out on it (once). Arm before that request goes out.
    void stallAfterRequest(std::function<bool(const simbus::Frame&)> which,
                           std::chrono::milliseconds lead, std::chrono::milliseconds stall);

    std::vector<Entry> requests() const;
    std::vector<Entry> answers() const;
    std::vector<Entry> clientAborts() const;
    // How many of the armed stalls have run.
    size_t stallsDone() const;
    // Waits until at least count answers went out, at most timeout; whether they did.
    bool waitAnswers(size_t count, std::chrono::milliseconds timeout) const;
    // Waits until one of the answers from the from-th on (counted from 0) is one that which()
    // accepts, at most timeout; whether one is.
    bool waitAnswer(size_t from, const std::function<bool(const simbus::Frame&)>& which,
                    std::chrono::milliseconds timeout) const;
    // Waits until at least handedOver requests went out (the last ones may still queue behind a
    // stall when their calls have ended) and each request that went out has its answer, at most
    // timeout; whether they have.
    bool waitAllAnswered(size_t handedOver, std::chrono::milliseconds timeout) const;

    void frameArrived(const simbus::Frame& frame) override;
    void tick(Clock::time_point now) override;

private:
    struct Stall {
        std::function<bool(const simbus::Frame&)> which;
        std::chrono::milliseconds lead;
        std::chrono::milliseconds length;
        Clock::time_point at;  // set once the request went out
        bool seen = false;     // its request went out
        bool armed = false;    // and the stall is still to come
    };

    sim::Bus& bus_;
    const uint8_t nodeId_;
    const Clock::time_point origin_;  // the bus's time 0 on the steady clock
    sim::Bus::ParticipantId id_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable answered_;
    std::vector<Entry> requests_;
    std::vector<Entry> answers_;
    std::vector<Entry> clientAborts_;
    std::vector<Stall> stalls_;
    size_t stallsDone_ = 0;
};

// The requests and answers of log that went out on the bus in [from, to), merged in bus order,
// one line each: milliseconds from `from`, identifier and data bytes in hex. For failure messages.
std::string busExcerpt(const SdoBusLog& log, SdoBusLog::Clock::time_point from,
                       SdoBusLog::Clock::time_point to);

// How many of answers are just like the one right before them: a copy of it, or a repeat of the
// previous answer before a new one.
size_t framesSentAgain(const std::vector<SdoBusLog::Entry>& answers);

}  // namespace revadidatest

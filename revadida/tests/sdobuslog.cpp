/*
 * Records one node's SDO traffic as a bus participant and can hold the bus thread for scripted
 * stalls. On the bus thread, frameArrived sorts each standard data frame into requests, client
 * aborts or answers. It stamps each frame with the bus's time and arms any stall whose predicate
 * accepts the request. tick, also on the bus thread, sleeps through stalls that have come due.
 * Test threads read copies of the lists under mutex_ and wait on answered_. busExcerpt and
 * framesSentAgain work on those copies.
 */
#include "sdobuslog.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <thread>
#include <utility>

#include "librarysdolog.h"

namespace revadidatest {

SdoBusLog::SdoBusLog(sim::Bus& bus, uint8_t nodeId)
    : bus_(bus), nodeId_(nodeId), origin_(Clock::now() - std::chrono::microseconds(bus.nowUs())) {
    id_ = bus_.attach(this, "sdo log");
    bus_.start(id_, bus_.bitrate());
}

SdoBusLog::~SdoBusLog() { bus_.detach(id_); }

void SdoBusLog::stallAfterRequest(std::function<bool(const simbus::Frame&)> which,
                                  std::chrono::milliseconds lead, std::chrono::milliseconds stall) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new stall is neither seen nor armed; only a matching request that arrives later arms it.
    stalls_.push_back({std::move(which), lead, stall, {}, false, false});
}

std::vector<SdoBusLog::Entry> SdoBusLog::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<SdoBusLog::Entry> SdoBusLog::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

std::vector<SdoBusLog::Entry> SdoBusLog::clientAborts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientAborts_;
}

size_t SdoBusLog::stallsDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stallsDone_;
}

bool SdoBusLog::waitAnswers(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return answered_.wait_for(lock, timeout, [&] { return answers_.size() >= count; });
}

bool SdoBusLog::waitAnswer(size_t from, const std::function<bool(const simbus::Frame&)>& which,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only answers from index from onward are scanned, so answers already counted before the call
    // cannot satisfy it.
    return answered_.wait_for(lock, timeout, [&] {
        return answers_.size() > from &&
               std::any_of(answers_.begin() + std::ptrdiff_t(from), answers_.end(),
                           [&](const Entry& e) { return which(e.frame); });
    });
}

bool SdoBusLog::waitAllAnswered(size_t handedOver, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return answered_.wait_for(lock, timeout, [&] {
        // Both conditions are needed: the requests must have gone out, and each must have an
        // answer.
        return requests_.size() >= handedOver && answers_.size() >= requests_.size();
    });
}

void SdoBusLog::frameArrived(const simbus::Frame& frame) {
    // Extended, remote and error frames are neither recorded nor signalled.
    if (frame.id & (simbus::kIdExtended | simbus::kIdRemote | simbus::kIdError)) return;
    const uint32_t id = frame.id & simbus::kIdMask;
    // The time comes from the frame's bus timestamp, not from when this callback ran.
    const Entry entry{origin_ + std::chrono::microseconds(frame.timestampUs), frame};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id == kSdoAnswerBase + nodeId_) {
            answers_.push_back(entry);
        } else if (id == kSdoRequestBase + nodeId_ && frame.data[0] == kAbortCommand) {
            clientAborts_.push_back(entry);
        } else if (id == kSdoRequestBase + nodeId_) {
            for (Stall& stall : stalls_) {
                // Each stall fires for its first accepted request only; one request may arm
                // several stalls.
                if (stall.seen || !stall.which(frame)) continue;
                stall.at = entry.at + stall.lead;
                stall.seen = true;
                stall.armed = true;
            }
            requests_.push_back(entry);
        }
    }
    // Waiters are woken after the lock is released, for every frame past the filter above,
    // whatever its identifier.
    answered_.notify_all();
}

void SdoBusLog::tick(Clock::time_point now) {
    std::chrono::milliseconds length{0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Stall& stall : stalls_) {
            // A stall is disarmed under the lock, so it runs once. Several due stalls add their
            // lengths and run back to back as one sleep.
            if (!stall.armed || now < stall.at) continue;
            stall.armed = false;
            length += stall.length;
            ++stallsDone_;
        }
    }
    // The stall itself: the bus thread is held as a stopped simulator would be.
    if (length.count() > 0) std::this_thread::sleep_for(length);
}

std::string busExcerpt(const SdoBusLog& log, SdoBusLog::Clock::time_point from,
                       SdoBusLog::Clock::time_point to) {
    std::vector<SdoBusLog::Entry> frames = log.requests();
    const std::vector<SdoBusLog::Entry> answers = log.answers();
    frames.insert(frames.end(), answers.begin(), answers.end());
    // Requests are inserted before answers, and the stable sort keeps that order at equal times.
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const SdoBusLog::Entry& a, const SdoBusLog::Entry& b) { return a.at < b.at; });
    std::string text;
    for (const SdoBusLog::Entry& e : frames) {
        // The range is half-open: a frame at exactly `to` is left out.
        if (e.at < from || e.at >= to) continue;
        char line[80];
        const uint8_t* d = e.frame.data;
        // Times are printed signed with three decimals, such as +12.345 ms for a frame 12.345 ms
        // after from.
        std::snprintf(
            line, sizeof line, "%+10.3f ms %03X %02X %02X %02X %02X %02X %02X %02X %02X\n",
            std::chrono::duration<double, std::milli>(e.at - from).count(),
            unsigned(e.frame.id & simbus::kIdMask), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        text += line;
    }
    return text;
}

size_t framesSentAgain(const std::vector<SdoBusLog::Entry>& answers) {
    size_t again = 0;
    for (size_t k = 1; k < answers.size(); ++k) {
        const uint8_t* data = answers[k].frame.data;
        // Only the 8 data bytes of neighbouring answers are compared, not identifier or length:
        // answers A, A, B give 1.
        again += std::equal(data, data + 8, answers[k - 1].frame.data) ? 1 : 0;
    }
    return again;
}

}  // namespace revadidatest

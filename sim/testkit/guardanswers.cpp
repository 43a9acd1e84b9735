#include "guardanswers.h"

#include <algorithm>

namespace simkit {
namespace {

using Clock = std::chrono::steady_clock;

// The fence's identifier: 29 bits, asked for and answered by nobody.
constexpr uint32_t kFenceId = 0x1FFFFFA6;

// Whether frames (oldest first) hold a request to node with an answer after it, after the latest
// request (a boot-up or a heartbeat before any request answers nothing).
bool answeredLatest(const std::vector<simbus::Frame>& frames, uint8_t node) {
    const uint32_t id = 0x700u + node;
    bool asked = false;
    bool answered = false;
    for (const simbus::Frame& frame : frames) {
        if ((frame.id & (simbus::kIdMask | simbus::kIdExtended)) != id) continue;
        const bool request = (frame.id & simbus::kIdRemote) != 0;
        answered = !request && asked;
        asked = asked || request;
    }
    return answered;
}

int msUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

bool GuardAnswers::delivered(const std::vector<uint8_t>& nodes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::vector<simbus::Frame> frames = peer_.arrived();
        if (std::all_of(nodes.begin(), nodes.end(),
                        [&](uint8_t node) { return answeredLatest(frames, node); }))
            break;
        if (peer_.waitArrived(frames.size() + 1, msUntil(deadline)) <= frames.size()) return false;
    }
    return fence(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

bool GuardAnswers::fence(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const size_t sent = peer_.sentCount();
    return peer_.send(BusPeer::frame(kFenceId, {}, true)) &&
           peer_.waitSent(sent + 1, msUntil(deadline)) > sent;
}

}  // namespace simkit

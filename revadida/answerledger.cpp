#include "answerledger.h"

#include <algorithm>

namespace revadida {
namespace {

using std::chrono::milliseconds;

// The normal margin: three times the call's time-out, and at least the time-out plus 20 ms.
constexpr uint64_t kMarginFactor = 3;
constexpr uint64_t kMinMarginExtraMs = 20;
// A request lapses when twice its margin has passed without its answer.
constexpr int kLapseMargins = 2;
// Settled requests remembered per server, at most.
constexpr size_t kSettledKept = 32;

}  // namespace

AnswerLedger::Clock::duration AnswerLedger::normalMargin(uint32_t timeoutMs) {
    return milliseconds(std::max(kMarginFactor * timeoutMs, timeoutMs + kMinMarginExtraMs));
}

AnswerLedger::Clock::duration AnswerLedger::marginOf(const Server& server,
                                                     uint32_t timeoutMs) const {
    const auto found = servers_.find(server);
    const Clock::duration answerTime =
        found == servers_.end() ? Clock::duration::zero() : found->second.answerTime;
    return normalMargin(timeoutMs) + answerTime;
}

void AnswerLedger::settle(ServerState& state, const Request& request, Clock::time_point at) {
    if (state.settled.size() == kSettledKept) state.settled.erase(state.settled.begin());
    state.settled.push_back({request.expected, at});
}

void AnswerLedger::noteUnasked(ServerState& state, Clock::time_point at) {
    state.unaskedAt = at;
    state.unasked = true;
}

void AnswerLedger::adapterClosed(uint8_t devIndex) {
    for (auto it = servers_.lower_bound({devIndex, 0});
         it != servers_.end() && it->first.first == devIndex; ++it) {
        ServerState& state = it->second;
        state.unasked = false;
        state.framed = false;
        state.answered = false;
    }
}

void AnswerLedger::lapse(ServerState& state, Clock::time_point now) {
    auto& owed = state.owed;
    for (auto it = owed.begin(); it != owed.end();) {
        if (now < it->at + kLapseMargins * it->margin) {
            ++it;
            continue;
        }
        // A request whose early frame was doubted and that no second frame followed was answered
        // by that frame: the server has become quicker.
        if (it->doubted) state.answerTime = it->doubtedAfter;
        settle(state, *it, now);
        it = owed.erase(it);
    }
}

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               Clock::time_point at, uint32_t timeoutMs, uint64_t transfer) {
    ServerState& state = servers_[server];
    lapse(state, at);
    auto& settled = state.settled;
    settled.erase(std::remove_if(settled.begin(), settled.end(),
                                 [&](const Settled& s) { return at - s.at >= state.answerTime; }),
                  settled.end());
    Request request;
    request.expected = expected;
    request.at = at;
    request.ownMargin = normalMargin(timeoutMs);
    request.margin = request.ownMargin + state.answerTime;
    request.transfer = transfer;
    request.afterSameRequest = std::any_of(settled.begin(), settled.end(), [&](const Settled& s) {
        return s.expected.mayPassFor(expected);
    });
    state.owed.push_back(request);
}

AnswerLedger::Verdict AnswerLedger::takeAnswer(const Server& server, const uint8_t* data,
                                               Clock::time_point at) {
    ServerState& state = servers_[server];
    lapse(state, at);
    const Verdict verdict = judge(state, data, at);
    std::copy(data, data + state.lastFrame.size(), state.lastFrame.begin());
    state.framed = true;
    return verdict;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data,
                                          Clock::time_point at) {
    auto& owed = state.owed;
    const auto found = std::find_if(owed.begin(), owed.end(),
                                    [data](const Request& r) { return r.expected.fits(data); });
    if (found == owed.end()) {
        noteUnasked(state, at);
        return Verdict::Unasked;
    }
    Request& request = *found;
    const bool inProgress = inProgress_ != 0 && request.transfer == inProgress_;
    const Clock::duration took = at - request.at;
    if (request.doubted) {
        // A second frame for it: the first one was another request's answer, or a copy.
        noteUnasked(state, at);
    } else if (mayBeAnothers(state, request, data, at)) {
        request.doubted = true;
        request.doubtedAfter = took;
        if (!inProgress) return Verdict::Owed;
        // That transfer ends: nothing more it gets can be told for its own either.
        inProgress_ = 0;
        return Verdict::Undecided;
    }
    state.answerTime = took;
    std::copy(data, data + state.lastAnswer.size(), state.lastAnswer.begin());
    state.lastAnswered = request.expected;
    state.answered = true;
    // Nothing older than this request can be answered any more.
    for (auto it = owed.begin(); it != found; ++it) settle(state, *it, at);
    settle(state, request, at);
    owed.erase(owed.begin(), found + 1);
    return inProgress ? Verdict::InProgress : Verdict::Owed;
}

bool AnswerLedger::mayBeAnothers(const ServerState& state, const Request& request,
                                 const uint8_t* data, Clock::time_point at) {
    // The server has lately been later than this request's own margin allows, and this request
    // went out right after another one that its answer fits was settled: an answer that comes far
    // sooner than the server answers may be that other request's, come late.
    const Clock::duration took = at - request.at;
    if (request.afterSameRequest && state.answerTime > request.ownMargin &&
        took < state.answerTime / 2)
        return true;
    // The server has lately sent frames nothing asked for (copies of its frames, or answers to
    // another master): a frame just like the one it sent before may be a copy of that, and one
    // just like the answer taken last, when that answered the same request again, may be another
    // master's answer to it.
    if (!state.unasked || at - state.unaskedAt >= kLapseMargins * request.margin) return false;
    const auto same = [data](const std::array<uint8_t, 8>& frame) {
        return std::equal(frame.begin(), frame.end(), data);
    };
    return (state.framed && same(state.lastFrame)) ||
           (state.answered && state.lastAnswered.mayPassFor(request.expected) &&
            same(state.lastAnswer));
}

bool AnswerLedger::mayAsk(const Server& server, const ExpectedAnswer& first, Clock::time_point now,
                          Clock::time_point& changeAt) {
    const auto found = servers_.find(server);
    if (found == servers_.end()) return true;
    ServerState& state = found->second;
    lapse(state, now);
    bool blocked = false;
    for (const Request& request : state.owed) {
        if (!request.expected.mayPassFor(first)) continue;
        const Clock::time_point lapsesAt = request.at + kLapseMargins * request.margin;
        changeAt = blocked ? std::max(changeAt, lapsesAt) : lapsesAt;
        blocked = true;
    }
    return !blocked;
}

}  // namespace revadida

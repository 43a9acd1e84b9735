#include "answerledger.h"

#include <algorithm>
#include <iterator>

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;

// The markers: uploads of objects that reading leaves as they are. First the ones every CANopen
// device has (device type, the identity object's vendor id and highest sub-index, error
// register), asked in turn; then, while all of those are named by owed requests, the identity
// object's optional entries (a device without them aborts the upload, which names the object as
// well as an answer does).
struct MarkerObject {
    uint16_t index;
    uint8_t subIndex;
};
constexpr MarkerObject kMarkers[] = {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0},
                                     {0x1018, 2}, {0x1018, 3}, {0x1018, 4}};
constexpr size_t kMarkerCount = std::size(kMarkers);
constexpr size_t kMarkersInTurn = 4;

bool names(const ExpectedAnswer& expected, const MarkerObject& object) {
    return expected.index() == object.index && expected.subIndex() == object.subIndex;
}

// The marker request of object.
ExpectedAnswer uploadOf(const MarkerObject& object) {
    return {Step::UploadInitiate, object.index, object.subIndex};
}

// The marker object whose upload the frame (8 data bytes) answers or aborts (kMarkerCount: none).
size_t markerAnswered(const uint8_t* data) {
    const auto* const found =
        std::find_if(std::begin(kMarkers), std::end(kMarkers),
                     [data](const MarkerObject& m) { return uploadOf(m).fits(data); });
    return size_t(std::distance(std::begin(kMarkers), found));
}

}  // namespace

void AnswerLedger::note(ServerState& state, const Request& request) {
    if (state.owed.size() == kOwedKept) state.owed.pop_front();
    state.owed.push_back(request);
    state.askedSince = true;
}

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               uint64_t transfer) {
    Request request;
    request.expected = expected;
    request.transfer = transfer;
    note(servers_[server], request);
}

void AnswerLedger::noteMarker(const Server& server, const ExpectedAnswer& marker, bool confirming) {
    ServerState& state = servers_[server];
    if (confirming && !state.owed.empty()) state.owed.back().awaitsMarker = true;
    Request request;
    request.expected = marker;
    request.transfer = inProgress_;
    request.marker = true;
    request.confirming = confirming;
    note(state, request);
}

bool AnswerLedger::owesLike(const Server& server, const ExpectedAnswer& first) const {
    const auto found = servers_.find(server);
    if (found == servers_.end()) return false;
    const auto& owed = found->second.owed;
    return std::any_of(owed.begin(), owed.end(),
                       [&](const Request& r) { return r.expected.mayPassFor(first); });
}

bool AnswerLedger::wantsConfirmation(const Server& server) const {
    const auto found = servers_.find(server);
    return found != servers_.end() && found->second.confirmations > 0;
}

ExpectedAnswer AnswerLedger::nextMarker(const Server& server) {
    ServerState& state = servers_[server];
    const auto& owed = state.owed;
    // How fit each marker object is now: one that no owed request names beats one that owed
    // requests name; of the first, one whose answer lately came unasked (another master reads it)
    // comes after the others, and the one asked last (a copy or repeat of its answer may still
    // come) after those; of the second, the one whose oldest owed request is the latest: its
    // answer, taken for that request's, settles the most.
    size_t fitness[kMarkerCount];
    for (size_t m = 0; m < kMarkerCount; ++m) {
        const auto it = std::find_if(owed.begin(), owed.end(), [&](const Request& r) {
            return names(r.expected, kMarkers[m]);
        });
        fitness[m] = size_t(std::distance(owed.begin(), it));
        if (it != owed.end()) continue;
        if (int(m) == state.lastMarker)
            fitness[m] += 1;
        else if ((state.readByOthers >> m & 1) != 0)
            fitness[m] += 2;
        else
            fitness[m] += 3;
    }
    // The fittest: of those asked in turn, from the one after the one asked last, so that a copy
    // of that one's answer cannot pass for this one's; then the others.
    size_t order[kMarkerCount];
    for (size_t m = 0; m < kMarkersInTurn; ++m) order[m] = (state.markerTurn + m) % kMarkersInTurn;
    for (size_t m = kMarkersInTurn; m < kMarkerCount; ++m) order[m] = m;
    size_t chosen = order[0];
    for (const size_t m : order)
        if (fitness[m] > fitness[chosen]) chosen = m;
    if (chosen < kMarkersInTurn) state.markerTurn = chosen + 1;
    state.lastMarker = int(chosen);
    return uploadOf(kMarkers[chosen]);
}

void AnswerLedger::settle(ServerState& state, const std::deque<Request>::iterator& last) {
    state.owed.erase(state.owed.begin(), std::next(last));
}

AnswerLedger::Verdict AnswerLedger::takeAnswer(const Server& server, const uint8_t* data) {
    ServerState& state = servers_[server];
    const Verdict verdict = judge(state, data);
    std::copy(data, data + state.lastFrame.size(), state.lastFrame.begin());
    state.framed = true;
    state.askedSince = false;
    return verdict;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    auto& owed = state.owed;
    // A frame just like the one before it, with no request to the server in between, is a copy
    // of it: two answers in a row are alike only when two requests were owed whose answers are
    // alike, which the markers leave to two aborts of one object with the same code (and the
    // second then fails its call as its own would).
    if (state.framed && !state.askedSince &&
        std::equal(state.lastFrame.begin(), state.lastFrame.end(), data)) {
        state.confirmations = kConfirmedExchanges;
        return Verdict::Unasked;
    }
    const auto found = std::find_if(owed.begin(), owed.end(),
                                    [data](const Request& r) { return r.expected.fits(data); });
    if (found == owed.end()) {
        state.confirmations = kConfirmedExchanges;
        const size_t marker = markerAnswered(data);
        if (marker < kMarkerCount) state.readByOthers |= 1u << marker;
        return Verdict::Unasked;
    }
    Request& request = *found;
    if (request.awaitsMarker) {
        // It may be a copy or another master's answer as well as the request's own: nothing is
        // settled until the marker's answer says which came before it. A second such frame means
        // the server sends frames nothing asked for.
        if (request.held) {
            request.crowded = true;
            state.confirmations = kConfirmedExchanges;
        }
        request.held = true;
        std::copy(data, data + request.candidate.size(), request.candidate.begin());
        return Verdict::Held;
    }
    if (request.confirming) return confirm(state, found);
    const bool inProgress = !request.marker && inProgress_ != 0 && request.transfer == inProgress_;
    // Nothing older than this request can be answered any more.
    settle(state, found);
    return inProgress ? Verdict::Deliver : Verdict::Owed;
}

AnswerLedger::Verdict AnswerLedger::confirm(ServerState& state,
                                            const std::deque<Request>::iterator& found) {
    Verdict verdict = Verdict::Owed;
    if (found != state.owed.begin()) {
        const Request& awaiting = *std::prev(found);
        if (awaiting.awaitsMarker && awaiting.transfer == found->transfer) {
            if (awaiting.held && !awaiting.crowded && state.confirmations > 0 &&
                --state.confirmations == 0)
                state.readByOthers = 0;
            if (inProgress_ != 0 && awaiting.transfer == inProgress_) {
                verdict = awaiting.held ? Verdict::Confirmed : Verdict::Lost;
                confirmed_ = awaiting.candidate;
            }
        }
    }
    settle(state, found);
    return verdict;
}

void AnswerLedger::adapterClosed(uint8_t devIndex) {
    for (auto it = servers_.lower_bound({devIndex, 0});
         it != servers_.end() && it->first.first == devIndex; ++it) {
        it->second.confirmations = 0;
        it->second.readByOthers = 0;
        it->second.framed = false;
    }
}

}  // namespace revadida

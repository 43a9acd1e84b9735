#include "answerledger.h"

#include <algorithm>
#include <iterator>

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;

// The markers: uploads of objects that every CANopen device has and that reading leaves as they
// are (device type, the identity object's vendor id and highest sub-index, error register),
// asked in turn.
struct MarkerObject {
    uint16_t index;
    uint8_t subIndex;
};
constexpr MarkerObject kMarkers[] = {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0}};
constexpr size_t kMarkerCount = std::size(kMarkers);

bool names(const ExpectedAnswer& expected, const MarkerObject& object) {
    return expected.index() == object.index && expected.subIndex() == object.subIndex;
}

// The marker request of object.
ExpectedAnswer uploadOf(const MarkerObject& object) {
    return {Step::UploadInitiate, object.index, object.subIndex};
}

// The marker object that the request of expected names (kMarkerCount: none).
size_t markerNamedBy(const ExpectedAnswer& expected) {
    const auto* const found =
        std::find_if(std::begin(kMarkers), std::end(kMarkers),
                     [&expected](const MarkerObject& m) { return names(expected, m); });
    return size_t(std::distance(std::begin(kMarkers), found));
}

// The marker object whose upload the frame (8 data bytes) answers or aborts (kMarkerCount: none).
size_t markerAnswered(const uint8_t* data) {
    const auto* const found =
        std::find_if(std::begin(kMarkers), std::end(kMarkers),
                     [data](const MarkerObject& m) { return uploadOf(m).fits(data); });
    return size_t(std::distance(std::begin(kMarkers), found));
}

}  // namespace

void AnswerLedger::note(ServerState& state, Request request) {
    request.proves = state.framed && !request.expected.fits(state.lastFrame.data());
    request.unaskedBefore = state.unasked;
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

bool AnswerLedger::owesLike(const ServerState& state, const ExpectedAnswer& first) {
    return std::any_of(state.owed.begin(), state.owed.end(),
                       [&](const Request& r) { return r.expected.mayPassFor(first); });
}

bool AnswerLedger::wantsMarkerFirst(const Server& server, const ExpectedAnswer& first,
                                    TimePoint now) const {
    const auto found = servers_.find(server);
    if (found == servers_.end()) return false;
    const ServerState& state = found->second;
    if (owesLike(state, first)) return true;
    const bool copyMayCome = now - state.lastFrameAt < kCopyReach;
    const bool repeatMayCome =
        state.confirmations > 0 || state.quietExchanges < kConfirmedExchanges;
    return state.framed && first.fits(state.lastFrame.data()) && (copyMayCome || repeatMayCome);
}

bool AnswerLedger::owesObject(const Server& server, const ExpectedAnswer& marker) const {
    const auto found = servers_.find(server);
    if (found == servers_.end()) return false;
    const auto& owed = found->second.owed;
    const MarkerObject object{marker.index(), marker.subIndex()};
    return std::any_of(owed.begin(), owed.end(),
                       [&](const Request& r) { return names(r.expected, object); });
}

bool AnswerLedger::wantsConfirmation(const Server& server) const {
    const auto found = servers_.find(server);
    return found != servers_.end() && found->second.confirmations > 0;
}

ExpectedAnswer AnswerLedger::nextMarker(const Server& server, const ExpectedAnswer& first) {
    ServerState& state = servers_[server];
    const auto& owed = state.owed;
    const size_t lastFrameNames =
        state.framed ? markerAnswered(state.lastFrame.data()) : kMarkerCount;
    // How fit each marker object is now: one that no owed request names beats one that owed
    // requests name, and one whose answer another master reads comes after the other free ones;
    // of those that owed requests name, the one whose oldest owed request is the latest (its
    // answer, taken for that request's, settles the most). Last of all the one that the server's
    // last frame names or first does: a copy or a repeat of that frame, or the answer to first,
    // would pass for the marker's answer, where an owed request's answer only comes first.
    size_t fitness[kMarkerCount];
    for (size_t m = 0; m < kMarkerCount; ++m) {
        if (m == lastFrameNames || names(first, kMarkers[m])) {
            fitness[m] = 0;
            continue;
        }
        const auto it = std::find_if(owed.begin(), owed.end(), [&](const Request& r) {
            return names(r.expected, kMarkers[m]);
        });
        fitness[m] = size_t(std::distance(owed.begin(), it)) + 1;
        if (it == owed.end()) fitness[m] += (state.readByOthers >> m & 1) != 0 ? 1 : 2;
    }
    // The fittest, from the one after the one asked last, so that the markers take turns.
    size_t chosen = state.markerTurn;
    for (size_t k = 1; k < kMarkerCount; ++k) {
        const size_t m = (state.markerTurn + k) % kMarkerCount;
        if (fitness[m] > fitness[chosen]) chosen = m;
    }
    state.markerTurn = (chosen + 1) % kMarkerCount;
    return uploadOf(kMarkers[chosen]);
}

void AnswerLedger::settle(ServerState& state, const std::deque<Request>::iterator& last) {
    if (last->proves && last->unaskedBefore == state.unasked)
        state.quietExchanges = std::min(state.quietExchanges + 1, kConfirmedExchanges);
    state.owed.erase(state.owed.begin(), std::next(last));
}

void AnswerLedger::unaskedFrame(ServerState& state) {
    ++state.unasked;
    state.quietExchanges = 0;
    state.confirmations = kConfirmedExchanges;
}

AnswerLedger::Verdict AnswerLedger::takeAnswer(const Server& server, const uint8_t* data,
                                               TimePoint at) {
    ServerState& state = servers_[server];
    const Verdict verdict = judge(state, data);
    if (verdict == Verdict::Unasked) unaskedFrame(state);
    std::copy(data, data + state.lastFrame.size(), state.lastFrame.begin());
    state.lastFrameAt = at;
    state.framed = true;
    state.askedSince = false;
    return verdict;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    auto& owed = state.owed;
    // A frame just like the one before it is a copy or a repeat of it where no request went to
    // the server in between, or where the server is not known to send no repeats. Two answers in
    // a row are alike only when two requests of the same kind and object were owed, and the
    // markers put their own answer between those of such requests unless the server is known to
    // send no repeats; what is left is two aborts of one object with the same code (and the
    // second then fails its call as its own would).
    const bool mayRepeat = state.quietExchanges < kConfirmedExchanges;
    if (state.framed && (!state.askedSince || mayRepeat) &&
        std::equal(state.lastFrame.begin(), state.lastFrame.end(), data))
        return Verdict::Unasked;
    const auto found = std::find_if(owed.begin(), owed.end(),
                                    [data](const Request& r) { return r.expected.fits(data); });
    if (found == owed.end()) {
        const size_t marker = markerAnswered(data);
        if (marker < kMarkerCount) state.readByOthers |= 1u << marker;
        return Verdict::Unasked;
    }
    Request& request = *found;
    // A frame fitting a request that went right behind a marker, before that marker's answer,
    // was on the bus before the marker: a copy, a repeat or another master's answer.
    const bool behindMarker = std::any_of(owed.begin(), found, [&request](const Request& r) {
        return r.marker && !r.confirming && r.transfer == request.transfer;
    });
    if (!request.marker && behindMarker) return Verdict::Unasked;
    if (request.awaitsMarker) {
        // It may be a copy or another master's answer as well as the request's own: nothing is
        // settled until the marker's answer says which came before it. A second such frame means
        // the server sends frames nothing asked for.
        if (request.held) {
            request.crowded = true;
            unaskedFrame(state);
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
            // Another master reads this marker's object: with no frame held yet, this may be its
            // answer, sent before the request's; the marker's own answer is still to come.
            const size_t marker = markerNamedBy(found->expected);
            if (!awaiting.held && marker < kMarkerCount && (state.readByOthers >> marker & 1) != 0)
                return Verdict::Unasked;
            if (awaiting.held && !awaiting.crowded && state.confirmations > 0)
                --state.confirmations;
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
        it->second.quietExchanges = 0;
        it->second.readByOthers = 0;
        it->second.framed = false;
    }
}

}  // namespace revadida

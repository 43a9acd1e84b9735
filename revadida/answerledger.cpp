#include "answerledger.h"

#include <algorithm>
#include <iterator>

#include "coprotocol.h"

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;

// The objects every CANopen device has and that reading leaves as they are: device type, the
// identity object's vendor id, error register and the identity object's highest sub-index.
constexpr uint16_t kMandatory[][2] = {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0}};
// A sub-index no device has (the device type has none): while unknown answers may come and every
// marker object is another client's, the marker asks for it. Its answer, an abort of it as a rule,
// names it, and no other client asks for it.
constexpr uint16_t kProbe[2] = {0x1000, 1};
// The communication area: objects whose reading changes nothing.
constexpr uint16_t kCommunicationFirst = 0x1000;
constexpr uint16_t kCommunicationLast = 0x1FFF;
constexpr uint8_t kExpeditedBit = 0x02;

template <class T>
bool contains(const std::vector<T>& all, const T& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

template <class T>
void addOnce(std::vector<T>& all, const T& one) {
    if (!contains(all, one)) all.push_back(one);
}

}  // namespace

bool AnswerLedger::before(const Entry& a, const Entry& b) {
    // Another client's request that came before a request of the library was handed over was on
    // the bus before it; the library's own requests keep their order, as do the others'.
    return a.noted < b.noted && (a.source == Source::Other || b.source != Source::Other);
}

void AnswerLedger::note(ServerState& state, Entry entry) {
    entry.noted = ++notes_;
    if (state.pending.size() == kPendingKept) {
        // The oldest is given up: an answer of it may still come, as an unknown one.
        state.pending.pop_front();
        state.unknown = true;
        state.unknownNoted = entry.noted;
        entry.noted = ++notes_;
    }
    state.pending.push_back(entry);
}

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               uint64_t transfer) {
    note(servers_[server], {expected, Source::Transfer, transfer});
}

void AnswerLedger::noteMarker(const Server& server, const ExpectedAnswer& marker) {
    note(servers_[server], {marker, Source::Marker, inProgress_});
}

void AnswerLedger::noteOtherRequest(const Server& server, const uint8_t* data, uint8_t len) {
    ExpectedAnswer expected;
    if (!ExpectedAnswer::ofAnother(data, len, expected)) return;
    ServerState& state = servers_[server];
    if (len >= 4 && sdoCommand(data) != CO_SDO_CCS_DOWNLOAD_SEGMENT &&
        sdoCommand(data) != CO_SDO_CCS_UPLOAD_SEGMENT)
        markUsedByOthers(state, {sdoIndex(data), data[3]});
    note(state, {expected, Source::Other, 0});
}

bool AnswerLedger::usedByOthers(const ServerState& state, const Object& object) const {
    return contains(state.usedByOthers, object);
}

void AnswerLedger::markUsedByOthers(ServerState& state, const Object& object) {
    addOnce(state.usedByOthers, object);
}

std::vector<AnswerLedger::Object> AnswerLedger::markerObjects(const ServerState& state) const {
    std::vector<Object> objects;
    for (const auto& m : kMandatory) objects.push_back({m[0], uint8_t(m[1])});
    for (const Object& o : state.answered) addOnce(objects, o);
    return objects;
}

std::optional<ExpectedAnswer> AnswerLedger::markerBefore(const Server& server,
                                                         const ExpectedAnswer& first) {
    ServerState& state = servers_[server];
    const auto& pending = state.pending;
    const bool wanted = state.unknown ||
                        std::any_of(pending.begin(), pending.end(),
                                    [&](const Entry& e) { return e.expected.mayPassFor(first); }) ||
                        (state.framed && first.fits(state.lastFrame.data()));
    if (!wanted) return std::nullopt;
    const std::vector<Object> objects = markerObjects(state);
    // A marker's answer must be the only frame that can fit it once what was on the bus before it
    // is settled: the call's request does not name its object, the server's last frame is not like
    // it, and while unknown answers may come nobody else is sent answers of it. Best, no pending
    // entry names it either, and nobody else asks for it; else one that pending entries name, all
    // on the bus before the marker: the one whose oldest such entry is the latest, as its first
    // answer settles the most.
    const auto oldestNaming = [&](const Object& o) {
        const auto found = std::find_if(pending.begin(), pending.end(), [&](const Entry& e) {
            return e.expected.names(o.index, o.subIndex);
        });
        return found == pending.end() ? notes_ + 1 : found->noted;
    };
    const auto usable = [&](const Object& o) {
        const ExpectedAnswer upload{Step::UploadInitiate, o.index, o.subIndex};
        return !first.names(o.index, o.subIndex) &&
               !(state.framed && upload.fits(state.lastFrame.data())) &&
               !(state.unknown && usedByOthers(state, o));
    };
    // Rank of each usable object (higher is better), taken in turn from the one after the last.
    const auto rank = [&](const Object& o) -> uint64_t {
        const uint64_t oldest = oldestNaming(o);
        if (oldest > notes_) return usedByOthers(state, o) ? notes_ + 2 : notes_ + 3;
        return oldest;
    };
    std::optional<size_t> chosen;
    for (size_t k = 0; k < objects.size(); ++k) {
        const size_t m = (state.markerTurn + k) % objects.size();
        if (usable(objects[m]) && (!chosen || rank(objects[m]) > rank(objects[*chosen])))
            chosen = m;
    }
    if (chosen) {
        state.markerTurn = *chosen + 1;
        return ExpectedAnswer{Step::UploadInitiate, objects[*chosen].index,
                              objects[*chosen].subIndex};
    }
    // Unknown answers owed, and no marker object of the server nobody else's: without a marker
    // whose answer they cannot be, they would stay owed for good.
    const Object probe{kProbe[0], uint8_t(kProbe[1])};
    if (state.unknown && usable(probe))
        return ExpectedAnswer{Step::UploadInitiate, probe.index, probe.subIndex};
    return std::nullopt;
}

bool AnswerLedger::unknownMayAnswer(const ServerState& state, const uint8_t* data) const {
    const uint8_t command = sdoCommand(data);
    if (command != CO_SDO_SCS_UPLOAD_INIT && command != CO_SDO_CS_ABORT) return true;
    const Object named{sdoIndex(data), data[3]};
    std::vector<Object> objects = markerObjects(state);
    objects.push_back({kProbe[0], uint8_t(kProbe[1])});
    return !contains(objects, named) || usedByOthers(state, named);
}

void AnswerLedger::settleThrough(ServerState& state, size_t last) {
    const Entry settled = state.pending[last];
    if (state.unknown && state.unknownNoted < settled.noted) state.unknown = false;
    auto& pending = state.pending;
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i)
        if (i != last && !before(pending[i], settled)) pending[kept++] = pending[i];
    pending.erase(pending.begin() + std::ptrdiff_t(kept), pending.end());
}

AnswerLedger::Verdict AnswerLedger::takeAnswer(const Server& server, const uint8_t* data) {
    ServerState& state = servers_[server];
    const Verdict verdict = judge(state, data);
    std::copy(data, data + state.lastFrame.size(), state.lastFrame.begin());
    state.framed = true;
    return verdict;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    if (state.framed && mayAnswerAlike(state.lastFrame.data(), data)) return Verdict::Drop;
    const auto& pending = state.pending;
    std::vector<size_t> fitting;
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].expected.fits(data)) fitting.push_back(i);
    const bool unknownFits = state.unknown && unknownMayAnswer(state, data);
    if (fitting.empty() && !unknownFits) {
        // Nothing the ledger holds asked for it: something it missed did.
        state.unknown = true;
        state.unknownNoted = ++notes_;
        if (answerNamesObject(data)) markUsedByOthers(state, {sdoIndex(data), data[3]});
        return Verdict::Drop;
    }
    // An unknown request may have it: nothing is known of what it settles.
    if (unknownFits) return Verdict::Drop;
    if (fitting.size() > 1) {
        // The oldest of them, when one is certainly on the bus before all the others, is answered
        // by this frame or was before it.
        const auto oldest = std::find_if(fitting.begin(), fitting.end(), [&](size_t a) {
            return std::all_of(fitting.begin(), fitting.end(),
                               [&](size_t b) { return a == b || before(pending[a], pending[b]); });
        });
        if (oldest != fitting.end()) settleThrough(state, *oldest);
        return Verdict::Drop;
    }
    const Entry answered = pending[fitting.front()];
    settleThrough(state, fitting.front());
    if (answered.source != Source::Transfer) return Verdict::Drop;
    if (sdoCommand(data) == CO_SDO_SCS_UPLOAD_INIT && (data[0] & kExpeditedBit) != 0 &&
        answered.expected.index() >= kCommunicationFirst &&
        answered.expected.index() <= kCommunicationLast) {
        addOnce(state.answered, Object{answered.expected.index(), answered.expected.subIndex()});
    }
    return inProgress_ != 0 && answered.transfer == inProgress_ ? Verdict::Deliver : Verdict::Drop;
}

void AnswerLedger::adapterClosed(uint8_t devIndex) {
    for (auto it = servers_.lower_bound({devIndex, 0});
         it != servers_.end() && it->first.first == devIndex; ++it) {
        ServerState& state = it->second;
        state.framed = false;
        state.answered.clear();
    }
}

}  // namespace revadida

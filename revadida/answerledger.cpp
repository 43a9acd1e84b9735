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
// Probes: uploads of the device type's sub-indices 1 to 255, which no device has (the device type
// is a single value) and no client asks for. The server aborts them, naming the sub-index asked
// for, and no unknown answer can be such an abort.
constexpr uint16_t kProbeIndex = 0x1000;
constexpr size_t kProbes = 255;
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

bool isProbe(uint16_t index, uint8_t subIndex) { return index == kProbeIndex && subIndex != 0; }

bool isExpeditedUpload(const uint8_t* data) {
    return sdoCommand(data) == CO_SDO_SCS_UPLOAD_INIT && (data[0] & kExpeditedBit) != 0;
}

// The object an answer names (an initiate answer or an abort), as a marker's answer would.
bool namesAsAnswer(const uint8_t* data) {
    const uint8_t command = sdoCommand(data);
    return command == CO_SDO_SCS_UPLOAD_INIT || command == CO_SDO_CS_ABORT;
}

}  // namespace

bool AnswerLedger::before(const Entry& a, const Entry& b) {
    // Another client's request that came before a request of the library was handed over was on
    // the bus before it; the library's own requests keep their order, as do the others'.
    return a.noted < b.noted &&
           (a.source == Source::AnotherClient || b.source != Source::AnotherClient);
}

void AnswerLedger::note(ServerState& state, Entry entry) {
    entry.noted = ++notes_;
    if (state.pending.size() >= pendingKept_) {
        giveUp(state, state.pending.front());
        state.pending.pop_front();
    }
    state.pending.push_back(entry);
}

void AnswerLedger::giveUp(ServerState& state, const Entry& entry) {
    state.owesUnknown = true;
    state.unknownSince = std::max(state.unknownSince, entry.noted);
    const ExpectedAnswer& e = entry.expected;
    if (isProbe(e.index(), e.subIndex()) && e.names(e.index(), e.subIndex()))
        addOnce(state.givenUpProbes, Object{e.index(), e.subIndex()});
}

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               uint64_t transfer) {
    note(servers_[server], {expected, Source::Transfer, transfer});
}

void AnswerLedger::noteMarker(const Server& server, const ExpectedAnswer& marker) {
    note(servers_[server], {marker, Source::Marker, inProgress_});
}

void AnswerLedger::noteOtherRequest(const Server& server, const uint8_t* data, uint8_t len) {
    noteForeign(server, data, len, Source::AnotherClient);
}

void AnswerLedger::noteRawRequest(const Server& server, const uint8_t* data, uint8_t len) {
    noteForeign(server, data, len, Source::Raw);
}

void AnswerLedger::noteForeign(const Server& server, const uint8_t* data, uint8_t len,
                               Source source) {
    ExpectedAnswer expected;
    if (!ExpectedAnswer::ofAnother(data, len, expected)) return;
    ServerState& state = servers_[server];
    if (len >= 4 && sdoCommand(data) != CO_SDO_CCS_DOWNLOAD_SEGMENT &&
        sdoCommand(data) != CO_SDO_CCS_UPLOAD_SEGMENT)
        addOnce(state.usedByOthers, Object{sdoIndex(data), data[3]});
    note(state, {expected, source, 0});
}

std::vector<AnswerLedger::Object> AnswerLedger::pool(const ServerState& state) {
    std::vector<Object> objects;
    for (const auto& m : kMandatory) objects.push_back({m[0], uint8_t(m[1])});
    for (const Object& o : state.answered) addOnce(objects, o);
    return objects;
}

bool AnswerLedger::markerWanted(const ServerState& state, const ExpectedAnswer& first) {
    return state.owesUnknown ||
           std::any_of(state.pending.begin(), state.pending.end(),
                       [&](const Entry& e) { return e.expected.mayPassFor(first); }) ||
           (state.framed && first.answerMayBeAlike(state.lastFrame.data(), true));
}

AnswerLedger::MarkerFitness AnswerLedger::markerFitness(const ServerState& state,
                                                        const ExpectedAnswer& first,
                                                        const Object& object, bool probe,
                                                        const std::map<Object, uint64_t>& named) {
    // Its answer must be the marker's alone once what was on the bus before it is settled: no
    // other client asks for the object, the call's request does not name it, and the answer the
    // marker expects (a probe's is an abort) is not like the server's last frame.
    const ExpectedAnswer upload{Step::UploadInitiate, object.index, object.subIndex};
    if (first.names(object.index, object.subIndex) || contains(state.usedByOthers, object) ||
        (state.framed && upload.answerMayBeAlike(state.lastFrame.data(), probe)))
        return MarkerFitness::Unfit;
    return named.count(object) != 0 ? MarkerFitness::NamedByPending : MarkerFitness::Free;
}

std::optional<ExpectedAnswer> AnswerLedger::markerBefore(const Server& server,
                                                         const ExpectedAnswer& first) {
    ServerState& state = servers_[server];
    if (!markerWanted(state, first)) return std::nullopt;
    // The oldest pending entry naming each object.
    std::map<Object, uint64_t> named;
    for (const Entry& e : state.pending) {
        const Object o{e.expected.index(), e.expected.subIndex()};
        if (e.expected.names(o.index, o.subIndex)) named.emplace(o, e.noted);
    }
    // Best an object the server has answered that nothing pending names, while no unknown answer
    // may come (one could be its answer); else a probe nothing pending names. Where neither is
    // left, one only the library's own requests name, all on the bus before the marker: the one
    // whose oldest such request is the latest, as its first answer settles the most.
    const std::vector<Object> objects = pool(state);
    struct Tier {
        size_t count;
        size_t& turn;
        bool probe;
    };
    const Tier tiers[] = {{state.owesUnknown ? 0 : objects.size(), state.poolTurn, false},
                          {kProbes, state.probeTurn, true}};
    std::optional<Object> fallback;
    uint64_t fallbackOldest = 0;
    for (const Tier& tier : tiers) {
        for (size_t k = 0; k < tier.count; ++k) {
            const size_t i = (tier.turn + k) % tier.count;
            const Object o = tier.probe ? Object{kProbeIndex, uint8_t(i + 1)} : objects[i];
            const MarkerFitness fitness = markerFitness(state, first, o, tier.probe, named);
            if (fitness == MarkerFitness::Free) {
                tier.turn = i + 1;
                return ExpectedAnswer{Step::UploadInitiate, o.index, o.subIndex};
            }
            if (fitness == MarkerFitness::NamedByPending && named.at(o) > fallbackOldest) {
                fallback = o;
                fallbackOldest = named.at(o);
            }
        }
    }
    if (!fallback) return std::nullopt;
    return ExpectedAnswer{Step::UploadInitiate, fallback->index, fallback->subIndex};
}

bool AnswerLedger::unknownMayAnswer(const ServerState& state, const uint8_t* data) {
    if (!namesAsAnswer(data)) return true;
    const Object named{sdoIndex(data), data[3]};
    return !isProbe(named.index, named.subIndex) || contains(state.usedByOthers, named) ||
           contains(state.givenUpProbes, named);
}

void AnswerLedger::settleThrough(ServerState& state, size_t last) {
    const Entry settled = state.pending[last];
    // While unknown answers are owed only a probe's answer is judged, and no client but the
    // library asks for a probe: the frame answers a probe of the library's, and what it settles
    // was on the bus before that probe.
    if (state.owesUnknown && state.unknownSince < settled.noted) {
        state.owesUnknown = false;
        state.unknownSince = 0;
        state.givenUpProbes.clear();
    }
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

bool AnswerLedger::takesAsFresh(const ServerState& state, const std::vector<size_t>& fitting,
                                const uint8_t* data) const {
    if (inProgress_ == 0 || freshTaken_ == inProgress_) return false;
    if (!isExpeditedUpload(data) && sdoCommand(data) != CO_SDO_CS_ABORT) return false;
    const auto& pending = state.pending;
    const auto latest = std::find_if(pending.rbegin(), pending.rend(), [&](const Entry& e) {
        return e.source == Source::Transfer && e.transfer == inProgress_;
    });
    if (latest == pending.rend() || latest->expected.step() != Step::UploadInitiate) return false;
    const Entry& read = *latest;
    const auto sharedRead = [&](size_t i) {
        const Entry& e = pending[i];
        if (e.noted == read.noted) return true;
        const bool foreign = e.source == Source::AnotherClient || e.source == Source::Raw;
        return foreign && e.noted > read.noted && e.expected.step() == Step::UploadInitiate &&
               e.expected.names(read.expected.index(), read.expected.subIndex());
    };
    const bool readFits = std::any_of(fitting.begin(), fitting.end(),
                                      [&](size_t i) { return pending[i].noted == read.noted; });
    return readFits && std::all_of(fitting.begin(), fitting.end(), sharedRead);
}

void AnswerLedger::recordAnswered(ServerState& state, const Entry& entry, const uint8_t* data) {
    const ExpectedAnswer& e = entry.expected;
    if (isExpeditedUpload(data) && e.index() >= kCommunicationFirst &&
        e.index() <= kCommunicationLast)
        addOnce(state.answered, Object{e.index(), e.subIndex()});
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    if (state.framed && mayAnswerAlike(state.lastFrame.data(), data)) return Verdict::Drop;
    const auto& pending = state.pending;
    std::vector<size_t> fitting;
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].expected.fits(data)) fitting.push_back(i);
    const bool unknownFits = state.owesUnknown && unknownMayAnswer(state, data);
    if (fitting.empty() && !unknownFits) {
        // Nothing the ledger holds asked for it: something it missed did, and may have asked for
        // more.
        state.owesUnknown = true;
        state.unknownSince = ++notes_;
        if (answerNamesObject(data)) addOnce(state.usedByOthers, Object{sdoIndex(data), data[3]});
        return Verdict::Drop;
    }
    // An unknown request may have it: nothing is known of what it settles.
    if (unknownFits) return Verdict::Drop;
    if (fitting.size() > 1) {
        if (takesAsFresh(state, fitting, data)) {
            freshTaken_ = inProgress_;
            recordAnswered(state, pending[fitting.front()], data);
            return Verdict::Deliver;
        }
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
    recordAnswered(state, answered, data);
    const bool ofTransfer = inProgress_ != 0 && answered.transfer == inProgress_;
    return ofTransfer && freshTaken_ != inProgress_ ? Verdict::Deliver : Verdict::Drop;
}

void AnswerLedger::adapterClosed(uint8_t devIndex) {
    for (auto it = servers_.lower_bound({devIndex, 0});
         it != servers_.end() && it->first.first == devIndex; ++it) {
        ServerState& state = it->second;
        state.owesUnknown = true;
        state.unknownSince = ++notes_;
        state.framed = false;
        state.answered.clear();
    }
}

}  // namespace revadida

#include "answerledger.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "coprotocol.h"

namespace revadida {
namespace {

using Step = ExpectedAnswer::Step;

// The objects every CANopen device has and that reading leaves as they are: device type, the
// identity object's vendor id, error register and the identity object's highest sub-index.
constexpr uint16_t kMandatory[][2] = {{0x1000, 0}, {0x1018, 1}, {0x1001, 0}, {0x1018, 0}};
// The communication area: objects whose reading changes nothing.
constexpr uint16_t kCommunicationFirst = 0x1000;
constexpr uint16_t kCommunicationLast = 0x1FFF;
constexpr uint8_t kExpeditedBit = 0x02;
// Draws of a probe's index that may meet one pending entries name, before the call goes without
// a probe: with at most kPendingKept of 16,384 indices named, four draws all fail once in some
// 65,000 calls at the very most.
constexpr int kProbeDraws = 4;

template <class T>
bool contains(const std::vector<T>& all, const T& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

template <class T>
void addOnce(std::vector<T>& all, const T& one) {
    if (!contains(all, one)) all.push_back(one);
}

bool isExpeditedUpload(const uint8_t* data) {
    return sdoCommand(data) == CO_SDO_SCS_UPLOAD_INIT && (data[0] & kExpeditedBit) != 0;
}

// The object an answer names (an initiate answer or an abort), as a marker's answer would.
bool namesAsAnswer(const uint8_t* data) {
    const uint8_t command = sdoCommand(data);
    return command == CO_SDO_SCS_UPLOAD_INIT || command == CO_SDO_CS_ABORT;
}

// An abort naming no object (0000:00): no healthy server's answer to a request.
bool namesNoObject(const uint8_t* data) {
    return sdoCommand(data) == CO_SDO_CS_ABORT && sdoIndex(data) == 0 && data[3] == 0;
}

}  // namespace

bool AnswerLedger::answersProbe(const ExpectedAnswer& probe, const uint8_t* data) {
    // A server may name another sub-index than the one asked for in its aborts (the next one,
    // say): the index of a probe, drawn at random, is the probe's all the same.
    return isProbeObject(probe.index()) && probe.step() == Step::UploadInitiate &&
           probe.names(probe.index(), 0) && sdoCommand(data) == CO_SDO_CS_ABORT &&
           sdoIndex(data) == probe.index();
}

bool AnswerLedger::fits(const Entry& entry, const uint8_t* data) {
    return entry.expected.fits(data) || answersProbe(entry.expected, data);
}

bool AnswerLedger::answersGivenUpProbe(const ServerState& state, const uint8_t* data) {
    return std::any_of(
        state.givenUpProbes.begin(), state.givenUpProbes.end(), [&](const Object& o) {
            return answersProbe(ExpectedAnswer{Step::UploadInitiate, o.index, 0}, data);
        });
}

bool AnswerLedger::isProbeObject(uint16_t index) { return index >= kProbeIndexFirst; }

bool AnswerLedger::before(const Entry& a, const Entry& b) {
    // Another client's request that came before a request of the library was handed over was on
    // the bus before it; the library's own requests keep their order, as do the others'.
    return a.noted < b.noted &&
           (a.source == Source::AnotherClient || b.source != Source::AnotherClient);
}

AnswerLedger::ProbeService AnswerLedger::probeService(const Server& server) const {
    const auto it = servers_.find(server);
    if (it == servers_.end()) return ProbeService::AsAsked;
    const ServerState& state = it->second;
    if (state.withoutProbes) return ProbeService::WithoutProbes;
    if (!state.probeAnswered && state.probesOvertaken >= kProbesOvertaken)
        return ProbeService::LeftUnanswered;
    return ProbeService::AsAsked;
}

uint64_t AnswerLedger::nextRandom() {
    // splitmix64: a few instructions a draw, and two seeds give two sequences that share nothing.
    uint64_t z = (random_ += 0x9E3779B97F4A7C15U);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31U);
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
    if (entry.probe) addOnce(state.givenUpProbes, Object{e.index(), e.subIndex()});
}

void AnswerLedger::oweUnknown(ServerState& state) {
    state.owesUnknown = true;
    state.unknownSince = ++notes_;
}

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               uint64_t transfer) {
    note(servers_[server], {expected, Source::Transfer, transfer});
}

void AnswerLedger::noteMarker(const Server& server, const ExpectedAnswer& marker) {
    Entry entry{marker, Source::Marker, inProgress_};
    entry.probe = isProbeObject(marker.index());
    note(servers_[server], entry);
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
        sdoCommand(data) != CO_SDO_CCS_UPLOAD_SEGMENT && !isProbeObject(sdoIndex(data)))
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
                                                        const Object& object,
                                                        const std::map<Object, uint64_t>& named) {
    // Its answer must be the marker's alone once what was on the bus before it is settled: no
    // other client asks for the object, the call's request does not name it, and no answer the
    // marker may get is like the server's last frame (a probe's is an abort, and a device that
    // lacks an object of the pool aborts it too).
    const ExpectedAnswer upload{Step::UploadInitiate, object.index, object.subIndex};
    if (first.names(object.index, object.subIndex) || contains(state.usedByOthers, object) ||
        (state.framed && upload.answerMayBeAlike(state.lastFrame.data(), true)))
        return MarkerFitness::Unfit;
    return named.count(object) != 0 ? MarkerFitness::NamedByPending : MarkerFitness::Free;
}

std::optional<AnswerLedger::Object> AnswerLedger::freePoolObject(
    ServerState& state, const ExpectedAnswer& first, const std::map<Object, uint64_t>& named) {
    const std::vector<Object> objects = pool(state);
    for (size_t k = 0; k < objects.size(); ++k) {
        const size_t i = (state.poolTurn + k) % objects.size();
        if (markerFitness(state, first, objects[i], named) == MarkerFitness::Free) {
            state.poolTurn = i + 1;
            return objects[i];
        }
    }
    return std::nullopt;
}

std::optional<AnswerLedger::Object> AnswerLedger::drawProbe(
    const ServerState& state, const ExpectedAnswer& first,
    const std::map<Object, uint64_t>& named) {
    for (int draw = 0; draw < kProbeDraws; ++draw) {
        const Object probe{uint16_t(kProbeIndexFirst + nextRandom() % probeIndices_), 0};
        // Not one a pending entry names, another copy's probe among them: its answer would then
        // not be the library's alone.
        if (markerFitness(state, first, probe, named) == MarkerFitness::Free) return probe;
    }
    return std::nullopt;
}

AnswerLedger::Markers AnswerLedger::markersBefore(const Server& server,
                                                  const ExpectedAnswer& first) {
    ServerState& state = servers_[server];
    Markers markers;
    if (!markerWanted(state, first)) return markers;
    // Each ledger begins the pool's turn where its draws say: two copies of the library on one
    // channel name different objects of the pool first.
    if (!state.poolTurnDrawn) {
        state.poolTurn = size_t(nextRandom() >> 1U);
        state.poolTurnDrawn = true;
    }
    const auto add = [&](const Object& o) {
        markers.add(ExpectedAnswer{Step::UploadInitiate, o.index, o.subIndex});
    };
    // The oldest pending entry naming each object.
    std::map<Object, uint64_t> named;
    for (const Entry& e : state.pending) {
        const Object o{e.expected.index(), e.expected.subIndex()};
        if (e.expected.names(o.index, o.subIndex)) named.emplace(o, e.noted);
    }
    if (state.owesUnknown) {
        // While unknown answers may come, an object of the pool is no marker: any one of them may
        // be its answer. Only the answers of two probes one behind the other are the library's
        // alone.
        bool probing = true;
        for (int n = 0; probing && n < 2; ++n) {
            const std::optional<Object> probe = drawProbe(state, first, named);
            probing = probe.has_value();
            if (probing) {
                add(*probe);
                named.emplace(*probe, 0);
            }
        }
        // Of a server served without probes, an object of the pool goes behind the probes: its
        // answer settles what the server owes. Should the probes' answers come as asked after all,
        // they settle it first.
        if (state.withoutProbes) {
            if (const std::optional<Object> o = freePoolObject(state, first, named)) add(*o);
        }
        if (!markers.empty() || !state.withoutProbes) return markers;
    } else {
        // Best an object of the pool that nothing pending names (but where another client asks
        // for the pool's objects as markers too); else a probe nothing pending names, its answer
        // the library's alone (another copy's probe it hears asked for is pending).
        if (!state.poolContended) {
            if (const std::optional<Object> o = freePoolObject(state, first, named)) {
                add(*o);
                return markers;
            }
        }
        if (!state.withoutProbes) {
            if (const std::optional<Object> probe = drawProbe(state, first, named)) {
                add(*probe);
                return markers;
            }
        }
    }
    // Where every object of the pool is named by pending entries (markers lost while a joint was
    // silent) and no probe is to go (the server is served without probes, or every draw met an
    // index pending entries name): one only the library's own requests name, all on the bus
    // before the marker, the one whose oldest such request is the latest, as its first answer
    // settles the most.
    std::optional<Object> latest;
    uint64_t latestOldest = 0;
    for (const Object& o : pool(state)) {
        if (markerFitness(state, first, o, named) == MarkerFitness::NamedByPending &&
            named.at(o) > latestOldest) {
            latest = o;
            latestOldest = named.at(o);
        }
    }
    if (latest) add(*latest);
    return markers;
}

bool AnswerLedger::unknownMayAnswer(const ServerState& state, const uint8_t* data) {
    if (!namesAsAnswer(data)) return true;
    const Object named{sdoIndex(data), data[3]};
    if (answersGivenUpProbe(state, data)) return true;
    bool ownMarker = false;
    for (const Entry& e : state.pending) {
        if (!e.expected.names(named.index, named.subIndex) && !answersProbe(e.expected, data))
            continue;
        if (!isOwn(e)) return true;
        // A marker of the pool is the library's alone only as the server's form of a probe: one
        // asked for behind the probes, since the unknown answers became owed.
        ownMarker =
            ownMarker || (e.source == Source::Marker &&
                          (e.probe || (state.withoutProbes && e.noted > state.unknownSince)));
    }
    return !ownMarker;
}

void AnswerLedger::settleThrough(ServerState& state, size_t last) {
    const Entry settled = state.pending[last];
    // While unknown answers are owed only a frame that is the answer to a marker of the
    // library's alone is judged: what it settles was on the bus before that marker, and so
    // were the unknown answers, when it was noted after they became owed.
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

bool AnswerLedger::takesAsSharedRead(const ServerState& state, const std::vector<size_t>& fitting,
                                     const uint8_t* data) const {
    if (inProgress_ == 0 || sharedReadTaken_ == inProgress_) return false;
    if (!isExpeditedUpload(data) && sdoCommand(data) != CO_SDO_CS_ABORT) return false;
    const auto& pending = state.pending;
    const auto latest = std::find_if(pending.rbegin(), pending.rend(), [&](const Entry& e) {
        return e.source == Source::Transfer && e.transfer == inProgress_;
    });
    if (latest == pending.rend() || latest->expected.step() != Step::UploadInitiate ||
        awaitsItsMarkers(state, *latest))
        return false;
    const Entry& read = *latest;
    const auto sharedRead = [&](size_t i) {
        const Entry& e = pending[i];
        if (e.noted == read.noted) return true;
        return !isOwn(e) && e.noted > read.noted && e.expected.step() == Step::UploadInitiate &&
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

void AnswerLedger::followProbes(ServerState& state, const std::vector<size_t>& fitting,
                                const uint8_t* data) {
    auto& pending = state.pending;
    if (fitting.empty()) {
        // The abort of a probe given up: the server answers probes as asked, late.
        if (answersGivenUpProbe(state, data)) {
            state.probeAnswered = true;
            state.withoutProbes = false;
            return;
        }
        // An abort naming no object, while a probe may be answered: the answer of a server that
        // names no object in its aborts. No healthy server sends such a frame.
        const bool probePending =
            std::any_of(pending.begin(), pending.end(), [](const Entry& e) { return e.probe; });
        if (namesNoObject(data) && probePending && !state.probeAnswered) state.withoutProbes = true;
        return;
    }
    if (std::any_of(fitting.begin(), fitting.end(), [&](size_t i) { return pending[i].probe; })) {
        // No other process asks for it: the server answers probes as asked.
        state.probeAnswered = true;
        state.withoutProbes = false;
        return;
    }
    // A frame only a later request of the library fits overtakes its earlier probes: the server
    // answers in order, and their answers did not come as asked before it (or it is an unknown
    // answer: the count only tells the user).
    if (fitting.size() != 1 || !isOwn(pending[fitting.front()])) return;
    for (Entry& e : pending) {
        if (e.probe && !e.overtaken && e.noted < pending[fitting.front()].noted) {
            e.overtaken = true;
            ++state.probesOvertaken;
        }
    }
}

void AnswerLedger::followUnknown(ServerState& state, const uint8_t* data) {
    auto& pending = state.pending;
    // Of a server served without probes, an abort naming no object answers the oldest of its
    // probes not answered yet, in the server's own form.
    if (state.withoutProbes && namesNoObject(data)) {
        const auto probe = std::find_if(pending.begin(), pending.end(), [](const Entry& e) {
            return e.probe && e.source == Source::Marker && !e.answered;
        });
        if (probe != pending.end()) probe->answered = true;
        return;
    }
    // After the first answer of a pair of probes, it answers a request on the bus behind that
    // probe (the server answers in order): the unknown answers are owed anew from then on.
    if (std::any_of(pending.begin(), pending.end(),
                    [](const Entry& e) { return e.probe && e.answered; }))
        oweUnknown(state);
}

bool AnswerLedger::awaitsItsMarkers(const ServerState& state, const Entry& request) {
    return request.source == Source::Transfer &&
           std::any_of(state.pending.begin(), state.pending.end(), [&](const Entry& e) {
               return e.source == Source::Marker && e.transfer == request.transfer &&
                      e.noted < request.noted;
           });
}

bool AnswerLedger::waitsForPair(ServerState& state, size_t only) {
    Entry& probe = state.pending[only];
    if (!state.owesUnknown || !probe.probe) return false;
    // The probe handed over right before it, answered already: the pair is answered.
    const auto& pending = state.pending;
    if (std::any_of(pending.begin(), pending.end(), [&](const Entry& e) {
            return e.probe && e.answered && e.noted + 1 == probe.noted;
        }))
        return false;
    probe.answered = true;
    return true;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    if (state.framed && mayAnswerAlike(state.lastFrame.data(), data)) return Verdict::Drop;
    const auto& pending = state.pending;
    std::vector<size_t> fitting;
    for (size_t i = 0; i < pending.size(); ++i)
        if (fits(pending[i], data)) fitting.push_back(i);
    followProbes(state, fitting, data);
    // A marker of the pool and another client's request of the same object answered alike: the
    // other client (another copy of the library, as a rule) takes its markers from the pool too,
    // at the same moments. The library's markers are probes from then on.
    const auto fit = [&](auto which) {
        return std::any_of(fitting.begin(), fitting.end(),
                           [&](size_t i) { return which(pending[i]); });
    };
    if (fit([](const Entry& e) { return e.source == Source::Marker && !e.probe; }) &&
        fit([](const Entry& e) { return !isOwn(e); }))
        state.poolContended = true;
    const bool unknownFits = state.owesUnknown && unknownMayAnswer(state, data);
    if (fitting.empty() && !unknownFits) {
        // Nothing the ledger holds asked for it: something it missed did, and may have asked for
        // more. Its object is no marker from then on (another copy's probe aside: it does not
        // come again). Of a server served without probes, an abort naming no object is the
        // answer to a probe in the server's own form, as it answers them.
        if (answerNamesObject(data) && !isProbeObject(sdoIndex(data)))
            addOnce(state.usedByOthers, Object{sdoIndex(data), data[3]});
        if (!(state.withoutProbes && namesNoObject(data))) oweUnknown(state);
        return Verdict::Drop;
    }
    // An unknown request may have it: nothing is known of what it settles.
    if (unknownFits) {
        if (fitting.empty()) followUnknown(state, data);
        return Verdict::Drop;
    }
    if (fitting.size() > 1) {
        if (takesAsSharedRead(state, fitting, data)) {
            sharedReadTaken_ = inProgress_;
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
    // The answer of a request behind a marker of its call not answered yet: a server answers in
    // order, so it is a late copy of another answer, or the marker was lost. It is taken for
    // nothing, and settles nothing.
    if (awaitsItsMarkers(state, pending[fitting.front()])) return Verdict::Drop;
    if (waitsForPair(state, fitting.front())) return Verdict::Drop;
    const Entry answered = pending[fitting.front()];
    settleThrough(state, fitting.front());
    if (answered.source != Source::Transfer) return Verdict::Drop;
    recordAnswered(state, answered, data);
    const bool ofTransfer = inProgress_ != 0 && answered.transfer == inProgress_;
    return ofTransfer && sharedReadTaken_ != inProgress_ ? Verdict::Deliver : Verdict::Drop;
}

void AnswerLedger::adapterClosed(uint8_t devIndex) {
    for (auto it = servers_.lower_bound({devIndex, 0});
         it != servers_.end() && it->first.first == devIndex; ++it) {
        ServerState& state = it->second;
        oweUnknown(state);
        state.framed = false;
        state.answered.clear();
    }
}

}  // namespace revadida

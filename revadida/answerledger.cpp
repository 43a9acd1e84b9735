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

}  // namespace

bool AnswerLedger::isProbeObject(uint16_t index) { return index >= kProbeIndexFirst; }

bool AnswerLedger::before(const Entry& a, const Entry& b) {
    // Another client's request that came before a request of the library was handed over was on
    // the bus before it; the library's own requests keep their order, as do the others'.
    return a.noted < b.noted &&
           (a.source == Source::AnotherClient || b.source != Source::AnotherClient);
}

bool AnswerLedger::withoutProbes(const ServerState& state) { return state.withoutProbes; }

size_t AnswerLedger::probesInFlight(const ServerState& state) {
    return size_t(std::count_if(state.pending.begin(), state.pending.end(), [&](const Entry& e) {
        return e.probe && !e.passedOver && e.noted > state.unknownSince;
    }));
}

bool AnswerLedger::servedWithoutProbes(const Server& server) const {
    const auto it = servers_.find(server);
    return it != servers_.end() && withoutProbes(it->second);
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

void AnswerLedger::noteRequest(const Server& server, const ExpectedAnswer& expected,
                               uint64_t transfer) {
    note(servers_[server], {expected, Source::Transfer, transfer});
}

void AnswerLedger::noteMarker(const Server& server, const ExpectedAnswer& marker) {
    ServerState& state = servers_[server];
    Entry entry{marker, Source::Marker, inProgress_};
    entry.probe = isProbeObject(marker.index());
    // A marker of the pool right behind a probe: its answer comes right after the probe's.
    if (!entry.probe && !state.pending.empty() && state.pending.back().probe &&
        state.pending.back().noted == notes_)
        entry.behindProbe = notes_;
    note(state, entry);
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
    // Another client on the channel may have asked before the library heard it, too.
    if (source == Source::AnotherClient) state.quiet = false;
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

std::optional<AnswerLedger::Object> AnswerLedger::freePoolObject(
    ServerState& state, const ExpectedAnswer& first, const std::map<Object, uint64_t>& named) {
    const std::vector<Object> objects = pool(state);
    for (size_t k = 0; k < objects.size(); ++k) {
        const size_t i = (state.poolTurn + k) % objects.size();
        if (markerFitness(state, first, objects[i], false, named) == MarkerFitness::Free) {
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
        const uint64_t bits = nextRandom();
        const Object probe{uint16_t(kProbeIndexFirst + bits % probeIndices_),
                           uint8_t(bits >> kProbeSubIndexShift)};
        // Not an index a pending entry names, another copy's probe among them: the answer would
        // then not be the library's alone.
        const bool indexNamed =
            std::any_of(state.pending.begin(), state.pending.end(),
                        [&](const Entry& e) { return e.expected.index() == probe.index; });
        if (!indexNamed && markerFitness(state, first, probe, true, named) == MarkerFitness::Free)
            return probe;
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
        // be its answer. Only a probe's answer is the library's alone. A probe goes while fewer
        // than kProbesInFlight of those sent since then may still be answered: the first answer of
        // one settles what the server owes, and fewer indices in flight meet fewer of another
        // copy's probes that the library did not hear asked for.
        const bool probing = probesInFlight(state) < kProbesInFlight;
        if (probing) {
            if (const std::optional<Object> probe = drawProbe(state, first, named)) add(*probe);
        }
        // A probe of the library was passed over and none ever answered as asked: the server may
        // answer none as asked. An object of the pool goes behind the probe: if the server turns
        // out to be one (or is served without probes already), the pool marker's answer settles
        // what it owes; if the probe's answer comes as asked, it settles it first.
        const bool suspected = state.probesPassedOver > 0 && !state.probeAnswered;
        if ((probing && suspected) || withoutProbes(state)) {
            if (const std::optional<Object> o = freePoolObject(state, first, named)) add(*o);
        }
        if (!markers.empty() || !withoutProbes(state)) return markers;
    } else {
        // Best an object of the pool that nothing pending names; else a probe nothing pending
        // names.
        if (const std::optional<Object> o = freePoolObject(state, first, named)) {
            add(*o);
            return markers;
        }
        if (!withoutProbes(state)) {
            if (const std::optional<Object> probe = drawProbe(state, first, named)) {
                add(*probe);
                return markers;
            }
        }
    }
    // Where every object of the pool is named by pending entries (markers lost while a joint was
    // silent), one only the library's own requests name, all on the bus before the marker: the
    // one whose oldest such request is the latest, as its first answer settles the most.
    std::optional<Object> latest;
    uint64_t latestOldest = 0;
    for (const Object& o : pool(state)) {
        if (markerFitness(state, first, o, false, named) == MarkerFitness::NamedByPending &&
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
    if (contains(state.givenUpProbes, named)) return true;
    const bool anyMarker = withoutProbes(state);
    bool ownMarker = false;
    for (const Entry& e : state.pending) {
        if (!namedBy(e, named.index, named.subIndex)) continue;
        if (!isOwn(e)) return true;
        ownMarker = ownMarker || (e.source == Source::Marker && (e.probe || anyMarker));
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
    if (latest == pending.rend() || latest->expected.step() != Step::UploadInitiate) return false;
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

void AnswerLedger::followMarkerEvidence(ServerState& state, const uint8_t* data) {
    // The answer of a pool marker that passed its probe over, followed at once by the answer of
    // the call's request right behind that marker: a server that leaves probes unanswered shows
    // it so, and unknown answers would have to be of the very objects in the very order.
    const uint64_t request = std::exchange(state.requestBehindMarker, 0);
    const uint64_t marker = std::exchange(state.markerBehindProbe, 0);
    auto& pending = state.pending;
    const auto noted = [&](uint64_t n) {
        return std::find_if(pending.begin(), pending.end(),
                            [&](const Entry& e) { return e.noted == n; });
    };
    const auto r = noted(request);
    if (request == 0 || r == pending.end() || !answeredBy(*r, data)) return;
    ++state.probesPassedByMarker;
    serveWithoutProbesIfShown(state);
    // The marker's answer, which came right before, counts as the library's alone once the
    // server is served without probes: it settles what was on the bus before the marker.
    const auto m = noted(marker);
    if (withoutProbes(state) && m != pending.end())
        settleThrough(state, size_t(m - pending.begin()));
}

void AnswerLedger::followProbes(ServerState& state, const std::vector<size_t>& fitting,
                                const uint8_t* data) {
    auto& pending = state.pending;
    if (fitting.empty()) {
        // A frame of a request that nobody was heard asking for: unknown answers are no longer
        // the library's only guess of what the server sends.
        state.quiet = false;
        if (answersProbeInOwnForm(state, data) && !state.probeAnswered) state.withoutProbes = true;
        return;
    }
    uint64_t firstOwn = 0;
    for (const size_t i : fitting) {
        const Entry& e = pending[i];
        if (e.probe) {
            // No other process asks for it: the server answers probes as asked.
            state.probeAnswered = true;
            state.withoutProbes = false;
            return;
        }
        if (isOwn(e) && (firstOwn == 0 || e.noted < firstOwn)) firstOwn = e.noted;
    }
    if (firstOwn == 0) return;
    // The server answers in order: a frame of the library's requests noted after a probe of its
    // own is their answer, or an unknown one; either way the probe's answer did not come as
    // asked before it (it was lost, or the server answers probes its own way), and will not.
    for (const size_t i : fitting) {
        const uint64_t probe = pending[i].behindProbe;
        if (probe != 0 && std::any_of(pending.begin(), pending.end(), [&](const Entry& e) {
                return e.noted == probe && e.probe;
            })) {
            state.markerBehindProbe = pending[i].noted;
            state.requestBehindMarker = pending[i].noted + 1;
        }
    }
    for (Entry& e : pending) {
        if (e.probe && !e.passedOver && e.noted < firstOwn) {
            e.passedOver = true;
            ++state.probesPassedOver;
        }
    }
    serveWithoutProbesIfShown(state);
}

void AnswerLedger::serveWithoutProbesIfShown(ServerState& state) {
    if (!state.probeAnswered && state.quiet && state.probesPassedOver >= kProbesPassedOver &&
        state.probesPassedByMarker > 0)
        state.withoutProbes = true;
}

AnswerLedger::Verdict AnswerLedger::judge(ServerState& state, const uint8_t* data) {
    if (state.framed && mayAnswerAlike(state.lastFrame.data(), data)) return Verdict::Drop;
    followMarkerEvidence(state, data);
    const auto& pending = state.pending;
    std::vector<size_t> fitting;
    for (size_t i = 0; i < pending.size(); ++i)
        if (answeredBy(pending[i], data)) fitting.push_back(i);
    followProbes(state, fitting, data);
    const bool unknownFits = state.owesUnknown && unknownMayAnswer(state, data);
    if (fitting.empty() && !unknownFits) {
        // Nothing the ledger holds asked for it: something it missed did, and may have asked for
        // more. Its object is no marker from then on (another copy's probe aside: it does not
        // come again). Of a server served without probes, an abort is the answer to a probe in
        // the server's own form, as it answers them.
        if (answerNamesObject(data) && !isProbeObject(sdoIndex(data)))
            addOnce(state.usedByOthers, Object{sdoIndex(data), data[3]});
        if (withoutProbes(state) && sdoCommand(data) == CO_SDO_CS_ABORT) return Verdict::Drop;
        state.owesUnknown = true;
        state.unknownSince = ++notes_;
        return Verdict::Drop;
    }
    // An unknown request may have it: nothing is known of what it settles.
    if (unknownFits) return Verdict::Drop;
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
    const Entry answered = pending[fitting.front()];
    settleThrough(state, fitting.front());
    if (answered.source != Source::Transfer) return Verdict::Drop;
    recordAnswered(state, answered, data);
    const bool ofTransfer = inProgress_ != 0 && answered.transfer == inProgress_;
    return ofTransfer && sharedReadTaken_ != inProgress_ ? Verdict::Deliver : Verdict::Drop;
}

bool AnswerLedger::answersProbeInOwnForm(const ServerState& state, const uint8_t* data) {
    if (sdoCommand(data) != CO_SDO_CS_ABORT) return false;
    const Object named{sdoIndex(data), data[3]};
    return named.index == 0 && named.subIndex == 0 &&
           std::any_of(state.pending.begin(), state.pending.end(),
                       [](const Entry& e) { return e.probe; });
}

bool AnswerLedger::namedBy(const Entry& e, uint16_t index, uint8_t subIndex) {
    return e.expected.names(index, subIndex) ||
           (e.probe && index == e.expected.index() && subIndex == 0);
}

bool AnswerLedger::answeredBy(const Entry& e, const uint8_t* data) {
    return e.expected.fits(data) ||
           (e.probe && sdoCommand(data) == CO_SDO_CS_ABORT && namedBy(e, sdoIndex(data), data[3]));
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

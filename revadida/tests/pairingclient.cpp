#include "pairingclient.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "coprotocol.h"
#include "sdoexchange.h"

namespace revadida::pairing {
namespace {
const AnswerLedger::Server kServer{0, 1};

// Who put a request on the bus, as a copy knows it.
enum class Origin : uint8_t {
    Unheard,        // another client, while the copy's adapter was not open
    Library,        // a call's request or a marker of this copy
    Raw,            // this copy, through the raw exports
    AnotherClient,  // heard on the bus: the other master, or the other copy
};

// What became of a call.
struct Course {
    uint32_t request = 0;  // its request's number (0: none sent)
    std::vector<uint32_t> markers;
    bool active = false;  // its transfer is in progress
    bool ended = false;
    bool succeeded = false;
    uint32_t answered = 0;  // the request whose answer ended it
    Frame answer{};
};

// One copy of the library: its ledger (the real one), its course of calls, and when it noted
// each request.
class Copy {
public:
    Copy(int id, const ClientSchedule& schedule, World& world, uint32_t seed, Figures& figures)
        : id_(id),
          s_(schedule),
          world_(world),
          seed_(seed),
          figures_(figures),
          ledger_(schedule.probeSeed, schedule.pendingKept, schedule.probeIndices) {
        if (s_.openAt > 0) world_.close(id_, s_.openAt);
        wake_ = s_.calls.empty() ? kNever : s_.openAt;
    }

    // When the copy acts next on its own (kNever: its calls are done).
    Micros wake() const { return wake_; }
    bool right() const { return right_; }
    bool servedWithoutProbes() const {
        return (ledger_.probeService(kServer) == AnswerLedger::ProbeService::WithoutProbes);
    }

    // What the receive thread does with a frame: the ledger's verdict, and the stack's end of the
    // transfer in progress when the frame reaches it.
    void receive(const Heard& heard) {
        if (heard.request) {
            noted(heard.number, Origin::AnotherClient);
            ledger_.noteOtherRequest(kServer, heard.frame.data(), uint8_t(heard.frame.size()));
            return;
        }
        if (ledger_.takeAnswer(kServer, heard.frame.data()) != AnswerLedger::Verdict::Deliver)
            return;
        if (stage_ != Stage::Waiting || !course_.active) return;
        if (course_.ended) {
            // The stack would take a second answer into the line its transfer ended on, before
            // the caller has taken the first out.
            ++figures_.takenTwice;
            if (figures_.firstWrong.empty())
                figures_.firstWrong = where() + ": a second answer handed to its ended transfer";
            return;
        }
        course_.ended = true;
        course_.succeeded = specifier(heard.frame) != CO_SDO_CS_ABORT;
        course_.answered = heard.number;
        course_.answer = heard.frame;
        // The caller wakes when the host runs it: frames keep coming meanwhile, and the transfer
        // stays in progress for the ledger until the caller ends it.
        wake_ = world_.now() + callerLate();
    }

    // The copy's own step at wake().
    void act() {
        const Call& call = s_.calls[next_];
        const Micros now = world_.now();
        switch (stage_) {
            case Stage::BeforeCall:
                if (call.phase) world_.setPhase(*call.phase);
                if (call.closedFor > 0) {
                    world_.close(id_, now + call.closedFor);
                    ledger_.adapterClosed(kServer.first);
                    stage_ = Stage::Closed;
                    wake_ = now + call.closedFor;
                    return;
                }
                [[fallthrough]];
            case Stage::Closed:
                stage_ = Stage::Pausing;
                wake_ = s_.alignedPeriod > 0 ? alignedStart(now) : now + call.pause;
                return;
            case Stage::Pausing:
                start(call);
                return;
            case Stage::Waiting:
                if (course_.ended) {
                    finish(true);
                } else if (now >= deadline_) {
                    finish(false);
                } else {
                    handOverRaw(*call.rawDuring);
                    rawSent_ = true;
                    wake_ = deadline_;
                }
                return;
        }
    }

private:
    enum class Stage : uint8_t { BeforeCall, Closed, Pausing, Waiting };

    // The client's hands over the model (sdoexchange.h).
    class Io {
    public:
        explicit Io(Copy& copy) : copy_(copy) {}
        struct NoHold {};
        NoHold hold() const { return {}; }
        bool maySend() const { return true; }
        bool sendMarker(const ExpectedAnswer& marker) { return copy_.sendMarker(marker); }
        int start() { return copy_.sendRequest(); }

    private:
        Copy& copy_;
    };

    // The call in progress, for the account of a fault: its seed, copy and number.
    std::string where() const {
        return "seed " + std::to_string(seed_) + ", copy " + std::to_string(id_) + ", call " +
               std::to_string(next_);
    }

    // How late the caller wakes after its transfer ended: at once half of the time, else up to
    // 2 ms, and now and then up to 20 ms (a busy host).
    Micros callerLate() {
        const int draw = std::uniform_int_distribution<int>(0, 19)(jitter_);
        if (draw < 10) return 0;
        return std::uniform_int_distribution<Micros>(1, draw < 19 ? 2 * kMs : 20 * kMs)(jitter_);
    }

    Micros alignedStart(Micros now) {
        const Micros period = s_.alignedPeriod;
        const Micros next = (now / period + 1) * period;
        return next + std::uniform_int_distribution<Micros>(0, s_.alignJitter)(jitter_);
    }

    void noted(uint32_t number, Origin origin) {
        if (notedAt_.size() <= number) {
            notedAt_.resize(number + 1, {0, 0});
            origins_.resize(number + 1, Origin::Unheard);
        }
        // A request on the bus twice is heard twice, and the server answers the second time with
        // another frame (a read's with other size bits).
        auto& [first, again] = notedAt_[number];
        (first == 0 ? first : again) = ++notes_;
        origins_[number] = origin;
    }

    // A request through the raw exports: noted as it is handed over, in the queue of the copy's
    // own requests.
    void handOverRaw(const Frame& request) {
        noted(world_.send(id_, request), Origin::Raw);
        ledger_.noteRawRequest(kServer, request.data(), uint8_t(request.size()));
    }

    bool sendMarker(const ExpectedAnswer& marker) {
        const Frame request = readOf({marker.index(), marker.subIndex()});
        const uint32_t number = world_.send(id_, request);
        noted(number, Origin::Library);
        course_.markers.push_back(number);
        ledger_.noteMarker(kServer, marker);
        ++figures_.markers;
        if (isProbe(request)) ++figures_.probes;
        return true;
    }

    int sendRequest() {
        const Call& call = s_.calls[next_];
        const Frame request = call.write ? writeOf(call.object, call.value) : readOf(call.object);
        course_.request = world_.send(id_, request);
        noted(course_.request, Origin::Library);
        ExpectedAnswer expected;
        ExpectedAnswer::of(request.data(), call.object.index, call.object.subIndex, expected);
        ledger_.noteRequest(kServer, expected, transfer_);
        course_.active = true;
        return 0;
    }

    void start(const Call& call) {
        for (const Frame& raw : call.rawBefore) handOverRaw(raw);
        const Micros now = world_.now();
        deadline_ = now + (Micros(call.timeoutMs) + 1) * kMs;
        course_ = Course{};
        rawSent_ = false;
        ledger_.setInProgress(++transfer_);
        Io io(*this);
        const ExpectedAnswer first(call.write ? ExpectedAnswer::Step::DownloadInitiate
                                              : ExpectedAnswer::Step::UploadInitiate,
                                   call.object.index, call.object.subIndex);
        int refusal = 0;
        stage_ = Stage::Waiting;
        if (beginExchange(ledger_, kServer, first, io, refusal)) {
            finish(false);
            return;
        }
        const bool rawDue = call.rawDuring && call.rawAfter < deadline_ - now;
        wake_ = rawDue ? now + call.rawAfter : deadline_;
    }

    // Whether the read call took the answer of another client's read of its object that the copy
    // noted after the read's request (the answer to a copy of it: the copy).
    bool tookSharedRead(const Call& call) const {
        const uint32_t other = course_.answered;
        if (call.write || other >= notedAt_.size()) return false;
        const Frame& request = world_.request(other);
        const auto& [first, again] = notedAt_[other];
        // The answer to a copy of the request is the answer to its second hearing; a request of
        // the copy's own raw exports is heard once, at its hand-over.
        const uint64_t heard = isAnswerAgain(course_.answer) && again != 0 ? again : first;
        return (origins_[other] == Origin::AnotherClient || origins_[other] == Origin::Raw) &&
               isRead(request) && objectOf(request) == call.object && heard != 0 &&
               heard > notedAt_[course_.request].first;
    }

    const char* originOf(uint32_t number) const {
        static const char* const kNames[] = {"unheard", "library", "raw", "another client"};
        return kNames[size_t(number < origins_.size() ? origins_[number] : Origin::Unheard)];
    }

    // The call ended (its transfer took a frame), or its deadline came; judged, and the next one
    // is due.
    void finish(bool ended) {
        const Call& call = s_.calls[next_];
        ledger_.setInProgress(0);
        ++figures_.calls;
        if (ended && course_.answered != course_.request) judgeForeignEnd(call);
        bool failedInTime = false;
        if (ended && course_.succeeded) {
            ++figures_.successes;
        } else {
            ++figures_.failed;
            // Its request answered before its deadline with success, and every marker it sent
            // too (but those the server leaves unanswered by its kind): a failure the server did
            // not cause.
            const auto inTime = [&](uint32_t r) {
                const Micros at = world_.answeredAt(r);
                return at >= 0 && at < deadline_;
            };
            failedInTime =
                course_.request != 0 && !world_.refused(course_.request) &&
                inTime(course_.request) &&
                std::all_of(course_.markers.begin(), course_.markers.end(),
                            [&](uint32_t m) { return inTime(m) || world_.unanswered(m); });
            if (failedInTime) ++figures_.failedAnsweredInTime;
        }
        if (next_ >= s_.runsFrom) {
            run_ = failedInTime ? run_ + 1 : 0;
            if (run_ > figures_.longestRun) {
                figures_.longestRun = run_;
                figures_.longestRunSeed = seed_;
            }
        }
        course_ = Course{};
        stage_ = Stage::BeforeCall;
        wake_ = ++next_ < s_.calls.size() ? world_.now() : kNever;
    }

    // The call ended with the frame of another request: right only as a shared read.
    void judgeForeignEnd(const Call& call) {
        if (tookSharedRead(call)) {
            ++figures_.sharedReads;
            return;
        }
        (course_.succeeded ? figures_.wrong : figures_.wrongEnd) += 1;
        if (figures_.firstWrong.empty()) {
            const uint32_t other = course_.answered;
            const Frame& request = world_.request(other);
            std::ostringstream text;
            text << where() << ": a " << (call.write ? "write" : "read") << " of 0x" << std::hex
                 << call.object.index << ":" << int(call.object.subIndex) << std::dec
                 << " (request " << course_.request << ", " << call.timeoutMs << " ms) "
                 << (course_.succeeded ? "succeeded" : "failed") << " with the answer to request "
                 << other << " (" << originOf(other) << ", " << (isRead(request) ? "read" : "write")
                 << " of 0x" << std::hex << objectOf(request).index << ":"
                 << int(objectOf(request).subIndex) << ")";
            figures_.firstWrong = text.str();
        }
        right_ = false;
    }

    const int id_;
    const ClientSchedule& s_;
    World& world_;
    const uint32_t seed_;
    Figures& figures_;
    AnswerLedger ledger_;
    Random jitter_{s_.probeSeed ^ 0x5EEDU};
    Stage stage_ = Stage::BeforeCall;
    size_t next_ = 0;  // the call in progress, or the next one
    Micros wake_ = 0;
    Micros deadline_ = 0;
    bool rawSent_ = false;
    uint64_t transfer_ = 0;
    Course course_;
    bool right_ = true;
    size_t run_ = 0;
    uint64_t notes_ = 0;
    // By request number: when it was noted, and noted again (0: never).
    std::vector<std::pair<uint64_t, uint64_t>> notedAt_;
    std::vector<Origin> origins_;
};

}  // namespace

bool runClients(const std::vector<ClientSchedule>& schedules, World& world, uint32_t seed,
                Figures& figures) {
    std::vector<std::unique_ptr<Copy>> copies;
    for (size_t k = 0; k < schedules.size(); ++k)
        copies.push_back(std::make_unique<Copy>(int(k), schedules[k], world, seed, figures));
    for (;;) {
        Micros wake = kNever;
        for (const auto& c : copies) wake = std::min(wake, c->wake());
        if (wake == kNever) break;
        if (const std::optional<Delivery> d = world.next(wake)) {
            copies[size_t(d->client)]->receive(d->heard);
            continue;
        }
        for (const auto& c : copies) {
            if (c->wake() <= world.now()) {
                c->act();
                break;
            }
        }
    }
    bool right = true;
    for (const auto& c : copies) {
        right = right && c->right();
        if (c->servedWithoutProbes()) ++figures.withoutProbes;
    }
    return right;
}

}  // namespace revadida::pairing

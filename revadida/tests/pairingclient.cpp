#include "pairingclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "coprotocol.h"
#include "sdoexchange.h"

namespace revadida::pairing {
namespace {

const AnswerLedger::Server kServer{0, 1};

// Who put a request on the bus, as the client knows it.
enum class Origin : uint8_t {
    Unheard,      // the other master, while the client's adapter was not open
    Library,      // a call's request or a marker
    Raw,          // the client, through the raw exports
    OtherMaster,  // heard on the bus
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

// The client: its ledger (the real one), and when it noted each request there.
class Client {
public:
    Client(World& world, size_t pendingKept) : world_(world), ledger_(pendingKept) {}

    World& world() { return world_; }
    AnswerLedger& ledger() { return ledger_; }
    void follow(Course* course) { course_ = course; }

    // Request number was noted now: a request on the bus twice is heard twice, and the server
    // answers the second time with another frame (a read's with other size bits).
    void noted(uint32_t number, Origin origin) {
        if (notedAt_.size() <= number) {
            notedAt_.resize(number + 1, {0, 0});
            origins_.resize(number + 1, Origin::Unheard);
        }
        auto& [first, again] = notedAt_[number];
        (first == 0 ? first : again) = ++notes_;
        origins_[number] = origin;
    }

    // A request through the raw exports: noted as it is handed over, in the queue of the client's
    // own requests.
    void handOverRaw(const Frame& request) {
        noted(world_.send(request), Origin::Raw);
        ledger_.noteRawRequest(kServer, request.data(), uint8_t(request.size()));
    }

    // What the receive thread does with a frame: the ledger's verdict, and the stack's end of the
    // transfer in progress when the frame reaches it.
    void receive(const Heard& heard) {
        if (heard.request) {
            noted(heard.number, Origin::OtherMaster);
            ledger_.noteOtherRequest(kServer, heard.frame.data(), uint8_t(heard.frame.size()));
            return;
        }
        if (ledger_.takeAnswer(kServer, heard.frame.data()) != AnswerLedger::Verdict::Deliver)
            return;
        if (course_ == nullptr || !course_->active || course_->ended) return;
        course_->ended = true;
        course_->succeeded = specifier(heard.frame) != CO_SDO_CS_ABORT;
        course_->answered = heard.number;
        course_->answer = heard.frame;
    }

    void receiveUntil(Micros t) {
        while (const auto heard = world_.next(t)) receive(*heard);
    }

    // Whether the read call took the answer of another client's read of its object that the
    // client noted after the read's request (the answer to a copy of it: the copy).
    bool tookFreshRead(const Call& call, const Course& course) const {
        const uint32_t other = course.answered;
        if (call.write || other >= notedAt_.size()) return false;
        const Frame& request = world_.request(other);
        const auto& [first, again] = notedAt_[other];
        const uint64_t heard = isAnswerAgain(course.answer) ? again : first;
        return (origins_[other] == Origin::OtherMaster || origins_[other] == Origin::Raw) &&
               isRead(request) && objectOf(request) == call.object && heard != 0 &&
               heard > notedAt_[course.request].first;
    }

    const char* originOf(uint32_t number) const {
        static const char* const kNames[] = {"unheard", "library", "raw", "other master"};
        return kNames[size_t(number < origins_.size() ? origins_[number] : Origin::Unheard)];
    }

private:
    World& world_;
    AnswerLedger ledger_;
    Course* course_ = nullptr;
    uint64_t notes_ = 0;
    // By request number: when it was noted, and noted again (0: never).
    std::vector<std::pair<uint64_t, uint64_t>> notedAt_;
    std::vector<Origin> origins_;
};

// The client's hands over the model (sdoexchange.h).
class ModelIo {
public:
    ModelIo(Client& client, const Call& call, Course& course, uint64_t transfer, Micros deadline,
            Figures& figures)
        : client_(client),
          call_(call),
          course_(course),
          transfer_(transfer),
          start_(client.world().now()),
          deadline_(deadline),
          figures_(figures) {}

    struct NoHold {};
    NoHold hold() const { return {}; }
    bool maySend() const { return true; }

    bool sendMarker(const ExpectedAnswer& marker) {
        const Frame request = readOf({marker.index(), marker.subIndex()});
        const uint32_t number = client_.world().send(request);
        client_.noted(number, Origin::Library);
        course_.markers.push_back(number);
        client_.ledger().noteMarker(kServer, marker);
        ++figures_.markers;
        if (isProbe(request)) ++figures_.probes;
        return true;
    }

    int start() {
        const Frame request =
            call_.write ? writeOf(call_.object, call_.value) : readOf(call_.object);
        course_.request = client_.world().send(request);
        client_.noted(course_.request, Origin::Library);
        ExpectedAnswer expected;
        ExpectedAnswer::of(request.data(), call_.object.index, call_.object.subIndex, expected);
        client_.ledger().noteRequest(kServer, expected, transfer_);
        course_.active = true;
        return 0;
    }

    template <class Ready>
    bool waitUntil(Ready ready) {
        World& world = client_.world();
        for (;;) {
            if (world.now() >= deadline_) return false;
            if (ready()) return true;
            const bool rawDue = call_.rawDuring && !rawSent_;
            const Micros until = rawDue ? std::min(deadline_, start_ + call_.rawAfter) : deadline_;
            if (const auto heard = world.next(until)) {
                client_.receive(*heard);
            } else if (rawDue && world.now() < deadline_) {
                client_.handOverRaw(*call_.rawDuring);
                rawSent_ = true;
            }
        }
    }

    bool ended() const { return course_.ended; }

private:
    Client& client_;
    const Call& call_;
    Course& course_;
    const uint64_t transfer_;
    const Micros start_;
    const Micros deadline_;
    Figures& figures_;
    bool rawSent_ = false;
};

}  // namespace

bool runCalls(const ClientSchedule& schedule, World& world, uint32_t seed, Figures& figures) {
    Client client(world, schedule.pendingKept);
    AnswerLedger& ledger = client.ledger();
    uint64_t transfer = 0;
    bool right = true;
    size_t run = 0;
    for (size_t i = 0; i < schedule.calls.size(); ++i) {
        const Call& call = schedule.calls[i];
        if (call.phase) world.setPhase(*call.phase);
        if (call.closedFor > 0) {
            const Micros open = world.now() + call.closedFor;
            world.close(open);
            ledger.adapterClosed(kServer.first);
            client.receiveUntil(open);
        }
        if (call.pause > 0) client.receiveUntil(world.now() + call.pause);
        for (const Frame& raw : call.rawBefore) client.handOverRaw(raw);

        const Micros deadline = world.now() + (Micros(call.timeoutMs) + 1) * kMs;
        ledger.setInProgress(++transfer);
        Course course;
        client.follow(&course);
        ModelIo io(client, call, course, transfer, deadline, figures);
        const ExpectedAnswer first(call.write ? ExpectedAnswer::Step::DownloadInitiate
                                              : ExpectedAnswer::Step::UploadInitiate,
                                   call.object.index, call.object.subIndex);
        int refusal = 0;
        const ExchangeEnd end = runExchange(ledger, kServer, first, io, refusal);
        ledger.setInProgress(0);
        client.follow(nullptr);

        ++figures.calls;
        const bool ended = end == ExchangeEnd::Ended;
        if (ended && course.answered != course.request) {
            if (client.tookFreshRead(call, course)) {
                ++figures.freshReads;
            } else {
                (course.succeeded ? figures.wrong : figures.wrongEnd) += 1;
                if (right) {
                    const Frame& other = world.request(course.answered);
                    ADD_FAILURE() << "seed " << seed << ", call " << i << ": a "
                                  << (call.write ? "write" : "read") << " of 0x" << std::hex
                                  << call.object.index << ":" << int(call.object.subIndex)
                                  << std::dec << " (request " << course.request << ", "
                                  << call.timeoutMs << " ms) "
                                  << (course.succeeded ? "succeeded" : "failed")
                                  << " with the answer to request " << course.answered << " ("
                                  << client.originOf(course.answered) << ", "
                                  << (isRead(other) ? "read" : "write") << " of 0x" << std::hex
                                  << objectOf(other).index << ":" << int(objectOf(other).subIndex)
                                  << ")";
                }
                right = false;
            }
        }
        bool failedInTime = false;
        if (ended && course.succeeded) {
            ++figures.successes;
        } else {
            ++figures.failed;
            // Every frame the call sent answered before its deadline, its own request with
            // success: a failure the server did not cause.
            std::vector<uint32_t> sent = course.markers;
            if (course.request != 0) sent.push_back(course.request);
            failedInTime = !world.refused(course.request) &&
                           std::all_of(sent.begin(), sent.end(), [&](uint32_t r) {
                               const Micros at = world.answeredAt(r);
                               return at >= 0 && at < deadline;
                           });
            if (failedInTime) ++figures.failedAnsweredInTime;
        }
        if (i >= schedule.runsFrom) {
            run = failedInTime ? run + 1 : 0;
            if (run > figures.longestRun) {
                figures.longestRun = run;
                figures.longestRunSeed = seed;
            }
        }
    }
    return right;
}

}  // namespace revadida::pairing

/*
 * Simulates the bus and the SDO server as a queue of timed events: requests that the copies hand
 * over (send) or that the other master's bursts put out, answers and strays, and the arrival of
 * each frame at each client. Each call of next pops events in time order up to a deadline. A
 * request on the bus becomes arrivals at every other client and, if the server heard it, the
 * server's answer. The call returns the first arrival a client hears. Every request gets a number
 * on record, and the server's answer carries that number as its tag, so answeredAt, refused and
 * unanswered can report on each request. A frame due within a stall moves to the stall's end, and
 * a client whose adapter is closed misses what it would have received.
 */
#include "pairingworld.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "coprotocol.h"

namespace revadida::pairing {
namespace {

// A frame of 8 data bytes takes this long on a 1000 kbit/s bus.
constexpr Micros kFrameTime = 130;
// Before anything of a schedule.
constexpr Micros kLongAgo = std::numeric_limits<Micros>::min() / 4;

// The server's answers to a read: 4 bytes, or 3 when it heard the request a second time.
constexpr uint8_t kUpload = 0x43;
constexpr uint8_t kUploadAgain = 0x47;
constexpr uint8_t kConfirmation = 0x60;
constexpr uint8_t kAbort = 0x80;

// The objects the server has; a request for any other object is answered the way s_.lacking says
// (answerTo).
constexpr Object kObjects[] = {{0x1000, 0},  {0x1018, 1},      {0x1001, 0}, {0x1018, 0},
                               kProductCode, {0x2000, 0},      {0x2001, 1}, {kMode, 0},
                               {0x6083, 0},  {kStatusWord, 0}, {0x1017, 0}};
// The objects of several sub-entries; the others are single values.
constexpr uint16_t kRecords[] = {0x1018, 0x2001};

bool has(const Object& o) {
    return std::find(std::begin(kObjects), std::end(kObjects), o) != std::end(kObjects);
}

// True for an index whose sub-index 0 the server has and that is not a record: under
// Lacking::SubIndexZero, a read of any sub-index of it gets the value of sub-index 0.
bool singleValue(uint16_t index) {
    return has({index, 0}) &&
           std::find(std::begin(kRecords), std::end(kRecords), index) == std::end(kRecords);
}

// Writes to these objects are refused with an abort; reads of them are answered.
bool readOnly(const Object& o) {
    return o.index == kStatusWord || o.index == 0x1000 || o.index == 0x1001 || o.index == 0x1018;
}

}  // namespace

uint8_t specifier(const Frame& f) { return uint8_t(f[0] >> CO_SDO_SPECIFIER_SHIFT); }
// The index comes from bytes 1 and 2, low byte first, and the sub-index from byte 3.
Object objectOf(const Frame& f) { return {uint16_t(f[1] | f[2] << 8), f[3]}; }
// Reads bytes 4 to 7, where frameOf puts the request number of the server's answers, so a repeated
// earlier answer (serve) still names its own request.
uint32_t tagOf(const Frame& f) {
    uint32_t tag = 0;
    std::memcpy(&tag, f.data() + 4, 4);
    return tag;
}
Frame frameOf(uint8_t command, const Object& object, uint32_t last) {
    Frame f{command, uint8_t(object.index), uint8_t(object.index >> 8), object.subIndex};
    std::memcpy(f.data() + 4, &last, 4);
    return f;
}
// A read carries 0 in its last four bytes; a write carries its value there.
Frame readOf(const Object& object) { return frameOf(0x40, object, 0); }
Frame writeOf(const Object& object, uint8_t value) { return frameOf(0x2F, object, value); }
bool isRead(const Frame& request) { return specifier(request) == CO_SDO_CCS_UPLOAD_INIT; }
bool isAnswerAgain(const Frame& answer) { return answer[0] == kUploadAgain; }
bool isProbe(const Frame& request) {
    return isRead(request) && AnswerLedger::isProbeObject(objectOf(request).index);
}

// Request number 0 is reserved by the one initial record, so 0 can mean no request. Each client
// starts with a closed spell that ends at time 0, so nothing on the bus before 0 is heard.
// kLongAgo is a quarter of the smallest Micros, so adding frame times to it cannot overflow.
World::World(const WorldSchedule& schedule, Random& random)
    : s_(schedule),
      random_(random),
      lastOwnOnBus_(size_t(schedule.clients), kLongAgo),
      lastAtClient_(size_t(schedule.clients), kLongAgo),
      closed_(size_t(schedule.clients), {{kLongAgo, 0}}),
      lastOtherOnBus_(kLongAgo),
      serverLastOnBus_(kLongAgo),
      phases_{{kLongAgo, schedule.phase}},
      requests_(1) {
    // Each burst that has requests to send is first due at its start plus 0.5 to 1.5 of its
    // period; bursts_ holds how many requests each burst has left.
    for (size_t i = 0; i < s_.bursts.size(); ++i) {
        const Burst& b = s_.bursts[i];
        bursts_.push_back(b.requests);
        if (b.requests <= 0) continue;
        Event due;
        due.kind = EventKind::BurstDue;
        due.burst = i;
        due.at = b.from + Micros(double(b.period) *
                                 std::uniform_real_distribution<double>(0.5, 1.5)(random_));
        push(due);
    }
    // Strays are answers on the bus with tag 0, which next never records as any request's answer.
    for (const Stray& stray : s_.strays) {
        Event e;
        e.kind = EventKind::Answer;
        e.at = later(stray.at);
        e.frame = {stray.frame, false, 0};
        push(e);
    }
}

bool World::chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

// From the hand-over to the bus, or from the bus to a client.
Micros World::delay() { return std::uniform_int_distribution<Micros>(20, 1000)(random_); }

// A frame due within a stall moves when the stall ends.
Micros World::later(Micros t) const {
    // The stalls are checked one after another: a time moved to the end of one stall is moved
    // again only by a stall listed after it.
    for (const auto& [from, until] : s_.stalls)
        if (t >= from && t < until) t = until;
    return t;
}

void World::push(Event event) {
    event.order = order_++;
    events_.push(event);
}

// Numbers a request by its place in requests_, so the first request is 1.
uint32_t World::record(const Frame& request, int sender) {
    RequestRecord r;
    r.frame = request;
    r.sender = sender;
    requests_.push_back(r);
    return uint32_t(requests_.size() - 1);
}

void World::putRequest(int sender, const Frame& request, uint32_t number, Micros onBus,
                       bool copied) {
    Event e;
    e.kind = EventKind::Request;
    e.client = sender;
    e.at = onBus;
    // A request the server loses is still heard by the clients (onRequest).
    e.heard = !chance(s_.requestLoss);
    e.copied = copied;
    e.frame = {request, true, number};
    push(e);
}

uint32_t World::send(int client, const Frame& request) {
    const uint32_t number = record(request, client);
    Micros& last = lastOwnOnBus_[size_t(client)];
    // A client's requests go out in order, at least a frame time apart. If its last request was on
    // the bus at 1000 µs, this one goes out no earlier than 1130, or no earlier than 1260 if the
    // last was copied, whatever delay() draws.
    const Micros onBus = std::max(later(now_ + delay()), last + kFrameTime);
    const bool copied = s_.copies && chance(s_.copyShare);
    last = onBus + (copied ? kFrameTime : 0);
    putRequest(client, request, number, onBus, copied);
    return number;
}

// Puts out one request of the other master (sender -1): a read of a random object of the burst or,
// when the burst has writes, a write 30% of the time, half of those with kRefusedValue. The next
// request is due 0.5 to 1.5 periods after this one was due, until no requests are left.
void World::onBurstDue(const Event& due) {
    const Burst& b = s_.bursts[due.burst];
    int& left = bursts_[due.burst];
    const Object& o =
        b.objects[std::uniform_int_distribution<size_t>(0, b.objects.size() - 1)(random_)];
    const bool write = b.writes && chance(0.3);
    const Frame request = write ? writeOf(o, chance(0.5) ? 1 : kRefusedValue) : readOf(o);
    const Micros onBus = std::max(later(due.at), lastOtherOnBus_ + kFrameTime);
    const bool copied = s_.copies && chance(s_.copyShare);
    lastOtherOnBus_ = onBus + (copied ? kFrameTime : 0);
    putRequest(-1, request, record(request, -1), onBus, copied);
    if (--left == 0) return;
    Event next = due;
    next.at = due.at +
              Micros(double(b.period) * std::uniform_real_distribution<double>(0.5, 1.5)(random_));
    push(next);
}

// Arrivals at each client keep bus order: an arrival never comes before the previous arrival at
// that client, even when delay() draws less.
void World::reachClients(const Heard& frame, Micros onBus, int except) {
    for (int c = 0; c < s_.clients; ++c) {
        if (c == except) continue;
        Micros& last = lastAtClient_[size_t(c)];
        Event e;
        e.kind = EventKind::Arrival;
        e.client = c;
        e.at = std::max(later(onBus + delay()), last);
        e.onBus = onBus;
        e.frame = frame;
        last = e.at;
        push(e);
    }
}

// A client misses a frame that arrives after a closed spell began and went on the bus before the
// spell ended. With a spell from 100 to 500, a frame on the bus at 450 that arrives at 600 is
// missed, while a frame on the bus at 50 that arrives at 90 is heard.
bool World::clientHears(int client, Micros onBus, Micros at) const {
    const auto& spells = closed_[size_t(client)];
    return std::none_of(spells.begin(), spells.end(), [&](const auto& spell) {
        return at >= spell.first && onBus < spell.second;
    });
}

// A request on the bus (twice, right behind itself, when copied): every client but its sender
// hears it; the server answers what it heard, the copy right behind the first answer.
void World::onRequest(const Event& e) {
    reachClients(e.frame, e.at, e.client);
    if (e.copied) reachClients(e.frame, e.at + kFrameTime, e.client);
    // A request the server did not hear gets no answer, and neither does its copy.
    if (!e.heard) return;
    serve(e.frame.frame, e.frame.number, e.at, false);
    if (e.copied) serve(e.frame.frame, e.frame.number, e.at + kFrameTime, true);
}

void World::onAnswer(const Event& e) { reachClients(e.frame, e.at, -1); }

std::optional<Delivery> World::next(Micros deadline) {
    // Events due at or after the deadline stay queued, and now_ never goes back.
    while (!events_.empty() && events_.top().at < deadline) {
        const Event e = events_.top();
        events_.pop();
        now_ = std::max(now_, e.at);
        switch (e.kind) {
            case EventKind::Request:
                onRequest(e);
                break;
            case EventKind::Answer:
                onAnswer(e);
                break;
            case EventKind::BurstDue:
                onBurstDue(e);
                break;
            case EventKind::Arrival: {
                if (!clientHears(e.client, e.onBus, e.at)) break;
                const uint32_t n = e.frame.number;
                // answeredAt is when the request's own sender first heard an answer tagged with
                // that request. Arrivals at other clients, strays (tag 0) and later answers leave
                // it unchanged.
                if (!e.frame.request && n != 0 && n < requests_.size() &&
                    requests_[n].sender == e.client && requests_[n].answeredAt < 0)
                    requests_[n].answeredAt = e.at;
                return Delivery{e.client, e.frame};
            }
        }
    }
    // With no arrival before the deadline, time moves to the deadline, so the caller's wake is
    // due.
    now_ = std::max(now_, deadline);
    return std::nullopt;
}

void World::setPhase(const ServerPhase& phase) { phases_.emplace_back(now_, phase); }

// Spells are only added, never removed: a frame that falls within any of them is missed
// (clientHears).
void World::close(int client, Micros until) { closed_[size_t(client)].emplace_back(now_, until); }

Micros World::answeredAt(uint32_t number) const {
    return number < requests_.size() ? requests_[number].answeredAt : -1;
}

bool World::refused(uint32_t number) const {
    return number < requests_.size() && requests_[number].refused;
}

bool World::unanswered(uint32_t number) const {
    return number < requests_.size() && requests_[number].unanswered;
}

// A lost answer still takes its slot on the bus: the server's next frame leaves at least a frame
// time after it, but no client receives it.
void World::put(const Frame& frame, Micros onBus, bool lost, uint32_t number) {
    serverLastOnBus_ = onBus;
    if (lost) return;
    Event e;
    e.kind = EventKind::Answer;
    e.at = onBus;
    e.frame = {frame, false, number};
    push(e);
}

// The answer the server gives (none: it does not answer). A request it heard a second time (a
// copy) has an answer of the same kind: a read's with other size bits.
std::optional<Frame> World::answerTo(const Frame& request, uint32_t number, bool again) {
    // A request is marked refused on its first hearing only; under SubIndexZero, a read of a
    // single value is answered instead, which clears the mark.
    const Object o = objectOf(request);
    if (!has(o)) {
        if (!again) requests_[number].refused = true;
        switch (s_.lacking) {
            case Lacking::AsAsked:
                return frameOf(kAbort, o, number);
            case Lacking::SubIndexZero:
                if (isRead(request) && singleValue(o.index)) {
                    // The value of the object, whatever sub-index was asked for.
                    requests_[number].refused = false;
                    return frameOf(again ? kUploadAgain : kUpload, {o.index, 0}, number);
                }
                return frameOf(kAbort, {o.index, 0}, number);
            case Lacking::ZeroMultiplexer:
                return frameOf(kAbort, {0, 0}, number);
            case Lacking::ShiftedMultiplexer:
                return frameOf(kAbort, {o.index, uint8_t(o.subIndex + 1)}, number);
            // The request is marked so that unanswered can tell the clients no answer to it will
            // ever come.
            case Lacking::NoAnswer:
                requests_[number].unanswered = true;
                return std::nullopt;
        }
    }
    if (isRead(request)) return frameOf(again ? kUploadAgain : kUpload, o, number);
    // A write of the mode with kRefusedValue is refused, as a write to a read-only object is.
    const bool refused = readOnly(o) || (o.index == kMode && request[4] == kRefusedValue);
    if (refused && !again) requests_[number].refused = true;
    return frameOf(refused ? kAbort : kConfirmation, o, number);
}

// Phases are appended at now_, which only grows, so the reverse search finds the latest phase set
// at or before the hearing; the first phase, set at kLongAgo, covers every later time.
const ServerPhase& World::phaseAt(Micros heard) const {
    return std::find_if(phases_.rbegin(), phases_.rend(),
                        [&](const auto& p) { return p.first <= heard; })
        ->second;
}

// The server acts on the request at once and answers in the order it heard its requests.
void World::serve(const Frame& request, uint32_t number, Micros heard, bool again) {
    const ServerPhase& phase = phaseAt(heard);
    // A silent phase drops the request: no answer is sent, and the request is not marked
    // unanswered.
    if (phase.silent) return;
    const std::optional<Frame> answer = answerTo(request, number, again);
    if (!answer) return;
    const Micros late =
        std::uniform_int_distribution<Micros>(phase.lateMin, phase.lateMost)(random_);
    // Answers leave in the order they were heard, at least a frame time apart. For example, a
    // request heard at 2000 with late drawn as 300, after an answer that left at 2250, gets an
    // answer that leaves at 2380.
    Micros leaves = later(std::max(heard + late, serverLastOnBus_ + kFrameTime));
    // From repeatsFrom on, the previous answer goes out again, with its own tag and its own loss
    // draw, and the new answer follows a frame time later.
    if (s_.repeatsFrom != kNever && sentBefore_ && leaves >= s_.repeatsFrom) {
        put(previous_, leaves, chance(s_.answerLoss), tagOf(previous_));
        leaves = later(leaves + kFrameTime);
    }
    put(*answer, leaves, chance(s_.answerLoss), number);
    previous_ = *answer;
    sentBefore_ = true;
    // The copy is never lost and carries the same tag, and put moves the server's last frame to
    // it, so the next answer follows the copy.
    if (s_.copies && chance(s_.copyShare)) {
        // Right behind it, or after frames of higher priority held it back; the server's next
        // frame comes after it.
        const Micros behind =
            chance(0.7) ? kFrameTime
                        : std::uniform_int_distribution<Micros>(kFrameTime, 7 * kMs)(random_);
        put(*answer, later(leaves + behind), false, number);
    }
}

}  // namespace revadida::pairing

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

bool readOnly(const Object& o) {
    return o.index == kStatusWord || o.index == 0x1000 || o.index == 0x1001 || o.index == 0x1018;
}

}  // namespace

uint8_t specifier(const Frame& f) { return uint8_t(f[0] >> CO_SDO_SPECIFIER_SHIFT); }
Object objectOf(const Frame& f) { return {uint16_t(f[1] | f[2] << 8), f[3]}; }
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
Frame readOf(const Object& object) { return frameOf(0x40, object, 0); }
Frame writeOf(const Object& object, uint8_t value) { return frameOf(0x2F, object, value); }
bool isRead(const Frame& request) { return specifier(request) == CO_SDO_CCS_UPLOAD_INIT; }
bool isAnswerAgain(const Frame& answer) { return answer[0] == kUploadAgain; }
bool isProbe(const Frame& request) {
    const Object o = objectOf(request);
    return isRead(request) && o.index == 0x1000 && o.subIndex != 0;
}

World::World(const WorldSchedule& schedule, Random& random)
    : s_(schedule),
      random_(random),
      lastOtherOnBus_(kLongAgo),
      serverLastOnBus_(kLongAgo),
      phases_{{kLongAgo, schedule.phase}},
      closed_{{kLongAgo, 0}},
      requests_(1),
      answeredAt_(1, -1),
      refused_(1, false) {
    for (size_t i = 0; i < s_.bursts.size(); ++i) {
        const Burst& b = s_.bursts[i];
        if (b.requests <= 0) continue;
        const auto first =
            Micros(double(b.period) * std::uniform_real_distribution<double>(0.5, 1.5)(random_));
        bursts_.push_back({i, b.from + first, b.requests});
    }
}

bool World::chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

// From the hand-over to the bus, or from the bus to the client.
Micros World::delay() { return std::uniform_int_distribution<Micros>(20, 1000)(random_); }

// A frame due within a stall moves when the stall ends.
Micros World::later(Micros t) const {
    for (const auto& [from, until] : s_.stalls)
        if (t >= from && t < until) t = until;
    return t;
}

uint32_t World::number(const Frame& request) {
    requests_.push_back(request);
    answeredAt_.push_back(-1);
    refused_.push_back(false);
    return uint32_t(requests_.size() - 1);
}

uint32_t World::send(const Frame& request) {
    Request r;
    r.frame = request;
    r.number = number(request);
    r.onBus = std::max(later(now_ + delay()), lastOwnOnBus_ + kFrameTime);
    r.heard = !chance(s_.requestLoss);
    r.copied = s_.copies && chance(s_.copyShare);
    lastOwnOnBus_ = r.onBus + (r.copied ? kFrameTime : 0);
    own_.push_back(r);
    return r.number;
}

bool World::clientHears(const OnBus& frame, Micros at) const {
    return std::none_of(closed_.begin(), closed_.end(), [&](const auto& spell) {
        return at >= spell.first && frame.onBus < spell.second;
    });
}

std::optional<Heard> World::next(Micros deadline) {
    while (serveUpToNextFrame(deadline)) {
        const OnBus& top = bus_.top();
        const Micros at = std::max(later(top.onBus + top.delay), lastAtClient_);
        if (at >= deadline) break;
        const OnBus frame = top;
        bus_.pop();
        if (!clientHears(frame, at)) continue;
        lastAtClient_ = at;
        now_ = std::max(now_, at);
        if (!frame.request && answeredAt_[frame.number] < 0) answeredAt_[frame.number] = at;
        return Heard{frame.frame, frame.request, frame.number};
    }
    now_ = std::max(now_, deadline);
    return std::nullopt;
}

void World::setPhase(const ServerPhase& phase) { phases_.emplace_back(now_, phase); }

void World::close(Micros until) { closed_.emplace_back(now_, until); }

Micros World::answeredAt(uint32_t number) const {
    return number < answeredAt_.size() ? answeredAt_[number] : -1;
}

bool World::refused(uint32_t number) const { return number < refused_.size() && refused_[number]; }

// The other master's next request, made when its time has come to be looked at.
bool World::otherRequestDue(Micros through) {
    if (!others_.empty()) return true;
    const auto due =
        std::min_element(bursts_.begin(), bursts_.end(),
                         [](const BurstState& a, const BurstState& b) { return a.next < b.next; });
    if (due == bursts_.end() || later(due->next) > through) return false;
    const Burst& b = s_.bursts[due->burst];
    Request r;
    r.onBus = std::max(later(due->next), lastOtherOnBus_ + kFrameTime);
    const Object& o =
        b.objects[std::uniform_int_distribution<size_t>(0, b.objects.size() - 1)(random_)];
    const bool write = b.writes && chance(0.3);
    r.frame = write ? writeOf(o, chance(0.5) ? 1 : kRefusedValue) : readOf(o);
    r.number = number(r.frame);
    r.heard = !chance(s_.requestLoss);
    r.copied = s_.copies && chance(s_.copyShare);
    lastOtherOnBus_ = r.onBus + (r.copied ? kFrameTime : 0);
    others_.push_back(r);
    due->next +=
        Micros(double(b.period) * std::uniform_real_distribution<double>(0.5, 1.5)(random_));
    if (--due->left == 0) bursts_.erase(due);
    return true;
}

// Serves the requests on the bus, in bus order, until the earliest frame still to reach the
// client cannot be preceded by the answer of one still to serve. A request on the bus from until
// on waits: the client may act before it (at until, or when that frame reaches it) and put a
// request of its own before it. Whether a frame is waiting.
bool World::serveUpToNextFrame(Micros until) {
    for (;;) {
        const Micros nextFrame = bus_.empty() ? kNever : bus_.top().onBus;
        const Micros nextOwn = own_.empty() ? kNever : own_.front().onBus;
        const bool otherDue = otherRequestDue(std::min({nextFrame, nextOwn, until}));
        const Micros nextOther = otherDue ? others_.front().onBus : kNever;
        const Micros nextRequest = std::min(nextOwn, nextOther);
        if (nextRequest >= until || nextRequest > nextFrame) return !bus_.empty();
        if (nextOther < nextOwn) {
            const Request r = others_.front();
            others_.pop_front();
            hearOnBus(r, true);
        } else {
            const Request r = own_.front();
            own_.pop_front();
            hearOnBus(r, false);
        }
    }
}

// A request on the bus: the client hears the other master's; the server answers what it heard,
// twice when the request was on the bus twice.
void World::hearOnBus(const Request& r, bool clientHears) {
    if (clientHears) {
        push(r.frame, r.onBus, true, r.number);
        if (r.copied) push(r.frame, r.onBus + kFrameTime, true, r.number);
    }
    if (!r.heard) return;
    serve(r.frame, r.number, r.onBus, false);
    if (r.copied) serve(r.frame, r.number, r.onBus + kFrameTime, true);
}

void World::push(const Frame& frame, Micros onBus, bool request, uint32_t number) {
    bus_.push({onBus, order_++, delay(), request, frame, number});
}

// The server's frame is on the bus at onBus, or lost there.
void World::put(const Frame& frame, Micros onBus, bool lost, uint32_t number) {
    serverLastOnBus_ = onBus;
    if (!lost) push(frame, onBus, false, number);
}

// The answer the server gives: for a copy of a request heard again, a read's answer with other
// size bits and a write it took refused.
Frame World::answerTo(const Frame& request, uint32_t number, bool again) {
    const Object o = objectOf(request);
    const bool refused =
        isRead(request) ? isProbe(request)
                        : again || readOnly(o) || (o.index == kMode && request[4] == kRefusedValue);
    if (refused && !again) refused_[number] = true;
    if (refused) return frameOf(0x80, o, number);
    if (isRead(request)) return frameOf(again ? kUploadAgain : kUpload, o, number);
    return frameOf(0x60, o, number);
}

const ServerPhase& World::phaseAt(Micros heard) const {
    return std::find_if(phases_.rbegin(), phases_.rend(),
                        [&](const auto& p) { return p.first <= heard; })
        ->second;
}

// The server acts on the request at once and answers in the order it heard its requests.
void World::serve(const Frame& request, uint32_t number, Micros heard, bool again) {
    const ServerPhase& phase = phaseAt(heard);
    if (phase.silent) return;
    const Frame answer = answerTo(request, number, again);
    const Micros late =
        std::uniform_int_distribution<Micros>(phase.lateMin, phase.lateMost)(random_);
    Micros leaves = later(std::max(heard + late, serverLastOnBus_ + kFrameTime));
    if (s_.repeatsFrom != kNever && sentBefore_ && leaves >= s_.repeatsFrom) {
        put(previous_, leaves, chance(s_.answerLoss), tagOf(previous_));
        leaves = later(leaves + kFrameTime);
    }
    put(answer, leaves, chance(s_.answerLoss), number);
    previous_ = answer;
    sentBefore_ = true;
    if (s_.copies && chance(s_.copyShare)) {
        // Right behind it, or after frames of higher priority held it back; the server's next
        // frame comes after it.
        const Micros behind =
            chance(0.7) ? kFrameTime
                        : std::uniform_int_distribution<Micros>(kFrameTime, 7 * kMs)(random_);
        put(answer, later(leaves + behind), false, number);
    }
}

}  // namespace revadida::pairing

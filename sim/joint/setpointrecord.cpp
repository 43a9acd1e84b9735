/*
 * Tracks four fixed set-point objects, keeping for each how many values were heard, the last value
 * and the largest jump between consecutive values.
 */
#include "setpointrecord.h"

#include "jointprotocol.h"

namespace simjoint {

namespace {

struct Object {
    uint16_t index;
    uint8_t subIndex;
};

// The position of an object in this table is its slot in steps_; heard and of both map a mux to it
// through slot.
constexpr Object kSetpoints[] = {{obj::kTargetPosition, 0},
                                 {obj::kInterpolationData, 1},
                                 {obj::kTargetVelocity, 0},
                                 {obj::kTargetTorque, 0}};

}  // namespace

// A linear search that returns -1 for a mux not in the table; heard then ignores the value and of
// returns nullptr.
int SetpointRecord::slot(uint16_t index, uint8_t subIndex) {
    for (int k = 0; k < int(std::size(kSetpoints)); ++k) {
        if (kSetpoints[k].index == index && kSetpoints[k].subIndex == subIndex) return k;
    }
    return -1;
}

void SetpointRecord::heard(uint16_t index, uint8_t subIndex, int64_t value) {
    const int k = slot(index, subIndex);
    if (k >= 0) step(&steps_[size_t(k)], value);
}

void SetpointRecord::step(SetpointSteps* s, int64_t value) {
    // The first value only sets last, because a step needs two values; for example 100 followed by
    // 40 gives a step of 60.
    if (s->count > 0) {
        // The values are at most 32 bits wide: the difference cannot overflow.
        const uint64_t step = uint64_t(value > s->last ? value - s->last : s->last - value);
        if (step > s->largestStep) s->largestStep = step;
    }
    s->last = value;
    ++s->count;
}

const SetpointSteps* SetpointRecord::of(uint16_t index, uint8_t subIndex) const {
    const int k = slot(index, subIndex);
    return k < 0 ? nullptr : &steps_[size_t(k)];
}

std::string SetpointRecord::text(const SetpointSteps& steps) {
    return "largest-step=" + std::to_string(steps.largestStep) +
           " count=" + std::to_string(steps.count) + " last=" + std::to_string(steps.last);
}

}  // namespace simjoint

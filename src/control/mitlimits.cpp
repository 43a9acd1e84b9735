/*
 * Defines the ten shared MIT limit atomics and maps each table position to its atomic and to the
 * joint library getter name used in logs. load fills them from the joint in table order, and
 * copyInto copies their current values into a command. Both position tables must stay in the order
 * of the objects 0x2140 to 0x2149.
 */
#include "mitlimits.h"

#include <array>

#include "currentjoint.h"
#include "revadida.h"

// The limits are read on frame callback threads without a lock, so the build fails on a platform
// where float atomics would need one.
static_assert(std::atomic<float>::is_always_lock_free, "the limits are read on receive threads");

std::atomic<float> P_MIN{0.0f};
std::atomic<float> P_MAX{0.0f};
std::atomic<float> V_MIN{0.0f};
std::atomic<float> V_MAX{0.0f};
std::atomic<float> KP_MIN{0.0f};
std::atomic<float> KP_MAX{0.0f};
std::atomic<float> KD_MIN{0.0f};
std::atomic<float> KD_MAX{0.0f};
std::atomic<float> T_MIN{0.0f};
std::atomic<float> T_MAX{0.0f};

namespace mitlimits {

namespace {

// Position i is filled from object kFirstIndex + i; for example, position 4 (KP_MIN) comes from
// 0x2144.
const std::array<std::atomic<float>*, kCount> kValues{&P_MIN,  &P_MAX,  &V_MIN,  &V_MAX, &KP_MIN,
                                                      &KP_MAX, &KD_MIN, &KD_MAX, &T_MIN, &T_MAX};

const std::array<const char*, kCount> kGetterNames{
    "getMitPMin",  "getMitPMax",  "getMitVMin",  "getMitVMax", "getMitKPMin",
    "getMitKPMax", "getMitKDMin", "getMitKDMax", "getMitTMin", "getMitTMax"};

}  // namespace

// at() throws std::out_of_range for a position outside 0..kCount-1.
std::atomic<float>& value(int position) { return *kValues.at(size_t(position)); }

const char* getterName(int position) { return kGetterNames.at(size_t(position)); }

int load(quint8 devIndex, quint8 nodeId) {
    for (int i = 0; i < kCount; ++i) {
        // Each read goes into a local first, so a failed read never overwrites the shared value.
        float read = 0.0f;
        if (revadida_readDirectory(devIndex, nodeId, uint16_t(kFirstIndex + i), 0, REVADIDA_REAL32,
                                   &read, driveTimeoutMs()) != 0)
            return i;
        kValues[size_t(i)]->store(read);
    }
    return kCount;
}

void copyInto(MitCommand* c) {
    // Each field is a separate atomic load, so the ten values are not taken as one snapshot.
    c->pMin = P_MIN;
    c->pMax = P_MAX;
    c->vMin = V_MIN;
    c->vMax = V_MAX;
    c->kpMin = KP_MIN;
    c->kpMax = KP_MAX;
    c->kdMin = KD_MIN;
    c->kdMax = KD_MAX;
    c->tMin = T_MIN;
    c->tMax = T_MAX;
}

}  // namespace mitlimits

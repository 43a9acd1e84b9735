// The ten MIT limits the joint publishes in its objects 0x2140 to 0x2149 (subindex 0, real32),
// shared by the whole program: the set-up of the PDO layout and the MIT control mode's start load
// them, both feedback decoders read them. 0.0 until first loaded.
//
// Threads: loaded on the GUI thread, read on the frame callbacks' threads; each value is an atomic
// float, written and read whole.
#pragma once

#include <QtGlobal>
#include <atomic>

#include "mitcommand.h"

extern std::atomic<float> P_MIN;
extern std::atomic<float> P_MAX;
extern std::atomic<float> V_MIN;
extern std::atomic<float> V_MAX;
extern std::atomic<float> KP_MIN;
extern std::atomic<float> KP_MAX;
extern std::atomic<float> KD_MIN;
extern std::atomic<float> KD_MAX;
extern std::atomic<float> T_MIN;
extern std::atomic<float> T_MAX;

namespace mitlimits {

// In the order of their objects, P_MIN (0x2140) to T_MAX (0x2149).
constexpr int kCount = 10;
constexpr quint16 kFirstIndex = 0x2140;

std::atomic<float>& value(int position);
// The joint library's typed getter of the limit at position, for log lines: "getMitPMin" ..
// "getMitTMax".
const char* getterName(int position);

// Reads the limits from the joint by SDO in table order, each into its value, and stops at the
// first read that fails: its position, or kCount when all were read. The values before it are
// new, those after it keep what they held.
int load(quint8 devIndex, quint8 nodeId);

// The limit fields of the command become the values as last loaded.
void copyInto(MitCommand* command);

}  // namespace mitlimits

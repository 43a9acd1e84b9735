// The joint's object table: fills an ObjectDictionary with every object the joint holds, its
// type, access and power-on value for one preset and node id. Called once per joint (and again
// on a simulated power cycle) by SimJoint, on the joint's thread.
#pragma once

#include <cstdint>

#include "jointadmincodes.h"
#include "jointpreset.h"
#include "objectdictionary.h"

namespace simjoint {

void buildJointDictionary(ObjectDictionary& od, const JointPreset& preset, uint8_t nodeId);

// Objects that "save" leaves alone: commands, set-points and one-shot codes.
bool isVolatileObject(uint16_t index);

// Codes of the date unlock (0x210C) and of the encoder alignment (0x210D), shared with the main
// program.
using jointadmin::kAlignClearCode;
using jointadmin::kAlignedMark;
using jointadmin::kAlignStartCode;
using jointadmin::kDateUnlockCode;

}  // namespace simjoint

// Model presets of the simulated joint: identity, gear, torque data, loop gains, impedance limits
// and the motor model's physical constants. Plain values; the options of vk_jointsim pick one by
// name and may change any field before the joint is built.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simjoint {

struct LoopGainSet {
    uint16_t positionKp = 0, positionKi = 0;
    uint16_t velocityKp = 0, velocityKi = 0;
    uint16_t currentKp = 0, currentKi = 0;
};

struct JointPreset {
    std::string presetName;
    std::string deviceName;       // 0x1008 (up to 64 bytes and beyond, on purpose if asked)
    std::string hardwareVersion;  // 0x1009
    std::string softwareVersion;  // 0x100A
    uint32_t vendorId = 0;
    uint32_t productCode = 0;
    uint32_t revision = 0;
    uint32_t serialNumber = 0;
    uint8_t identityHighest = 4;  // 0x1018:0: the identity object has entries 1 to it
    uint32_t dateCode = 0;        // 0x2000, production date "1yyMMdd"

    uint32_t gearRatio = 1;       // 0x6091:1 holds gearRatio * 65536
    uint32_t countsPerTurn = 0;   // 0x6091:2, position counts per output turn
    uint32_t ratedTorque = 0;     // 0x6076, in 0.01 Nm
    uint16_t torqueFactor = 0;    // 0x2110
    int16_t maxTorque = 0;        // 0x6072, per mille of the rated torque
    uint16_t stallTorque = 0;     // 0x2020:1
    uint32_t ratedCurrentMa = 0;  // 0x6075
    LoopGainSet defaultGains;     // sub 1 and 2 of 0x2010, 0x2012, 0x2013
    LoopGainSet presentGains;     // sub 3 and 4
    float mitLimits[10] = {};     // 0x2140 to 0x2149

    // Motor model, all on the output shaft.
    double inertiaKgm2 = 0.05;
    double viscousNmsPerRad = 0.05;
    double coulombNm = 0.2;
    double ambientC = 30.0;
    double busVoltageMv = 48000.0;

    // Firmware up to V141 counts whole output turns only while powered: after a power cycle the
    // position comes back within one turn (the output encoder's reading), the home offset as
    // stored.
    bool forgetsTurnsAtPowerOn = false;

    // Extra object values (index, subindex, value) applied after the preset's own.
    std::vector<std::pair<uint32_t, double>> overrides;  // key = index << 8 | subindex
};

// The model the parameter verification expects: an RJ08M with gear ratio 101.
JointPreset defaultPreset();
// Same identity, but torque data, a gain and an impedance limit differ from the model table.
JointPreset mismatchPreset();
// By name; false when no preset has that name. Besides the two above: "RJ08M-mit-mismatch"
// (impedance limits off by 0.005 and by 0.02), "RJ08M-res0" and "RJ08M-res65536" (encoder
// resolution 0x6091:2), "RJ08M-V141" (older firmware that forgets whole turns), "RJ08M-freewheel"
// (no friction: an unpowered shaft with the brake open keeps its speed), "RJ08M-vendor-only" (an
// identity object of the vendor id alone, 0x1018:0 = 1), and one preset per joint model and gear
// ratio, "<model>-<gear ratio>" (device name "<model> Servo Joint", the torque data of that
// model).
bool findPreset(const std::string& name, JointPreset& preset);
std::vector<std::string> presetNames();

}  // namespace simjoint

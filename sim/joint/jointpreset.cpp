#include "jointpreset.h"

#include <algorithm>
#include <iterator>

namespace simjoint {

namespace {

// One joint of each model and gear ratio the drive makers ship, with the torque data it leaves
// the factory with. Device name "<model> Servo Joint"; preset name "<model>-<gear ratio>".
struct ModelRow {
    const char* model;
    uint32_t gearRatio;
    uint32_t ratedTorque;
    uint16_t torqueFactor;
    int16_t maxTorque;
    uint16_t stallTorque;
};

constexpr ModelRow kModels[] = {
    {"RL05", 6, 200, 600, 2000, 1000},     {"RL08", 36, 1000, 330, 2000, 1000},
    {"RL11", 36, 6600, 1000, 2000, 1000},  {"RL11L", 36, 12000, 1000, 2000, 1000},
    {"RJ08", 36, 800, 510, 3000, 1000},    {"RJ08", 51, 1000, 510, 3000, 1000},
    {"RJ08", 81, 1200, 510, 3000, 1000},   {"RJ08", 101, 1600, 510, 3000, 1000},
    {"RJ08D", 36, 800, 510, 3000, 1000},   {"RJ08D", 51, 1000, 510, 3000, 1000},
    {"RJ08D", 81, 1200, 510, 3000, 1000},  {"RJ08D", 101, 1600, 510, 3000, 1000},
    {"RJ08M", 36, 800, 510, 3000, 1000},   {"RJ08M", 51, 1000, 510, 3000, 1000},
    {"RJ08M", 81, 1200, 510, 3000, 1000},  {"RJ08M", 101, 1600, 510, 3000, 1000},
    {"RJ11", 36, 6600, 1000, 2000, 1000},  {"RJ11", 51, 6600, 1000, 2000, 1000},
    {"RJ11", 101, 7600, 1200, 2000, 1000}, {"RJ11D", 36, 6600, 1000, 2000, 1000},
    {"RJ11D", 51, 6600, 1000, 2000, 1000}, {"RJ11D", 101, 7600, 1200, 1650, 1000},
    {"RJ14", 36, 10000, 330, 3000, 1000},  {"RJ14", 51, 12000, 330, 3000, 1000},
    {"RJ14", 101, 14000, 330, 2400, 1000}, {"RJ17", 51, 30000, 680, 1800, 1000},
    {"RJ17", 101, 38000, 680, 1800, 1000}, {"RJ20", 51, 23180, 350, 2000, 1000},
    {"RJ20", 81, 36800, 350, 2000, 1000},  {"RJ20", 101, 46000, 350, 2000, 1000},
    {"RJ20", 121, 55000, 350, 2000, 1000}, {"RJ25", 51, 38000, 575, 2000, 1000},
    {"RJ25", 81, 60000, 575, 2000, 1000},  {"RJ25", 101, 75000, 575, 2000, 1000},
    {"RJ25", 121, 90000, 575, 2000, 1000},
};

JointPreset modelPreset(const ModelRow& row) {
    JointPreset p = defaultPreset();
    p.presetName = std::string(row.model) + "-" + std::to_string(row.gearRatio);
    p.deviceName = std::string(row.model) + " Servo Joint";
    p.gearRatio = row.gearRatio;
    p.ratedTorque = row.ratedTorque;
    p.torqueFactor = row.torqueFactor;
    p.maxTorque = row.maxTorque;
    p.stallTorque = row.stallTorque;
    return p;
}

// Impedance limits off by 0.005 (P_MIN, KP_MAX: within the verification's tolerance) and by
// 0.02 (P_MAX, T_MIN: beyond it).
JointPreset mitMismatchPreset() {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-mit-mismatch";
    p.mitLimits[0] = -12.495f;
    p.mitLimits[1] = 12.52f;
    p.mitLimits[5] = 500.005f;
    p.mitLimits[8] = -32.02f;
    return p;
}

// Encoder resolutions (0x6091:2) the zero point must cope with.
JointPreset resolutionPreset(uint32_t countsPerTurn) {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-res" + std::to_string(countsPerTurn);
    p.countsPerTurn = countsPerTurn;
    return p;
}

// Older firmware, for the zero point taken across a power cycle.
JointPreset v141Preset() {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-V141";
    p.softwareVersion = "V141.0.9";
    p.forgetsTurnsAtPowerOn = true;
    return p;
}

// A load that runs free: with the drive off and the brake open the shaft keeps its speed, so that
// a test finds a joint still coasting however long the program takes to get to it.
JointPreset freewheelPreset() {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-freewheel";
    p.viscousNmsPerRad = 0;
    p.coulombNm = 0;
    return p;
}

// A device with the least identity object a device may have: the vendor id alone, no product
// code, revision or serial number (0x1018:2 to 4 do not exist).
JointPreset vendorOnlyPreset() {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-vendor-only";
    p.identityHighest = 1;
    return p;
}

std::vector<JointPreset> allPresets() {
    std::vector<JointPreset> all{defaultPreset(),     mismatchPreset(),        mitMismatchPreset(),
                                 resolutionPreset(0), resolutionPreset(65536), v141Preset(),
                                 freewheelPreset(),   vendorOnlyPreset()};
    std::transform(std::begin(kModels), std::end(kModels), std::back_inserter(all), modelPreset);
    return all;
}

const std::vector<JointPreset>& presets() {
    static const std::vector<JointPreset> all = allPresets();
    return all;
}

}  // namespace

JointPreset defaultPreset() {
    JointPreset p;
    p.presetName = "RJ08M";
    p.deviceName = "RJ08M Servo Joint";
    p.hardwareVersion = "V2.0CANFD";
    p.softwareVersion = "V142.0.3";
    p.vendorId = 0x00005A17;
    p.productCode = 0x00080865;
    p.revision = 0x00020001;
    p.serialNumber = 1024;
    p.dateCode = 1260601;
    p.gearRatio = 101;
    p.countsPerTurn = 524288;
    p.ratedTorque = 1600;
    p.torqueFactor = 510;
    p.maxTorque = 3000;
    p.stallTorque = 1000;
    p.ratedCurrentMa = 4200;
    p.defaultGains = {120, 0, 800, 40, 1500, 300};
    p.presentGains = p.defaultGains;
    const float limits[10] = {-12.5f, 12.5f, -30.0f, 30.0f,  0.0f,
                              500.0f, 0.0f,  5.0f,   -32.0f, 32.0f};
    for (int i = 0; i < 10; ++i) p.mitLimits[i] = limits[i];
    return p;
}

JointPreset mismatchPreset() {
    JointPreset p = defaultPreset();
    p.presetName = "RJ08M-mismatch";
    p.ratedTorque = 1500;
    p.torqueFactor = 500;
    p.presentGains.positionKp = 150;
    p.mitLimits[9] = 30.0f;
    return p;
}

bool findPreset(const std::string& name, JointPreset& preset) {
    for (const JointPreset& p : presets()) {
        if (p.presetName == name) {
            preset = p;
            return true;
        }
    }
    return false;
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const JointPreset& p : presets()) names.push_back(p.presetName);
    return names;
}

}  // namespace simjoint

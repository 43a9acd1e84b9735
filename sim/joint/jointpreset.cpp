#include "jointpreset.h"

namespace simjoint {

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
    if (name == "RJ08M") {
        preset = defaultPreset();
        return true;
    }
    if (name == "RJ08M-mismatch") {
        preset = mismatchPreset();
        return true;
    }
    return false;
}

std::vector<std::string> presetNames() { return {"RJ08M", "RJ08M-mismatch"}; }

}  // namespace simjoint

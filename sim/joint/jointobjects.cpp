#include "jointobjects.h"

namespace simjoint {

namespace {

constexpr Access RO = Access::ReadOnly;
constexpr Access WO = Access::WriteOnly;
constexpr Access RW = Access::ReadWrite;

struct Row {
    uint16_t index;
    uint8_t subIndex;
    ValueType type;
    Access access;
    double value;
};

using T = ValueType;

// Objects whose power-on value does not depend on the preset or the node id.
const Row kFixedRows[] = {
    // Identity and error
    {0x1000, 0, T::UInt32, RO, 0x00020192},
    {0x1001, 0, T::UInt8, RO, 0},
    {0x1003, 0, T::UInt8, RW, 0},
    // SYNC, guarding, store and restore, heartbeat
    {0x1005, 0, T::UInt32, RW, 0x80},
    {0x1006, 0, T::UInt32, RW, 0},
    {0x1007, 0, T::UInt32, RW, 0},
    {0x100C, 0, T::UInt16, RW, 0},
    {0x100D, 0, T::UInt8, RW, 0},
    {0x1010, 0, T::UInt8, RO, 1},
    {0x1010, 1, T::UInt32, RW, 1},
    {0x1011, 0, T::UInt8, RO, 1},
    {0x1011, 1, T::UInt32, RW, 1},
    {0x1015, 0, T::UInt16, RW, 0},
    {0x1016, 0, T::UInt8, RO, 4},
    {0x1016, 1, T::UInt32, RW, 0},
    {0x1016, 2, T::UInt32, RW, 0},
    {0x1016, 3, T::UInt32, RW, 0},
    {0x1016, 4, T::UInt32, RW, 0},
    {0x1017, 0, T::UInt16, RW, 0},
    {0x1018, 0, T::UInt8, RO, 4},
    {0x1019, 0, T::UInt8, RW, 0},
    // SDO client parameter (the joint has no client; the entries are kept for completeness)
    {0x1280, 0, T::UInt8, RO, 3},
    {0x1280, 1, T::UInt32, RW, 0x80000000},
    {0x1280, 2, T::UInt32, RW, 0x80000000},
    {0x1280, 3, T::UInt8, RW, 0},
    // Manufacturer: identity and communication
    {0x2001, 0, T::UInt8, RW, 2},
    {0x2001, 2, T::UInt16, RW, 1000},
    {0x2003, 0, T::UInt32, RW, 0},
    {0x2004, 0, T::UInt8, RW, 0},
    {0x2010, 0, T::UInt8, RO, 4},
    {0x2012, 0, T::UInt8, RO, 4},
    {0x2013, 0, T::UInt8, RO, 4},
    {0x2014, 0, T::UInt8, RO, 2},
    {0x2014, 1, T::UInt8, RW, 0},
    {0x2014, 2, T::UInt8, RW, 0},
    {0x2016, 0, T::UInt8, RO, 3},
    {0x2016, 1, T::Int8, RO, 30},
    {0x2016, 2, T::Int8, RW, 85},
    {0x2016, 3, T::UInt16, RW, 1000},
    {0x2017, 0, T::UInt16, RW, 1000},
    {0x2020, 0, T::UInt8, RO, 3},
    {0x2020, 2, T::UInt16, RW, 2000},
    {0x2020, 3, T::UInt32, RW, 1000},
    {0x2021, 0, T::UInt8, RO, 2},
    {0x2021, 1, T::UInt32, RW, 0},
    {0x2021, 2, T::UInt16, RW, 0},
    {0x2022, 0, T::UInt16, RW, 0},
    {0x2023, 0, T::UInt16, RW, 0},
    {0x2024, 0, T::UInt32, RW, 0},
    {0x2025, 0, T::UInt16, RW, 0},
    {0x2026, 0, T::UInt8, RW, 50},
    {0x2028, 0, T::UInt16, RW, 1500},
    {0x2029, 0, T::UInt16, RO, 0},
    {0x202A, 0, T::Int32, RO, 0},
    {0x202B, 0, T::Int32, RO, 0},
    {0x202C, 0, T::Int32, RO, 1234},
    {0x202D, 0, T::UInt8, RO, 4},
    {0x202D, 1, T::UInt32, RW, 18000},
    {0x202D, 2, T::UInt32, RW, 100},
    {0x202D, 3, T::UInt32, RW, 60000},
    {0x202D, 4, T::UInt32, RW, 100},
    {0x2030, 0, T::Real32, RO, 0},
    {0x2101, 0, T::UInt32, RW, 0},
    {0x2102, 0, T::UInt32, RW, 0},
    {0x2105, 0, T::UInt32, RW, 0},
    {0x2106, 0, T::UInt32, RW, 0},
    {0x2107, 0, T::UInt32, RW, 0},
    {0x2108, 0, T::UInt32, RW, 0},
    {0x2109, 0, T::UInt32, WO, 0},  // boot-loader switch guard
    {0x210C, 0, T::UInt32, WO, 0},
    {0x210D, 0, T::UInt32, RW, 0},
    {0x210F, 0, T::UInt8, RO, 3},
    {0x210F, 1, T::Int16, RW, 0},
    {0x210F, 2, T::Int16, RW, 0},
    {0x210F, 3, T::Int16, RW, 0},
    {0x2130, 0, T::UInt32, RW, 0},
    {0x2131, 0, T::UInt32, RW, 0},
    {0x2132, 0, T::UInt32, RW, 0},
    {0x2133, 0, T::UInt32, RW, 0},
    // Drive profile
    {0x603F, 0, T::UInt16, RO, 0},
    {0x6040, 0, T::UInt16, RW, 0},
    {0x6041, 0, T::UInt16, RO, 0x0250},
    {0x605A, 0, T::Int16, RW, 2},
    {0x605B, 0, T::Int16, RW, 0},
    {0x605C, 0, T::Int16, RW, 1},
    {0x605D, 0, T::Int16, RW, 1},
    {0x605E, 0, T::Int16, RW, 2},
    {0x6060, 0, T::Int8, RW, 0},
    {0x6061, 0, T::Int8, RO, 0},
    {0x6062, 0, T::Int32, RO, 0},
    {0x6064, 0, T::Int32, RO, 0},
    {0x6065, 0, T::UInt32, RW, 0},
    {0x6067, 0, T::UInt32, RW, 500},
    {0x6068, 0, T::UInt16, RW, 10},
    {0x606B, 0, T::Int32, RO, 0},
    {0x606C, 0, T::Int32, RO, 0},
    {0x606D, 0, T::UInt16, RW, 2000},
    {0x606E, 0, T::UInt16, RW, 10},
    {0x606F, 0, T::UInt16, RW, 500},
    {0x6070, 0, T::UInt16, RW, 10},
    {0x6071, 0, T::Int16, RW, 0},
    {0x6074, 0, T::Int16, RO, 0},
    {0x6077, 0, T::Int16, RO, 0},
    {0x6078, 0, T::Int16, RO, 0},
    {0x6079, 0, T::UInt32, RO, 48000},
    {0x607A, 0, T::Int32, RW, 0},
    {0x607C, 0, T::Int32, RW, 0},
    {0x607D, 0, T::UInt8, RO, 2},
    {0x607D, 1, T::Int32, RW, 0},
    {0x607D, 2, T::Int32, RW, 0},
    {0x6083, 0, T::UInt32, RW, 524288},
    {0x6084, 0, T::UInt32, RW, 524288},
    {0x6085, 0, T::UInt32, RW, 2097152},
    {0x6087, 0, T::UInt32, RW, 10000},
    {0x6091, 0, T::UInt8, RO, 2},
    {0x60C1, 0, T::UInt8, RO, 1},
    {0x60C1, 1, T::Int32, RW, 0},
    {0x60C2, 0, T::UInt8, RO, 2},
    {0x60C2, 1, T::UInt8, RW, 1},
    {0x60C2, 2, T::Int8, RW, -3},
    {0x60F4, 0, T::Int32, RO, 0},
    {0x60FF, 0, T::Int32, RW, 0},
    {0x6502, 0, T::UInt32, RO, 0x00000000},
};

void addGains(ObjectDictionary& od, uint16_t index, uint16_t defKp, uint16_t defKi, uint16_t kp,
              uint16_t ki) {
    od.add(index, 1, T::UInt16, RO, defKp);
    od.add(index, 2, T::UInt16, RO, defKi);
    od.add(index, 3, T::UInt16, RW, kp);
    od.add(index, 4, T::UInt16, RW, ki);
}

// PDO parameter sets: COB-IDs of the predefined connection set, the transmit mappings that the
// master panel reads, and receive mappings carrying the control word with one set-point each.
void addPdoSets(ObjectDictionary& od, uint8_t nodeId) {
    const uint32_t rpdoMaps[4][2] = {{0x60400010, 0},
                                     {0x60400010, 0x607A0020},
                                     {0x60400010, 0x60FF0020},
                                     {0x60400010, 0x60710010}};
    const uint32_t tpdoMaps[4][3] = {{0x60640020, 0x606C0020, 0},
                                     {0x60770010, 0x60620020, 0x60410010},
                                     {0x60790020, 0x20160108, 0x603F0010},
                                     {0, 0, 0}};
    for (uint16_t n = 0; n < 4; ++n) {
        for (int tx = 0; tx < 2; ++tx) {
            const uint16_t comm = (tx ? 0x1800 : 0x1400) + n;
            const uint16_t map = (tx ? 0x1A00 : 0x1600) + n;
            const uint32_t cobId = (tx ? 0x180 : 0x200) + 0x100u * n + nodeId;
            od.add(comm, 0, T::UInt8, RO, 6);
            od.add(comm, 1, T::UInt32, RW, tx && n == 3 ? (0x80000000u | cobId) : cobId);
            od.add(comm, 2, T::UInt8, RW, 255);
            od.add(comm, 3, T::UInt16, RW, 0);
            od.add(comm, 5, T::UInt16, RW, 0);
            od.add(comm, 6, T::UInt8, RW, 0);
            uint8_t count = 0;
            for (uint8_t k = 1; k <= 8; ++k) {
                uint32_t value = 0;
                if (tx && k <= 3) value = tpdoMaps[n][k - 1];
                if (!tx && k <= 2) value = rpdoMaps[n][k - 1];
                if (value != 0) ++count;
                od.add(map, k, T::UInt32, RW, value);
            }
            od.add(map, 0, T::UInt8, RW, count);
        }
    }
}

const uint16_t kVolatileIndexes[] = {0x1003, 0x1010, 0x1011, 0x2014, 0x2101, 0x2102,
                                     0x2109, 0x210C, 0x2130, 0x2131, 0x2132, 0x2133,
                                     0x6040, 0x6060, 0x6071, 0x607A, 0x60C1, 0x60FF};

}  // namespace

bool isVolatileObject(uint16_t index) {
    for (uint16_t v : kVolatileIndexes) {
        if (v == index) return true;
    }
    return false;
}

void buildJointDictionary(ObjectDictionary& od, const JointPreset& p, uint8_t nodeId) {
    for (const Row& row : kFixedRows)
        od.add(row.index, row.subIndex, row.type, row.access, row.value);
    for (uint8_t k = 1; k <= 10; ++k) od.add(0x1003, k, T::UInt32, RO, 0);

    od.addString(0x1008, 0, p.deviceName);
    od.addString(0x1009, 0, p.hardwareVersion);
    od.addString(0x100A, 0, p.softwareVersion);
    od.add(0x1014, 0, T::UInt32, RW, 0x80 + nodeId);
    od.add(0x1018, 1, T::UInt32, RO, p.vendorId);
    od.add(0x1018, 2, T::UInt32, RO, p.productCode);
    od.add(0x1018, 3, T::UInt32, RO, p.revision);
    od.add(0x1018, 4, T::UInt32, RO, p.serialNumber);
    // The default server channel, with the optional node id of its client (the master, 127),
    // which the joint library reads like the other entries.
    od.add(0x1200, 0, T::UInt8, RO, 3);
    od.add(0x1200, 1, T::UInt32, RO, 0x600 + nodeId);
    od.add(0x1200, 2, T::UInt32, RO, 0x580 + nodeId);
    od.add(0x1200, 3, T::UInt8, RO, 0x7F);
    addPdoSets(od, nodeId);

    od.add(0x2000, 0, T::UInt32, RW, p.dateCode);
    od.add(0x2001, 1, T::UInt8, RW, nodeId);
    addGains(od, 0x2010, p.defaultGains.currentKp, p.defaultGains.currentKi,
             p.presentGains.currentKp, p.presentGains.currentKi);
    addGains(od, 0x2012, p.defaultGains.velocityKp, p.defaultGains.velocityKi,
             p.presentGains.velocityKp, p.presentGains.velocityKi);
    addGains(od, 0x2013, p.defaultGains.positionKp, p.defaultGains.positionKi,
             p.presentGains.positionKp, p.presentGains.positionKi);
    od.add(0x2020, 1, T::UInt16, RW, p.stallTorque);
    od.add(0x2110, 0, T::UInt16, RW, p.torqueFactor);
    for (uint16_t k = 0; k < 10; ++k) od.add(0x2140 + k, 0, T::Real32, RW, p.mitLimits[k]);

    const double cpt = p.countsPerTurn;
    od.add(0x6072, 0, T::Int16, RW, p.maxTorque);
    od.add(0x6075, 0, T::UInt32, RW, p.ratedCurrentMa);
    od.add(0x6076, 0, T::UInt32, RW, p.ratedTorque);
    od.add(0x6065, 0, T::UInt32, RW, cpt / 4);
    od.add(0x607F, 0, T::UInt32, RW, cpt * 4);
    od.add(0x6081, 0, T::UInt32, RW, cpt / 2);
    od.add(0x6091, 1, T::UInt32, RW, double(p.gearRatio) * 65536.0);
    od.add(0x6091, 2, T::UInt32, RW, cpt);
    // Supported modes: pp, pv, tq, ip, csp, csv, cst, and the impedance mode (bit 16).
    od.add(0x6502, 0, T::UInt32, RO, 0x000103CD);

    for (const auto& [key, value] : p.overrides)
        od.setDefault(uint16_t(key >> 8), uint8_t(key), value);

    // The volatile objects are not kept by "save" (they are commands, not parameters).
    for (uint16_t index : kVolatileIndexes) od.setPersistent(index, false);
}

}  // namespace simjoint

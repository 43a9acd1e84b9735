// The protocol's numbers as the master stack and the joint library use them: the function codes
// and COB-ID bases of the predefined connection set, the LSS identifiers, node id limits, and
// the object indexes the stack's services and the library's sequences address. Constants only;
// every spelling of these numbers in the stack and the library comes from here. (The simulated
// joint keeps its own list, so that a wrong number here is caught by a test against it.)
#pragma once

#include <cstdint>

// Function code: bits 7-10 of an 11-bit COB-ID, the frame's service.
enum : uint8_t {
    CO_FC_NMT = 0x0,
    CO_FC_SYNC_EMCY = 0x1,  // SYNC on the base itself, EMCY on base + node id
    CO_FC_TIME = 0x2,
    CO_FC_TPDO1 = 0x3,
    CO_FC_RPDO1 = 0x4,
    CO_FC_TPDO2 = 0x5,
    CO_FC_RPDO2 = 0x6,
    CO_FC_TPDO3 = 0x7,
    CO_FC_RPDO3 = 0x8,
    CO_FC_TPDO4 = 0x9,
    CO_FC_RPDO4 = 0xA,
    CO_FC_SDO_TX = 0xB,             // server to client
    CO_FC_SDO_RX = 0xC,             // client to server
    CO_FC_NMT_ERROR_CONTROL = 0xE,  // boot-up, heartbeat, node guarding
    CO_FC_LSS = 0xF,                // the LSS identifiers below lie in this range
};

constexpr unsigned CO_FUNCTION_CODE_SHIFT = 7;
constexpr uint16_t CO_COBID_COUNT = 0x800;  // 11-bit identifiers: 0x000 to 0x7FF
constexpr uint8_t CO_NODE_ID_MASK = 0x7F;   // node id bits of a node's own COB-ID
constexpr uint8_t CO_NODE_ID_MAX = 127;     // node ids are 1 to 127
constexpr uint8_t CO_NODE_ID_UNCONFIGURED = 0xFF;

constexpr uint8_t CO_functionCode(uint16_t cobId) {
    return uint8_t(cobId >> CO_FUNCTION_CODE_SHIFT);
}
constexpr uint16_t CO_cobIdBase(uint8_t functionCode) {
    return uint16_t(functionCode << CO_FUNCTION_CODE_SHIFT);
}

// COB-ID bases; the node's own identifier is base + node id (SYNC and NMT excepted).
constexpr uint16_t CO_COBID_NMT = CO_cobIdBase(CO_FC_NMT);
constexpr uint16_t CO_COBID_SYNC = CO_cobIdBase(CO_FC_SYNC_EMCY);
constexpr uint16_t CO_COBID_EMCY = CO_cobIdBase(CO_FC_SYNC_EMCY);
constexpr uint16_t CO_COBID_TPDO1 = CO_cobIdBase(CO_FC_TPDO1);
constexpr uint16_t CO_COBID_RPDO1 = CO_cobIdBase(CO_FC_RPDO1);
constexpr uint16_t CO_COBID_TPDO2 = CO_cobIdBase(CO_FC_TPDO2);
constexpr uint16_t CO_COBID_RPDO2 = CO_cobIdBase(CO_FC_RPDO2);
constexpr uint16_t CO_COBID_TPDO3 = CO_cobIdBase(CO_FC_TPDO3);
constexpr uint16_t CO_COBID_RPDO3 = CO_cobIdBase(CO_FC_RPDO3);
constexpr uint16_t CO_COBID_TPDO4 = CO_cobIdBase(CO_FC_TPDO4);
constexpr uint16_t CO_COBID_RPDO4 = CO_cobIdBase(CO_FC_RPDO4);
constexpr uint16_t CO_COBID_SDO_TX = CO_cobIdBase(CO_FC_SDO_TX);
constexpr uint16_t CO_COBID_SDO_RX = CO_cobIdBase(CO_FC_SDO_RX);
constexpr uint16_t CO_COBID_NMT_ERROR_CONTROL = CO_cobIdBase(CO_FC_NMT_ERROR_CONTROL);

// LSS, named by direction: the master's requests to the slaves and the slaves' responses.
constexpr uint16_t CO_COBID_LSS_REQUEST = 0x7E5;
constexpr uint16_t CO_COBID_LSS_RESPONSE = 0x7E4;

// SDO command specifiers: the top three bits of the first byte of an SDO frame (CiA 301), of the
// client's requests and of the server's answers (an abort is the same both ways); bit 4 of a
// segment and of its answer is the toggle.
constexpr unsigned CO_SDO_SPECIFIER_SHIFT = 5;
constexpr unsigned CO_SDO_TOGGLE_SHIFT = 4;
enum : uint8_t {
    CO_SDO_CCS_DOWNLOAD_SEGMENT = 0,
    CO_SDO_CCS_DOWNLOAD_INIT = 1,
    CO_SDO_CCS_UPLOAD_INIT = 2,
    CO_SDO_CCS_UPLOAD_SEGMENT = 3,
    CO_SDO_CS_ABORT = 4,
};
enum : uint8_t {
    CO_SDO_SCS_UPLOAD_SEGMENT = 0,
    CO_SDO_SCS_DOWNLOAD_SEGMENT = 1,
    CO_SDO_SCS_UPLOAD_INIT = 2,
    CO_SDO_SCS_DOWNLOAD_INIT = 3,
};

// Object indexes: the communication profile's, then the drive profile's.
enum : uint16_t {
    CO_INDEX_ERROR_HISTORY = 0x1003,
    CO_INDEX_COBID_SYNC = 0x1005,
    CO_INDEX_CYCLE_PERIOD = 0x1006,
    CO_INDEX_GUARD_TIME = 0x100C,
    CO_INDEX_LIFE_TIME_FACTOR = 0x100D,
    CO_INDEX_STORE_PARAMETERS = 0x1010,
    CO_INDEX_COBID_EMCY = 0x1014,
    CO_INDEX_PRODUCER_HEARTBEAT = 0x1017,
    CO_INDEX_IDENTITY = 0x1018,
    CO_INDEX_SYNC_COUNTER_OVERFLOW = 0x1019,
    CO_INDEX_SDO_CLIENT = 0x1280,      // the first client parameter set
    CO_INDEX_RPDO_PARAMETER = 0x1400,  // the first receive-PDO parameter set
    CO_INDEX_CONCISE_DCF = 0x1F22,

    CO_INDEX_CONTROLWORD = 0x6040,
    CO_INDEX_MODES_OF_OPERATION = 0x6060,
    CO_INDEX_TARGET_TORQUE = 0x6071,
    CO_INDEX_TARGET_POSITION = 0x607A,
    CO_INDEX_PROFILE_VELOCITY = 0x6081,
    CO_INDEX_PROFILE_ACCELERATION = 0x6083,
    CO_INDEX_PROFILE_DECELERATION = 0x6084,
    CO_INDEX_TORQUE_SLOPE = 0x6087,
    CO_INDEX_TARGET_VELOCITY = 0x60FF,
};

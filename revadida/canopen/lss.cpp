// LSS (CiA 305): the master's requests and their answers, and the slave's
// state machine (switch mode, node id and bit timing, store, inquiries,
// selective switch and identification).
#include "lss.h"

#include <cstring>

#include "alarms.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "dispatch.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nodedata.h"

namespace {

// Carries both LSS roles. As master, configNetworkNode records the command and callback in d->lss
// and sends the request. For commands that wait for an answer, it arms a one-shot alarm of
// kAnswerTimeoutMs and sets state 3. proceedLSS_Master accepts only the answer that matches the
// pending command, stores its data in dat1/dat2 and finishes with state 1; LssAlarmMSG finishes
// with state 2 on timeout. As slave, proceedLSS_Slave handles configuration commands only in mode
// 1, which switch-mode-global or a complete selective switch enters. Bit-timing activation
// completes through LssAlarmSDELAY.
constexpr uint32_t kAnswerTimeoutMs = 1000;

// inRange relies on these runs. 0x40–0x43 are the four selective steps, 0x46–0x4B the six identify
// steps, and 0x5A–0x5D the inquiries of identity sub-indexes 1–4, found as cs - kInquireVendor +
// 1.
enum : uint8_t {
    kSwitchModeGlobal = 0x04,
    kConfigureNodeId = 0x11,
    kConfigureBitTiming = 0x13,
    kActivateBitTiming = 0x15,
    kStoreConfiguration = 0x17,
    kSwitchSelectiveVendor = 0x40,
    kSwitchSelectiveSerial = 0x43,
    kSwitchSelectiveAnswer = 0x44,
    kIdentifyVendor = 0x46,
    kIdentifySerialHigh = 0x4B,
    kIdentifyNonConfigured = 0x4C,
    kIdentifyAnswer = 0x4F,
    kIdentifyNonConfiguredAnswer = 0x50,
    kInquireVendor = 0x5A,
    kInquireSerial = 0x5D,
    kInquireNodeId = 0x5E,
};

// Bit-rate names in the order of CiA 305 table 0.
constexpr const char* kBitRates[] = {"1M",   "800K", "500K", "250K", "125K",
                                     "100K", "50K",  "20K",  "10K"};
// Nine names, so valid indexes are 0–8 and 9 serves as the not-found result.
constexpr uint8_t kBitRateCount = sizeof(kBitRates) / sizeof(kBitRates[0]);
// lss.bitRate equal to this marks that no bit rate has been configured, which makes activation
// refuse.
constexpr const char* kNoBitRate = "none";

// Table position of a bit-rate name; kBitRateCount when unknown.
uint8_t bitRateIndex(const char* name) {
    // A null name matches nothing and yields kBitRateCount; "250K" yields 3.
    uint8_t i = 0;
    while (i < kBitRateCount && (name == nullptr || std::strcmp(kBitRates[i], name) != 0)) ++i;
    return i;
}

bool inRange(uint8_t v, uint8_t first, uint8_t last) { return v >= first && v <= last; }

bool isSlave(const struct_CO_Data* d) { return *d->iam_a_slave != 0; }

// Copies sizeof(T) bytes through memcpy, so p needs no alignment but must point at a whole T. Null
// yields a zero value.
template <typename T>
T valueAt(const void* p) {
    T v{};
    if (p != nullptr) std::memcpy(&v, p, sizeof v);
    return v;
}

// Always sends eight data bytes. Callers treat a result of 0 as sent.
uint8_t sendFrame(uint16_t cobId, const uint8_t data[8]) {
    CO_CanFrame frame = {};
    frame.cobId = cobId;
    frame.len = 8;
    std::memcpy(frame.data, data, 8);
    return driver_canSend(&frame);
}

// The state is set before the callback runs, so the callback can read the final result through
// getConfigResultNetworkNode.
void finishRequest(struct_CO_Data* d, uint8_t state) {
    CO_LssState& lss = d->lss;
    lss.state = state;
    if (lss.callback != nullptr) lss.callback(d, lss.command);
}

// True when the master request command waits for an answer.
bool expectsAnswer(uint8_t command) {
    // Only the last selective step and the last identify step get an answer; switch-mode-global
    // and activate-bit-timing never do.
    return command == kConfigureNodeId || command == kConfigureBitTiming ||
           command == kStoreConfiguration || command == kSwitchSelectiveSerial ||
           command == kIdentifySerialHigh || command == kIdentifyNonConfigured ||
           inRange(command, kInquireVendor, kInquireNodeId);
}

uint32_t identity(struct_CO_Data* d, uint8_t subIndex) {
    uint32_t value = 0;
    uint32_t size = sizeof value;
    uint8_t dataType = 0;
    _getODentry(d, CO_INDEX_IDENTITY, subIndex, &value, &size, &dataType, 0, 0);
    return value;
}

void slaveAnswer(uint8_t command, uint8_t b1, uint8_t b2) {
    const uint8_t data[8] = {command, b1, b2, 0, 0, 0, 0, 0};
    sendFrame(CO_COBID_LSS_RESPONSE, data);
}

// Leaving configuration mode (1 to 0) applies a pending node id only when the node is still
// unconfigured and an id other than unconfigured was set. The node then restarts in
// initialisation.
void slaveSwitchMode(struct_CO_Data* d, uint8_t mode) {
    CO_LssState& lss = d->lss;
    const bool leavingConfiguration = lss.mode == 1 && mode == 0;
    lss.mode = mode;
    lss.selectiveMatch = 0;
    if (leavingConfiguration && CO_loadValue(d->bDeviceNodeId) == CO_NODE_ID_UNCONFIGURED &&
        lss.nodeId != CO_NODE_ID_UNCONFIGURED) {
        setNodeId(d, lss.nodeId);
        setState(d, CO_STATE_INITIALISATION);
    }
}

// Reached only in mode 1. Node-id and bit-timing answers carry 0 when the value was accepted and 1
// when it was refused. For bit timing only data[2], the table index, is used.
void slaveConfigure(struct_CO_Data* d, const uint8_t* data) {
    CO_LssState& lss = d->lss;
    const uint8_t cs = data[0];
    switch (cs) {
        case kConfigureNodeId: {
            const uint8_t id = data[1];
            const bool valid = id <= CO_NODE_ID_MAX || id == CO_NODE_ID_UNCONFIGURED;
            if (valid) lss.nodeId = id;
            slaveAnswer(cs, valid ? 0 : 1, 0);
            return;
        }
        case kConfigureBitTiming: {
            const bool valid = data[2] < kBitRateCount;
            if (valid) lss.bitRate = kBitRates[data[2]];
            slaveAnswer(cs, valid ? 0 : 1, 0);
            return;
        }
        case kActivateBitTiming:
            // Activation without a configured bit rate sends no answer and changes nothing.
            if (std::strcmp(lss.bitRate, kNoBitRate) == 0) return;
            lss.switchDelay = getLe16(data + 1);
            lss.switchDelayState = 1;
            lss.switchBitRate = lss.bitRate;
            // The bit rate stays null for the switch period. With a delay of 50 ms, the alarm
            // fires at 50 ms and only advances the state; at 100 ms it installs the new rate.
            d->currentBitRate = nullptr;
            DelAlarm(lss.switchTimer);
            lss.switchTimer = SetAlarm(d, 0, LssAlarmSDELAY, lss.switchDelay, lss.switchDelay);
            return;
        case kStoreConfiguration: {
            // Reports error 1 unless a store callback sets its own result.
            uint8_t error = 1;
            uint8_t specific = 0;
            if (lss.storeCallback != nullptr) lss.storeCallback(d, &error, &specific);
            slaveAnswer(cs, error, specific);
            return;
        }
        case kInquireNodeId: {
            const uint8_t id = CO_loadValue(d->bDeviceNodeId);
            sendSlaveLSSMessage(d, cs, &id, nullptr);
            return;
        }
        default:
            if (inRange(cs, kInquireVendor, kInquireSerial)) {
                const uint32_t value = identity(d, uint8_t(cs - kInquireVendor + 1));
                sendSlaveLSSMessage(d, cs, &value, nullptr);
            }
            return;
    }
}

// Selective switch: vendor, product, revision, serial must match in turn.
void slaveSelective(struct_CO_Data* d, const uint8_t* data) {
    CO_LssState& lss = d->lss;
    // The step must equal the number of steps already matched, so steps must arrive in order. Any
    // mismatch restarts from vendor; the fourth match enters mode 1 and answers.
    const uint8_t step = uint8_t(data[0] - kSwitchSelectiveVendor);
    if (step != lss.selectiveMatch || getLe32(data + 1) != identity(d, uint8_t(step + 1))) {
        lss.selectiveMatch = 0;
        return;
    }
    if (++lss.selectiveMatch < 4) return;
    lss.selectiveMatch = 0;
    lss.mode = 1;
    slaveAnswer(kSwitchSelectiveAnswer, 0, 0);
}

// Identification: vendor and product equal, revision and serial within the
// given low and high bounds, the six requests in order.
void slaveIdentify(struct_CO_Data* d, const uint8_t* data) {
    CO_LssState& lss = d->lss;
    // Steps 2 and 4 carry the low bounds of revision and serial, steps 3 and 5 the high bounds.
    // Any mismatch restarts the sequence silently, and every slave whose identity fits answers
    // after the sixth step.
    const uint8_t step = uint8_t(data[0] - kIdentifyVendor);
    const uint32_t given = getLe32(data + 1);
    bool match;
    switch (step) {
        case 0:
            match = given == identity(d, 1);
            break;
        case 1:
            match = given == identity(d, 2);
            break;
        case 2:
            match = identity(d, 3) >= given;
            break;
        case 3:
            match = identity(d, 3) <= given;
            break;
        case 4:
            match = identity(d, 4) >= given;
            break;
        default:
            match = identity(d, 4) <= given;
            break;
    }
    if (step != lss.identifyMatch || !match) {
        lss.identifyMatch = 0;
        return;
    }
    if (++lss.identifyMatch < 6) return;
    lss.identifyMatch = 0;
    slaveAnswer(kIdentifyAnswer, 0, 0);
}

}  // namespace

// Sends nothing and returns 0xFF for an unknown bit-rate name or a command outside these. For bit
// timing, data1 is the table selector byte and data2 the rate name. Inquiries carry no payload.
uint8_t sendMasterLSSMessage(struct_CO_Data*, uint8_t command, const void* data1,
                             const void* data2) {
    uint8_t data[8] = {command, 0, 0, 0, 0, 0, 0, 0};
    switch (command) {
        case kSwitchModeGlobal:
        case kConfigureNodeId:
            data[1] = valueAt<uint8_t>(data1);
            break;
        case kConfigureBitTiming: {
            const uint8_t index = bitRateIndex(static_cast<const char*>(data2));
            if (index == kBitRateCount) return 0xFF;
            data[1] = valueAt<uint8_t>(data1);
            data[2] = index;
            break;
        }
        case kActivateBitTiming:
            putLe16(data + 1, valueAt<uint16_t>(data1));
            break;
        case kStoreConfiguration:
        case kIdentifyNonConfigured:
            break;
        default:
            if (inRange(command, kSwitchSelectiveVendor, kSwitchSelectiveSerial) ||
                inRange(command, kIdentifyVendor, kIdentifySerialHigh))
                putLe32(data + 1, valueAt<uint32_t>(data1));
            else if (!inRange(command, kInquireVendor, kInquireNodeId))
                return 0xFF;
            break;
    }
    return sendFrame(CO_COBID_LSS_REQUEST, data);
}

// Configuration answers carry data1 and data2 as error and specific bytes. Inquiry answers carry
// the value. The three plain answers carry only the command byte.
uint8_t sendSlaveLSSMessage(struct_CO_Data*, uint8_t command, const void* data1,
                            const void* data2) {
    uint8_t data[8] = {command, 0, 0, 0, 0, 0, 0, 0};
    if (command == kConfigureNodeId || command == kConfigureBitTiming ||
        command == kStoreConfiguration) {
        data[1] = valueAt<uint8_t>(data1);
        data[2] = valueAt<uint8_t>(data2);
    } else if (inRange(command, kInquireVendor, kInquireSerial)) {
        putLe32(data + 1, valueAt<uint32_t>(data1));
    } else if (command == kInquireNodeId) {
        data[1] = valueAt<uint8_t>(data1);
    } else if (command != kSwitchSelectiveAnswer && command != kIdentifyAnswer &&
               command != kIdentifyNonConfiguredAnswer) {
        return 0xFF;
    }
    return sendFrame(CO_COBID_LSS_RESPONSE, data);
}

uint8_t sendLSS(struct_CO_Data* d, uint8_t command, const void* data1, const void* data2) {
    return isSlave(d) ? sendSlaveLSSMessage(d, command, data1, data2)
                      : sendMasterLSSMessage(d, command, data1, data2);
}

// Cancels any pending answer timeout first. An unknown bit-rate name is reported through the
// callback at once, with dat1 0xFF and the state unchanged.
uint8_t configNetworkNode(struct_CO_Data* d, uint8_t command, const void* data1, const void* data2,
                          CO_LssCallback callback) {
    CO_LssState& lss = d->lss;
    lss.callback = callback;
    lss.command = command;
    lss.messageTimer = DelAlarm(lss.messageTimer);

    if (command == kConfigureBitTiming) {
        const char* name = static_cast<const char*>(data2);
        const uint8_t index = bitRateIndex(name);
        if (index == kBitRateCount) {
            lss.dat1 = 0xFF;
            lss.dat2 = 0;
            if (lss.callback != nullptr) lss.callback(d, command);
            return 0xFF;
        }
        // Remembered so that a later activate request is accepted.
        lss.bitRate = kBitRates[index];
    }
    if (command == kActivateBitTiming) {
        // Activation needs a bit rate configured earlier through this function; otherwise the
        // callback gets dat1 1.
        if (std::strcmp(lss.bitRate, kNoBitRate) == 0) {
            lss.dat1 = 1;
            if (lss.callback != nullptr) lss.callback(d, command);
            return 0xFF;
        }
        lss.switchDelay = valueAt<uint16_t>(data1);
        lss.switchDelayState = 1;
        // The master keeps its current rate, so when the delay ends it reapplies nothing and only
        // finishes the request.
        lss.switchBitRate = d->currentBitRate;
        const uint8_t result = sendMasterLSSMessage(d, command, data1, data2);
        if (result == 0) {
            DelAlarm(lss.switchTimer);
            lss.switchTimer = SetAlarm(d, 0, LssAlarmSDELAY, lss.switchDelay, lss.switchDelay);
            lss.state = 3;
        }
        return result;
    }
    const uint8_t result = sendMasterLSSMessage(d, command, data1, data2);
    if (result != 0) return result;
    if (expectsAnswer(command)) {
        lss.messageTimer = SetAlarm(d, 0, LssAlarmMSG, kAnswerTimeoutMs, 0);
        lss.state = 3;
    }
    return 0;
}

// State 3 means pending, 1 done and 2 timed out. The command argument is not consulted.
uint8_t getConfigResultNetworkNode(struct_CO_Data* d, uint8_t, uint32_t* dat1, uint8_t* dat2) {
    *dat1 = d->lss.dat1;
    *dat2 = d->lss.dat2;
    return d->lss.state;
}

uint8_t proceedLSS_Master(struct_CO_Data* d, const CO_CanFrame* frame) {
    CO_LssState& lss = d->lss;
    // Frames arriving with no request pending are refused with 0xFF.
    if (lss.state != 3) return 0xFF;
    const uint8_t cs = frame->data[0];
    const uint8_t command = lss.command;
    if (cs == kConfigureNodeId || cs == kConfigureBitTiming || cs == kStoreConfiguration) {
        if (cs != command) return 0xFF;
        lss.dat1 = frame->data[1];
        lss.dat2 = frame->data[2];
    } else if ((cs == kSwitchSelectiveAnswer &&
                inRange(command, kSwitchSelectiveVendor, kSwitchSelectiveSerial)) ||
               (cs == kIdentifyAnswer && inRange(command, kIdentifyVendor, kIdentifySerialHigh)) ||
               (cs == kIdentifyNonConfiguredAnswer && command == kIdentifyNonConfigured)) {
        lss.dat1 = 0;
        lss.dat2 = 0;
    } else if (inRange(cs, kInquireVendor, kInquireSerial) && cs == command) {
        lss.dat1 = getLe32(frame->data + 1);
    } else if (cs == kInquireNodeId && command == kInquireNodeId) {
        lss.dat1 = frame->data[1];
    } else {
        return 0xFF;
    }
    lss.messageTimer = DelAlarm(lss.messageTimer);
    finishRequest(d, 1);
    return 0;
}

void LssAlarmMSG(struct_CO_Data* d, uint32_t) {
    CO_LssState& lss = d->lss;
    // A one-shot alarm: its row is already free.
    lss.messageTimer = CO_TIMER_NONE;
    // For non-configured identification, silence is itself the result: dat1 1 with state 1, not a
    // timeout.
    if (lss.command == kIdentifyNonConfigured) {
        lss.dat1 = 1;  // no non-configured slave answered
        finishRequest(d, 1);
    } else {
        finishRequest(d, 2);
    }
}

void LssAlarmSDELAY(struct_CO_Data* d, uint32_t) {
    CO_LssState& lss = d->lss;
    // Fires twice. The first period only advances to state 2, and the second ends the switch and
    // deletes the periodic alarm. The slave then installs the rate; the master finishes with dat1
    // 0.
    if (lss.switchDelayState == 1) {
        lss.switchDelayState = 2;
        return;
    }
    lss.switchDelayState = 0;
    lss.switchTimer = DelAlarm(lss.switchTimer);
    if (isSlave(d)) {
        d->currentBitRate = lss.switchBitRate;
        return;
    }
    lss.dat1 = 0;
    finishRequest(d, 1);
}

uint8_t proceedLSS_Slave(struct_CO_Data* d, const CO_CanFrame* frame) {
    if (!isSlave(d)) return 0xFF;
    const uint8_t* data = frame->data;
    const uint8_t cs = data[0];
    // Switch-mode, identify and non-configured identify are handled in every mode. Other commands
    // are configuration commands in mode 1, and selective steps are accepted only outside mode 1.
    // Every frame returns 0 once the node is a slave.
    if (cs == kSwitchModeGlobal)
        slaveSwitchMode(d, data[1]);
    else if (inRange(cs, kIdentifyVendor, kIdentifySerialHigh))
        slaveIdentify(d, data);
    else if (cs == kIdentifyNonConfigured) {
        if (CO_loadValue(d->bDeviceNodeId) == CO_NODE_ID_UNCONFIGURED)
            slaveAnswer(kIdentifyNonConfiguredAnswer, 0, 0);
    } else if (d->lss.mode == 1)
        slaveConfigure(d, data);
    else if (inRange(cs, kSwitchSelectiveVendor, kSwitchSelectiveSerial))
        slaveSelective(d, data);
    return 0;
}

void startLSS(struct_CO_Data*) {}
void stopLSS(struct_CO_Data*) {}

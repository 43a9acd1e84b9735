#include "imitprotocol.h"

#include "currentjoint.h"
#include "iworkingmode.h"
#include "mitprotocolforcanopen.h"
#include "mitprotocolforcustom.h"
#include "pdosetup.h"
#include "revadida.h"
#include "tarvo_log.h"

namespace {

// Motor 0 of the master's MIT objects is their subindex 1.
constexpr uint8_t kMotor = 0;
constexpr int kPdoCount = 4;
constexpr int kLocalValuesPdo = 3;

}  // namespace

IMitProtocol::IMitProtocol(int type, QObject* parent) : QObject(parent), type_(type) {}

std::unique_ptr<IMitProtocol> IMitProtocol::create(int type) {
    switch (type) {
        case Canopen:
            return std::make_unique<MitProtocolForCanopen>();
        case Custom:
            return std::make_unique<MitProtocolForCustom>();
        default:
            return nullptr;
    }
}

bool IMitProtocol::disablePDO(const int& pdoNo) { return pdosetup::invalidateTPDO(pdoNo); }

void IMitProtocol::resetMode(IWorkingMode* mode) {
    for (int pdoNo = 0; pdoNo < kPdoCount; ++pdoNo) mode->removePDO(pdoNo);
    writeFeedback({});
    writeTargets({});
}

PDOMapping IMitProtocol::localValuesMapping() {
    PDOMapping mapping{kLocalValuesPdo, {}};
    for (int index = 0x5008; index <= 0x500D; ++index)
        mapping.entries.append({index, kMotor + 1, REVADIDA_REAL32});
    return mapping;
}

void IMitProtocol::writeFeedback(const MitFeedback& feedback) {
    revadida_setLocalMitMutiMotorGetPos(kMotor, feedback.pos);
    revadida_setLocalMitMutiMotorGetVel(kMotor, feedback.vel);
    revadida_setLocalMitMutiMotorGetTor(kMotor, feedback.tor);
}

void IMitProtocol::writeTargets(const MitCommand& command) {
    revadida_setLocalMitMutiMotorSetPos(kMotor, command.pos);
    revadida_setLocalMitMutiMotorSetVel(kMotor, command.vel);
    revadida_setLocalMitMutiMotorSetTor(kMotor, command.tor);
}

quint8 IMitProtocol::currentNode() { return currentJoint().nodeId; }

void IMitProtocol::noteEncoded(bool encoded) {
    if (encoded) {
        refusing_.store(false);
    } else if (!refusing_.exchange(true)) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "MIT command not sent: a value is not a number or its limits are equal";
    }
}

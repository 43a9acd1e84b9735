/*
 * Shared base of the MIT protocols: a factory for the two kinds, plus helpers. The helpers write
 * the master's local MIT values for motor 0, map them into a PDO and invalidate PDOs. They also
 * log refused commands once per run of refusals.
 */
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
constexpr uint8_t kMitMotor = 0;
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
            // Any other type gives nullptr.
            return nullptr;
    }
}

bool IMitProtocol::disablePDO(const int& pdoNo) { return pdosetup::invalidateTPDO(pdoNo); }

void IMitProtocol::resetMode(IWorkingMode* mode) {
    // Every PDO slot a mode can hold is removed, then feedback and targets are written as
    // default-constructed values.
    for (int pdoNo = 0; pdoNo < IWorkingMode::kPdoCount; ++pdoNo) mode->removePDO(pdoNo);
    writeFeedback({});
    writeTargets({});
}

PDOMapping IMitProtocol::localValuesMapping() {
    PDOMapping mapping{kLocalValuesPdo, {}};
    // Six REAL32 entries, objects 0x5008 through 0x500D, each at subindex 1 for motor 0, all in
    // PDO 3.
    for (int index = 0x5008; index <= 0x500D; ++index)
        mapping.entries.append({index, kMitMotor + 1, REVADIDA_REAL32});
    return mapping;
}

void IMitProtocol::writeFeedback(const MitFeedback& feedback) {
    revadida_setLocalMitMutiMotorGetPos(kMitMotor, feedback.pos);
    revadida_setLocalMitMutiMotorGetVel(kMitMotor, feedback.vel);
    revadida_setLocalMitMutiMotorGetTor(kMitMotor, feedback.tor);
}

void IMitProtocol::writeTargets(const MitCommand& command) {
    revadida_setLocalMitMutiMotorSetPos(kMitMotor, command.pos);
    revadida_setLocalMitMutiMotorSetVel(kMitMotor, command.vel);
    revadida_setLocalMitMutiMotorSetTor(kMitMotor, command.tor);
}

quint8 IMitProtocol::currentNode() { return currentJoint().nodeId; }

void IMitProtocol::noteEncoded(bool encoded) {
    if (encoded) {
        // A successful encode re-arms the log message.
        refusing_.store(false);
    } else if (!refusing_.exchange(true)) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "MIT command not sent: a value is not a number or its limits are equal";
    }
}

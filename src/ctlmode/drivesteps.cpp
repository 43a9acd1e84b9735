#include "drivesteps.h"

#include <QThread>

#include "ictlmode.h"
#include "pdosetup.h"
#include "revadida.h"

namespace {

constexpr quint16 kRpdo1 = 0;
constexpr quint32 kRpdo1Base = 0x200;
constexpr quint8 kTransmitOnSync = 1;
constexpr quint8 kTransmitOnReceipt = 255;

}  // namespace

DriveSteps::DriveSteps(const ICtlMode& mode, const Joint& joint) : mode_(mode), joint_(joint) {}

bool DriveSteps::check(int status, const char* call, const char* file, int line,
                       const QString& errorText) const {
    if (status == 0) return true;
    return mode_.fail(file, line, QStringLiteral("failed to revadida_") + QLatin1String(call),
                      errorText);
}

bool DriveSteps::controlWord(quint16 word) const {
    const bool written = DRIVE_STEP(
        *this, revadida_setControlword(joint_.devIndex, joint_.nodeId, word, kDriveTimeoutMs),
        "setControlword");
    if (written) QThread::msleep(kControlWordPauseMs);
    return written;
}

bool DriveSteps::enableDrive(quint16 enableWord, bool withBit4,
                             const std::function<bool()>& beforeEnable) const {
    if (!controlWord(kShutdown) || !controlWord(kSwitchOn)) return false;
    if (beforeEnable && !beforeEnable()) return false;
    if (!controlWord(enableWord)) return false;
    return !withBit4 || controlWord(kEnableWithBit4);
}

bool DriveSteps::selectMode(qint8 operationMode) const {
    return DRIVE_STEP(*this,
                      revadida_setOperateMode(joint_.devIndex, joint_.nodeId,
                                              revadida_OperateMode(operationMode), kDriveTimeoutMs),
                      "setOperateMode") &&
           DRIVE_STEP(*this,
                      revadida_setSyncCounter(joint_.devIndex, joint_.nodeId, 0, kDriveTimeoutMs),
                      "setSyncCounter");
}

bool DriveSteps::profileOperation(qint8 operationMode, bool enable,
                                  const std::function<bool()>& profileWrites,
                                  const std::function<bool()>& targetWrites) const {
    if (!selectMode(operationMode) || !profileWrites()) return false;
    if (enable) return enableDrive(kEnableOperation, false, targetWrites);
    return targetWrites() && controlWord(kEnableOperation);
}

bool DriveSteps::setupStreamingRpdo(const StreamingRpdo& rpdo) const {
    const quint8 dev = joint_.devIndex;
    const quint8 node = joint_.nodeId;
    const quint32 cobId = kRpdo1Base + node;
    const auto nmt = [&](revadida_NMTState command) {
        if (!DRIVE_STEP(*this, revadida_setNodeState(dev, node, command), "setNodeState"))
            return false;
        pdosetup::pauseAfterNmt();
        return true;
    };
    if (!DRIVE_STEP(*this,
                    revadida_setOperateMode(dev, node, revadida_OperateMode(rpdo.operationMode),
                                            kDriveTimeoutMs),
                    "setOperateMode") ||
        !DRIVE_STEP(*this,
                    revadida_setInterpolationTimePeriodValue(dev, node, quint8(rpdo.periodMs),
                                                             kDriveTimeoutMs),
                    "setInterpolationTimePeriodValue") ||
        !DRIVE_STEP(*this, revadida_setSyncCounter(dev, node, 0, kDriveTimeoutMs),
                    "setSyncCounter") ||
        !DRIVE_STEP(*this,
                    revadida_setRPDOCobId(dev, node, kRpdo1, pdosetup::kInvalidBit | cobId,
                                          kDriveTimeoutMs),
                    "setRPDOCobId") ||
        !DRIVE_STEP(*this, revadida_setRPDOMaxMappedCount(dev, node, kRpdo1, 0, kDriveTimeoutMs),
                    "setRPDOMaxMappedCount") ||
        !DRIVE_STEP(*this,
                    revadida_setRPDOTransmitType(dev, node, kRpdo1,
                                                 rpdo.sync ? kTransmitOnSync : kTransmitOnReceipt,
                                                 kDriveTimeoutMs),
                    "setRPDOTransmitType"))
        return false;
    for (size_t entry = 0; entry < rpdo.mapping.size(); ++entry) {
        if (!DRIVE_STEP(*this,
                        revadida_setRPDOMapped(dev, node, kRpdo1, quint8(entry),
                                               rpdo.mapping[entry], kDriveTimeoutMs),
                        "setRPDOMapped"))
            return false;
    }
    return DRIVE_STEP(*this,
                      revadida_setRPDOMaxMappedCount(dev, node, kRpdo1, quint8(rpdo.mapping.size()),
                                                     kDriveTimeoutMs),
                      "setRPDOMaxMappedCount") &&
           nmt(REVADIDA_NMT_RESET_NODE) && nmt(REVADIDA_NMT_START) &&
           DRIVE_STEP(*this, revadida_setRPDOCobId(dev, node, kRpdo1, cobId, kDriveTimeoutMs),
                      "setRPDOCobId");
}

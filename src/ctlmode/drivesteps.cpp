/*
 * Runs each drive step through check, which on a nonzero status passes a log line and a user text
 * to the mode's fail and yields false. Sequences chain their steps with && or early returns, so
 * the first failure stops the sequence and later steps are never sent. Each control word is
 * followed by a 2 ms sleep and each NMT command by pdosetup's pause, both blocking the calling
 * thread. The streaming set-up marks RPDO1 invalid, remaps it, restarts the node and only then
 * makes the COB-ID valid.
 */
#include "drivesteps.h"

#include <QThread>

#include "ictlmode.h"
#include "pdosetup.h"
#include "revadida.h"

namespace {

// RPDO1 is addressed as index 0 in the setRPDO calls, and its COB-ID is kRpdo1Base plus the node
// id, e.g. node 5 gives 0x205.
constexpr quint16 kRpdo1 = 0;
constexpr quint32 kRpdo1Base = 0x200;
constexpr quint8 kTransmitOnSync = 1;
constexpr quint8 kTransmitOnReceipt = 255;

}  // namespace

// Keeps a reference to the mode, which must outlive this object, and a copy of the joint as it was
// at the start of the operation.
DriveSteps::DriveSteps(const ICtlMode& mode, const Joint& joint) : mode_(mode), joint_(joint) {}

bool DriveSteps::check(int status, const char* call, const char* file, int line,
                       const QString& errorText) const {
    // The mode's fail always returns false, so a nonzero status gives false after the call name is
    // logged behind "failed to revadida_".
    if (status == 0) return true;
    return mode_.fail(file, line, QStringLiteral("failed to revadida_") + QLatin1String(call),
                      errorText);
}

QString DriveSteps::userText(const char* text) const {
    // Translation goes through the mode's metaObject, so texts resolve in the context of the
    // concrete mode rather than DriveSteps.
    return text ? mode_.metaObject()->tr(text, nullptr) : QString();
}

bool DriveSteps::controlWord(quint16 word, const QString& errorText) const {
    const bool written =
        check(revadida_setControlword(joint_.devIndex, joint_.nodeId, word, driveTimeoutMs()),
              "setControlword", __FILE__, __LINE__, errorText);
    // The pause is taken only after a successful write; a failed word returns at once.
    if (written) QThread::msleep(kControlWordPauseMs);
    return written;
}

bool DriveSteps::enableDrive(quint16 enableWord, bool withBit4,
                             const std::function<bool()>& beforeEnable,
                             const QString& errorText) const {
    // Shutdown (6) and then switch on (7) must succeed before beforeEnable and the enable word are
    // tried.
    if (!controlWord(kShutdown, errorText) || !controlWord(kSwitchOn, errorText)) return false;
    if (beforeEnable && !beforeEnable()) return false;
    if (!controlWord(enableWord, errorText)) return false;
    // With withBit4 a further 31 follows the enable word, e.g. 15 and then 31; without it the
    // result is that of the enable word alone.
    return !withBit4 || controlWord(kEnableWithBit4, errorText);
}

bool DriveSteps::selectMode(qint8 operationMode) const {
    return DRIVE_STEP(
               *this,
               revadida_setOperateMode(joint_.devIndex, joint_.nodeId,
                                       revadida_OperateMode(operationMode), driveTimeoutMs()),
               "setOperateMode") &&
           DRIVE_STEP(*this,
                      revadida_setSyncCounter(joint_.devIndex, joint_.nodeId, 0, driveTimeoutMs()),
                      "setSyncCounter");
}

bool DriveSteps::profileOperation(qint8 operationMode, bool enable,
                                  const std::function<bool()>& profileWrites,
                                  const std::function<bool()>& targetWrites) const {
    if (!selectMode(operationMode) || !profileWrites()) return false;
    // With enable, targetWrites runs as beforeEnable between 7 and 15; without it 6 and 7 are
    // skipped and 15 follows the target writes.
    if (enable) return enableDrive(kEnableOperation, false, targetWrites);
    return targetWrites() && controlWord(kEnableOperation);
}

bool DriveSteps::setupStreamingRpdo(const StreamingRpdo& rpdo) const {
    const quint8 dev = joint_.devIndex;
    const quint8 node = joint_.nodeId;
    const quint32 cobId = kRpdo1Base + node;
    const StreamingTexts& texts = rpdo.texts;
    // One step: logged here, named by call, reported with its text.
    const auto step = [&](int status, const char* call, const char* text) {
        return check(status, call, __FILE__, __LINE__, userText(text));
    };
    const auto nmt = [&](revadida_NMTState command, const char* text) {
        if (!step(revadida_setNodeState(dev, node, command), "setNodeState", text)) return false;
        pdosetup::pauseAfterNmt();
        return true;
    };
    // RPDO1 is made invalid and its mapped count set to 0 before any entry is written; periodMs is
    // narrowed to quint8 here.
    if (!step(revadida_setOperateMode(dev, node, revadida_OperateMode(rpdo.operationMode),
                                      driveTimeoutMs()),
              "setOperateMode", texts.operateMode) ||
        !step(revadida_setInterpolationTimePeriodValue(dev, node, quint8(rpdo.periodMs),
                                                       driveTimeoutMs()),
              "setInterpolationTimePeriodValue", texts.period) ||
        !step(revadida_setSyncCounter(dev, node, 0, driveTimeoutMs()), "setSyncCounter",
              texts.syncCounter) ||
        !step(revadida_setRPDOCobId(dev, node, kRpdo1, pdosetup::kInvalidBit | cobId,
                                    driveTimeoutMs()),
              "setRPDOCobId", texts.invalidCobId) ||
        !step(revadida_setRPDOMaxMappedCount(dev, node, kRpdo1, 0, driveTimeoutMs()),
              "setRPDOMaxMappedCount", texts.noMapping) ||
        !step(revadida_setRPDOTransmitType(dev, node, kRpdo1,
                                           rpdo.sync ? kTransmitOnSync : kTransmitOnReceipt,
                                           driveTimeoutMs()),
              "setRPDOTransmitType", texts.transmitType))
        return false;
    // Entries go to subindices in vector order, starting at 0; an empty mapping writes none and
    // leaves the final count at 0.
    for (size_t entry = 0; entry < rpdo.mapping.size(); ++entry) {
        if (!step(revadida_setRPDOMapped(dev, node, kRpdo1, quint8(entry), rpdo.mapping[entry],
                                         driveTimeoutMs()),
                  "setRPDOMapped", texts.mapping))
            return false;
    }
    // The final count, e.g. 3 for three entries, is written before the NMT reset and start, and
    // the valid COB-ID is written last, after the node has restarted.
    return step(revadida_setRPDOMaxMappedCount(dev, node, kRpdo1, quint8(rpdo.mapping.size()),
                                               driveTimeoutMs()),
                "setRPDOMaxMappedCount", texts.mappedCount) &&
           nmt(REVADIDA_NMT_RESET_NODE, texts.resetNode) &&
           nmt(REVADIDA_NMT_START, texts.startNode) &&
           step(revadida_setRPDOCobId(dev, node, kRpdo1, cobId, driveTimeoutMs()), "setRPDOCobId",
                texts.validCobId);
}

// DriveSteps: the steps of one operation of a control mode on one joint, and the drive sequences
// that several modes share. It holds the joint read at the beginning of the operation and the mode
// that reports the first failed step (ICtlMode::fail: log line, error on the control, false).
// Steps done before a failure stay in effect; nothing is undone.
//
//   DriveSteps steps(*this, operationJoint());
//   if (!DRIVE_STEP(steps, revadida_setSyncCounter(j.devIndex, j.nodeId, 0, driveTimeoutMs()),
//                   "setSyncCounter"))
//       return false;
//
// Threads: the thread of the operation, which the control word pauses (2 ms) and the NMT pauses
// (50 ms) block.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

#include "currentjoint.h"

class ICtlMode;

// The user texts of the steps of the streaming set-up, untranslated, in the context of the mode
// that fails; nullptr: the mode's failure text.
struct StreamingTexts {
    const char* operateMode = nullptr;
    const char* period = nullptr;
    const char* syncCounter = nullptr;
    const char* invalidCobId = nullptr;
    const char* noMapping = nullptr;  // mapped count 0
    const char* transmitType = nullptr;
    const char* mapping = nullptr;
    const char* mappedCount = nullptr;  // the final count
    const char* resetNode = nullptr;
    const char* startNode = nullptr;
    const char* validCobId = nullptr;
};

// What a streaming mode puts on the joint's RPDO1 before it streams.
struct StreamingRpdo {
    qint8 operationMode = 0;
    int periodMs = 1;              // checked by the mode (paramconversion::isPeriodMs)
    bool sync = false;             // transmission type 1 (at the next SYNC), else 255 (on receipt)
    std::vector<quint32> mapping;  // index << 16 | subindex << 8 | bit length, in order
    StreamingTexts texts;
};

class DriveSteps {
public:
    // Control words of the drive's state machine.
    static constexpr quint16 kShutdown = 6;
    static constexpr quint16 kSwitchOn = 7;
    static constexpr quint16 kEnableOperation = 15;
    static constexpr quint16 kEnableWithBit4 = 31;
    static constexpr int kControlWordPauseMs = 2;

    DriveSteps(const ICtlMode& mode, const Joint& joint);

    const Joint& joint() const { return joint_; }

    // true when status is 0; else logs "failed to revadida_" and call at file:line, reports
    // errorText (the mode's failure text when empty) and gives false.
    bool check(int status, const char* call, const char* file, int line,
               const QString& errorText = QString()) const;

    // text translated in the context of the mode; empty for nullptr.
    QString userText(const char* text) const;

    // One control word, then the pause; errorText reports a failure (as check).
    bool controlWord(quint16 word, const QString& errorText = QString()) const;
    // The drive to operation enabled: 6, 7, beforeEnable (the mode's own writes, if any),
    // enableWord, and 31 when withBit4; each control word followed by the pause.
    bool enableDrive(quint16 enableWord, bool withBit4,
                     const std::function<bool()>& beforeEnable = {},
                     const QString& errorText = QString()) const;
    // The operation mode, then the SYNC counter 0: the start of every profile mode's operation.
    bool selectMode(qint8 operationMode) const;
    // A profile velocity or torque operation: selectMode, the mode's profile writes, then with
    // enable 6, 7, targetWrites and 15 (enableDrive), without it targetWrites and 15.
    bool profileOperation(qint8 operationMode, bool enable,
                          const std::function<bool()>& profileWrites,
                          const std::function<bool()>& targetWrites) const;
    // Operation mode, interpolation period, SYNC counter 0, RPDO1 invalid, its mapping, NMT reset
    // node and start (each followed by 50 ms), RPDO1 valid on 0x200 + node id; a failed step
    // reports its text of rpdo.texts.
    bool setupStreamingRpdo(const StreamingRpdo& rpdo) const;

private:
    const ICtlMode& mode_;
    const Joint joint_;
};

// One step of an operation, logged at the caller's line when it fails.
#define DRIVE_STEP(steps, status, call) (steps).check((status), (call), __FILE__, __LINE__)
// The same, reporting errorText.
#define DRIVE_STEP_TEXT(steps, status, call, errorText) \
    (steps).check((status), (call), __FILE__, __LINE__, (errorText))

// IMitProtocol: one layout of the impedance (MIT) frames. A set-point carries position, velocity,
// stiffness (KP), damping (KD) and torque in one frame, each scaled between its limits; the
// joint's feedback carries position, velocity and torque. Type 0 (MitProtocolForCanopen) uses the
// joint's PDO identifiers, type 1 (MitProtocolForCustom) 29-bit identifiers. Commanded and decoded
// values are mirrored into the master's objects 0x500B-0x500D and 0x5008-0x500A (subindex 1),
// where the plot and the status bar find them.
//
// A command is sent only whole: a NaN value, or limits that are not two different finite
// numbers, refuse it (nothing is written or sent; the first refusal of a run is logged). Values
// beyond their limits are sent as the limit.
//
// Threads: init and disablePDO on the GUI thread; send on the MIT control mode's streaming
// thread; handleMsg on the frame callbacks' threads, under the device manager's handler lock.
// The protocol object is shared (IMitProtocolMgr): each user holds a reference while it runs.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>

#include "canmsgrecord.h"
#include "currentjoint.h"
#include "mitcommand.h"
#include "pdomapping.h"

class IWorkingMode;

class IMitProtocol : public QObject {
    Q_OBJECT
public:
    enum Type { Canopen, Custom, TypeCount };

    explicit IMitProtocol(int type, QObject* parent = nullptr);

    // A new protocol of the type (0 or 1); nullptr for any other value.
    static std::unique_ptr<IMitProtocol> create(int type);

    int getType() const { return type_; }

    // Sets the joint up for this layout and fills the mode's PDO table; false, shown through the
    // mode's owner, when the joint refuses.
    virtual bool init(IWorkingMode* mode) = 0;
    // Invalidates the joint's TPDO pdoNo+1; false, logged only, when the joint refuses.
    virtual bool disablePDO(const int& pdoNo);
    // Decodes a feedback frame the current joint sent; every other frame is ignored.
    virtual void handleMsg(const CanMsgRecord& msg) = 0;
    // Encodes the command and sends it to the joint, which the caller took when its stream
    // started (a joint chosen meanwhile never gets the rest of a stream); a lost frame is not
    // repeated.
    virtual void send(const Joint& joint, const MitCommand& command) = 0;

protected:
    // The start of both set-ups: the mode's four PDOs removed (each of the joint's TPDOs made
    // invalid) and the six values in the master's dictionary put to 0.
    static void resetMode(IWorkingMode* mode);
    // PDO 3 of the Mit mode: the six values in the master's dictionary (no PDO of the joint, so
    // beyond the 8-byte limit).
    static PDOMapping localValuesMapping();
    static void writeFeedback(const MitFeedback& feedback);
    static void writeTargets(const MitCommand& command);
    // The node whose frames the protocol reads and writes.
    static quint8 currentNode();

    // Logs the first refused command of a run; call with whether the command was encoded.
    void noteEncoded(bool encoded);

private:
    const int type_;
    std::atomic<bool> refusing_{false};
};

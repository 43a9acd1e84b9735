// IMotorMgr: the joint the program works on (the current motor): its node id, which every drive
// call of the program takes from getCurrentId; the node ids the last bus scan found; and the
// identity read from the current joint. Selecting a joint (setCurrentId, also at the end of each
// scan) reads its identity and has the PDO manager set up its PDOs; only then is the device
// Connected. Node ids outside 1..127 select no joint (0 would address every node on the bus).
//
// The panel of a second motor derives its own manager, overriding init, uninit and
// setCurrentId.
//
// Threads: GUI thread, except getCurrentId (any thread; the id is atomic). Scans run on the
// scanner's thread (one per manager, from construction to destruction); their signals arrive on
// the GUI thread. uninit and destroying the manager wait for a scan in progress.
#pragma once

#include <QList>
#include <atomic>

#include "imanager.h"
#include "motorinfo.h"
#include "scanner.h"

class IMotorMgr : public IManager {
    Q_OBJECT
public:
    static constexpr int kNoMotor = 255;  // the current id before any selection

    explicit IMotorMgr(QObject* parent = nullptr);
    ~IMotorMgr() override;

    // Connects the selection to the device state and to the end of each scan.
    bool init() override;
    // At exit, before the device manager goes: ends the scanner's thread after the scan in
    // progress; scans asked for afterwards never run.
    void uninit() override;

    virtual int getCurrentId() const;
    // Whether id is a joint's node id (1..127).
    static bool isNodeId(int id) { return id >= 1 && id <= 127; }
    // Whether a joint is selected: no request goes to the current id otherwise.
    bool hasJoint() const { return isNodeId(getCurrentId()); }
    // Selects a joint: leaves Connected, and in Open with a node id 1..127 reads the joint's
    // identity, reloads the PDO configuration and, when that succeeds, goes to Connected.
    // Any other id (-1 after an empty scan) only leaves Connected.
    virtual void setCurrentId(int id);

    // Leaves Connected and queues a scan; returns at once.
    void startScanning();
    // From startScanning until the scan's result has been published (availableMotorsUpdate);
    // true while any scan asked for has not ended.
    bool isScanning() const { return pendingScans_ > 0; }
    // Makes id the current id and reads the joint's identity, each object up to three times;
    // a failure is reported through error() and leaves the identity as it was. An id outside
    // 1..127 is refused and changes nothing.
    void readMotorInfo(int id);

    QList<int> getAvailableMotors() const { return availableMotors_; }
    const MotorInfo& getMotorInfo() const { return motorInfo_; }

signals:
    void currentIdChanged(int id);
    void scanningStarted();
    // 1 when the scan starts, then each node id as its state is looked at.
    void scanningProgress(int node);
    void scanningFinished(const QList<int>& ids);
    void availableMotorsUpdate(const QList<int>& ids);

private:
    // False, with the message emitted, when every try failed.
    template <class Read>
    bool readWithRetries(Read read, const char* failureText);

    Scanner scanner_;
    std::atomic<int> currentId_{kNoMotor};
    QList<int> availableMotors_;  // ascending
    int pendingScans_ = 0;        // asked for and not yet published; GUI thread
    MotorInfo motorInfo_;
};

Q_DECLARE_METATYPE(IMotorMgr*)

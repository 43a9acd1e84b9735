// IWorkingMode: which PDOs exist while the program watches a joint, and how they are set up on the
// joint (its TPDOs) and on the master (its RPDOs, which write the joint's values into the master's
// dictionary for the plot and the status bar). The PDO manager holds the current mode; the mode
// is also the device manager's frame handler (the Mit mode decodes the impedance feedback there).
//
// Four modes: Master (a fixed set for the master panel), Custom (the PDOs the user builds), Listen
// (the master's side only, for a joint configured by other means) and Mit (delegated to the
// current MIT frame protocol). A set-up reports its failures through the owner's error signal
// (the PDO manager's) and stops at the first one.
//
// Threads: set-ups run on the GUI thread and block it for their SDO transfers and NMT pauses.
// handleMsg runs on the frame callbacks' threads under the device manager's handler lock. The
// mapping lock guards the mapping table (read by the plot and the status bar, written by the
// set-ups and the MIT protocols); trigger way and sampling period are atomic (the plot thread
// reads them once per pass).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "imsghandle.h"
#include "pdomapping.h"

class IWorkingMode : public QObject, public IMsgHandle {
    Q_OBJECT
public:
    // Held as an int: a number from outside (settings, a caller) that is no mode stays a value the
    // range check can refuse.
    enum Mode : int { Master, Custom, Listen, Mit, ModeCount };
    Q_ENUM(Mode)

    // What a mode uses when the settings hold no sampling keys: the joint sends on SYNC, every
    // 5 ms.
    static constexpr int kDefaultTrigerWay = 1;
    static constexpr int kDefaultSamplingPeriodMs = 5;
    // The PDOs a mode sets up on each side.
    static constexpr int kPdoCount = 4;

    // owner: the PDO manager, whose error signal shows this mode's failures (not owned; may be
    // nullptr, then failures are only logged). Reads trigger way and sampling period from the
    // settings.
    IWorkingMode(QObject* owner, Mode mode, QObject* parent = nullptr);

    // A new mode of the class for mode (0 to 3); nullptr for any other value.
    static std::unique_ptr<IWorkingMode> create(QObject* owner, int mode);

    // The translated name of the mode.
    virtual QString name() const = 0;
    // Every frame the program sends or receives; nothing here.
    void handleMsg(const CanMsgRecord& msg) override;
    // Sets this mode's PDOs up on the joint and the master.
    virtual bool init() = 0;
    // Writes the given PDOs; false at the first failure.
    virtual bool setupPDOs(const QList<PDOMapping>& mappings) = 0;
    // Invalidates the joint's TPDO pdoNo+1.
    virtual bool disablePDO(const int& pdoNo) = 0;

    // Stores both values as the sampling keys, takes them over and runs init().
    bool configPDO(int samplingPeriod, int trigerWay);
    PDOMappings getPDOMappings() const;
    // Every mapping checked first (nothing is written when one fails), then set up, then stored
    // (a later mapping with the same number wins).
    bool addPDOs(const QList<PDOMapping>& mappings);
    bool addPDO(const PDOMapping& mapping);
    // Invalidates the PDO (result not looked at) and forgets its mapping; true.
    bool removePDO(const int& pdoNo);
    // Makes the mappings' entries the table's entries of their numbers, under the mapping lock.
    void storeMappings(const QList<PDOMapping>& mappings);
    void clearMappings();

    // A PDO number 0 to 3 and 1 to 8 bytes of known types; otherwise logs "invalid map size".
    static bool checkMapping(const PDOMapping& mapping);
    // Bytes of a value of the type code; 0 for an unknown code.
    static int dataTypeSize(int dataType);

    // The sampling keys as stored, with the defaults above where they are absent.
    static int storedTrigerWay();
    static int storedSamplingPeriod();

    int getTrigerWay() const { return trigerWay_.load(); }
    int getSamplingPeriod() const { return samplingPeriod_.load(); }
    Mode getMode() const { return mode_; }
    QObject* getOwner() const { return owner_; }

    // A failed step of a set-up: logs logText (logger "app", error level, at file:line), shows
    // errorText through the owner's error signal and gives false.
    bool fail(const char* file, int line, const char* logText, const QString& errorText) const;

private:
    QObject* const owner_;
    const Mode mode_;
    std::atomic<int> trigerWay_;
    std::atomic<int> samplingPeriod_;
    mutable std::mutex mappingMutex_;  // guards mappings_
    PDOMappings mappings_;
};

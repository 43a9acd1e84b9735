// IPDOManager: holds the current working mode (IWorkingMode), which decides which PDOs exist and
// sets them up on the joint and the master, and installs it as the device manager's frame
// handler when the mode changes. A new mode is not configured by the change: the next
// reloadPDOConfig does it (node selection, the MIT protocol manager, the control panel).
//
// Threads: everything on the GUI thread, except getWorkingMode and getPDOMappings, which any
// thread may call (the plot thread reads the trigger way once per pass). The mode is shared:
// getWorkingMode hands out a reference, so a mode replaced meanwhile lives on until its reader
// lets go; mutex_ guards the pointer. The mode is the frame handler only while installed: a
// change removes it (no frame reaches it afterwards) before the next one goes in.
#pragma once

#include <memory>
#include <mutex>

#include "imanager.h"
#include "iworkingmode.h"

class IPDOManager : public IManager {
    Q_OBJECT
public:
    explicit IPDOManager(QObject* parent = nullptr);
    // Removes its mode as the frame handler when it is installed.
    ~IPDOManager() override;

    // Makes an unconfigured Master mode current, not installed as the frame handler; true.
    bool init() override;

    // The current mode; nullptr before init.
    std::shared_ptr<IWorkingMode> getWorkingMode() const;
    // Replaces the mode by a new one of mode m and installs it as the frame handler, emitting
    // workModeChanged; nothing when m is current. False, changing nothing, for a value that is no
    // mode.
    bool setWorkingMode(IWorkingMode::Mode m);
    // The current mode's configPDO; then pdoConfigUpdated and pdoInitialized, whatever it gave.
    bool configPDO(int samplingPeriod, int trigerWay);
    // configPDO with the stored sampling keys (the defaults of IWorkingMode where absent).
    bool reloadPDOConfig();
    // Adds one PDO in the current mode; pdoConfigUpdated when it was set up.
    bool addPDO(const PDOMapping& mapping);
    // Removes one PDO in the current mode; pdoConfigUpdated; true.
    bool removePDO(int pdoNo);
    // A copy of the current mode's table; empty before init.
    PDOMappings getPDOMappings() const;

signals:
    void workModeChanged(IWorkingMode::Mode mode);
    void pdoInitialized();
    void pdoConfigUpdated();

private:
    mutable std::mutex mutex_;  // guards mode_
    std::shared_ptr<IWorkingMode> mode_;
    bool installed_ = false;  // mode_ is the frame handler; GUI thread
};

// IPDOManager: sets up the process data (PDOs) of the current working mode on the joint and on
// the master. This is its first step: the working modes come next, and until they do there is no
// PDO to set up, so a reload has nothing to do and succeeds.
//
// Threads: GUI thread.
#pragma once

#include "imanager.h"

class IPDOManager : public IManager {
    Q_OBJECT
public:
    explicit IPDOManager(QObject* parent = nullptr);

    bool init() override;

    // Sets the current working mode's PDOs up again for the current joint; true when they are.
    // Emits pdoConfigUpdated, then pdoInitialized.
    bool reloadPDOConfig();

signals:
    void pdoConfigUpdated();
    void pdoInitialized();
};

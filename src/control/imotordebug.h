// IMotorDebug: the manager of the administrator's joint services. Its services come with their own
// work; so far it takes its place among ControlManager's managers.
//
// Threads: GUI thread.
#pragma once

#include "imanager.h"

class IMotorDebug : public IManager {
    Q_OBJECT
public:
    explicit IMotorDebug(QObject* parent = nullptr);

    bool init() override;
    void uninit() override;
};

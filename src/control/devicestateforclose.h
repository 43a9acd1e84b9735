// DeviceStateForClose: the adapter is closed; opening opens it through the joint library.
#pragma once

#include "idevicestate.h"

class DeviceStateForClose : public IDeviceState {
    Q_OBJECT
public:
    explicit DeviceStateForClose(IDevManager* owner, QObject* parent = nullptr);

    // revadida_initDLL with the parameters (classic CAN, data rate 5000 unused); true on 0.
    bool open(const DeviceParam& param) override;
    // Nothing to release.
    void close() override;
    QString name() const override;
};

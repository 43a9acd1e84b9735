// DeviceStateForOpen: the adapter is open, no joint selected; it cannot be opened again, closing
// releases it.
#pragma once

#include "idevicestate.h"

class DeviceStateForOpen : public IDeviceState {
    Q_OBJECT
public:
    explicit DeviceStateForOpen(IDevManager* owner, QObject* parent = nullptr);

    // Refused: false.
    bool open(const DeviceParam& param) override;
    // revadida_freeDLL of the owner's device index; its result does not matter, the adapter is
    // given up either way.
    void close() override;
    QString name() const override;

protected:
    // For the connected state, which closes the same way.
    DeviceStateForOpen(IDevManager* owner, State state, QObject* parent);
};

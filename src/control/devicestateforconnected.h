// DeviceStateForConnected: the adapter is open and a joint is selected with its PDOs set up;
// opening is refused and closing releases the adapter, as in the open state.
#pragma once

#include "devicestateforopen.h"

class DeviceStateForConnected : public DeviceStateForOpen {
    Q_OBJECT
public:
    explicit DeviceStateForConnected(IDevManager* owner, QObject* parent = nullptr);

    QString name() const override;
};

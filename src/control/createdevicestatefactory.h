// CreateDeviceStateFactory: makes the state object of a device state for the device manager.
#pragma once

#include <QObject>

class IDevManager;
class IDeviceState;

class CreateDeviceStateFactory : public QObject {
    Q_OBJECT
public:
    // A new state object for 0 Close, 1 Open, 2 Connected; nullptr for any other value.
    IDeviceState* create(IDevManager* owner, int state, QObject* parent) const;
};

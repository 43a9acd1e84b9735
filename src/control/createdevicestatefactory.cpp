/*
 * Turns a device-state code into a new state object tied to the given device manager and handed to
 * parent; an unknown code yields nullptr, which the caller has to handle.
 */
#include "createdevicestatefactory.h"

#include "devicestateforclose.h"
#include "devicestateforconnected.h"
#include "devicestateforopen.h"

IDeviceState* CreateDeviceStateFactory::create(IDevManager* owner, int state,
                                               QObject* parent) const {
    switch (state) {
        case IDeviceState::Close:
            return new DeviceStateForClose(owner, parent);
        case IDeviceState::Open:
            return new DeviceStateForOpen(owner, parent);
        case IDeviceState::Connected:
            return new DeviceStateForConnected(owner, parent);
        default:
            return nullptr;
    }
}

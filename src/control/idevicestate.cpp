/*
 * Base state: stores its owner and its fixed state tag.
 */
#include "idevicestate.h"

IDeviceState::IDeviceState(IDevManager* owner, State state, QObject* parent)
    : QObject(parent), owner_(owner), state_(state) {}

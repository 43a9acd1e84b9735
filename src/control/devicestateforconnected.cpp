/*
 * Connected state: the open state's opening and closing, under its own name.
 */
#include "devicestateforconnected.h"

DeviceStateForConnected::DeviceStateForConnected(IDevManager* owner, QObject* parent)
    : DeviceStateForOpen(owner, Connected, parent) {}

QString DeviceStateForConnected::name() const { return tr("联机状态"); }

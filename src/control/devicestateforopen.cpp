/*
 * Open state and base of the connected state: reopening is refused and closing frees the adapter.
 */
#include "devicestateforopen.h"

#include "idevmanager.h"
#include "revadida.h"

DeviceStateForOpen::DeviceStateForOpen(IDevManager* owner, QObject* parent)
    : DeviceStateForOpen(owner, Open, parent) {}

DeviceStateForOpen::DeviceStateForOpen(IDevManager* owner, State state, QObject* parent)
    : IDeviceState(owner, state, parent) {}

bool DeviceStateForOpen::open(const DeviceParam&) { return false; }

// The index comes from the owner, so this frees the index stored by the last successful open.
void DeviceStateForOpen::close() { revadida_freeDLL(uint8_t(owner()->getDevIndex())); }

QString DeviceStateForOpen::name() const { return tr("待机状态"); }

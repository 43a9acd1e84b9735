/*
 * Closed state: opening initialises the adapter through the joint library with the caller's
 * parameters, and closing does nothing because no adapter is held.
 */
#include "devicestateforclose.h"

#include "revadida.h"

DeviceStateForClose::DeviceStateForClose(IDevManager* owner, QObject* parent)
    : IDeviceState(owner, Close, parent) {}

bool DeviceStateForClose::open(const DeviceParam& param) {
    return revadida_initDLL(revadida_DeviceType(param.devType), uint8_t(param.devIndex),
                            revadida_Baudrate(param.baudRate), false, REVADIDA_DBAUD_5M) == 0;
}

void DeviceStateForClose::close() {}

QString DeviceStateForClose::name() const { return tr("脱机状态"); }

// The exported VCI_ functions over the process's one device table; every exception becomes the
// function's failure value.
#include "controlcan.h"

#include "standinexports.h"
#include "vcidevicetable.h"

namespace {

// Every exported function goes through this one table, so all callers in the process share one set
// of open devices.
controlcan::VciDeviceTable& table() { return standin::processTable<controlcan::VciDeviceTable>(); }

using standin::guarded;

}  // namespace

extern "C" {

uint32_t VCI_OpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t) {
    // The third argument is ignored. guarded turns any exception into the failure value passed
    // first, here 0.
    return guarded(0, [&] { return table().openDevice(deviceType, deviceIndex); });
}

uint32_t VCI_CloseDevice(uint32_t deviceType, uint32_t deviceIndex) {
    return guarded(0, [&] { return table().closeDevice(deviceType, deviceIndex); });
}

uint32_t VCI_InitCAN(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                     VciInitConfig* config) {
    return guarded(0, [&] { return table().initCan(deviceType, deviceIndex, canIndex, config); });
}

uint32_t VCI_ReadBoardInfo(uint32_t deviceType, uint32_t deviceIndex, VciBoardInfo* info) {
    return guarded(0, [&] { return table().readBoardInfo(deviceType, deviceIndex, info); });
}

uint32_t VCI_StartCAN(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex) {
    return guarded(0, [&] { return table().startCan(deviceType, deviceIndex, canIndex); });
}

uint32_t VCI_ClearBuffer(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex) {
    return guarded(0, [&] { return table().clearBuffer(deviceType, deviceIndex, canIndex); });
}

uint32_t VCI_Transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                      VciCanFrame* frames, uint32_t count) {
    return guarded(
        0, [&] { return table().transmit(deviceType, deviceIndex, canIndex, frames, count); });
}

uint32_t VCI_Receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                     VciCanFrame* frames, uint32_t capacity, int32_t waitMs) {
    // The failure value here is VCI_DEVICE_ERROR rather than 0, because 0 means no frame arrived
    // within waitMs and an exception must not look like a quiet bus.
    return guarded(VCI_DEVICE_ERROR, [&] {
        return table().receive(deviceType, deviceIndex, canIndex, frames, capacity, waitMs);
    });
}

}  // extern "C"

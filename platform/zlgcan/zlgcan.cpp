// The exported ZCAN_ functions over the process's one device table; every exception becomes the
// function's failure value.
#include "zlgcan.h"

#include "standinexports.h"
#include "zcandevicetable.h"

namespace {

// All exported calls share this one table per process; tables built by tests are separate from it.
zlgcan::ZcanDeviceTable& table() { return standin::processTable<zlgcan::ZcanDeviceTable>(); }

using standin::guarded;

}  // namespace

extern "C" {

// The reserved argument is ignored. guarded returns its first argument when the call throws.
ZcanHandle ZCAN_OpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t) {
    return guarded(nullptr, [&] { return table().openDevice(deviceType, deviceIndex); });
}

// Failure is 0, the same value a refused close returns.
uint32_t ZCAN_CloseDevice(ZcanHandle device) {
    return guarded(0, [&] { return table().closeDevice(device); });
}

uint32_t ZCAN_SetValue(ZcanHandle device, const char* path, const char* value) {
    return guarded(0, [&] { return table().setValue(device, path, value); });
}

ZcanHandle ZCAN_InitCAN(ZcanHandle device, uint32_t channel, const ZcanChannelConfig* config) {
    return guarded(nullptr, [&] { return table().initCan(device, channel, config); });
}

uint32_t ZCAN_StartCAN(ZcanHandle channel) {
    return guarded(0, [&] { return table().startCan(channel); });
}

uint32_t ZCAN_Transmit(ZcanHandle handle, const ZcanTransmitRecord* records, uint32_t count) {
    return guarded(0, [&] { return table().transmit(handle, records, count); });
}

uint32_t ZCAN_Receive(ZcanHandle handle, ZcanReceiveRecord* records, uint32_t capacity,
                      int32_t waitMs) {
    // Receive's failure value is ZCAN_DEVICE_ERROR rather than 0, since 0 means no frames arrived.
    return guarded(ZCAN_DEVICE_ERROR,
                   [&] { return table().receive(handle, records, capacity, waitMs); });
}

}  // extern "C"

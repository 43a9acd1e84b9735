// The exported ZCAN_ functions over the process's one device table. Nothing may escape to a C
// caller: every exception becomes the function's failure value.
#include "zlgcan.h"

#include "zcandevicetable.h"

namespace {

zlgcan::ZcanDeviceTable& table() {
    // Never destroyed: a library unloaded after this one may still close its devices from its
    // own static destructors at process exit.
    static zlgcan::ZcanDeviceTable* instance = new zlgcan::ZcanDeviceTable;
    return *instance;
}

template <typename Result, typename Call>
Result guarded(Result failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

}  // namespace

extern "C" {

ZcanHandle ZCAN_OpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t) {
    return guarded<ZcanHandle>(nullptr,
                               [&] { return table().openDevice(deviceType, deviceIndex); });
}

uint32_t ZCAN_CloseDevice(ZcanHandle device) {
    return guarded<uint32_t>(0, [&] { return table().closeDevice(device); });
}

uint32_t ZCAN_SetValue(ZcanHandle device, const char* path, const char* value) {
    return guarded<uint32_t>(0, [&] { return table().setValue(device, path, value); });
}

ZcanHandle ZCAN_InitCAN(ZcanHandle device, uint32_t channel, const ZcanChannelConfig* config) {
    return guarded<ZcanHandle>(nullptr, [&] { return table().initCan(device, channel, config); });
}

uint32_t ZCAN_StartCAN(ZcanHandle channel) {
    return guarded<uint32_t>(0, [&] { return table().startCan(channel); });
}

uint32_t ZCAN_Transmit(ZcanHandle handle, const ZcanTransmitRecord* records, uint32_t count) {
    return guarded<uint32_t>(0, [&] { return table().transmit(handle, records, count); });
}

uint32_t ZCAN_Receive(ZcanHandle handle, ZcanReceiveRecord* records, uint32_t capacity,
                      int32_t waitMs) {
    return guarded<uint32_t>(ZCAN_DEVICE_ERROR,
                             [&] { return table().receive(handle, records, capacity, waitMs); });
}

}  // extern "C"

// The open CAN-FD adapters of one process, each a participant of the simulated bus whose index
// is its device index, reached through pointer-sized handles. The exported ZCAN_ functions
// (zlgcan.cpp) forward to one process-wide table; tests make several tables to stand for several
// processes.
//
// Threads: any. mutex_ guards the handle map; a call copies its device's pointer out and runs
// without the map lock. Open and close of a device must not overlap other calls on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "simbusclient.h"
#include "zlgcan.h"

namespace zlgcan {

class ZcanDeviceTable {
public:
    ZcanHandle openDevice(uint32_t deviceType, uint32_t deviceIndex);
    uint32_t closeDevice(ZcanHandle handle);
    uint32_t setValue(ZcanHandle handle, const char* path, const char* value);
    ZcanHandle initCan(ZcanHandle handle, uint32_t channel, const ZcanChannelConfig* config);
    uint32_t startCan(ZcanHandle channel);
    uint32_t transmit(ZcanHandle handle, const ZcanTransmitRecord* records, uint32_t count);
    uint32_t receive(ZcanHandle handle, ZcanReceiveRecord* records, uint32_t capacity,
                     int32_t waitMs);

private:
    struct Device {
        uint32_t index = 0;
        simbus::Client client;
        std::atomic<uint32_t> nominalRate{0};  // bit/s, from "canfd_abit_baud_rate"
        std::atomic<uint32_t> dataRate{0};     // kept, unused: classic frames only
        std::atomic<bool> terminated{false};   // the 120-ohm termination
        std::atomic<bool> initialised{false};
        std::atomic<bool> started{false};
        char channelTag = 0;  // its address is the channel handle
    };

    // The device of a device or channel handle, or null when the handle is unknown, the device
    // gone or unplugged, or the simulator makes this call fail.
    std::shared_ptr<Device> usable(ZcanHandle handle, const char* call) const;

    mutable std::mutex mutex_;
    std::map<ZcanHandle, std::shared_ptr<Device>> handles_;  // device and channel handles
};

}  // namespace zlgcan

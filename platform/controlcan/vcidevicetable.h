// The open USB-CAN adapters of one process, each a participant of the simulated bus whose index
// is its device index. The exported VCI_ functions (controlcan.cpp) forward to one process-wide
// table; tests make several tables to stand for several processes (several adapters on one bus).
//
// Threads: any. mutex_ guards the device map; a call copies its device's pointer out and runs
// without the map lock, so a transmit and a receive on one device overlap freely. Open and close
// of a device must not overlap other calls on that same device (its callers see to that).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "controlcan.h"
#include "simbusclient.h"

namespace controlcan {

class VciDeviceTable {
public:
    uint32_t openDevice(uint32_t deviceType, uint32_t deviceIndex);
    uint32_t closeDevice(uint32_t deviceType, uint32_t deviceIndex);
    uint32_t initCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                     const VciInitConfig* config);
    uint32_t readBoardInfo(uint32_t deviceType, uint32_t deviceIndex, VciBoardInfo* info);
    uint32_t startCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex);
    uint32_t clearBuffer(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex);
    uint32_t transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                      const VciCanFrame* frames, uint32_t count);
    uint32_t receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                     VciCanFrame* frames, uint32_t capacity, int32_t waitMs);

private:
    struct Device {
        simbus::Client client;
        std::atomic<uint32_t> bitrate{0};  // set by initCan; 0: not initialised
        std::atomic<bool> started{false};
    };

    // The open device of a call, or null when the type, index or channel is wrong, the device
    // is not open, gone, unplugged, or the simulator makes this call fail.
    std::shared_ptr<Device> usable(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                   const char* call) const;

    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<Device>> devices_;
};

}  // namespace controlcan

// The four exports of vk_canable over the device map.
// gApiLock guards gDevices and every Canable in it (and through them the gs_usb layer), so the
// exports take effect one at a time. A read holds it only to look up its device and to take a
// frame: it waits for the frame on the device's read waiter with the lock free, so a write goes
// ahead of a waiting read at once. Every wait for the lock by a read ends at the read's own
// deadline.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "apilock.h"
#include "canable.h"
#include "canabledevice.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<int, std::shared_ptr<canable::Canable>> gDevices;
canable::ApiLock gApiLock;

std::shared_ptr<canable::Canable> deviceAt(int devIndex) {
    const auto it = gDevices.find(devIndex);
    return it == gDevices.end() ? nullptr : it->second;
}

unsigned msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<unsigned>(left.count()) : 0;
}

}  // namespace

extern "C" CANABLE_API int canable_initDLL(int devIndex, int kbps) {
    try {
        std::lock_guard<canable::ApiLock> lock(gApiLock);
        // The earlier Canable goes first, closing its adapter, so the new scan finds it free.
        auto& entry = gDevices[devIndex];
        entry = std::make_shared<canable::Canable>();
        return entry->open(devIndex, kbps);
    } catch (...) {
        return 1;
    }
}

extern "C" CANABLE_API int canable_readMessage(int devIndex, _canable_CanMsg* msg,
                                               uint32_t timeoutMs) {
    try {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::shared_ptr<gsusb::IUsbReadWaiter> waiter;
        {
            std::unique_lock<canable::ApiLock> lock(gApiLock, deadline);
            if (!lock.owns_lock()) return 2;
            const auto device = deviceAt(devIndex);
            if (!device) return 1;
            if (!msg) return 2;
            waiter = device->readWaiter();
        }
        // The waiter outlives the device: a close or a new open meanwhile only ends the wait.
        if (waiter && !waiter->waitForCompletedRead(msUntil(deadline))) return 2;
        std::unique_lock<canable::ApiLock> lock(gApiLock, deadline);
        if (!lock.owns_lock()) return 2;
        const auto device = deviceAt(devIndex);
        if (!device) return 1;
        return device->receive(msg, 0);
    } catch (...) {
        return 2;
    }
}

extern "C" CANABLE_API int canable_writeMessage(int devIndex, const _canable_CanMsg* msg) {
    try {
        std::lock_guard<canable::ApiLock> lock(gApiLock);
        const auto device = deviceAt(devIndex);
        if (!device) return 1;
        return msg ? device->send(msg) : 3;
    } catch (...) {
        return 3;
    }
}

extern "C" CANABLE_API int canable_freeDLL(int devIndex) {
    try {
        std::lock_guard<canable::ApiLock> lock(gApiLock);
        const auto device = deviceAt(devIndex);
        return device ? device->close() : 0;
    } catch (...) {
        return 1;
    }
}

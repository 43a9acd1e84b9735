// The four exports of vk_canable over the device map.
// gApiMutex guards gDevices and every Canable in it (and through them the gs_usb layer);
// gWriterPending is atomic and read without the mutex.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "canable.h"
#include "canabledevice.h"

namespace {

std::map<int, std::shared_ptr<canable::Canable>> gDevices;
std::mutex gApiMutex;
std::atomic<bool> gWriterPending{false};

// A writer's hold on the API mutex. The writer-pending flag goes up before the wait for the
// mutex, so a polling reader steps aside at its next call, and comes down before the mutex is
// released.
class WriterLock {
public:
    WriterLock() {
        gWriterPending.exchange(true);
        try {
            gApiMutex.lock();
        } catch (...) {
            gWriterPending.exchange(false);
            throw;
        }
    }
    ~WriterLock() {
        gWriterPending.exchange(false);
        gApiMutex.unlock();
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
};

std::shared_ptr<canable::Canable> deviceAt(int devIndex) {
    const auto it = gDevices.find(devIndex);
    return it == gDevices.end() ? nullptr : it->second;
}

}  // namespace

extern "C" CANABLE_API int canable_initDLL(int devIndex, int kbps) {
    try {
        std::lock_guard<std::mutex> lock(gApiMutex);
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
    if (gWriterPending.load()) return 2;
    std::unique_lock<std::mutex> lock(gApiMutex, std::try_to_lock);
    if (!lock.owns_lock()) return 2;
    try {
        const auto device = deviceAt(devIndex);
        if (!device) return 1;
        return msg ? device->receive(msg, timeoutMs) : 2;
    } catch (...) {
        return 2;
    }
}

extern "C" CANABLE_API int canable_writeMessage(int devIndex, const _canable_CanMsg* msg) {
    try {
        WriterLock lock;
        const auto device = deviceAt(devIndex);
        if (!device) return 1;
        return msg ? device->send(msg) : 3;
    } catch (...) {
        return 3;
    }
}

extern "C" CANABLE_API int canable_freeDLL(int devIndex) {
    try {
        std::lock_guard<std::mutex> lock(gApiMutex);
        const auto device = deviceAt(devIndex);
        return device ? device->close() : 0;
    } catch (...) {
        return 1;
    }
}

// The ten exports over the device map. The map's mutex is held only to look an entry up, put one
// in or take one out: never while an adapter is opened or closed, a thread is joined, a reply is
// awaited or a callback runs, so a callback may call any export. Entries taken out of the map are
// released outside the mutex.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "consoleline.h"
#include "deviceforcanable.h"
#include "deviceforchuangxin.h"
#include "driver.h"
#include "upgrade.h"

namespace upgrade {

namespace {

class Library {
public:
    // Stops every upgrade and closes every adapter before the map goes (library unload).
    ~Library() {
        for (auto& [index, driver] : drivers_) driver->freeDLL();
    }

    std::shared_ptr<Driver> find(int devIndex) {
        std::shared_ptr<Driver> driver;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = drivers_.find(devIndex);
            if (it != drivers_.end()) driver = it->second;
        }
        if (!driver)
            printLine("[upgrade]device not found,device index:" + std::to_string(devIndex));
        return driver;
    }

    // Puts driver under devIndex; the entry it replaces, if any, is returned.
    std::shared_ptr<Driver> put(int devIndex, std::shared_ptr<Driver> driver) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<Driver>& slot = drivers_[devIndex];
        std::swap(slot, driver);
        return driver;
    }

    // Takes devIndex's entry out when it is still driver.
    std::shared_ptr<Driver> remove(int devIndex, const std::shared_ptr<Driver>& driver) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = drivers_.find(devIndex);
        if (it == drivers_.end() || it->second != driver) return nullptr;
        std::shared_ptr<Driver> removed = std::move(it->second);
        drivers_.erase(it);
        return removed;
    }

    std::shared_ptr<Driver> peek(int devIndex) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = drivers_.find(devIndex);
        return it == drivers_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::map<int, std::shared_ptr<Driver>> drivers_;
};

Library& library() {
    static Library instance;
    return instance;
}

std::shared_ptr<IDevice> makeDevice(int devType) {
    switch (devType) {
        case UPGRADE_DEVICE_CONTROLCAN:
            return std::make_shared<DeviceForChuangxin>();
        case UPGRADE_DEVICE_CANABLE:
            return std::make_shared<DeviceForCanable>();
        default:
            return nullptr;
    }
}

// The calling thread runs a callback of driver's and cannot wait for itself.
bool refusedOnOwnThread(const Driver& driver, const char* what) {
    if (!driver.ownsCurrentThread()) return false;
    printLine(std::string("[upgrade]") + what + " refused inside a callback of the same device");
    return true;
}

bool refusedNull(const void* pointer) {
    if (pointer) return false;
    printLine("[upgrade]null argument");
    return true;
}

// The value a host passed for an enumeration, read without assuming it is one of its values.
template <class Enum>
int rawValue(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(int), "the interface's enumerations are 32-bit");
    int raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

// No failure crosses the library's interface.
template <class Body>
int guarded(Body body) {
    try {
        return body();
    } catch (...) {
        printLine("[upgrade]internal failure");
        return kFailure;
    }
}

}  // namespace

}  // namespace upgrade

using upgrade::kFailure;
using upgrade::kNotFound;
using upgrade::kSuccess;

extern "C" UPGRADE_API int upgrade_initDLL(int devType, int devIndex, int canIndex,
                                           upgrade_Baudrate baud) {
    return upgrade::guarded([&] {
        auto device = upgrade::makeDevice(devType);
        if (!device) {
            upgrade::printLine("[vortel]error device type!");
            return int(kNotFound);
        }
        auto& library = upgrade::library();
        // The earlier entry closes its adapter first, so the new one can open it.
        if (const auto old = library.peek(devIndex)) {
            if (upgrade::refusedOnOwnThread(*old, "initDLL")) return int(kFailure);
            old->freeDLL();
        }
        auto driver = std::make_shared<upgrade::Driver>(std::move(device));
        const int status = driver->initDLL(devIndex, canIndex, upgrade::rawValue(baud));
        library.put(devIndex, std::move(driver));
        return status;
    });
}

extern "C" UPGRADE_API int upgrade_freeDLL(int devIndex) {
    return upgrade::guarded([&] {
        auto& library = upgrade::library();
        const auto driver = library.find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedOnOwnThread(*driver, "freeDLL")) return int(kFailure);
        const int status = driver->freeDLL();
        if (status == kSuccess) library.remove(devIndex, driver);
        return status;
    });
}

extern "C" UPGRADE_API int upgrade_nodeCheck(int devIndex, unsigned nodeId, char* text,
                                             upgrade_FMType* fmType, upgrade_MotorType* motorType,
                                             unsigned timeoutMs) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(text) || upgrade::refusedNull(fmType) ||
            upgrade::refusedNull(motorType))
            return int(kFailure);
        return driver->nodeCheck(nodeId, text, fmType, motorType, timeoutMs);
    });
}

extern "C" UPGRADE_API int upgrade_execute(int devIndex, unsigned nodeId, upgrade_FMType target) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        return driver ? driver->execute(nodeId, upgrade::rawValue(target)) : int(kNotFound);
    });
}

extern "C" UPGRADE_API int upgrade_upgrade(int devIndex, unsigned nodeId,
                                           upgrade_MotorType motorType, const wchar_t* firmwareFile,
                                           int frameDelayUs) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(firmwareFile)) return int(kFailure);
        return driver->upgrade(nodeId, upgrade::rawValue(motorType), firmwareFile, frameDelayUs);
    });
}

extern "C" UPGRADE_API int upgrade_writeData(int devIndex, const _upgrade_CanMsg* msg) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(msg)) return int(kFailure);
        const _upgrade_CanMsg copy = *msg;
        if (copy.len > 8) {
            upgrade::printLine("[upgrade]frame refused, data length above 8:" +
                               std::to_string(copy.len));
            return int(kFailure);
        }
        return driver->writeData(copy);
    });
}

extern "C" UPGRADE_API int upgrade_stopUpgrade(int devIndex) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        return driver ? driver->stopUpgrade() : int(kNotFound);
    });
}

extern "C" UPGRADE_API int upgrade_setSendCallFunction(upgrade_SendCallFunction fn) {
    return upgrade::IDevice::setSendCallFunction(fn);
}

extern "C" UPGRADE_API int upgrade_setReceiveCallFunction(upgrade_ReceiveCallFunction fn) {
    return upgrade::IDevice::setReceiveCallFunction(fn);
}

extern "C" UPGRADE_API int upgrade_setUpgradeCallFunction(upgrade_UpgradeCallFunction fn) {
    return upgrade::Driver::setUpgradeCallFunction(fn);
}

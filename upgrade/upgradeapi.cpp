// The ten exports over the device map (and the two internal calls of upgradeinternal.h). The
// map's mutex is held only to look an entry up or change it. Each index has a lifecycle lock,
// held by initDLL, freeDLL, upgrade and stopUpgrade from look-up to store, so opening, closing and
// replacing a Driver are one step each. No lock of the library is held while a callback runs;
// from inside a callback the exports that join threads (initDLL, freeDLL, upgrade) are refused,
// stopUpgrade only raises the flag, and on an index's own receive thread the exports that send
// or wait on that index are refused (their replies come through that thread).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bootprotocol.h"
#include "callbackslot.h"
#include "consoleline.h"
#include "deviceforcanable.h"
#include "deviceforchuangxin.h"
#include "driver.h"
#include "upgrade.h"
#include "upgradeinternal.h"

namespace upgrade {

namespace {

// One device index: its lifecycle lock and its Driver. Entries are never removed, only
// emptied, so a thread waiting for the lifecycle lock never holds an entry the map has dropped.
struct Entry {
    // Held from look-up to store by initDLL, freeDLL, upgrade and stopUpgrade of the index: a
    // second init waits for the first, and no free closes an adapter a concurrent init stores.
    std::mutex life;
    std::shared_ptr<Driver> driver;  // Library::mutex_
};

// Lock order: an entry's life mutex, then mutex_; a Driver's locks are taken with mutex_ released.
class Library {
public:
    // Stops every upgrade and closes every adapter before the map goes (library unload).
    ~Library() {
        for (auto& [index, entry] : entries_)
            if (entry->driver) entry->driver->freeDLL();
    }

    // devIndex's entry, created empty when it has none.
    std::shared_ptr<Entry> entry(int devIndex) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<Entry>& slot = entries_[devIndex];
        if (!slot) slot = std::make_shared<Entry>();
        return slot;
    }

    std::shared_ptr<Driver> driverOf(const Entry& entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        return entry.driver;
    }

    // Puts driver (or nothing) into entry; the Driver it replaces is returned.
    std::shared_ptr<Driver> store(Entry& entry, std::shared_ptr<Driver> driver) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(entry.driver, driver);
        return driver;
    }

    // devIndex's Driver; none (and the "not found" line) when the index has no entry.
    std::shared_ptr<Driver> find(int devIndex) {
        std::shared_ptr<Driver> driver;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = entries_.find(devIndex);
            if (it != entries_.end()) driver = it->second->driver;
        }
        if (!driver) printNotFound(devIndex);
        return driver;
    }

    static void printNotFound(int devIndex) {
        printLine("[upgrade]device not found,device index:" + std::to_string(devIndex));
    }

    // body(entry, driver) with devIndex's lifecycle lock held from look-up to its end;
    // kNotFound (and the "not found" line) when the index has no Driver.
    template <class Body>
    int withLifecycle(int devIndex, Body body) {
        const auto slot = entry(devIndex);
        std::lock_guard<std::mutex> life(slot->life);
        const auto driver = driverOf(*slot);
        if (!driver) {
            printNotFound(devIndex);
            return kNotFound;
        }
        return body(*slot, *driver);
    }

private:
    std::mutex mutex_;
    std::map<int, std::shared_ptr<Entry>> entries_;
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

// Opening, closing and starting upgrades join threads (the upgrade thread, a receive thread),
// and those threads may be waiting to run a callback while this thread runs one.
bool refusedInsideCallback(const char* what) {
    if (!insideCallback()) return false;
    printLine(std::string("[upgrade]") + what + " refused inside a callback");
    return true;
}

// driver's requests wait for replies that only its receive thread delivers.
bool refusedOnReceiveThread(const Driver& driver, const char* what) {
    if (!driver.onReceiveThread()) return false;
    printLine(std::string("[upgrade]") + what +
              " refused on the receive thread of the same device");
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
        if (upgrade::refusedInsideCallback("initDLL")) return int(kFailure);
        auto device = upgrade::makeDevice(devType);
        if (!device) {
            upgrade::printLine("[vortel]error device type!");
            return int(kNotFound);
        }
        auto& library = upgrade::library();
        const auto entry = library.entry(devIndex);
        std::lock_guard<std::mutex> life(entry->life);
        // The earlier Driver closes its adapter first, so the new one can open it.
        if (const auto old = library.driverOf(*entry)) old->freeDLL();
        auto driver = std::make_shared<upgrade::Driver>(std::move(device));
        const int status = driver->initDLL(devIndex, canIndex, upgrade::rawValue(baud));
        library.store(*entry, std::move(driver));
        return status;
    });
}

extern "C" UPGRADE_API int upgrade_freeDLL(int devIndex) {
    return upgrade::guarded([&] {
        if (upgrade::refusedInsideCallback("freeDLL")) return int(kFailure);
        auto& library = upgrade::library();
        return library.withLifecycle(devIndex, [&](upgrade::Entry& entry, upgrade::Driver& driver) {
            const int status = driver.freeDLL();
            if (status == kSuccess) library.store(entry, nullptr);
            return status;
        });
    });
}

extern "C" UPGRADE_API int upgrade_nodeCheck(int devIndex, unsigned nodeId, char* text,
                                             upgrade_FMType* fmType, upgrade_MotorType* motorType,
                                             unsigned timeoutMs) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(text) || upgrade::refusedNull(fmType) ||
            upgrade::refusedNull(motorType) ||
            upgrade::refusedOnReceiveThread(*driver, "nodeCheck"))
            return int(kFailure);
        return driver->nodeCheck(nodeId, text, fmType, motorType, timeoutMs);
    });
}

extern "C" UPGRADE_API int upgrade_execute(int devIndex, unsigned nodeId, upgrade_FMType target) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedOnReceiveThread(*driver, "execute")) return int(kFailure);
        return driver->execute(nodeId, upgrade::rawValue(target));
    });
}

extern "C" UPGRADE_API int upgrade_upgrade(int devIndex, unsigned nodeId,
                                           upgrade_MotorType motorType, const wchar_t* firmwareFile,
                                           int frameDelayUs) {
    return upgrade::guarded([&] {
        if (upgrade::refusedInsideCallback("upgrade")) return int(kFailure);
        return upgrade::library().withLifecycle(devIndex, [&](upgrade::Entry&,
                                                              upgrade::Driver& driver) {
            if (upgrade::refusedNull(firmwareFile)) return int(kFailure);
            return driver.upgrade(nodeId, upgrade::rawValue(motorType), firmwareFile, frameDelayUs);
        });
    });
}

extern "C" UPGRADE_API int upgrade_writeData(int devIndex, const _upgrade_CanMsg* msg) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(msg) || upgrade::refusedOnReceiveThread(*driver, "writeData"))
            return int(kFailure);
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
        auto& library = upgrade::library();
        // Inside a callback the upgrade thread may be waiting to run one: only the flag.
        if (upgrade::insideCallback()) {
            const auto driver = library.find(devIndex);
            if (!driver) return int(kNotFound);
            driver->raiseStop();
            return int(kSuccess);
        }
        return library.withLifecycle(devIndex, [](upgrade::Entry&, upgrade::Driver& driver) {
            return driver.stopUpgrade();
        });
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

int upgrade_erase(int devIndex, unsigned nodeId, unsigned size, int timeoutMs) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedOnReceiveThread(*driver, "erase")) return int(kFailure);
        return driver->erase(nodeId, size, unsigned(std::max(timeoutMs, 0)));
    });
}

int upgrade_write(int devIndex, unsigned nodeId, unsigned offset, unsigned char* data, unsigned len,
                  int frameDelayUs, int timeoutMs) {
    return upgrade::guarded([&] {
        const auto driver = upgrade::library().find(devIndex);
        if (!driver) return int(kNotFound);
        if (upgrade::refusedNull(data) || upgrade::refusedOnReceiveThread(*driver, "write"))
            return int(kFailure);
        if (len == 0 || len > bootprotocol::kChunkBytes) {
            upgrade::printLine("[upgrade]chunk refused, length:" + std::to_string(len));
            return int(kFailure);
        }
        return driver->write(nodeId, offset, data, len, frameDelayUs,
                             unsigned(std::max(timeoutMs, 0)));
    });
}

/*
 * Keeps the interfaces of the latest gs_usb scan in scan order: `rescan` replaces them from the
 * scan list, one per distinct path, and lookups go by position or by name.
 */
#include "driverforgsusb.h"

#include <algorithm>

#include "gsusb.h"
#include "interfaceforgsusb.h"

namespace canable {

int DriverForGsUsb::rescan() {
    // Emptied first, so after a failed scan `interfaceAt` finds nothing.
    interfaces_.clear();
    GsUsbDeviceList* list = nullptr;
    if (!gsusb_listScan(&list)) {
        gsusb_listFree(list);
        return 1;
    }
    uint8_t count = 0;
    gsusb_listLength(list, &count);
    for (uint8_t i = 0; i < count; ++i) {
        GsUsbDevice* device = nullptr;
        // Each device is a heap copy the caller owns: one whose path is already wrapped is freed,
        // and any other passes to its new interface.
        if (!gsusb_listGetDevice(list, i, &device)) continue;
        const std::wstring path(gsusb_devPath(device));
        const bool known = std::any_of(
            interfaces_.begin(), interfaces_.end(), [&](const std::shared_ptr<IInterface>& entry) {
                auto gsUsbInterface = std::dynamic_pointer_cast<InterfaceForGsUsb>(entry);
                return gsUsbInterface && gsUsbInterface->devicePath() == path;
            });
        if (known)
            gsusb_devFree(device);
        else
            interfaces_.push_back(std::make_shared<InterfaceForGsUsb>(device));
    }
    gsusb_listFree(list);
    return 1;
}

std::shared_ptr<IInterface> DriverForGsUsb::interfaceAt(unsigned index) {
    return index < interfaces_.size() ? interfaces_[index] : nullptr;
}

std::shared_ptr<IInterface> DriverForGsUsb::interfaceByName(const std::string& text) {
    for (const auto& entry : interfaces_) {
        if (entry->name() == text) return entry;
    }
    return nullptr;
}

}  // namespace canable

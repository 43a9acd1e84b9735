/*
 * Finds and claims gs_usb adapters over libusb, each call with a libusb context of its own.
 * enumerate and claim walk the same device list with the same id match and pathOf, so a path that
 * enumerate returned is found again by claim while the adapter stays in its port. claim opens the
 * first match that has a vendor-specific interface and refuses it if a kernel driver holds that
 * interface or the claim fails. Otherwise the context and handle pass to a LibusbDevice, which
 * then owns both.
 */
#include "libusbtransport.h"

#include <libusb.h>

#include <algorithm>

#include "libusbdevice.h"

namespace gsusb {

namespace {

const char kPathPrefix[] = "usb:";
// Leaves out the terminating NUL: sizeof gives 5, so the first 4 characters are compared.
constexpr size_t kPathPrefixLength = sizeof(kPathPrefix) - 1;
constexpr uint8_t kVendorSpecificClass = 0xFF;

// USB ids of the open-hardware adapters that run the gs_usb firmware.
struct UsbId {
    uint16_t vendor;
    uint16_t product;
};
constexpr UsbId kGsUsbIds[] = {
    {0x1D50, 0x606F},
    {0x1209, 0x2323},
};

bool isGsUsb(libusb_device* device) {
    libusb_device_descriptor descriptor;
    // A device whose descriptor cannot be read is treated as no adapter.
    if (libusb_get_device_descriptor(device, &descriptor) != 0) return false;
    return std::any_of(std::begin(kGsUsbIds), std::end(kGsUsbIds), [&](const UsbId& id) {
        return id.vendor == descriptor.idVendor && id.product == descriptor.idProduct;
    });
}

std::string pathOf(libusb_device* device) {
    uint8_t ports[8];
    // On error the count is negative and the loop below adds no port, leaving only "usb:<bus>";
    // bus 1 with ports 2 and 3 gives "usb:1-2.3".
    const int depth = libusb_get_port_numbers(device, ports, sizeof(ports));
    std::string path = kPathPrefix + std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return path;
}

// The adapter's gs_usb interface: the first vendor-specific one of the active configuration.
bool findInterface(libusb_device* device, UsbInterfaceInfo* info) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
    bool found = false;
    // The loop ends at the first vendor-specific interface, and only its first alternate setting
    // is looked at.
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1) continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        if (setting.bInterfaceClass != kVendorSpecificClass) continue;
        info->number = setting.bInterfaceNumber;
        info->endpoints.clear();
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            // Indexed by the low two bits of bmAttributes, which the USB standard uses for the
            // transfer type, so every value has an entry.
            static const UsbEndpointType kTypes[] = {
                UsbEndpointType::Control, UsbEndpointType::Isochronous, UsbEndpointType::Bulk,
                UsbEndpointType::Interrupt};
            info->endpoints.push_back(
                {endpoint.bEndpointAddress, kTypes[endpoint.bmAttributes & 0x03]});
        }
        found = true;
    }
    libusb_free_config_descriptor(config);
    return found;
}

}  // namespace

std::vector<std::string> LibusbTransport::enumerate() {
    std::vector<std::string> paths;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) return paths;
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    for (ssize_t i = 0; i < count; ++i) {
        if (isGsUsb(devices[i])) paths.push_back(pathOf(devices[i]));
    }
    // A negative count means no list was handed out, so there is nothing to free.
    if (count >= 0) libusb_free_device_list(devices, 1);
    libusb_exit(context);
    // Sorted by path so that the same adapters are always listed in the same order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool LibusbTransport::ownsPath(const std::string& path) const {
    return path.compare(0, kPathPrefixLength, kPathPrefix) == 0;
}

std::unique_ptr<IUsbDevice> LibusbTransport::claim(const std::string& path) {
    if (!ownsPath(path)) return nullptr;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) return nullptr;
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    libusb_device_handle* handle = nullptr;
    UsbInterfaceInfo info;
    for (ssize_t i = 0; i < count && !handle; ++i) {
        if (!isGsUsb(devices[i]) || pathOf(devices[i]) != path || !findInterface(devices[i], &info))
            continue;
        // A failed open clears the handle, so the search goes on with the next device.
        if (libusb_open(devices[i], &handle) != 0) handle = nullptr;
    }
    if (count >= 0) libusb_free_device_list(devices, 1);
    // A kernel driver bound to the interface, or another process's claim, means in use: the
    // adapter is never taken away from its holder.
    if (handle && (libusb_kernel_driver_active(handle, info.number) == 1 ||
                   libusb_claim_interface(handle, info.number) != 0)) {
        // The handle is closed before the context it was opened in is ended below.
        libusb_close(handle);
        handle = nullptr;
    }
    if (!handle) {
        libusb_exit(context);
        return nullptr;
    }
    return std::make_unique<LibusbDevice>(context, handle, info);
}

}  // namespace gsusb

/*
 * Lists and claims the simulator's virtual adapters through simulator connections: enumerate opens
 * one only to list the buses, while claim opens one per device and hands it to the device.
 */
#include "simusbtransport.h"

#include <cstdlib>

#include "simbusclient.h"
#include "simusbdevice.h"

namespace gsusb {

namespace {

const char kPathPrefix[] = "sim:";
constexpr size_t kPathPrefixLength = sizeof(kPathPrefix) - 1;

}  // namespace

std::vector<std::string> SimUsbTransport::enumerate() {
    std::vector<std::string> paths;
    simbus::Client client;
    if (!client.connect()) return paths;
    const auto buses = client.list();
    if (buses) {
        for (size_t bus = 0; bus < buses->size(); ++bus) {
            // Adapters in use are listed too; only an unplugged one is left out, and a bus's index
            // in the list is its N.
            if ((*buses)[bus].gsUsb != simbus::GsUsbState::Unplugged)
                paths.push_back(kPathPrefix + std::to_string(bus));
        }
    }
    client.close();
    return paths;
}

bool SimUsbTransport::ownsPath(const std::string& path) const {
    return path.compare(0, kPathPrefixLength, kPathPrefix) == 0;
}

std::unique_ptr<IUsbDevice> SimUsbTransport::claim(const std::string& path) {
    if (!ownsPath(path)) return nullptr;
    char* end = nullptr;
    const unsigned long bus = std::strtoul(path.c_str() + kPathPrefixLength, &end, 10);
    // The whole rest must be a number up to 255: "sim:3" gives bus 3, while "sim:3x" and "sim:256"
    // are refused.
    if (!end || *end != '\0' || bus > 0xFF) return nullptr;
    auto client = std::make_unique<simbus::Client>();
    if (!client->connect()) return nullptr;
    const auto hello = client->hello(simbus::Kind::GsUsb, static_cast<uint8_t>(bus), "vk_canable");
    if (!hello || hello->status != simbus::HelloStatus::Ok) return nullptr;
    return std::make_unique<SimUsbDevice>(std::move(client), static_cast<uint8_t>(bus));
}

}  // namespace gsusb

/*
 * Keeps this process's open CAN-FD adapters, each holding a simbus client that joins bus N as a
 * Zlg participant for device index N. Each device sits in the handle map twice, under its own
 * address and under the address of its channelTag, so either handle finds it. Every call except
 * open and close goes through usable, which refuses unknown handles, gone or unplugged devices and
 * calls the simulator makes fail. The required order is open, set the nominal rate, initCan,
 * startCan, then transmit and receive; closing takes only the device handle.
 */
#include "zcandevicetable.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace zlgcan {

namespace {

// Larger indices are refused because the index is cast to uint8_t for hello.
constexpr uint32_t kMaxDeviceIndex = 255;  // the bus number travels in one byte

bool deviceGone(const simbus::Client& client) { return client.gone() || client.faults().unplugged; }

// A whole decimal text up to 32 bits.
std::optional<uint32_t> parseDecimal(const std::string& text) {
    // The length and digits-only checks keep stoull from throwing and rule out signs or spaces.
    // Ten digits can still exceed 32 bits, so the range check is needed: "4294967295" passes,
    // "4294967296" does not.
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

std::shared_ptr<ZcanDeviceTable::Device> ZcanDeviceTable::usable(ZcanHandle handle,
                                                                 const char* call) const {
    // The shared_ptr is copied out under the lock, so the device stays alive if closeDevice erases
    // it meanwhile. The later checks run without the lock.
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end()) return nullptr;
        device = it->second;
    }
    if (deviceGone(device->client) || device->client.faults().fails(call)) return nullptr;
    return device;
}

ZcanHandle ZcanDeviceTable::openDevice(uint32_t deviceType, uint32_t deviceIndex) {
    // Only ZCAN_DEVICE_TYPE_CANFD is accepted; any other type gives null.
    if (deviceType != ZCAN_DEVICE_TYPE_CANFD || deviceIndex > kMaxDeviceIndex) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // Linear scan; each index may be open once per table.
    for (const auto& entry : handles_)
        if (entry.second->index == deviceIndex) return nullptr;  // already open in this process
    auto device = std::make_shared<Device>();
    device->index = deviceIndex;
    // On any failure from here on, the new device is dropped without entering the map.
    if (!device->client.connect()) return nullptr;
    const auto hello = device->client.hello(simbus::Kind::Zlg, static_cast<uint8_t>(deviceIndex),
                                            "zlgcan " + std::to_string(deviceIndex));
    if (!hello || hello->status != simbus::HelloStatus::Ok ||
        device->client.faults().fails("ZCAN_OpenDevice"))
        return nullptr;
    // Both handles are keys to the same device.
    ZcanHandle handle = device.get();
    handles_[handle] = device;
    handles_[&device->channelTag] = device;
    return handle;
}

uint32_t ZcanDeviceTable::closeDevice(ZcanHandle handle) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = handles_.find(handle);
        // Only the device handle closes the device; a failed close leaves it open.
        if (it == handles_.end() || it->second.get() != handle ||
            it->second->client.faults().fails("ZCAN_CloseDevice"))
            return 0;
        device = it->second;
        handles_.erase(it);
        handles_.erase(&device->channelTag);
    }
    // The client is closed outside the lock; a caller that copied the pointer earlier still holds
    // the device.
    device->client.close();
    return 1;
}

// Example: "0/canfd_abit_baud_rate" with "1000000" on index 0 sets nominalRate to 1000000. The
// prefix is compared as a number, so "00/" also matches 0. The value is parsed before the name is
// known, so non-decimal text fails even for an unknown name.
uint32_t ZcanDeviceTable::setValue(ZcanHandle handle, const char* path, const char* value) {
    auto device = usable(handle, "ZCAN_SetValue");
    if (!device || !path || !value) return 0;
    const std::string text(path);
    const auto slash = text.find('/');
    if (slash == std::string::npos || parseDecimal(text.substr(0, slash)) != device->index)
        return 0;
    const std::string name = text.substr(slash + 1);
    const auto number = parseDecimal(value);
    if (!number) return 0;
    if (name == "canfd_standard") return 1;  // ISO or not: no meaning for classic frames
    if (name == "canfd_abit_baud_rate") {
        // 0 is refused, since startCan treats a zero rate as not set.
        if (*number == 0) return 0;
        device->nominalRate = *number;
        return 1;
    }
    if (name == "canfd_dbit_baud_rate") {
        device->dataRate = *number;
        return 1;
    }
    if (name == "initenal_resistance") {
        if (*number > 1) return 0;
        device->terminated = *number == 1;
        return 1;
    }
    return 0;
}

ZcanHandle ZcanDeviceTable::initCan(ZcanHandle handle, uint32_t channel,
                                    const ZcanChannelConfig* config) {
    auto device = usable(handle, "ZCAN_InitCAN");
    if (!device || channel != 0 || !config || config->canType > 1) return nullptr;
    // Re-initialising a started device stops its client and clears started. Every init returns the
    // same channelTag address.
    if (device->started.exchange(false)) device->client.stop();
    device->initialised = true;
    return &device->channelTag;
}

uint32_t ZcanDeviceTable::startCan(ZcanHandle channel) {
    auto device = usable(channel, "ZCAN_StartCAN");
    if (!device || !device->initialised || device->nominalRate == 0) return 0;
    // The client is started at the nominal rate; the stored data rate plays no part.
    if (!device->client.start(device->nominalRate)) return 0;
    device->started = true;
    return 1;
}

uint32_t ZcanDeviceTable::transmit(ZcanHandle handle, const ZcanTransmitRecord* records,
                                   uint32_t count) {
    auto device = usable(handle, "ZCAN_Transmit");
    if (!device || !records || !device->started) return 0;
    uint32_t taken = 0;
    for (; taken < count; ++taken) {
        const ZcanFrame& in = records[taken].frame;
        simbus::Frame out;
        if (in.id & ZCAN_ID_EXTENDED) {
            // An extended identifier keeps 29 bits, while a standard one keeps 11, so 0x1234
            // without the flag sends 0x234. ZCAN_ID_ERROR is never passed on.
            out.id = (in.id & ZCAN_ID_MASK) | simbus::kIdExtended;
        } else {
            out.id = in.id & 0x7FF;
        }
        if (in.id & ZCAN_ID_REMOTE) out.id |= simbus::kIdRemote;
        // A len above 8 sends 8.
        out.len = std::min<uint8_t>(in.len, 8);
        std::memcpy(out.data, in.data, out.len);
        // Stops at the first failed send and returns how many went out, for example 3 of 5.
        if (!device->client.sendFrame(out)) break;
    }
    return taken;
}

uint32_t ZcanDeviceTable::receive(ZcanHandle handle, ZcanReceiveRecord* records, uint32_t capacity,
                                  int32_t waitMs) {
    auto device = usable(handle, "ZCAN_Receive");
    if (!device) return ZCAN_DEVICE_ERROR;
    if (!records || capacity == 0) return 0;
    uint32_t stored = 0;
    while (stored < capacity) {
        simbus::Frame in;
        // Only the first frame waits up to waitMs; the rest poll with 0, so a batch returns just
        // what is already there.
        const auto result = device->client.receiveFrame(in, stored == 0 ? waitMs : 0);
        // A device error is reported only when nothing has been stored yet. Otherwise the frames
        // so far are returned, and the next call meets the gone device.
        if (result == simbus::RecvResult::Gone) return stored == 0 ? ZCAN_DEVICE_ERROR : stored;
        if (result == simbus::RecvResult::Timeout) break;
        ZcanReceiveRecord& out = records[stored++];
        std::memset(&out, 0, sizeof(out));
        // The bus record's flag bits are the ones this library reports.
        out.frame.id = in.id;
        out.frame.len = std::min<uint8_t>(in.len, 8);
        std::memcpy(out.frame.data, in.data, out.frame.len);
        out.timestampUs = in.timestampUs;
    }
    return stored;
}

}  // namespace zlgcan

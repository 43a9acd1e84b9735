/*
 * Implements VciDeviceTable, in which each open adapter is a simbus::Client kept in devices_ by
 * its device index under mutex_. openDevice connects and says hello to the simulator. Every other
 * call except closeDevice finds its device through usable, which copies the shared pointer out
 * under the lock and then turns away gone, unplugged or fault-injected devices, so the real work
 * runs outside the lock. A channel needs initCan (which sets bitrate) and then startCan (which
 * starts the client at that rate) before transmit accepts frames. Frames are translated between
 * VciCanFrame's separate flag bytes and the flag bits simbus carries inside the identifier.
 */
#include "vcidevicetable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vcitiming.h"

namespace controlcan {

namespace {

// The adapters served here have one CAN channel.
constexpr uint32_t kChannels = 1;
// Without this check the cast to uint8_t in openDevice would wrap, so index 256 would reach bus 0.
constexpr uint32_t kMaxDeviceIndex = 255;  // the bus number travels in one byte

// An unplugged fault counts as gone, so every call on that device fails just as it does when the
// simulator is gone.
bool deviceGone(const simbus::Client& client) { return client.gone() || client.faults().unplugged; }

}  // namespace

std::shared_ptr<VciDeviceTable::Device> VciDeviceTable::usable(uint32_t deviceType,
                                                               uint32_t deviceIndex,
                                                               uint32_t canIndex,
                                                               const char* call) const {
    // Only channel 0 passes, because kChannels is 1.
    if (deviceType != VCI_DEVICE_TYPE_USBCAN || canIndex >= kChannels) return nullptr;
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(deviceIndex);
        if (it == devices_.end()) return nullptr;
        device = it->second;
    }
    // These checks run after the lock is released; the copied shared_ptr keeps the Device alive
    // even if closeDevice erases it in the meantime.
    if (deviceGone(device->client) || device->client.faults().fails(call)) return nullptr;
    return device;
}

uint32_t VciDeviceTable::openDevice(uint32_t deviceType, uint32_t deviceIndex) {
    if (deviceType != VCI_DEVICE_TYPE_USBCAN || deviceIndex > kMaxDeviceIndex) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // A second open in the same table succeeds without reconnecting, and the injected open fault
    // is not checked again.
    if (devices_.count(deviceIndex) != 0) return 1;  // already open in this process
    auto device = std::make_shared<Device>();
    // On every failure path the new device is never stored, so its client is destroyed when this
    // call returns.
    if (!device->client.connect()) return 0;  // no simulator: no adapter
    const auto hello =
        device->client.hello(simbus::Kind::ControlCan, static_cast<uint8_t>(deviceIndex),
                             "controlcan " + std::to_string(deviceIndex));
    if (!hello || hello->status != simbus::HelloStatus::Ok ||
        device->client.faults().fails("VCI_OpenDevice"))
        return 0;
    devices_[deviceIndex] = std::move(device);
    return 1;
}

uint32_t VciDeviceTable::closeDevice(uint32_t deviceType, uint32_t deviceIndex) {
    if (deviceType != VCI_DEVICE_TYPE_USBCAN) return 0;
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(deviceIndex);
        // A failed close leaves the device open, as the result says.
        if (it == devices_.end() || it->second->client.faults().fails("VCI_CloseDevice")) return 0;
        // The device is moved out under the lock and closed after the lock is released.
        device = std::move(it->second);
        devices_.erase(it);
    }
    device->client.close();
    return 1;
}

uint32_t VciDeviceTable::initCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                 const VciInitConfig* config) {
    auto device = usable(deviceType, deviceIndex, canIndex, "VCI_InitCAN");
    if (!device || !config) return 0;
    // exchange clears started and returns its old value in one step; a running channel is stopped,
    // so transmit returns 0 until startCan is called again.
    if (device->started.exchange(false)) device->client.stop();
    // Any register values give a nonzero rate: the slowest is 16000000 / (128 * 25) = 5000. So the
    // bitrate == 0 test in startCan only catches a device that was never initialised.
    device->bitrate = bitrateFromTiming(config->timing0, config->timing1);
    return 1;
}

uint32_t VciDeviceTable::readBoardInfo(uint32_t deviceType, uint32_t deviceIndex,
                                       VciBoardInfo* info) {
    // Board information is not per channel, so channel 0 is passed to satisfy usable's check.
    auto device = usable(deviceType, deviceIndex, 0, "VCI_ReadBoardInfo");
    if (!device || !info) return 0;
    std::memset(info, 0, sizeof(*info));
    info->hardwareVersion = 0x0100;
    info->firmwareVersion = 0x0100;
    info->driverVersion = 0x0100;
    info->libraryVersion = 0x0100;
    info->canChannels = kChannels;
    // Device index 3 gives "SIMCAN0003".
    std::snprintf(info->serialNumber, sizeof(info->serialNumber), "SIMCAN%04u",
                  static_cast<unsigned>(deviceIndex));
    std::snprintf(info->productName, sizeof(info->productName), "Simulated USB-CAN");
    return 1;
}

uint32_t VciDeviceTable::startCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex) {
    auto device = usable(deviceType, deviceIndex, canIndex, "VCI_StartCAN");
    if (!device || device->bitrate == 0) return 0;  // a channel starts only once initialised
    if (!device->client.start(device->bitrate)) return 0;
    // started is set only after the client has started, so a failed start leaves transmit refusing
    // frames.
    device->started = true;
    return 1;
}

uint32_t VciDeviceTable::clearBuffer(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex) {
    auto device = usable(deviceType, deviceIndex, canIndex, "VCI_ClearBuffer");
    if (!device) return 0;
    device->client.clearFrames();
    return 1;
}

uint32_t VciDeviceTable::transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                  const VciCanFrame* frames, uint32_t count) {
    auto device = usable(deviceType, deviceIndex, canIndex, "VCI_Transmit");
    if (!device || !frames || !device->started) return 0;
    uint32_t taken = 0;
    // Stops at the first failed send and reports how many frames went out before it; if the third
    // of five fails, the result is 2.
    for (; taken < count; ++taken) {
        const VciCanFrame& in = frames[taken];
        simbus::Frame out;
        if (in.externFlag) {
            out.id = (in.id & simbus::kIdMask) | simbus::kIdExtended;
        } else {
            // A standard identifier keeps only its low 11 bits, so 0x923 goes out as 0x123.
            out.id = in.id & 0x7FF;
        }
        if (in.remoteFlag) out.id |= simbus::kIdRemote;
        // A dataLen above 8 is clamped to 8, so the copy never reads past data.
        out.len = std::min<uint8_t>(in.dataLen, 8);
        std::memcpy(out.data, in.data, out.len);
        if (!device->client.sendFrame(out)) break;
    }
    return taken;
}

uint32_t VciDeviceTable::receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t canIndex,
                                 VciCanFrame* frames, uint32_t capacity, int32_t waitMs) {
    auto device = usable(deviceType, deviceIndex, canIndex, "VCI_Receive");
    if (!device) return VCI_DEVICE_ERROR;
    // This check comes after the device check, so a missing device still reports VCI_DEVICE_ERROR
    // even with a null buffer.
    if (!frames || capacity == 0) return 0;
    uint32_t stored = 0;
    while (stored < capacity) {
        simbus::Frame in;
        // Only the first frame waits up to waitMs. Later frames are polled with 0, so the call
        // returns as soon as the queue runs dry.
        const auto result = device->client.receiveFrame(in, stored == 0 ? waitMs : 0);
        // Frames already stored are returned; the device error then shows on the next call.
        if (result == simbus::RecvResult::Gone) return stored == 0 ? VCI_DEVICE_ERROR : stored;
        if (result == simbus::RecvResult::Timeout) break;
        // A skipped error report stores nothing; while stored is still 0, the next pass waits the
        // full waitMs again.
        if (in.id & simbus::kIdError) continue;  // bus error reports are not frames here
        VciCanFrame& out = frames[stored++];
        std::memset(&out, 0, sizeof(out));
        out.id = in.id & simbus::kIdMask;
        // The 64-bit microsecond count is cut to 32 bits, which is why timeStamp wraps.
        out.timeStamp = static_cast<uint32_t>(in.timestampUs);
        out.timeFlag = 1;
        out.remoteFlag = (in.id & simbus::kIdRemote) ? 1 : 0;
        out.externFlag = (in.id & simbus::kIdExtended) ? 1 : 0;
        out.dataLen = std::min<uint8_t>(in.len, 8);
        std::memcpy(out.data, in.data, out.dataLen);
    }
    return stored;
}

}  // namespace controlcan

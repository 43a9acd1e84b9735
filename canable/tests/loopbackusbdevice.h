// A minimal gs_usb device for the simulator, for the tests of the simulated USB transport: it
// answers the vendor requests (CAN clock chosen by the test), records the bit timing and the
// mode, records and echoes each bulk OUT transfer and sends what the test pushes as bulk IN. It
// puts nothing on the CAN bus. Threads: the simulator's connection thread calls the UsbDevice
// members, the test calls the rest; mutex_ guards everything.
#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "gsusbrecords.h"
#include "usbdevice.h"

namespace gsusb {

class LoopbackUsbDevice : public sim::UsbDevice {
public:
    explicit LoopbackUsbDevice(uint32_t canClockHz = 48000000) : canClockHz_(canClockHz) {}

    simbus::HelloStatus claim(sim::UsbHost* host) override;
    void release(sim::UsbHost* host) override;
    void control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& outData) override;
    void bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) override;
    void bulkOutCancel(uint32_t transferId) override;
    simbus::GsUsbState state() const override;

    // While off, bulk OUT transfers are not taken and get no reply unless the host cancels them
    // (an adapter that stopped taking frames).
    void setTakeWrites(bool take);
    // Sends a bulk IN transfer to the holder; false when nobody holds the device.
    bool pushIn(const std::vector<uint8_t>& bytes);
    bool pushFrame(uint32_t canId, uint8_t dlc, uint8_t firstByte);
    bool timing(GsUsbTiming* timing) const;
    bool started() const;
    // Every bulk OUT transfer taken so far, as host frames.
    std::vector<GsUsbHostFrame> written() const;

private:
    const uint32_t canClockHz_;
    mutable std::mutex mutex_;
    sim::UsbHost* host_ = nullptr;
    bool takeWrites_ = true;
    bool haveTiming_ = false;
    GsUsbTiming timing_{};
    bool started_ = false;
    std::vector<GsUsbHostFrame> written_;
    std::set<uint32_t> untaken_;  // transfers not taken, until cancelled
};

}  // namespace gsusb

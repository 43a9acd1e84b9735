// A USB-CAN adapter through the ControlCAN library (device type 4). Created by upgrade_initDLL,
// owned by its Driver, which serialises openDevice and closeDevice; see idevice.h for the
// threads. The receive thread blocks in the library's receive call (a short wait, so a close is
// seen soon) and takes up to 2500 frames per call into its buffer.
#pragma once

#include <vector>

#include "controlcan.h"
#include "idevice.h"

namespace upgrade {

class DeviceForChuangxin : public IDevice {
public:
    DeviceForChuangxin();
    ~DeviceForChuangxin() override;

    int openDevice(int devIndex, int canIndex, int baudKbps) override;
    int closeDevice() override;

protected:
    int writeDataImp(const _upgrade_CanMsg& msg) override;
    void receiveThread() override;

private:
    const uint32_t m_devType = VCI_DEVICE_TYPE_USBCAN;
    uint32_t m_devIndex = 0;
    uint32_t m_canIndex = 0;
    std::vector<VciCanFrame> m_buffer;  // receive thread only
};

}  // namespace upgrade

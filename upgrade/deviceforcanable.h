// A CANable adapter through vk_canable (device type 11). Created by upgrade_initDLL, owned by its
// Driver, which serialises openDevice and closeDevice; see idevice.h for the threads.
// The receive thread waits in vk_canable's read, which waits without the library's lock, so
// sends go out while it waits.
#pragma once

#include "idevice.h"

namespace upgrade {

class DeviceForCanable : public IDevice {
public:
    ~DeviceForCanable() override;

    int openDevice(int devIndex, int canIndex, int baudKbps) override;
    int closeDevice() override;

protected:
    int writeDataImp(const _upgrade_CanMsg& msg) override;
    void receiveThread() override;

private:
    int m_devIndex = 0;
};

}  // namespace upgrade

// A CANable adapter through vk_canable (device type 11). Created by upgrade_initDLL, owned by its
// Driver, which serialises openDevice and closeDevice; see idevice.h for the threads.
// The receive thread reads without waiting (a waiting read would hold vk_canable's lock and
// hold up every send) and pauses on a condition variable when nothing came: briefly while a
// reply is awaited, longer when idle; a send ends the pause at once.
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

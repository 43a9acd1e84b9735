// Backend for adapter kind 11: CANable / candleLight adapters through the exports of vk_canable.
// Threads as IDriver; opened_ is touched only by open and close.
#pragma once

#include "candrvidriver.h"

namespace candrv {

class DriverForCanable : public IDriver {
public:
    // The CAN FD flag and data-phase rate are ignored: the CANable driver has no CAN FD.
    int canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd,
                candrv_DBaudrate dbaud) override;
    int canClose(unsigned devIndex) override;
    int canSend(unsigned devIndex, const _candrv_CanMsg* msg) override;
    int canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) override;

private:
    bool opened_ = false;
};

}  // namespace candrv

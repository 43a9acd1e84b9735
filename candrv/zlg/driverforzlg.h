// Backend for adapter kind 42: ZLG CAN-FD adapters through the zlgcan library (zlgcan.h),
// channel 0 of vendor device type 42, classic frames only. Sends, receives, opens and closes of
// any device indexes may run on several threads; the process-wide device map behind them has
// its own mutex, and the vendor calls run outside it with the handle copied out.
#pragma once

#include "candrvidriver.h"

namespace candrv {

class DriverForZlg : public IDriver {
public:
    int canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd,
                candrv_DBaudrate dbaud) override;
    int canClose(unsigned devIndex) override;
    int canSend(unsigned devIndex, const _candrv_CanMsg* msg) override;
    int canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) override;
};

}  // namespace candrv

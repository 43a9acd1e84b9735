// One kind of adapter behind the facade. Every call names the device index; a backend stores
// none. Open and close never overlap a send or receive on the same object (the facade's caller
// ensures it); one receive and any number of sends may overlap.
#pragma once

#include "candrv.h"

namespace candrv {

class IDriver {
public:
    virtual ~IDriver() = default;
    // 0 open, 1 not.
    virtual int canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd,
                        candrv_DBaudrate dbaud) = 0;
    // Always 0.
    virtual int canClose(unsigned devIndex) = 0;
    // 0 taken, 2 refused.
    virtual int canSend(unsigned devIndex, const _candrv_CanMsg* msg) = 0;
    // 0 one frame in *msg, 3 none within waitTime ms or a failure.
    virtual int canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) = 0;
};

}  // namespace candrv

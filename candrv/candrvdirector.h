// One open connection: a backend bound to a device index. The handle of the exports points to
// one. Threads as IDriver.
#pragma once

#include <cstdint>
#include <memory>

#include "candrvidriver.h"

namespace candrv {

class Director {
public:
    Director(std::shared_ptr<IDriver> driver, unsigned devIndex);

    int canOpen(candrv_Baudrate baud, bool canfd, candrv_DBaudrate dbaud);
    int canClose();
    int canSend(const _candrv_CanMsg* msg);
    int canReceive(_candrv_CanMsg* msg, unsigned waitTime);

private:
    std::shared_ptr<IDriver> driver_;
    uint32_t devIndex_;
};

}  // namespace candrv

/*
 * Forwards each call of one open connection to its backend together with the device index fixed at
 * construction, so the backend needs to store none; return codes pass through unchanged.
 */
#include "candrvdirector.h"

namespace candrv {

Director::Director(std::shared_ptr<IDriver> driver, unsigned devIndex)
    : driver_(std::move(driver)), devIndex_(devIndex) {}

int Director::canOpen(candrv_Baudrate baud, bool canfd, candrv_DBaudrate dbaud) {
    return driver_->canOpen(devIndex_, baud, canfd, dbaud);
}

int Director::canClose() { return driver_->canClose(devIndex_); }

int Director::canSend(const _candrv_CanMsg* msg) { return driver_->canSend(devIndex_, msg); }

int Director::canReceive(_candrv_CanMsg* msg, unsigned waitTime) {
    return driver_->canReceive(devIndex_, msg, waitTime);
}

}  // namespace candrv

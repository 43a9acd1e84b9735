// Backend for adapter kind 4: USB-CAN adapters through the ControlCAN library (controlcan.h),
// channel 0 of vendor device type 4. Threads as IDriver: open and close alone; a receive (the
// joint library's receive thread) may overlap sends. The fields set by open are read-only while
// sends and receives run; recovering_ and lastReopen_ belong to the receiving thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "candrvidriver.h"

namespace candrv {

class DriverForCan : public IDriver {
public:
    int canOpen(unsigned devIndex, candrv_Baudrate baud, bool canfd,
                candrv_DBaudrate dbaud) override;
    int canClose(unsigned devIndex) override;
    int canSend(unsigned devIndex, const _candrv_CanMsg* msg) override;
    int canReceive(unsigned devIndex, _candrv_CanMsg* msg, unsigned waitTime) override;

private:
    enum class SetupStep { Done, Init, BoardInfo, Start };

    // The channel set-up of an open, repeated after a device error: initialisation, board check
    // and start. Returns the step that failed (its result in *result), or Done.
    SetupStep configureChannel(unsigned devIndex, uint32_t* result);
    void recover(unsigned devIndex);

    uint32_t deviceType_ = 0;
    uint32_t canIndex_ = 0;
    bool opened_ = false;
    uint8_t timing0_ = 0;
    uint8_t timing1_ = 0;
    // Set from the first device error until a receive succeeds again, so a device that stays
    // away is reported once, not on every poll.
    std::atomic<bool> recovering_{false};
    // When the device was last reopened while recovering.
    std::chrono::steady_clock::time_point lastReopen_;
};

}  // namespace candrv

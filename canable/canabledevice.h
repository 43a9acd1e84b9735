// canable::Canable: one device index of vk_canable, binding a fresh USB scan to the adapter at
// that position. Lives in the device map; called under the API mutex (the read waiter it hands
// out is used without it).
#pragma once

#include <memory>

#include "canable.h"
#include "idriver.h"
#include "iinterface.h"

namespace canable {

class Canable {
public:
    // 0 open; 1 the adapter is missing or failed to open.
    int open(int devIndex, int kbps);
    // 0 closed; 1 no interface; 4 it was not open.
    int close();
    // 0 a frame; 1 no interface; 2 none.
    int receive(_canable_CanMsg* msg, unsigned timeoutMs);
    // What to wait on for receive to have something at once; null when there is nothing to wait
    // for (no interface, or not open).
    std::shared_ptr<gsusb::IUsbReadWaiter> readWaiter();
    // 0 sent; 1 no interface; 3 the write failed.
    int send(const _canable_CanMsg* msg);

private:
    std::shared_ptr<IDriver> driver_;
    std::shared_ptr<IInterface> interface_;
};

}  // namespace canable

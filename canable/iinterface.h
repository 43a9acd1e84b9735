// One CANable adapter as the device map sees it. Called under the API mutex of vk_canable; the
// read waiter it hands out is used without it.
#pragma once

#include <memory>
#include <string>

#include "canable.h"
#include "usbtransport.h"

namespace canable {

class IInterface {
public:
    virtual ~IInterface() = default;
    virtual bool open(unsigned bitrateBps) = 0;
    // Whether the interface was open.
    virtual bool close() = 0;
    virtual bool isOpen() = 0;
    // False: no data or remote frame within timeoutMs (*msg untouched); echoes and error frames
    // already followed by more are passed over.
    virtual bool receive(_canable_CanMsg* msg, unsigned timeoutMs) = 0;
    // What to wait on, without the API mutex, for receive to have something at once; null when
    // the interface is not open.
    virtual std::shared_ptr<gsusb::IUsbReadWaiter> readWaiter() = 0;
    virtual bool send(const _canable_CanMsg* msg) = 0;
    virtual std::string name() = 0;
};

}  // namespace canable

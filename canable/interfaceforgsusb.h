// A gs_usb adapter reached through the gs_usb host layer (gsusb.h). Owns its device record.
// Called under the API mutex of vk_canable, which also serialises the layer (the read waiter
// excepted).
#pragma once

#include <string>

#include "gsusbrecords.h"
#include "iinterface.h"

namespace canable {

class InterfaceForGsUsb : public IInterface {
public:
    // Takes over the record (released with gsusb_devFree on destruction).
    explicit InterfaceForGsUsb(GsUsbDevice* device);
    ~InterfaceForGsUsb() override;
    InterfaceForGsUsb(const InterfaceForGsUsb&) = delete;
    InterfaceForGsUsb& operator=(const InterfaceForGsUsb&) = delete;

    bool open(unsigned bitrateBps) override;
    bool close() override;
    bool isOpen() override;
    bool receive(_canable_CanMsg* msg, unsigned timeoutMs) override;
    std::shared_ptr<gsusb::IUsbReadWaiter> readWaiter() override;
    bool send(const _canable_CanMsg* msg) override;
    std::string name() override;

    std::wstring devicePath() const;

private:
    GsUsbDevice* device_;
    bool opened_ = false;
};

}  // namespace canable

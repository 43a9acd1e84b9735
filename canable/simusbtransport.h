// USB transport to the simulator's virtual gs_usb adapters: bus N's adapter has the path
// "sim:N". Each claimed adapter is one simulator connection (simbus::Client) speaking the USB
// messages; the submitted reads take the bulk IN transfers in order, oldest read first, as the
// layer asks for them. See usbtransport.h for the calling threads.
#pragma once

#include "usbtransport.h"

namespace gsusb {

class SimUsbTransport : public IUsbTransport {
public:
    std::vector<std::string> enumerate() override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<IUsbDevice> claim(const std::string& path) override;
};

}  // namespace gsusb

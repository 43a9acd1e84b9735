// USB transport to real CANable and candleLight adapters through libusb-1.0. Adapters are
// matched by their USB ids and named by their place on the USB tree ("usb:<bus>-<port>.<port>"),
// which stays the same while the adapter stays plugged into the same port. An adapter that a
// kernel driver or another process holds cannot be claimed. See usbtransport.h for threads.
#pragma once

#include "usbtransport.h"

namespace gsusb {

class LibusbTransport : public IUsbTransport {
public:
    std::vector<std::string> enumerate() override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<IUsbDevice> claim(const std::string& path) override;
};

}  // namespace gsusb

/*
 * Builds, on first call, the process-wide transport list: the libusb one first, then the
 * simulator's.
 */
#include "libusbtransport.h"
#include "simusbtransport.h"
#include "usbtransport.h"

namespace gsusb {

const std::vector<IUsbTransport*>& usbTransports() {
    static LibusbTransport realAdapters;
    static SimUsbTransport simulatedAdapters;
    static const std::vector<IUsbTransport*> transports{&realAdapters, &simulatedAdapters};
    return transports;
}

}  // namespace gsusb

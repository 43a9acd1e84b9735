/*
 * Forwards one device index's calls to the interface a fresh scan finds at `open`, turning its
 * true/false results into the export's numbered codes; until `open` has found one, every other
 * call answers 1.
 */
#include "canabledevice.h"

#include "canablelog.h"
#include "driverforgsusb.h"

namespace canable {

int Canable::open(int devIndex, int kbps) {
    driver_ = std::make_shared<DriverForGsUsb>();
    driver_->rescan();
    // A negative index would become a large unsigned position, so it is refused here.
    interface_ = devIndex < 0 ? nullptr : driver_->interfaceAt(static_cast<unsigned>(devIndex));
    if (!interface_) {
        CANABLE_LOG(ERROR) << "open failed, device didn't exist";
        return 1;
    }
    // `kbps` is in kbit/s, e.g. 1000 opens the interface at 1000000 bit/s.
    if (kbps <= 0 || !interface_->open(static_cast<unsigned>(kbps) * 1000u)) {
        CANABLE_LOG(ERROR) << "open failed";
        return 1;
    }
    CANABLE_LOG(INFO) << "open success";
    return 0;
}

int Canable::close() {
    if (!interface_) return 1;
    if (!interface_->close()) return 4;
    CANABLE_LOG(INFO) << "free dll";
    return 0;
}

int Canable::receive(_canable_CanMsg* msg, unsigned timeoutMs) {
    if (!interface_) return 1;
    return interface_->receive(msg, timeoutMs) ? 0 : 2;
}

std::shared_ptr<gsusb::IUsbReadWaiter> Canable::readWaiter() {
    return interface_ ? interface_->readWaiter() : nullptr;
}

int Canable::send(const _canable_CanMsg* msg) {
    if (!interface_) return 1;
    return interface_->send(msg) ? 0 : 3;
}

}  // namespace canable

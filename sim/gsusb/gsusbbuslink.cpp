/*
 * Makes one virtual gs_usb adapter a participant of a simulated bus: bus callbacks go on to the
 * adapter, and the adapter's channel start, stop and sends go to the bus under the participant id.
 * attach must run before the bus delivers anything, because the callbacks reach the adapter
 * through adapter_.
 */
#include "gsusbbuslink.h"

#include "virtualgsusb.h"

namespace gsusb_sim {

GsUsbBusLink::GsUsbBusLink(sim::Bus& bus) : bus_(bus) {}

GsUsbBusLink::~GsUsbBusLink() { detach(); }

void GsUsbBusLink::attach(VirtualGsUsb& adapter, const std::string& name) {
    adapter_ = &adapter;
    id_ = bus_.attach(this, name);
}

void GsUsbBusLink::detach() {
    // exchange lets only one caller detach when both stop and the destructor call it; id 0 means
    // not attached.
    const sim::Bus::ParticipantId id = id_.exchange(0);
    if (id != 0) {
        bus_.detach(id);
    }
}

void GsUsbBusLink::frameArrived(const simbus::Frame& frame) { adapter_->frameArrived(frame); }

void GsUsbBusLink::frameSent(const simbus::Frame& frame, uint64_t tag) {
    adapter_->frameSent(frame, tag);
}

// The adapter keeps the bus's clock (nowUs) for its timed transfers.
void GsUsbBusLink::tick(std::chrono::steady_clock::time_point) { adapter_->tick(); }

void GsUsbBusLink::startChannel(uint32_t bitRate) {
    if (const auto id = id_.load()) {
        bus_.start(id, bitRate);
    }
}

void GsUsbBusLink::stopChannel() {
    if (const auto id = id_.load()) {
        bus_.stop(id);
    }
}

bool GsUsbBusLink::send(const simbus::Frame& frame, uint64_t tag) {
    const auto id = id_.load();
    return id != 0 && bus_.send(id, frame, tag);
}

uint64_t GsUsbBusLink::nowUs() const { return bus_.nowUs(); }

}  // namespace gsusb_sim

// Puts a virtual gs_usb adapter on a simulator bus: a bus participant that forwards the bus's
// callbacks to the adapter, and the adapter's GsUsbBusPort onto the bus.
//
// Threads: attach/detach on the module's (main) thread; the Participant callbacks on the bus
// thread; the port members on any thread. The bus id is written by attach before the adapter can
// be reached by any host and read afterwards without a lock (atomic).
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "bus.h"
#include "gsusbbusport.h"
#include "participant.h"

namespace gsusb_sim {

class VirtualGsUsb;

class GsUsbBusLink : public sim::Participant, public GsUsbBusPort {
public:
    explicit GsUsbBusLink(sim::Bus& bus);
    ~GsUsbBusLink() override;  // detaches

    // Joins the bus as name; the bus then calls the adapter. Once only.
    void attach(VirtualGsUsb& adapter, const std::string& name);
    // Leaves the bus; no adapter callback runs after it returned. Idempotent.
    void detach();

    void frameArrived(const simbus::Frame& frame) override;
    void frameSent(const simbus::Frame& frame, uint64_t tag) override;
    void tick(std::chrono::steady_clock::time_point now) override;

    void startChannel(uint32_t bitRate) override;
    void stopChannel() override;
    bool send(const simbus::Frame& frame, uint64_t tag) override;
    uint64_t nowUs() const override;

private:
    sim::Bus& bus_;
    VirtualGsUsb* adapter_ = nullptr;  // set once, before the bus can call
    std::atomic<sim::Bus::ParticipantId> id_{0};
};

}  // namespace gsusb_sim

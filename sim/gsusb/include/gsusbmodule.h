// The vk_jointsim module of the virtual gs_usb adapters: one adapter on every bus, the option
// "--gsusb-clock" and the CONTROL word "gsusb". In-process tests use it too:
//   auto gsusb = gsusb_sim::makeGsUsbModule(); gsusb->start(testBus.simulator, error);
// and stop it (or destroy it) before the simulator stops.
//
// All members on the main thread (SimModule). The command handler runs on command threads; it
// shares the adapters with the module through State, whose mutex it holds while it runs and
// which stop() takes before it tears the adapters down, so the word stays safe (it then answers
// an error) even after the module is gone. Lock order: State::mutex, then the adapters' and the
// simulator's locks.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "gsusbbuslink.h"
#include "simmodule.h"
#include "virtualgsusb.h"

namespace gsusb_sim {

class GsUsbModule : public sim::SimModule {
public:
    GsUsbModule();
    ~GsUsbModule() override;  // stops

    void addOptions(sim::OptionTable& options) override;
    bool start(sim::Simulator& simulator, std::string& error) override;
    void stop() override;

    // The CAN clock every adapter starts with (also before start, for tests).
    bool setClock(uint32_t clockHz);

private:
    struct Slot {
        std::unique_ptr<GsUsbBusLink> link;
        std::unique_ptr<VirtualGsUsb> adapter;
    };
    struct State {
        std::mutex mutex;
        sim::Simulator* simulator = nullptr;
        std::vector<Slot> slots;  // index = bus; empty while stopped
    };

    static std::string command(State& state, const sim::Command& command);

    uint32_t clockHz_ = VirtualGsUsb::kDefaultClockHz;  // main thread, before start
    bool commandAdded_ = false;
    std::shared_ptr<State> state_;
};

std::unique_ptr<sim::SimModule> makeGsUsbModule();

}  // namespace gsusb_sim

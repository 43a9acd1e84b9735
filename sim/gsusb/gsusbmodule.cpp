/*
 * Owns one virtual gs_usb adapter and its bus link per simulated bus, gives each adapter to the
 * simulator as that bus's USB device, and registers the gsusb control command. start builds the
 * slots and stop takes them back. State is shared with the command handler through a shared_ptr,
 * so the handler's State outlives the module, and its mutex guards the slots against commands run
 * on other threads.
 */
#include "gsusbmodule.h"

#include "gsusbcommand.h"
#include "gsusbwire.h"

namespace gsusb_sim {

GsUsbModule::GsUsbModule() : state_(std::make_shared<State>()) {}

GsUsbModule::~GsUsbModule() { stop(); }

bool GsUsbModule::setClock(uint32_t clockHz) {
    // Only a clock that has a capability is recorded, and the adapters that start builds later
    // take it.
    if (!capabilityForClock(clockHz)) {
        return false;
    }
    clockHz_ = clockHz;
    return true;
}

void GsUsbModule::addOptions(sim::OptionTable& options) {
    options.add({"gsusb-clock", "HZ",
                 "CAN clock of the virtual gs_usb adapters: 16000000, 48000000 (default) or "
                 "170000000",
                 [this](const std::string& value, std::string& error) {
                     const auto hz = sim::parseNumber(value);
                     if (!hz || *hz <= 0 || *hz > UINT32_MAX ||
                         !setClock(static_cast<uint32_t>(*hz))) {
                         error = "the gs_usb clock is 16000000, 48000000 or 170000000";
                         return false;
                     }
                     return true;
                 }});
}

bool GsUsbModule::start(sim::Simulator& simulator, std::string& error) {
    std::vector<VirtualGsUsb*> adapters;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->simulator = &simulator;
        for (size_t bus = 0; bus < simulator.busCount(); ++bus) {
            Slot slot;
            slot.link = std::make_unique<GsUsbBusLink>(simulator.bus(bus));
            slot.adapter = std::make_unique<VirtualGsUsb>(*slot.link);
            slot.adapter->setClock(clockHz_);
            slot.link->attach(*slot.adapter, "gsusb");
            adapters.push_back(slot.adapter.get());
            state_->slots.push_back(std::move(slot));
        }
    }
    // setUsbDevice is called after the state lock is released, keeping that lock out of the
    // simulator's own locking.
    for (size_t bus = 0; bus < adapters.size(); ++bus) {
        simulator.setUsbDevice(bus, adapters[bus]);
    }
    // The word is registered only once; after a restart the same handler reads the new slots
    // through the same State.
    if (!commandAdded_) {
        commandAdded_ = simulator.commands().add(
            kGsUsbCommandWord, kGsUsbCommandUsage,
            [state = state_](const sim::Command& c) { return command(*state, c); });
        if (!commandAdded_) {
            error = std::string("the command word ") + kGsUsbCommandWord + " is taken";
            return false;
        }
    }
    return true;
}

void GsUsbModule::stop() {
    std::vector<Slot> slots;
    sim::Simulator* simulator = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Swapping empties the slots under the lock, so a command arriving now finds no bus and
        // replies with an error.
        slots.swap(state_->slots);
        simulator = state_->simulator;
    }
    // Hosts holding an adapter are disconnected and have released it when this returns.
    for (size_t bus = 0; bus < slots.size(); ++bus) {
        simulator->setUsbDevice(bus, nullptr);
    }
    // Links detach only after every adapter has been withdrawn from the simulator; the slots are
    // destroyed when this returns.
    for (Slot& slot : slots) {
        slot.link->detach();
    }
}

std::string GsUsbModule::command(State& state, const sim::Command& command) {
    const auto bus = command.number("bus");
    std::lock_guard<std::mutex> lock(state.mutex);
    // The bus index is checked against the live slots under the same lock that stop takes, so the
    // slot stays in place while the command runs.
    if (!bus || *bus < 0 || static_cast<size_t>(*bus) >= state.slots.size()) {
        return sim::commandError("bus= must name a bus with a gs_usb adapter");
    }
    const unsigned busIndex = static_cast<unsigned>(*bus);
    return runGsUsbCommand(*state.slots[busIndex].adapter, command, [&](bool unplugged) {
        simbus::FaultState faults;
        faults.unplugged = unplugged;
        state.simulator->setFaults(simbus::Kind::GsUsb, busIndex, faults);
    });
}

std::unique_ptr<sim::SimModule> makeGsUsbModule() { return std::make_unique<GsUsbModule>(); }

}  // namespace gsusb_sim

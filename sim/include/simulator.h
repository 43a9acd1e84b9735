// The simulator: its buses, the Unix-domain socket that adapters and tools join them through, the
// per-adapter fault table and the CONTROL command words. vk_jointsim runs one; tests start one
// in-process on a socket path of their own and stop it.
//
// Threads: start/stop from one controlling thread; everything else from any thread. One event
// loop (SocketServer) serves every connection; each bus has its bus thread. mutex_ guards the
// list of admitted connections, the fault table and the USB device table. Nothing is written to
// a socket under mutex_: messages for a connection (HELLO_REPLY, FAULTS) are only queued there.
// Lock order: Simulator::mutex_, then a USB device's own lock (claim, state) or a connection's
// send queue (never a bus lock while holding mutex_).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bus.h"
#include "commandregistry.h"
#include "simbusclient.h"
#include "simbusprotocol.h"
#include "socketserver.h"
#include "usbdevice.h"

namespace sim {

class Connection;

struct SimulatorConfig {
    std::string socketPath;  // empty: simbus::defaultSocketLocation(), its private directory made
    std::vector<uint32_t> bitrates{1000000};  // one entry per bus, bit/s
    bool pacing = false;
    uint32_t tickUs = 1000;
    // Capture of every frame; with several buses bus N writes "<stem>.N<extension>".
    std::string pcapPath;
};

class Simulator {
public:
    Simulator();
    ~Simulator();  // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the buses and listens on the socket. False with error set when the socket is held
    // by a live simulator, cannot be created (or its private directory fails its check), a pcap
    // file cannot be written or a thread cannot be started.
    bool start(const SimulatorConfig& config, std::string& error);
    // Closes every connection (clients see their device gone), stops the buses, removes the
    // socket file. Idempotent.
    void stop();

    const std::string& socketPath() const { return socketPath_; }
    size_t busCount() const { return buses_.size(); }
    // Valid between start() and stop().
    Bus& bus(size_t index) { return *buses_.at(index); }

    CommandRegistry& commands() { return commands_; }
    // Runs one CONTROL text (as the socket's CONTROL message does).
    std::string execute(const std::string& text) { return commands_.execute(text); }

    // The virtual gs_usb adapter of a bus (not owned). Replacing or removing it (nullptr) closes
    // the connections of the hosts that hold the old one and returns once they released it; a
    // module removes its device this way before destroying it. Without a device, gs_usb hosts
    // on that bus find it unplugged.
    void setUsbDevice(size_t bus, UsbDevice* device);
    // For LIST: the state of the bus's device, asked under mutex_ so that a device being removed
    // is never asked after setUsbDevice() returned. Unplugged when there is none.
    simbus::GsUsbState usbState(size_t bus) const;

    // Adapter faults of (kind, bus); changes are pushed to connected adapters as FAULTS.
    simbus::FaultState faults(simbus::Kind kind, unsigned bus) const;
    void setFaults(simbus::Kind kind, unsigned bus, const simbus::FaultState& state);

    // For connections, on the event loop. admit: the outcome of a HELLO, decided and queued
    // (HELLO_REPLY, then FAULTS when ok) under mutex_, so no fault change slips in between; a
    // gs_usb host claims the bus's USB device here. connectionEnded: a connection that is going
    // leaves the list.
    struct Admission {
        simbus::HelloStatus status = simbus::HelloStatus::NoSuchBus;
        UsbDevice* usbDevice = nullptr;
    };
    Admission admit(Connection& connection, simbus::Kind kind, unsigned bus);
    void connectionEnded(Connection* connection);

private:
    void registerBuiltinCommands();
    std::string adapterCommand(const Command& command);
    std::string busCommand(const Command& command);
    std::string faultsQuery() const;

    CommandRegistry commands_;
    std::string socketPath_;
    std::atomic<bool> running_{false};
    std::chrono::steady_clock::time_point origin_;
    std::vector<std::unique_ptr<Bus>> buses_;
    SocketServer server_{*this};  // stopped before the buses go

    mutable std::mutex mutex_;
    std::condition_variable connectionsChanged_;
    std::vector<Connection*> admitted_;
    std::map<std::pair<simbus::Kind, unsigned>, simbus::FaultState> faults_;
    std::map<size_t, UsbDevice*> usbDevices_;
};

}  // namespace sim

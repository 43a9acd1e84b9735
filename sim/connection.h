// One socket client of the simulator: an adapter channel, a tool or a gs_usb host. Its reader
// thread takes the client's messages and acts on them; as a bus participant it writes received
// frames back; as a UsbHost it carries the virtual gs_usb adapter's answers.
//
// Threads: the reader thread owns the join state (bus, participant id, USB device); the bus
// thread calls frameArrived; any thread may call the UsbHost members and sendFaults. writeMutex_
// guards socket writes. kind_, bus_ and admitted_ are guarded by the Simulator's mutex (set in
// Simulator::admit). Lock order: Simulator::mutex_, then writeMutex_.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "bus.h"
#include "participant.h"
#include "simbusclient.h"
#include "simbusprotocol.h"
#include "usbdevice.h"

namespace sim {

class Simulator;

class Connection : public Participant, public UsbHost {
public:
    Connection(Simulator& simulator, int fd);
    ~Connection() override;  // joins the reader thread, closes the socket

    void begin();
    // Ends the reader thread soon (the client sees the device gone).
    void shutdown();
    void join();

    void frameArrived(const simbus::Frame& frame) override;

    void controlReply(int32_t result, const std::vector<uint8_t>& inData) override;
    void bulkOutReply(uint32_t transferId, int32_t bytesTaken) override;
    void bulkIn(const std::vector<uint8_t>& bytes) override;

    // Sends FAULTS and applies "unplugged" to the frame flow.
    void sendFaults(const simbus::FaultState& state);
    bool send(simbus::MsgType type, const std::vector<uint8_t>& payload);

    // Guarded by Simulator::mutex_.
    simbus::Kind kind_ = simbus::Kind::Tool;
    unsigned bus_ = 0;
    bool admitted_ = false;

private:
    void readerLoop();
    void onHello(const simbus::Message& msg);
    void onStart(const simbus::Message& msg);
    void onFrame(const simbus::Message& msg);
    void onUsbControl(const simbus::Message& msg);
    void onUsbBulkOut(const simbus::Message& msg);
    void onList();
    void leave();

    Simulator& simulator_;
    const int fd_;
    std::thread reader_;
    std::mutex writeMutex_;
    std::atomic<bool> unplugged_{false};

    // Reader thread only.
    bool joined_ = false;
    Bus* busPtr_ = nullptr;
    Bus::ParticipantId participantId_ = 0;
    UsbDevice* usbDevice_ = nullptr;
};

}  // namespace sim

// One socket client of the simulator: an adapter channel, a tool or a gs_usb host. The
// simulator's event loop (SocketServer) hands it what the client sent and writes what is queued
// for it; as a bus participant it queues the frames the client receives; as a UsbHost it queues
// the virtual gs_usb adapter's answers. Nothing here waits for the client: frames it does not
// read in time are lost and reported to it (SendQueue), and a frame that would have to wait for
// room on a full bus is kept back, with everything behind it, until the bus has drained.
//
// Threads: the event loop calls event, service, wantedEvents, finished, waitingForBus and
// destroys the connection; the bus thread calls frameArrived; any thread may call the UsbHost
// members, post, sendFaults and shutdown. kind_ and bus_ are guarded by the Simulator's mutex
// (set in Simulator::admit). Lock order: Simulator::mutex_, then the send
// queue's lock, then the server's wake lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "bus.h"
#include "participant.h"
#include "sendqueue.h"
#include "simbusclient.h"
#include "simbusprotocol.h"
#include "usbdevice.h"

namespace sim {

class Simulator;
class SocketServer;

class Connection : public Participant, public UsbHost {
public:
    // fd: the accepted, non-blocking socket, closed by the destructor. id: the server's key.
    Connection(Simulator& simulator, SocketServer& server, int fd, uint64_t id);
    // Leaves the bus and the USB device, tells the simulator, closes the socket.
    ~Connection() override;

    int fd() const { return fd_; }
    uint64_t id() const { return id_; }

    // Event loop. event: epoll reported these events for the socket; reads once when reading is
    // due, then services. service: writes what is queued and handles the messages read so far,
    // as far as the client's queue and the bus allow.
    void event(uint32_t epollEvents);
    void service();
    // The epoll events the connection waits for now (0 while it waits for its bus).
    uint32_t wantedEvents() const;
    // The client hung up and the connection has nothing left to do: the loop destroys it.
    bool finished() const;
    bool hungUp() const { return hungUp_; }
    bool waitingForBus() const { return waitingForBus_; }

    // Any thread: the connection ends soon (the client sees the device gone).
    void shutdown();

    void frameArrived(const simbus::Frame& frame) override;

    void controlReply(int32_t result, const std::vector<uint8_t>& inData) override;
    void bulkOutReply(uint32_t transferId, int32_t bytesTaken) override;
    void bulkIn(const std::vector<uint8_t>& bytes) override;

    // Queues FAULTS and applies "unplugged" to the frame flow.
    void sendFaults(const simbus::FaultState& state);
    // Queues a message the client must get (a reply).
    void post(simbus::MsgType type, const std::vector<uint8_t>& payload);

    // Guarded by Simulator::mutex_.
    simbus::Kind kind_ = simbus::Kind::Tool;
    unsigned bus_ = 0;

private:
    void pump();
    void writeQueued();
    bool outputFull() const;  // event loop only
    bool carriesFrames(const simbus::Message& msg) const;
    void handle(const simbus::Message& msg);
    void onHello(const simbus::Message& msg);
    void onStart(const simbus::Message& msg);
    void onFrame(const simbus::Message& msg);
    void onUsbControl(const simbus::Message& msg);
    void onUsbBulkOut(const simbus::Message& msg);
    void onUsbBulkOutCancel(const simbus::Message& msg);
    void onList();
    void leave();
    void queued(bool wasEmpty);

    Simulator& simulator_;
    SocketServer& server_;
    const int fd_;
    const uint64_t id_;
    SendQueue out_;
    std::atomic<bool> unplugged_{false};
    std::atomic<bool> stopRequested_{false};

    // Event loop only.
    simbus::MessageReader reader_;
    std::optional<simbus::Message> pending_;  // kept back until its bus has room
    bool inputEnded_ = false;                 // the client sends no more
    bool closeAfterWrite_ = false;            // no more input is handled
    bool writeBlocked_ = false;
    bool writeFailed_ = false;
    bool hungUp_ = false;
    bool waitingForBus_ = false;
    bool joined_ = false;
    Bus* busPtr_ = nullptr;  // a FRAME participant's bus
    Bus::ParticipantId participantId_ = 0;
    Bus* frameBus_ = nullptr;  // where this client's frames go: busPtr_ or its gs_usb adapter's
    UsbDevice* usbDevice_ = nullptr;
};

}  // namespace sim

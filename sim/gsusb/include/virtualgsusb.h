// The virtual gs_usb adapter of one simulated bus: the device side of the gs_usb protocol. The
// simulator hands it the USB messages of the one host connection that holds it (sim::UsbDevice);
// it answers through that host (sim::UsbHost) and reaches the bus only through a GsUsbBusPort.
// Frames the host writes go out on the bus and come back to the host as echoes carrying the
// host's echo id once they went out; frames from the bus reach the host with echo id 0xFFFFFFFF,
// 24 bytes long when the channel was started with hardware time stamps, 20 bytes otherwise.
// Fault hooks (failing or short requests, an ignored, busy or late bulk write, odd transfers,
// unplugging) are set by the simulator's "gsusb" control word.
// A bulk OUT transfer is answered exactly once: when it is taken, or later (a late reply, a busy
// endpoint: the bus's tick answers it when its time has come), or when the host cancels it first.
//
// Threads: claim/release/control/bulkOut/bulkOutCancel on the host connection's thread;
// frameArrived, frameSent and tick on the bus thread; everything else on any thread. mutex_
// guards all state and is held while answering the host, so no host call runs after release()
// returned. channelMutex_ serialises the changes of the channel's bus rate with the port's
// start/stop calls, which run without mutex_. Lock order: channelMutex_, then mutex_. port_.send()
// runs with no lock held.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gsusbbusport.h"
#include "gsusbwire.h"
#include "usbdevice.h"

namespace gsusb_sim {

class VirtualGsUsb : public sim::UsbDevice {
public:
    static constexpr uint32_t kDefaultClockHz = 48000000;

    // Odd bulk IN transfers the "inject" fault hands to the host.
    enum class Injection {
        Truncated,     // a received frame cut to 19 bytes
        ErrorFrame,    // an error frame (CAN id bit 29)
        LengthAbove8,  // a received frame whose length code is above 8
    };

    // port must outlive the adapter.
    explicit VirtualGsUsb(GsUsbBusPort& port);

    simbus::HelloStatus claim(sim::UsbHost* host) override;
    void release(sim::UsbHost* host) override;
    void control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& outData) override;
    void bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) override;
    void bulkOutCancel(uint32_t transferId) override;
    simbus::GsUsbState state() const override;

    // Bus side: a frame of another participant, this adapter's own frame having gone out, and
    // the bus's tick (the transfers whose time has come are answered or taken).
    void frameArrived(const simbus::Frame& frame);
    void frameSent(const simbus::Frame& frame, uint64_t tag);
    void tick();

    // 16, 48 or 170 MHz. False for another clock or while a host holds the adapter. A new clock
    // forgets the bit timing.
    bool setClock(uint32_t clockHz);

    // The request answers -1 (stalled) and has no effect.
    bool setRequestFails(uint8_t request, bool on);
    // The request reports only this many bytes (IN data cut to them); nullopt: full length.
    bool setRequestShort(uint8_t request, std::optional<uint16_t> bytes);
    // Bulk OUT transfers are never taken: no reply unless the host cancels them (0 bytes), and
    // their frames never go out.
    void setBulkOutIgnored(bool on);
    // Each bulk OUT transfer is taken at once (its frame goes out) but answered only lateMs
    // later, unless the host cancels it first (answered at once with its bytes). 0: off.
    void setBulkOutLateMs(uint32_t lateMs);
    // Each bulk OUT transfer is taken only busyMs after it came, in order behind the ones
    // before it (the endpoint refuses it meanwhile, as a full adapter's does); its frame goes
    // out then. A cancel before that withholds it for good (answered with 0 bytes). 0: off.
    void setBulkOutBusyMs(uint32_t busyMs);
    // Unplugged: the adapter vanishes for new hosts and fails every transfer of the host that
    // held it, also after it is plugged in again, until that host lets go.
    void setUnplugged(bool on);
    // Every fault off, the adapter plugged in.
    void clearFaults();
    // False when no host holds a started channel.
    bool inject(Injection injection, uint8_t lengthCode = 9);

    // One line for the "gsusb" status query.
    std::string describe() const;

private:
    struct RequestFault {
        bool fails = false;
        std::optional<uint16_t> shortBytes;
    };
    struct Reply {
        int32_t result = -1;
        std::vector<uint8_t> data;
        bool channelChanged = false;
    };
    // A bulk OUT transfer not answered yet.
    struct PendingTransfer {
        enum class Stage {
            Waiting,  // not taken: the endpoint is busy until dueUs
            Ignored,  // never taken
            Taken,    // its frame went out; the reply is due at dueUs
        };
        uint32_t transferId;
        std::vector<uint8_t> bytes;
        Stage stage;
        uint64_t dueUs;
    };
    // A frame taken from the host, to go out on the bus with its echo tag.
    struct Outgoing {
        simbus::Frame frame;
        uint64_t tag;
    };
    static constexpr size_t kRequestSlots = 7;  // request numbers 0..6
    // Transfers held unanswered at most; beyond, a transfer fails at once (-1).
    static constexpr size_t kMaxPendingTransfers = 64;

    // Callers hold mutex_.
    Reply handleRequest(const simbus::UsbSetup& setup, const std::vector<uint8_t>& out);
    Reply handleMode(const std::vector<uint8_t>& out);
    uint32_t channelRate() const;
    bool frameBytesWithTimestamp() const;
    static HostFrame receivedFrame(uint32_t canId, uint8_t dlc, const uint8_t* data,
                                   uint64_t timestampUs);
    // After a change of the channel under channelMutex_: tells the port the rate mutex_ holds.
    void applyChannel(std::unique_lock<std::mutex>& stateLock);
    // Takes a transfer from the host: answers it (now, or at its late reply) and returns its
    // frame when that goes out on the bus. Callers hold mutex_.
    std::optional<Outgoing> takeTransfer(uint32_t transferId, const std::vector<uint8_t>& bytes,
                                         uint64_t nowUs);
    // Answers every transfer held unanswered (an unplugged adapter fails those it has not
    // taken). Callers hold mutex_.
    void answerPending();

    GsUsbBusPort& port_;

    std::mutex channelMutex_;
    mutable std::mutex mutex_;
    sim::UsbHost* host_ = nullptr;
    bool hostStale_ = false;   // the host held the adapter when it was unplugged
    uint32_t generation_ = 0;  // a new one drops the echoes of frames sent before it
    Capability capability_;
    std::optional<BitTiming> timing_;
    bool started_ = false;
    uint32_t modeFlags_ = 0;
    uint32_t portRate_ = 0;  // what the port was last told (0: stopped); channelMutex_
    std::array<RequestFault, kRequestSlots> requestFaults_{};
    bool bulkOutIgnored_ = false;
    uint32_t bulkOutLateMs_ = 0;
    uint32_t bulkOutBusyMs_ = 0;
    std::deque<PendingTransfer> pending_;  // in the order the host sent them
    bool unplugged_ = false;
};

}  // namespace gsusb_sim

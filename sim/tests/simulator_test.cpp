// The simulator behind its socket, as a client sees it: socket rules, HELLO answers, LIST,
// CONTROL, FAULTS pushes, the USB hook for the virtual gs_usb adapter, and stopping.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "recorder.h"
#include "simbusclient.h"
#include "testbus.h"

namespace {

using simbus::Client;
using simbus::HelloStatus;
using simbus::Kind;
using simtest::makeFrame;

// Bus 0 runs at 1 Mbit/s and bus 1 at 250 kbit/s; LIST reports two buses for this config.
sim::SimulatorConfig twoBuses() {
    sim::SimulatorConfig config;
    config.bitrates = {1000000, 250000};
    return config;
}

TEST(SimulatorSocket, IsOwnerOnlyNotStolenFromALiveSimulatorAndReplacedWhenStale) {
    sim::TestBus bus;
    struct stat st {};
    ASSERT_EQ(::stat(bus.path().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits and leaves only the permissions, which must allow
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sim::Simulator second;
    sim::SimulatorConfig config;
    config.socketPath = bus.path();
    std::string error;
    // The first simulator still accepts on the path, so the second start must fail instead of
    // taking the path over.
    EXPECT_FALSE(second.start(config, error));
    EXPECT_EQ(error, "a simulator already listens on " + bus.path());

    bus.simulator.stop();
    EXPECT_NE(::stat(bus.path().c_str(), &st), 0) << "the socket file goes with the simulator";

    // A socket file whose simulator died without removing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, bus.path().c_str());
    // Binding creates a socket file with nothing listening behind it; after close the file stays,
    // and start must treat it as stale and replace it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    EXPECT_TRUE(second.start(config, error)) << error;
    second.stop();

    // A regular file at the path is refused rather than replaced, so the test unlinks it itself.
    std::ofstream(bus.path()) << "not a socket";
    EXPECT_FALSE(second.start(config, error));
    EXPECT_EQ(error, bus.path() + " exists and is not a socket");
    ::unlink(bus.path().c_str());
}

TEST(Simulator, AnswersHelloWithTheBusRateOrWhyNot) {
    sim::TestBus bus(twoBuses());
    // Only zlg on bus 1 is unplugged; the zlg row for bus 0 shows the fault stays with the bus it
    // names.
    ASSERT_EQ(bus.simulator.execute("adapter kind=zlg bus=1 unplugged on"), "ok");
    struct Row {
        Kind kind;
        uint8_t bus;
        HelloStatus status;
        uint32_t bitrate;
    };
    // Unplugged still reports the bus rate, e.g. 250000 for zlg on bus 1, while NoSuchBus carries
    // bitrate 0.
    const Row rows[] = {
        {Kind::ControlCan, 0, HelloStatus::Ok, 1000000},
        {Kind::Tool, 1, HelloStatus::Ok, 250000},
        {Kind::Zlg, 0, HelloStatus::Ok, 1000000},
        {Kind::Zlg, 1, HelloStatus::Unplugged, 250000},
        {Kind::ControlCan, 2, HelloStatus::NoSuchBus, 0},
        {Kind::GsUsb, 0, HelloStatus::Unplugged, 1000000},  // no virtual adapter attached
    };
    // Each row uses a new connection, so one HELLO answer cannot leak into the next row.
    for (const Row& row : rows) {
        Client client;
        ASSERT_TRUE(client.connect(bus.path()));
        const auto hello = client.hello(row.kind, row.bus, "probe");
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->status, row.status) << int(row.kind) << " " << int(row.bus);
        EXPECT_EQ(hello->bitrate, row.bitrate);
    }
}

TEST(Simulator, CarriesFramesBetweenSocketAndInProcessParticipants) {
    // Locals are destroyed in reverse order, so declaring joint before bus keeps it alive until
    // the simulator has stopped calling it.
    simtest::Recorder joint;  // outlives the simulator it is attached to
    sim::TestBus bus;
    sim::Bus& b = bus.simulator.bus(0);
    const auto id = b.attach(&joint, "joint 1");
    b.start(id, 1000000);

    Client tool;
    ASSERT_TRUE(tool.connect(bus.path()));
    ASSERT_TRUE(tool.hello(Kind::Tool, 0, "logger"));
    EXPECT_TRUE(tool.start(1000000));
    simbus::Frame frame = makeFrame(0x601, 8, 0x40);
    // The simulator must clamp the length: the frame reaches joint with len 8.
    frame.len = 15;  // a classic frame carries 8 bytes at most
    ASSERT_TRUE(tool.sendFrame(frame));
    ASSERT_EQ(joint.waitArrived(1), 1u);
    EXPECT_EQ(joint.arrived()[0].id, 0x601u);
    EXPECT_EQ(joint.arrived()[0].len, 8);

    // The remote flag is ORed into the id and must reach the socket client unchanged.
    ASSERT_TRUE(b.send(id, makeFrame(0x581 | simbus::kIdRemote, 4)));
    simbus::Frame in;
    ASSERT_EQ(tool.receiveFrame(in, 1000), simbus::RecvResult::Ok);
    EXPECT_EQ(in.id, 0x581u | simbus::kIdRemote);
    // A non-zero timestamp shows the frame was stamped on its way to the client.
    EXPECT_GT(in.timestampUs, 0u);

    const auto reply = tool.control("participants bus=0");
    ASSERT_TRUE(reply);
    // The reply lists each participant on its own line after "ok", with its name and the rate it
    // started at.
    EXPECT_EQ(*reply, "ok joint 1 (started 1000000)\nlogger (started 1000000)");
}

TEST(Simulator, ListsBusesAndAnswersControlTexts) {
    sim::TestBus bus(twoBuses());
    Client tool;
    ASSERT_TRUE(tool.connect(bus.path()));
    const auto buses = tool.list();  // answered before HELLO as well
    ASSERT_TRUE(buses);
    ASSERT_EQ(buses->size(), 2u);
    EXPECT_EQ((*buses)[1].bitrate, 250000u);
    EXPECT_EQ((*buses)[0].gsUsb, simbus::GsUsbState::Unplugged);

    // The handler reads node from the parsed options; the usage text also shows up in help, as
    // checked at the end.
    bus.simulator.commands().add(
        "joint", "bus=<n> node=<id> silent on|off",
        [](const sim::Command& c) { return sim::commandOk("node " + c.options.at("node")); });
    // Order matters: the later queries read back what earlier rows set, e.g. "bus bus=1" reports
    // drop=10, and "faults" lists both faults in force as command texts, one per line, while
    // rejected rows like drop 101 or VCI_Bogus leave no trace.
    const std::pair<const char*, const char*> exchanges[] = {
        {"joint bus=0 node=1 silent on", "ok node 1"},
        {"adapter kind=controlcan bus=0 fail VCI_StartCAN on", "ok"},
        {"adapter kind=controlcan bus=0 fail VCI_Bogus on",
         "error: no call VCI_Bogus in controlcan"},
        {"adapter kind=gsusb bus=0 unplugged on", "error: kind= must be controlcan or zlg"},
        {"adapter kind=zlg bus=1 unplugged maybe", "error: unplugged takes on or off"},
        {"bus bus=1 drop 10", "ok"},
        {"bus bus=1 drop 101", "error: drop takes a percentage 0..100"},
        {"bus bus=2 drop 1", "error: bus= must name an existing bus"},
        {"bus bus=1", "ok rate=250000 drop=10"},
        {"adapter kind=controlcan bus=0", "ok unplugged=off fail=VCI_StartCAN"},
        {"faults", "ok adapter kind=controlcan bus=0 fail VCI_StartCAN on\nbus bus=1 drop 10"},
        {"frobnicate", "error: unknown command frobnicate"},
    };
    // An absent reply compares unequal to the expected text, so a lost answer fails its row.
    for (const auto& [text, expected] : exchanges) EXPECT_EQ(tool.control(text), expected) << text;
    const auto help = tool.control("help");
    ASSERT_TRUE(help);
    EXPECT_NE(help->find("joint bus=<n> node=<id> silent on|off"), std::string::npos);
}

TEST(Simulator, PushesFaultChangesToTheAdaptersTheyConcern) {
    sim::TestBus bus(twoBuses());
    Client usbcan;
    Client other;
    ASSERT_TRUE(usbcan.connect(bus.path()));
    ASSERT_TRUE(other.connect(bus.path()));
    // The fault is set before either HELLO, so it has to arrive with the HELLO answer, and only to
    // the controlcan client on bus 0.
    ASSERT_TRUE(bus.simulator.execute("adapter kind=controlcan bus=0 fail VCI_Receive on") == "ok");
    ASSERT_TRUE(usbcan.hello(Kind::ControlCan, 0, "a"));
    ASSERT_TRUE(other.hello(Kind::ControlCan, 1, "b"));
    EXPECT_TRUE(usbcan.faults().fails("VCI_Receive")) << "faults in force at HELLO";
    EXPECT_FALSE(other.faults().fails("VCI_Receive"));
    ASSERT_EQ(bus.simulator.execute("adapter kind=controlcan bus=0 unplugged on"), "ok");
    simbus::Frame in;
    // Unplugging ends the receive with Gone instead of a timeout, and the bus 1 client stays
    // plugged.
    EXPECT_EQ(usbcan.receiveFrame(in, 2000), simbus::RecvResult::Gone);
    EXPECT_TRUE(usbcan.faults().unplugged);
    EXPECT_FALSE(other.faults().unplugged);
    ASSERT_EQ(bus.simulator.execute("adapter kind=controlcan bus=0 clear"), "ok");
    // The clear reaches the client asynchronously; this polls up to 200 × 5 ms = 1 s for the
    // unplugged flag to drop.
    for (int i = 0; i < 200 && usbcan.faults().unplugged; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Timeout rather than Gone shows the connection works again.
    EXPECT_EQ(usbcan.receiveFrame(in, 20), simbus::RecvResult::Timeout) << "plugged in again";
}

// A stand-in for the virtual gs_usb adapter: answers every request and echoes bulk transfers.
class FakeUsbDevice : public sim::UsbDevice {
public:
    // One host at a time: a second claim gets AdapterBusy until the first host releases.
    simbus::HelloStatus claim(sim::UsbHost* host) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (host_) return simbus::HelloStatus::AdapterBusy;
        host_ = host;
        return simbus::HelloStatus::Ok;
    }
    void release(sim::UsbHost* host) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A release from a host that does not hold the device changes nothing.
        if (host_ == host) host_ = nullptr;
    }
    void control(const simbus::UsbSetup& setup, const std::vector<uint8_t>& out) override {
        // The reply is setup.length bytes each equal to setup.request, with result out.size() +
        // in.size(); for setup {0xC1, 4, 0, 0, 40} and no out data that is 40 bytes of 4 and
        // result 40.
        std::vector<uint8_t> in(setup.length, setup.request);
        host()->controlReply(static_cast<int32_t>(out.size() + in.size()), in);
    }
    void bulkOut(uint32_t transferId, const std::vector<uint8_t>& bytes) override {
        // The transfer is acknowledged with its byte count and then sent back as bulk-in, which
        // the test reads through receiveBulkIn.
        host()->bulkOutReply(transferId, static_cast<int32_t>(bytes.size()));
        host()->bulkIn(bytes);
    }
    simbus::GsUsbState state() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return host_ ? simbus::GsUsbState::InUse : simbus::GsUsbState::Free;
    }

private:
    // The pointer is read under the lock but used after it is released, so calls into the host do
    // not hold mutex_.
    sim::UsbHost* host() {
        std::lock_guard<std::mutex> lock(mutex_);
        return host_;
    }
    // mutable so that the const state() can lock it.
    mutable std::mutex mutex_;
    sim::UsbHost* host_ = nullptr;
};

TEST(Simulator, HandsAGsUsbHostsMessagesToTheBusUsbDevice) {
    sim::TestBus bus;
    FakeUsbDevice device;
    bus.simulator.setUsbDevice(0, &device);

    Client host;
    Client second;
    ASSERT_TRUE(host.connect(bus.path()));
    const auto hello = host.hello(Kind::GsUsb, 0, "gs_usb host");
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->status, HelloStatus::Ok);
    // A gs_usb host is started through the adapter, so the plain start call is refused.
    EXPECT_FALSE(host.start(1000000)) << "a gs_usb host starts through the adapter";
    ASSERT_TRUE(second.connect(bus.path()));
    // The second HELLO for the same bus reaches claim while the first host holds the device.
    EXPECT_EQ(second.hello(Kind::GsUsb, 0, "second")->status, HelloStatus::AdapterBusy);
    EXPECT_EQ(host.list()->at(0).gsUsb, simbus::GsUsbState::InUse);

    simbus::UsbSetup setup{0xC1, 4, 0, 0, 40};
    const auto reply = host.usbControl(setup, {});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 40);
    EXPECT_EQ(reply->data, std::vector<uint8_t>(40, 4));

    const std::vector<uint8_t> transfer(24, 0x5A);
    // The returned length is the count bulkOut passed to bulkOutReply, 24 here.
    EXPECT_EQ(host.usbBulkOut(7, transfer), 24);
    std::vector<uint8_t> in;
    ASSERT_EQ(host.receiveBulkIn(in, 1000), simbus::RecvResult::Ok);
    EXPECT_EQ(in, transfer);

    // Removing the device closes its host first, so the device can go away safely.
    bus.simulator.setUsbDevice(0, nullptr);
    // Gone shows the host's connection was closed when the device was removed; Free below shows
    // release was called for it.
    EXPECT_EQ(host.receiveBulkIn(in, 1000), simbus::RecvResult::Gone);
    EXPECT_EQ(device.state(), simbus::GsUsbState::Free);
}

TEST(Simulator, StoppingClosesEveryConnectionAndSkipsUnknownMessages) {
    sim::TestBus bus;
    Client tool;
    ASSERT_TRUE(tool.connect(bus.path()));
    // A message type the simulator does not know is skipped, the stream stays in step.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, bus.path().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // 0x55 is no message type the simulator knows; the LIST right after it is still answered, so
    // the unknown message was skipped by its length.
    ASSERT_TRUE(simbus::writeMessage(fd, static_cast<simbus::MsgType>(0x55), {1, 2, 3}));
    ASSERT_TRUE(simbus::writeMessage(fd, simbus::MsgType::List, {}));
    simbus::Message msg;
    ASSERT_TRUE(simbus::readMessage(fd, msg));
    EXPECT_EQ(msg.type, simbus::MsgType::ListReply);
    ::close(fd);

    ASSERT_TRUE(tool.hello(Kind::Tool, 0, "tool"));
    bus.simulator.stop();
    simbus::Frame in;
    EXPECT_EQ(tool.receiveFrame(in, 2000), simbus::RecvResult::Gone);
    // After stop the connection is gone, so sending fails as well.
    EXPECT_FALSE(tool.sendFrame(makeFrame(1, 0)));
}

TEST(SimbusProtocol, FrameRecordRoundTripsAndHasItsLayout) {
    simbus::Frame frame = makeFrame(0x80000123, 5, 0x10);
    frame.timestampUs = 0x0102030405060708ull;
    uint8_t bytes[simbus::kFrameRecordSize];
    simbus::encodeFrame(frame, bytes);
    // Layout: id little-endian in bytes 0-3 (0x80000123), len in byte 4, zeros in 5-7, the eight
    // data bytes in 8-15, timestamp little-endian in 16-23.
    const uint8_t expected[] = {0x23, 0x01, 0x00, 0x80, 5,    0,    0,    0,
                                0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(expected)));
    const simbus::Frame back = simbus::decodeFrame(bytes);
    EXPECT_EQ(back.id, frame.id);
    EXPECT_EQ(back.len, 5);
    EXPECT_EQ(back.timestampUs, frame.timestampUs);
    EXPECT_EQ(0, std::memcmp(back.data, frame.data, 8));

    // The Reader sees only three bytes: u16 takes 0x23, 0x01 giving 0x0123, the u32 then finds one
    // byte left, yields 0 and leaves ok() false.
    simbus::Reader r(expected, 3);
    EXPECT_EQ(r.u16(), 0x0123);
    EXPECT_EQ(r.u32(), 0u) << "a read past the end yields 0";
    EXPECT_FALSE(r.ok());
}

}  // namespace

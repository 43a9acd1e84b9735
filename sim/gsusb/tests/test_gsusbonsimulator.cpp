// The virtual gs_usb adapter inside a real in-process simulator: a gs_usb host and a tool joined
// over the socket, the "gsusb" control word, LIST and the one-host rule.
#include <chrono>
#include <memory>
#include <thread>

#include "gsusbmodule.h"
#include "gsusbtesthost.h"
#include "simbusclient.h"
#include "testbus.h"

namespace gsusb_sim::test {
namespace {

using namespace std::chrono_literals;
using simbus::Client;

// Upper bound on every wait for something a test expects to arrive.
constexpr int kWaitMs = 2000;
constexpr int kQuietMs = 150;  // how long "nothing arrives" is watched

// Each test gets a fresh TestBus with the module started on it and a tool client joined and
// started at 500000, so the tool sees what the adapter on bus 0 puts on the bus at that rate.
class GsUsbOnSimulatorTest : public testing::Test {
protected:
    void SetUp() override {
        sim::SimulatorConfig config;
        config.bitrates = {500000, 250000};
        bus = std::make_unique<sim::TestBus>(config);
        std::string error;
        // The module starts before any client connects, so an adapter is in place when a host says
        // hello.
        ASSERT_TRUE(module.start(bus->simulator, error)) << error;
        ASSERT_TRUE(tool.connect(bus->path()));
        const auto joined = tool.hello(simbus::Kind::Tool, 0, "tool");
        ASSERT_TRUE(joined && joined->status == simbus::HelloStatus::Ok);
        ASSERT_TRUE(tool.start(500000));
    }
    void TearDown() override {
        // Clients close first, then the module stops, then the bus goes, so the module is stopped
        // before the simulator.
        host.close();
        tool.close();
        module.stop();
        bus.reset();
    }

    // Nullopt when connect or hello gets no answer, kept apart from a refusal status such as
    // AdapterBusy.
    std::optional<simbus::HelloStatus> join(Client& client, uint8_t busIndex) {
        if (!client.connect(bus->path())) {
            return std::nullopt;
        }
        const auto reply = client.hello(simbus::Kind::GsUsb, busIndex, "host");
        return reply ? std::optional(reply->status) : std::nullopt;
    }
    int32_t control(Client& client, Request r, uint16_t value, uint16_t length,
                    const std::vector<uint8_t>& out = {}) {
        const auto reply = client.usbControl(setupOf(r, value, length), out);
        // -99 marks no reply at all, apart from a stalled request's -1; the last test relies on
        // that difference.
        return reply ? reply->result : -99;
    }
    // What the host layer does when it opens the adapter and starts its channel.
    void openHost(const BitTiming& timing) {
        ASSERT_EQ(join(host, 0), simbus::HelloStatus::Ok);
        // The payload is 0x0000BEEF in little-endian order; each request expects a result equal to
        // the length it asks for.
        ASSERT_EQ(control(host, Request::HostFormat, 1, 4, {0xEF, 0xBE, 0, 0}), 4);
        ASSERT_EQ(control(host, Request::DeviceConfig, 1, 12), 12);
        ASSERT_EQ(control(host, Request::BitTimingConstants, 0, 40), 40);
        ASSERT_EQ(control(host, Request::BitTiming, 0, 20, encodeBitTiming(timing)), 20);
        // Flag 0x10 is kFlagHardwareTimestamp, so frames reach the host in the 24-byte form.
        ASSERT_EQ(control(host, Request::Mode, 0, 8, modePayload(kModeStart, 0x10)), 8);
    }
    // "none" stands for no reply, so a missing answer fails every comparison with "ok" or "error:
    // ".
    std::string command(const std::string& text) { return tool.control(text).value_or("none"); }

    GsUsbModule module;
    std::unique_ptr<sim::TestBus> bus;
    Client tool;
    Client host;
};

// At the default 48 MHz clock these give 16 quanta per bit, with brp 6 → 500000 and brp 12 →
// 250000.
const BitTiming k500k{1, 12, 2, 1, 6};
const BitTiming k250k{1, 12, 2, 1, 12};

TEST_F(GsUsbOnSimulatorTest, FramesPassBothWaysAndSentOnesAreEchoed) {
    openHost(k500k);

    HostFrame out = hostFrame(0x605, {0x40, 0x00, 0x10, 0x00});
    EXPECT_EQ(host.usbBulkOut(1, encodeHostFrame(out, true)), 24);
    simbus::Frame onBus;
    ASSERT_EQ(tool.receiveFrame(onBus, kWaitMs), simbus::RecvResult::Ok);
    EXPECT_EQ(onBus.id, 0x605u);
    EXPECT_EQ(onBus.len, 4);
    EXPECT_EQ(onBus.data[2], 0x10);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(host.receiveBulkIn(bytes, kWaitMs), simbus::RecvResult::Ok);
    const auto echo = decodeHostFrame(bytes);
    ASSERT_TRUE(echo);
    // hostFrame leaves echoId 0, so the echo carries 0 and not kEchoIdReceived.
    EXPECT_EQ(echo->echoId, 0u) << "the echo id the host sent";
    EXPECT_EQ(echo->canId, 0x605u);

    simbus::Frame reply;
    reply.id = 0x585;
    reply.len = 8;
    reply.data[0] = 0x43;
    ASSERT_TRUE(tool.sendFrame(reply));
    ASSERT_EQ(host.receiveBulkIn(bytes, kWaitMs), simbus::RecvResult::Ok);
    ASSERT_EQ(bytes.size(), 24u);
    const auto received = decodeHostFrame(bytes);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->echoId, kEchoIdReceived);
    EXPECT_EQ(received->canId, 0x585u);
    EXPECT_EQ(received->data[0], 0x43);
    // The channel was started with the time stamp flag, so the received frame carries a bus time.
    EXPECT_NE(received->timestampUs, 0u);
}

// A transfer the host gives up on is cancelled: one the busy adapter has not taken never goes
// out (the next one, which would have to wait behind it, is the first the bus sees), one taken
// but answered late is reported taken at once.
TEST_F(GsUsbOnSimulatorTest, AGivenUpTransferIsCancelledAndItsReplySaysWhatWasTaken) {
    openHost(k500k);
    constexpr int kGiveUpMs = 50;
    // A 60000 ms busy delay far outlasts the 50 ms give-up, so the host cancels before the frame
    // is taken and the reply reports 0 bytes.
    ASSERT_EQ(command("gsusb bus=0 bulk-busy 60000"), "ok");
    EXPECT_EQ(host.usbBulkOut(1, encodeHostFrame(hostFrame(0x101, {1}), true), kGiveUpMs), 0);
    ASSERT_EQ(command("gsusb bus=0 bulk-busy off"), "ok");
    EXPECT_EQ(host.usbBulkOut(2, encodeHostFrame(hostFrame(0x102, {2}), true)), 24);
    simbus::Frame onBus;
    ASSERT_EQ(tool.receiveFrame(onBus, kWaitMs), simbus::RecvResult::Ok);
    EXPECT_EQ(onBus.id, 0x102u) << "the withheld frame went out";

    ASSERT_EQ(command("gsusb bus=0 bulk-late 60000"), "ok");
    // With a late reply the frame is taken and sent at once, so the cancel after 50 ms reports all
    // 24 bytes taken.
    EXPECT_EQ(host.usbBulkOut(3, encodeHostFrame(hostFrame(0x103, {3}), true), kGiveUpMs), 24);
    ASSERT_EQ(tool.receiveFrame(onBus, kWaitMs), simbus::RecvResult::Ok);
    EXPECT_EQ(onBus.id, 0x103u);
}

TEST_F(GsUsbOnSimulatorTest, BitRateMismatchKeepsTheChannelOffTheBus) {
    // 250000 differs from the 500000 the tool runs at; the transfer is still answered with 24
    // bytes, yet nothing crosses in either direction.
    openHost(k250k);
    EXPECT_EQ(host.usbBulkOut(1, encodeHostFrame(hostFrame(0x100, {1}), true)), 24);
    simbus::Frame frame;
    frame.id = 0x200;
    ASSERT_TRUE(tool.sendFrame(frame));
    EXPECT_EQ(tool.receiveFrame(frame, kQuietMs), simbus::RecvResult::Timeout);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(host.receiveBulkIn(bytes, kQuietMs), simbus::RecvResult::Timeout)
        << "neither the tool's frame nor an echo";
}

TEST_F(GsUsbOnSimulatorTest, OneHostAtATime) {
    openHost(k500k);
    Client second;
    // A second host on a held adapter is refused, while bus 1 has its own free adapter.
    EXPECT_EQ(join(second, 0), simbus::HelloStatus::AdapterBusy);
    Client onOtherBus;
    EXPECT_EQ(join(onOtherBus, 1), simbus::HelloStatus::Ok);

    const auto list = tool.list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].gsUsb, simbus::GsUsbState::InUse);
    EXPECT_EQ((*list)[0].bitrate, 500000u);

    host.close();
    Client third;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    std::optional<simbus::HelloStatus> status;
    // Freeing the adapter after close is not immediate, so the join is retried, closing each
    // refused client, until Ok or two seconds pass.
    while ((status = join(third, 0)) == simbus::HelloStatus::AdapterBusy &&
           std::chrono::steady_clock::now() < deadline) {
        third.close();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status, simbus::HelloStatus::Ok) << "free once the holder left";
}

TEST_F(GsUsbOnSimulatorTest, ControlWordSetsFaultsAndClock) {
    // Bus 1 is not held, so its clock may change; 40 MHz has no constants row, bus 2 does not
    // exist and request 3 is not a gs_usb request, so those answer errors.
    EXPECT_EQ(command("gsusb bus=1 clock 170000000"), "ok");
    EXPECT_EQ(command("gsusb bus=1 clock 40000000").rfind("error: ", 0), 0u);
    EXPECT_EQ(command("gsusb bus=2").rfind("error: ", 0), 0u);
    EXPECT_EQ(command("gsusb bus=0 fail 3 on").rfind("error: ", 0), 0u);
    EXPECT_EQ(command("gsusb bus=0 inject error").rfind("error: ", 0), 0u) << "no host yet";
    Client onBus1;
    ASSERT_EQ(join(onBus1, 1), simbus::HelloStatus::Ok);
    const auto constants = onBus1.usbControl(setupOf(Request::BitTimingConstants, 0, 40), {});
    ASSERT_TRUE(constants);
    // value_or gives clockHz 0 when decoding fails, so a bad reply fails the check too.
    EXPECT_EQ(decodeCapability(constants->data).value_or(Capability{}).clockHz, 170000000u);

    openHost(k500k);
    EXPECT_EQ(command("gsusb bus=0 clock 16000000").rfind("error: ", 0), 0u) << "held";
    EXPECT_EQ(command("gsusb bus=0 fail 5 on"), "ok");
    EXPECT_EQ(command("gsusb bus=0 short 4 10"), "ok");
    EXPECT_EQ(command("gsusb bus=0"),
              "ok clock=48000000 state=in-use channel=started rate=500000 frame-bytes=24 "
              "fail=5 short=4:10 bulk-ignore=off bulk-late=off bulk-busy=off");
    // Request 5 (DeviceConfig) fails with -1, and request 4 (BitTimingConstants) reports only 10
    // bytes.
    EXPECT_EQ(control(host, Request::DeviceConfig, 1, 12), -1);
    EXPECT_EQ(control(host, Request::BitTimingConstants, 0, 40), 10);

    EXPECT_EQ(command("gsusb bus=0 bulk-ignore on"), "ok");
    // An ignored transfer is never taken, so the host's cancel after kQuietMs reports 0 bytes.
    EXPECT_EQ(host.usbBulkOut(2, encodeHostFrame(hostFrame(0x100, {1}), true), kQuietMs), 0)
        << "never taken: the cancel finds nothing moved";
    EXPECT_EQ(command("gsusb bus=0 bulk-late 150"), "ok");
    EXPECT_EQ(command("gsusb bus=0 bulk-busy 60000"), "ok");
    EXPECT_NE(command("gsusb bus=0").find("bulk-ignore=on bulk-late=150 bulk-busy=60000"),
              std::string::npos);
    // 60000 is accepted and 60001 refused, and bulk-late without a value is an error.
    EXPECT_EQ(command("gsusb bus=0 bulk-busy 60001").rfind("error: ", 0), 0u);
    EXPECT_EQ(command("gsusb bus=0 bulk-late").rfind("error: ", 0), 0u);

    EXPECT_EQ(command("gsusb bus=0 inject truncated"), "ok");
    std::vector<uint8_t> bytes;
    ASSERT_EQ(host.receiveBulkIn(bytes, kWaitMs), simbus::RecvResult::Ok);
    // 19 bytes, one short of the 20-byte form, so decodeHostFrame would reject it.
    EXPECT_EQ(bytes.size(), 19u);
    EXPECT_EQ(command("gsusb bus=0 inject dlc 12"), "ok");
    ASSERT_EQ(host.receiveBulkIn(bytes, kWaitMs), simbus::RecvResult::Ok);
    // decodeHostFrame does not check dlc, so the injected 12 comes through.
    EXPECT_EQ(decodeHostFrame(bytes).value_or(HostFrame{}).dlc, 12);

    EXPECT_EQ(command("gsusb bus=0 clear"), "ok");
    // clear undoes fail 5, so the request succeeds again.
    EXPECT_EQ(control(host, Request::DeviceConfig, 1, 12), 12);
}

TEST_F(GsUsbOnSimulatorTest, UnpluggingTellsTheHostAndHidesTheAdapter) {
    openHost(k500k);
    EXPECT_EQ(command("gsusb bus=0 unplugged on"), "ok");
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // The unplug reaches the host asynchronously, so the test polls for it.
    while (!host.faults().unplugged && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(host.faults().unplugged);
    EXPECT_EQ(control(host, Request::DeviceConfig, 1, 12), -1);
    const auto list = tool.list();
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0].gsUsb, simbus::GsUsbState::Unplugged);
    Client another;
    EXPECT_EQ(join(another, 0), simbus::HelloStatus::Unplugged);

    EXPECT_EQ(command("gsusb bus=0 unplugged off"), "ok");
    // The host that held the adapter when it was unplugged keeps failing after the replug until it
    // lets go.
    EXPECT_EQ(control(host, Request::DeviceConfig, 1, 12), -1) << "the old handle stays dead";
    host.close();
    std::optional<simbus::HelloStatus> status;
    Client reopened;
    const auto reopenDeadline = std::chrono::steady_clock::now() + 2s;
    while ((status = join(reopened, 0)) == simbus::HelloStatus::AdapterBusy &&
           std::chrono::steady_clock::now() < reopenDeadline) {
        reopened.close();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status, simbus::HelloStatus::Ok);
    EXPECT_EQ(control(reopened, Request::DeviceConfig, 1, 12), 12);
}

TEST_F(GsUsbOnSimulatorTest, StoppedModuleDisconnectsItsHostAndItsWordAnswersAnError) {
    openHost(k500k);
    module.stop();
    // The host's connection is either already gone or gets no reply, which control() reports as
    // -99.
    EXPECT_TRUE(host.gone() || control(host, Request::DeviceConfig, 1, 12) == -99);
    EXPECT_EQ(command("gsusb bus=0").rfind("error: ", 0), 0u);
    const auto list = tool.list();
    ASSERT_TRUE(list);
    // With the module stopped, LIST shows the bus's adapter as unplugged.
    EXPECT_EQ((*list)[0].gsUsb, simbus::GsUsbState::Unplugged);
}

}  // namespace
}  // namespace gsusb_sim::test

// The virtual gs_usb adapter driven directly by a recording host and a recording bus port.
#include "gsusbtesthost.h"
#include "virtualgsusb.h"

namespace gsusb_sim::test {
namespace {

constexpr uint32_t kTimestampFlag = kFlagHardwareTimestamp;

class VirtualGsUsbTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(adapter.claim(&host), simbus::HelloStatus::Ok); }

    ControlReply request(Request r, uint16_t value, uint16_t length,
                         const std::vector<uint8_t>& out = {}) {
        adapter.control(setupOf(r, value, length), out);
        auto replies = host.takeControls();
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? ControlReply{-99, {}} : replies.front();
    }
    int32_t setTiming(const BitTiming& t) {
        return request(Request::BitTiming, 0, kBitTimingBytes, encodeBitTiming(t)).result;
    }
    int32_t setMode(uint32_t mode, uint32_t flags) {
        return request(Request::Mode, 0, kModeBytes, modePayload(mode, flags)).result;
    }
    // 500 kbit/s at the default 48 MHz clock, started.
    void startAt500k(uint32_t flags = kTimestampFlag) {
        ASSERT_EQ(setTiming({1, 12, 2, 1, 6}), 20);
        ASSERT_EQ(setMode(kModeStart, flags), 8);
        ASSERT_EQ(port.rate(), 500000u);
    }

    RecordingPort port;
    RecordingHost host;
    VirtualGsUsb adapter{port};
};

TEST_F(VirtualGsUsbTest, RequestRepliesHaveTheirLayout) {
    EXPECT_EQ(request(Request::HostFormat, 1, 4, {0xEF, 0xBE, 0x00, 0x00}).result, 4);

    const ControlReply config = request(Request::DeviceConfig, 1, 12);
    ASSERT_EQ(config.result, 12);
    EXPECT_EQ(config.data, (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));

    const ControlReply constants = request(Request::BitTimingConstants, 0, 40);
    ASSERT_EQ(constants.result, 40);
    const auto capability = decodeCapability(constants.data);
    ASSERT_TRUE(capability);
    EXPECT_EQ(capability->clockHz, 48000000u);
    EXPECT_EQ(capability->feature, kTimestampFlag);

    const ControlReply stamp = request(Request::Timestamp, 1, 4);
    EXPECT_EQ(stamp.result, 4);
    EXPECT_EQ(stamp.data, u32s({0x23456789}));

    // An IN request never answers more than the host asked for.
    EXPECT_EQ(request(Request::BitTimingConstants, 0, 8).data.size(), 8u);
}

TEST_F(VirtualGsUsbTest, MalformedRequestsStall) {
    const struct {
        const char* what;
        simbus::UsbSetup setup;
        std::vector<uint8_t> out;
    } cases[] = {
        {"big-endian host", setupOf(Request::HostFormat, 1, 4), {0x00, 0x00, 0xBE, 0xEF}},
        {"short host format", setupOf(Request::HostFormat, 1, 2), {0xEF, 0xBE}},
        {"request 3", {kRequestTypeOut, 3, 0, 0, 0}, {}},
        {"request 7", {kRequestTypeIn, 7, 0, 0, 4}, {}},
        {"IN request sent as OUT", {kRequestTypeOut, 5, 1, 0, 12}, {}},
        {"OUT request sent as IN", {kRequestTypeIn, 1, 0, 0, 20}, {}},
        {"second interface", {kRequestTypeIn, 5, 1, 1, 12}, {}},
        {"channel 1 constants", setupOf(Request::BitTimingConstants, 1, 40), {}},
        {"channel 1 timing", setupOf(Request::BitTiming, 1, 20), encodeBitTiming({1, 12, 2, 1, 6})},
        {"channel 1 mode", setupOf(Request::Mode, 1, 8), modePayload(kModeStart, 0)},
        {"timing of 16 bytes", setupOf(Request::BitTiming, 0, 16), u32s({1, 12, 2, 1})},
        {"mode 2", setupOf(Request::Mode, 0, 8), modePayload(2, 0)},
        {"listen-only flag", setupOf(Request::Mode, 0, 8), modePayload(kModeStart, 0x1)},
    };
    for (const auto& c : cases) {
        adapter.control(c.setup, c.out);
        const auto replies = host.takeControls();
        ASSERT_EQ(replies.size(), 1u) << c.what;
        EXPECT_EQ(replies[0].result, -1) << c.what;
        EXPECT_TRUE(replies[0].data.empty()) << c.what;
    }
    EXPECT_EQ(port.rate(), 0u);
}

TEST_F(VirtualGsUsbTest, BitTimingGivesTheChannelRate) {
    adapter.release(&host);
    const struct {
        uint32_t clockHz;
        BitTiming timing;
        uint32_t rate;  // 0: refused
    } cases[] = {
        {48000000, {1, 12, 2, 1, 6}, 500000},     {48000000, {1, 12, 2, 1, 3}, 1000000},
        {48000000, {1, 12, 2, 1, 36}, 83333},     {48000000, {1, 12, 2, 1, 300}, 10000},
        {170000000, {1, 147, 21, 1, 1}, 1000000}, {170000000, {1, 221, 32, 1, 8}, 83333},
        {16000000, {1, 12, 2, 1, 2}, 500000},     {16000000, {1, 12, 2, 1, 50}, 20000},
        {48000000, {1, 12, 2, 1, 0}, 0},          {48000000, {1, 12, 9, 1, 6}, 0},
        {48000000, {1, 16, 2, 1, 6}, 0},          {48000000, {1, 12, 2, 0, 6}, 0},
        {48000000, {1, 12, 2, 5, 6}, 0},          {16000000, {1, 12, 2, 1, 2000}, 0},
        {170000000, {1, 147, 21, 1, 0}, 0},       {48000000, {0xFFFFFFFF, 2, 2, 1, 6}, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(adapter.setClock(c.clockHz));
        ASSERT_EQ(adapter.claim(&host), simbus::HelloStatus::Ok);
        const auto& t = c.timing;
        EXPECT_EQ(setTiming(t), c.rate ? 20 : -1)
            << c.clockHz << " brp " << t.brp << " ph1 " << t.phaseSeg1 << " ph2 " << t.phaseSeg2;
        EXPECT_EQ(setMode(kModeStart, 0), 8);
        EXPECT_EQ(port.rate(), c.rate) << c.clockHz << " brp " << t.brp;
        adapter.release(&host);
        EXPECT_EQ(port.rate(), 0u) << "a released adapter leaves the bus";
    }
}

TEST_F(VirtualGsUsbTest, ChannelKeepsItsLastTimingAndRefusesANewOneWhileRunning) {
    ASSERT_EQ(setMode(kModeStart, kTimestampFlag), 8);
    EXPECT_EQ(port.rate(), 0u) << "no timing since power-up: on no rate";
    ASSERT_EQ(setMode(kModeReset, 0), 8);

    startAt500k();
    EXPECT_EQ(setTiming({1, 12, 2, 1, 3}), -1) << "running channel";
    ASSERT_EQ(setMode(kModeReset, 0), 8);
    EXPECT_EQ(port.rate(), 0u);
    ASSERT_EQ(setMode(kModeStart, kTimestampFlag), 8);
    EXPECT_EQ(port.rate(), 500000u) << "started again without a timing: the last one";

    // A new host finds the timing the last one left.
    adapter.release(&host);
    ASSERT_EQ(adapter.claim(&host), simbus::HelloStatus::Ok);
    ASSERT_EQ(setMode(kModeStart, 0), 8);
    EXPECT_EQ(port.rate(), 500000u);
}

TEST_F(VirtualGsUsbTest, SentFrameGoesOutAndIsEchoedWithTheHostsEchoId) {
    startAt500k();
    HostFrame out = hostFrame(0x601 | kCanIdRemote, {0x40, 0x41, 0x60});
    out.echoId = 7;
    adapter.bulkOut(42, encodeHostFrame(out, true));
    EXPECT_EQ(host.takeBulkOuts(), (std::vector<std::pair<uint32_t, int32_t>>{{42, 24}}));
    EXPECT_TRUE(host.takeBulkIns().empty()) << "no echo before the frame went out";

    auto sent = port.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].frame.id, 0x601 | simbus::kIdRemote);
    EXPECT_EQ(sent[0].frame.len, 3);
    EXPECT_EQ(sent[0].frame.data[2], 0x60);

    simbus::Frame wentOut = sent[0].frame;
    wentOut.timestampUs = 0x7'0000'1234;
    adapter.frameSent(wentOut, sent[0].tag);
    const auto in = host.takeBulkIns();
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(in[0].size(), 24u);
    const auto echo = decodeHostFrame(in[0]);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->echoId, 7u);
    EXPECT_EQ(echo->canId, 0x601 | kCanIdRemote);
    EXPECT_EQ(echo->dlc, 3);
    EXPECT_EQ(echo->data[1], 0x41);
    EXPECT_EQ(echo->timestampUs, 0x1234u);
}

TEST_F(VirtualGsUsbTest, ReceivedFramesCarryNoEchoIdAndTheirTimeStamp) {
    const struct {
        uint32_t flags;
        size_t bytes;
    } modes[] = {{kTimestampFlag, 24}, {0, 20}};
    for (const auto& mode : modes) {
        startAt500k(mode.flags);
        simbus::Frame frame;
        frame.id = 0x1ABCDEF | simbus::kIdExtended;
        frame.len = 8;
        frame.data[7] = 0x99;
        frame.timestampUs = 5000;
        adapter.frameArrived(frame);
        const auto in = host.takeBulkIns();
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].size(), mode.bytes);
        const auto received = decodeHostFrame(in[0]);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->echoId, kEchoIdReceived);
        EXPECT_EQ(received->canId, 0x1ABCDEF | kCanIdExtended);
        EXPECT_EQ(received->dlc, 8);
        EXPECT_EQ(received->data[7], 0x99);
        EXPECT_EQ(received->timestampUs, mode.bytes == 24 ? 5000u : 0u);
        ASSERT_EQ(setMode(kModeReset, 0), 8);
    }
}

TEST_F(VirtualGsUsbTest, WithoutAStartedChannelNothingPasses) {
    simbus::Frame frame;
    frame.len = 1;
    adapter.frameArrived(frame);
    adapter.bulkOut(1, encodeHostFrame(hostFrame(0x100, {1}), true));
    EXPECT_EQ(host.takeBulkOuts().size(), 1u) << "the endpoint still takes the transfer";
    EXPECT_TRUE(port.takeSent().empty());
    EXPECT_TRUE(host.takeBulkIns().empty());
}

TEST_F(VirtualGsUsbTest, TransfersThatAreNoFrameNeverGoOut) {
    startAt500k();
    HostFrame longCode = hostFrame(0x100, {1});
    longCode.dlc = 9;
    HostFrame otherChannel = hostFrame(0x100, {1});
    otherChannel.channel = 1;
    const std::vector<std::vector<uint8_t>> transfers = {
        encodeHostFrame(longCode, true),
        encodeHostFrame(otherChannel, true),
        encodeHostFrame(hostFrame(kCanIdError, {}), true),
        std::vector<uint8_t>(19, 0),
        std::vector<uint8_t>(25, 0),
    };
    for (const auto& bytes : transfers) {
        adapter.bulkOut(3, bytes);
    }
    EXPECT_EQ(host.takeBulkOuts().size(), transfers.size());
    EXPECT_TRUE(port.takeSent().empty());

    adapter.bulkOut(4, encodeHostFrame(hostFrame(0x100, {1}), false));
    EXPECT_EQ(port.takeSent().size(), 1u) << "a 20-byte frame from the host is a frame";
}

TEST_F(VirtualGsUsbTest, OneHostAtATimeAndEchoesDieWithTheirSession) {
    RecordingHost second;
    EXPECT_EQ(adapter.claim(&second), simbus::HelloStatus::AdapterBusy);
    EXPECT_EQ(adapter.state(), simbus::GsUsbState::InUse);
    EXPECT_FALSE(adapter.setClock(16000000)) << "no clock change under a host";

    startAt500k();
    adapter.bulkOut(1, encodeHostFrame(hostFrame(0x100, {1}), true));
    const auto sent = port.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    adapter.release(&second);  // not the holder: nothing happens
    EXPECT_EQ(adapter.state(), simbus::GsUsbState::InUse);
    adapter.release(&host);
    EXPECT_EQ(adapter.state(), simbus::GsUsbState::Free);

    ASSERT_EQ(adapter.claim(&second), simbus::HelloStatus::Ok);
    adapter.control(setupOf(Request::Mode, 0, 8), modePayload(kModeStart, kTimestampFlag));
    adapter.frameSent(sent[0].frame, sent[0].tag);
    EXPECT_EQ(second.takeBulkIns().size(), 0u) << "echo of the earlier host's frame";
    EXPECT_TRUE(host.takeBulkIns().empty());
}

TEST_F(VirtualGsUsbTest, FailingAndShortRequests) {
    ASSERT_TRUE(adapter.setRequestFails(1, true));
    EXPECT_EQ(setTiming({1, 12, 2, 1, 6}), -1);
    ASSERT_EQ(setMode(kModeStart, 0), 8);
    EXPECT_EQ(port.rate(), 0u) << "the failed timing took no effect";
    ASSERT_EQ(setMode(kModeReset, 0), 8);
    ASSERT_TRUE(adapter.setRequestFails(1, false));

    ASSERT_TRUE(adapter.setRequestShort(4, 8));
    const ControlReply constants = request(Request::BitTimingConstants, 0, 40);
    EXPECT_EQ(constants.result, 8);
    EXPECT_EQ(constants.data.size(), 8u);
    ASSERT_TRUE(adapter.setRequestShort(0, 2));
    EXPECT_EQ(request(Request::HostFormat, 1, 4, {0xEF, 0xBE, 0, 0}).result, 2);
    ASSERT_TRUE(adapter.setRequestShort(4, std::nullopt));
    EXPECT_EQ(request(Request::BitTimingConstants, 0, 40).result, 40);

    EXPECT_FALSE(adapter.setRequestFails(3, true)) << "no request 3";
    EXPECT_FALSE(adapter.setRequestShort(9, 1));
}

TEST_F(VirtualGsUsbTest, IgnoredBulkWriteGetsNoReplyAndNeverGoesOut) {
    startAt500k();
    adapter.setBulkOutIgnored(true);
    adapter.bulkOut(5, encodeHostFrame(hostFrame(0x100, {1}), true));
    EXPECT_TRUE(host.takeBulkOuts().empty());
    EXPECT_TRUE(port.takeSent().empty());
    adapter.clearFaults();
    adapter.bulkOut(6, encodeHostFrame(hostFrame(0x100, {1}), true));
    EXPECT_EQ(host.takeBulkOuts().size(), 1u);
}

// When a bulk OUT transfer is answered and its frame goes out, with the late reply, the busy
// endpoint and the ignored write, and what the host's cancel changes: the bus clock moves in
// 10 ms steps, each followed by the bus's tick.
TEST_F(VirtualGsUsbTest, LateBusyAndIgnoredTransfersAndTheirCancel) {
    constexpr int kNever = -1;
    struct Case {
        uint32_t lateMs;
        uint32_t busyMs;
        bool ignored;
        int cancelAtMs;  // kNever: not cancelled
        int32_t reply;   // bytes taken
        int replyAtMs;   // kNever: no reply
        int frameAtMs;   // kNever: the frame never goes out
    };
    const Case cases[] = {
        {0, 0, false, kNever, 24, 0, 0},         {150, 0, false, kNever, 24, 150, 0},
        {150, 0, false, 100, 24, 100, 0},        {0, 150, false, kNever, 24, 150, 150},
        {0, 150, false, 100, 0, 100, kNever},    {150, 150, false, kNever, 24, 300, 150},
        {150, 150, false, 200, 24, 200, 150},    {0, 0, true, 100, 0, 100, kNever},
        {0, 0, true, kNever, 0, kNever, kNever},
    };
    startAt500k();
    uint32_t transferId = 0;
    for (const Case& c : cases) {
        const std::string label =
            "late " + std::to_string(c.lateMs) + " busy " + std::to_string(c.busyMs) + " ignored " +
            std::to_string(c.ignored) + " cancel at " + std::to_string(c.cancelAtMs);
        adapter.setBulkOutLateMs(c.lateMs);
        adapter.setBulkOutBusyMs(c.busyMs);
        adapter.setBulkOutIgnored(c.ignored);
        ++transferId;
        adapter.bulkOut(transferId, encodeHostFrame(hostFrame(0x100, {1}), true));
        int replyAtMs = kNever;
        int frameAtMs = kNever;
        std::vector<std::pair<uint32_t, int32_t>> replies;
        for (int ms = 0; ms <= 400; ms += 10) {
            if (ms > 0) {
                port.advanceUs(10000);
                adapter.tick();
            }
            if (ms == c.cancelAtMs) {
                adapter.bulkOutCancel(transferId);
            }
            for (const auto& reply : host.takeBulkOuts()) {
                replies.push_back(reply);
                replyAtMs = ms;
            }
            if (!port.takeSent().empty()) {
                EXPECT_EQ(frameAtMs, kNever) << label << ": sent twice";
                frameAtMs = ms;
            }
        }
        EXPECT_EQ(replyAtMs, c.replyAtMs) << label;
        EXPECT_EQ(frameAtMs, c.frameAtMs) << label;
        if (c.replyAtMs != kNever) {
            EXPECT_EQ(replies, (std::vector<std::pair<uint32_t, int32_t>>{{transferId, c.reply}}))
                << label;
        }
        // A transfer is answered once: a later cancel finds nothing left, or withholds it now.
        adapter.bulkOutCancel(transferId);
        const auto late = c.replyAtMs == kNever
                              ? std::vector<std::pair<uint32_t, int32_t>>{{transferId, 0}}
                              : std::vector<std::pair<uint32_t, int32_t>>{};
        EXPECT_EQ(host.takeBulkOuts(), late) << label;
    }
}

// A busy endpoint takes transfers in the order they came, also one sent after the fault ended;
// unplugging answers what is held: taken ones with their bytes, the others as failed.
TEST_F(VirtualGsUsbTest, HeldTransfersKeepTheirOrderAndUnpluggingAnswersThem) {
    startAt500k();
    adapter.setBulkOutBusyMs(50);
    adapter.bulkOut(1, encodeHostFrame(hostFrame(0x101, {1}), true));
    adapter.setBulkOutBusyMs(0);
    adapter.bulkOut(2, encodeHostFrame(hostFrame(0x102, {2}), true));
    EXPECT_TRUE(host.takeBulkOuts().empty()) << "the second waits behind the first";
    port.advanceUs(50000);
    adapter.tick();
    EXPECT_EQ(host.takeBulkOuts(), (std::vector<std::pair<uint32_t, int32_t>>{{1, 24}, {2, 24}}));
    const auto sent = port.takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].frame.id, 0x101u);
    EXPECT_EQ(sent[1].frame.id, 0x102u);

    adapter.setBulkOutLateMs(50);
    adapter.bulkOut(3, encodeHostFrame(hostFrame(0x103, {3}), true));
    adapter.setBulkOutLateMs(0);
    adapter.setBulkOutBusyMs(50);
    adapter.bulkOut(4, encodeHostFrame(hostFrame(0x104, {4}), true));
    adapter.setUnplugged(true);
    EXPECT_EQ(host.takeBulkOuts(), (std::vector<std::pair<uint32_t, int32_t>>{{3, 24}, {4, -1}}));
    port.advanceUs(50000);
    adapter.tick();
    EXPECT_TRUE(host.takeBulkOuts().empty());
    ASSERT_EQ(port.takeSent().size(), 1u) << "only the frame taken before the unplugging";
}

TEST_F(VirtualGsUsbTest, InjectedTransfers) {
    EXPECT_FALSE(adapter.inject(VirtualGsUsb::Injection::ErrorFrame)) << "channel not started";
    startAt500k();

    ASSERT_TRUE(adapter.inject(VirtualGsUsb::Injection::Truncated));
    ASSERT_TRUE(adapter.inject(VirtualGsUsb::Injection::ErrorFrame));
    ASSERT_TRUE(adapter.inject(VirtualGsUsb::Injection::LengthAbove8, 12));
    const auto in = host.takeBulkIns();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].size(), 19u);
    const auto error = decodeHostFrame(in[1]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->echoId, kEchoIdReceived);
    EXPECT_NE(error->canId & kCanIdError, 0u);
    const auto longCode = decodeHostFrame(in[2]);
    ASSERT_TRUE(longCode);
    EXPECT_EQ(longCode->dlc, 12);
}

TEST_F(VirtualGsUsbTest, UnpluggedAdapterFailsItsHostUntilReleased) {
    startAt500k();
    adapter.setUnplugged(true);
    EXPECT_EQ(port.rate(), 0u) << "gone from the bus";
    EXPECT_EQ(adapter.state(), simbus::GsUsbState::Unplugged);
    RecordingHost second;
    EXPECT_EQ(adapter.claim(&second), simbus::HelloStatus::Unplugged);

    const auto failsEverything = [&](const char* when) {
        EXPECT_EQ(request(Request::DeviceConfig, 1, 12).result, -1) << when;
        adapter.bulkOut(9, encodeHostFrame(hostFrame(0x100, {1}), true));
        EXPECT_EQ(host.takeBulkOuts(), (std::vector<std::pair<uint32_t, int32_t>>{{9, -1}}))
            << when;
        simbus::Frame frame;
        adapter.frameArrived(frame);
        EXPECT_TRUE(host.takeBulkIns().empty()) << when;
        EXPECT_FALSE(adapter.inject(VirtualGsUsb::Injection::ErrorFrame)) << when;
    };
    failsEverything("unplugged");
    adapter.setUnplugged(false);
    EXPECT_EQ(adapter.state(), simbus::GsUsbState::InUse);
    failsEverything("plugged in again, old handle");

    adapter.release(&host);
    ASSERT_EQ(adapter.claim(&second), simbus::HelloStatus::Ok);
    adapter.control(setupOf(Request::DeviceConfig, 1, 12), {});
    const auto replies = second.takeControls();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].result, 12);
}

}  // namespace
}  // namespace gsusb_sim::test

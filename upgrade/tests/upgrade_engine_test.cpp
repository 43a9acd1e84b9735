// The protocol engine and the device layer without an adapter: a loop-back device joins the
// Driver to one simulated joint in the same thread (what the Driver sends reaches the joint at
// once, the joint's answers come back through the device's receive path), so node checks,
// chunk segmentation and the reply decoding are checked frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bootloader.h"
#include "bootprotocol.h"
#include "driver.h"
#include "idevice.h"
#include "protocolframes.h"
#include "simjoint.h"
#include "utilitytool.h"

namespace {

using upgrade::Driver;
namespace bp = bootprotocol;

// The joint's node id; every boot-loader frame in the chunk tests goes out on this id.
constexpr unsigned kNode = 1;

// The Driver's device with no adapter and no receive thread. A write goes straight into the
// simulated joint, and the joint's answers come back through handleAfterReceive in the same call.
// A request has therefore been answered by the time the write returns.
class LoopbackDevice : public upgrade::IDevice {
public:
    // The joint's output goes to answer. The joint is powered on at simulated time 0, and the
    // device is marked open here because openDevice is never reached.
    explicit LoopbackDevice(const simjoint::JointConfig& config)
        : joint_(config, [this](const simjoint::JointFrame& f) { answer(f); }) {
        joint_.powerOn(now_);
        markOpened();
    }

    // With no adapter, opening and closing have nothing to do and report success.
    int openDevice(int, int, int) override { return upgrade::kSuccess; }
    int closeDevice() override { return upgrade::kSuccess; }

    simjoint::SimJoint& joint() { return joint_; }
    // Simulated time only moves here, one tick per millisecond. For example, advanceMs(3) ticks
    // the joint at 1000, 2000 and 3000 µs. Any delay in the joint, such as the switch into the
    // boot loader, passes only through this call.
    void advanceMs(int ms) {
        for (int i = 0; i < ms; ++i) joint_.tick(now_ += simjoint::Micros(1000));
    }
    // Puts a frame on the receive path as if it had come from the bus, so decoding can be tested
    // without a joint sending it.
    void inject(const _upgrade_CanMsg& msg) { handleAfterReceive(msg); }

    // Frames that writeDataImp accepted, in order. A send made to fail is not recorded.
    std::vector<_upgrade_CanMsg> sent;
    // When set, writes return kFailure before the frame is recorded or reaches the joint.
    bool failSends = false;

protected:
    // All eight data bytes are copied whatever len says, and len travels separately as the frame
    // length. The joint receives the frame at the current simulated time.
    int writeDataImp(const _upgrade_CanMsg& msg) override {
        if (failSends) return upgrade::kFailure;
        sent.push_back(msg);
        simjoint::JointFrame f;
        f.id = msg.id;
        f.remote = msg.remote;
        f.extended = msg.extended;
        f.length = msg.len;
        std::memcpy(f.data, msg.data, 8);
        joint_.receive(f, now_);
        return upgrade::kSuccess;
    }
    // Left empty because answers arrive inside writeDataImp.
    void receiveThread() override {}

private:
    // Turns the joint's frame back into the library's record and hands it to the receive path,
    // which fills the result keys.
    void answer(const simjoint::JointFrame& f) {
        _upgrade_CanMsg msg{};
        msg.id = f.id;
        msg.remote = f.remote;
        msg.extended = f.extended;
        msg.len = f.length;
        std::memcpy(msg.data, f.data, 8);
        handleAfterReceive(msg);
    }

    // Starts at 0 and only advanceMs moves it.
    simjoint::Micros now_{0};
    simjoint::SimJoint joint_;
};

// One fresh Driver over one loop-back device. The device is shared so the test can still reach the
// joint and the sent frames.
struct Engine {
    explicit Engine(simjoint::JointConfig config = {})
        : device(std::make_shared<LoopbackDevice>(config)), driver(device) {}
    // Asks for the boot loader, then moves time 1 ms past the joint's default switch delay so the
    // switch has happened before the firmware is checked.
    void toBootLoader() {
        ASSERT_EQ(driver.enterBoot(kNode), 0);
        device->advanceMs(int(simjoint::BootFaults{}.switchDelayMs) + 1);
        ASSERT_EQ(device->joint().bootLoader().firmware(), simjoint::Firmware::BootLoader);
    }
    std::shared_ptr<LoopbackDevice> device;
    Driver driver;
};

// Counts send reports. Tests reset it and unregister countSend when they finish, because the
// callback setter is static.
int gSendCalls = 0;
void countSend(const _upgrade_CanMsg*) { ++gSendCalls; }

// 0x31C3 is the published check value of CRC-16/XMODEM over "123456789". The 1024 bytes i*131+17
// (mod 256) then show the library and the simulated joint agree on a longer input.
TEST(UpgradeCrc, CheckValueAndAgreementWithTheJoint) {
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(upgrade::UtilityTool::xModemCrc16(bytes, text.size()), 0x31C3);
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 17);
    EXPECT_EQ(upgrade::UtilityTool::xModemCrc16(data.data(), data.size()),
              simjoint::crc16Xmodem(data.data(), data.size()));
}

// The MODBUS checksum the library offers beside the one it uses: the catalogue's check value, no
// bytes, and a MODBUS request carrying its CRC low byte first.
TEST(UpgradeCrc, ModbusValues) {
    using upgrade::UtilityTool;
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // 0x4B37 is the published CRC-16/MODBUS check value.
    EXPECT_EQ(UtilityTool::modBusCrc16(bytes, uint8_t(text.size())), 0x4B37);
    // With no bytes, the result is the initial register value.
    EXPECT_EQ(UtilityTool::modBusCrc16(bytes, 0), 0xFFFF);
    const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    // The request carries C5 then CD, low byte first, which is the value 0xCDC5.
    EXPECT_EQ(UtilityTool::modBusCrc16(request, 6), 0xCDC5);
    EXPECT_TRUE(UtilityTool::isValidOnModbusCrc16(request, 8));
    // The same CRC with its bytes stored high first must be rejected.
    const uint8_t swapped[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xCD, 0xC5};
    EXPECT_FALSE(UtilityTool::isValidOnModbusCrc16(swapped, 8));
    uint8_t checked[11];
    std::memcpy(checked, bytes, 9);
    // The check value appended low byte first makes the 11 bytes valid.
    checked[9] = 0x37;
    checked[10] = 0x4B;
    EXPECT_TRUE(UtilityTool::isValidOnModbusCrc16(checked, 11));
    checked[4] ^= 1;
    EXPECT_FALSE(UtilityTool::isValidOnModbusCrc16(checked, 11));
    const uint8_t emptyCrc[] = {0xFF, 0xFF};
    // Two bytes of 0xFF are the CRC of nothing. Lengths 1 and 0 are too short to hold a CRC and
    // fail.
    EXPECT_TRUE(UtilityTool::isValidOnModbusCrc16(emptyCrc, 2)) << "no bytes before the CRC";
    EXPECT_FALSE(UtilityTool::isValidOnModbusCrc16(emptyCrc, 1));
    EXPECT_FALSE(UtilityTool::isValidOnModbusCrc16(emptyCrc, 0));
}

// Which result keys a received frame makes ready (each probed with the type it holds).
std::vector<std::string> readyKeys(LoopbackDevice& device) {
    // Each probe gets the current moment as its deadline. Tests inject before probing, so a result
    // either is ready already or counts as not ready.
    const auto now = upgrade::IDevice::Clock::now();
    std::vector<std::string> keys;
    upgrade::_NodeInfo info{};
    bool flag = false;
    uint32_t size = 0;
    upgrade::SegmentBytes segment{};
    if (device.waitResult(0xFF, upgrade::kNodeInfoKind, info, now))
        keys.push_back("query v" + std::to_string(info.version) + " m" + std::to_string(info.mode));
    for (const auto& [kind, name] : {std::pair<uint32_t, const char*>{upgrade::kEraseKind, "erase"},
                                     {upgrade::kPrepareKind, "prepare"},
                                     {upgrade::kChecksumKind, "checksum"}})
        if (device.waitResult(0xFF, kind, flag, now))
            keys.push_back(std::string(name) + (flag ? " ok" : " refused"));
    // 0x705 is node 5's guarding answer. 0x581 below is node 1's SDO response (CANopen 0x580 +
    // node).
    if (device.waitResult(0x705, upgrade::kGuardingKind, flag, now)) keys.push_back("guarding");
    if (device.waitResult(0x581, upgrade::kSdoInitKind, size, now))
        keys.push_back("sdo init " + std::to_string(size));
    if (device.waitResult(0x581, upgrade::kSdoSegment1Kind, segment, now))
        keys.push_back("segment1 " + std::to_string(segment[0]));
    if (device.waitResult(0x581, upgrade::kSdoSegment2Kind, segment, now))
        keys.push_back("segment2 " + std::to_string(segment[0]));
    return keys;
}

struct DecodeCase {
    const char* what;
    uint32_t id;
    uint8_t len;
    uint8_t remote;
    std::vector<uint8_t> data;
    std::vector<std::string> ready;
};

TEST(UpgradeDecode, ReceivedFramesFillOnlyTheirKeys) {
    // A guarding answer counts only with exactly one data byte and not as a remote frame. A status
    // reply needs 8 bytes and fills erase, prepare and checksum at once. Query bytes 1,2,3,4 read
    // big-endian give version 16909060 (0x01020304), and 0x55 gives mode 85. For SDO, 0x41 gives
    // size 17, and an expedited 0x43 fills nothing. Segment 0x00 (toggle 0) fills segment1,
    // showing 'R' as 82. Segments 0x1B and 0x11 (toggle 1, last) fill segment2. Segment 0x10
    // (toggle 1, more to come) fills nothing.
    const std::vector<DecodeCase> cases = {
        {"8 bytes on 0x123", 0x123, 8, 0, {0xFE, 0x06, 0xF4, 0, 0, 0, 0, 0}, {}},
        {"2 bytes on 0x705", 0x705, 2, 0, {0x05, 0}, {}},
        {"1 byte on 0x705", 0x705, 1, 0, {0x05}, {"guarding"}},
        {"remote frame on 0x705", 0x705, 1, 1, {}, {}},
        {"query reply", 0xFF, 8, 0, {0xFE, 0x06, 0xF2, 0x55, 1, 2, 3, 4}, {"query v16909060 m85"}},
        {"status 0",
         0xFF,
         8,
         0,
         {0xFE, 0x06, 0xF4, 0, 9, 9, 9, 9},
         {"erase ok", "prepare ok", "checksum ok"}},
        {"status 1",
         0xFF,
         8,
         0,
         {0xFE, 0x06, 0xF4, 1, 9, 9, 9, 9},
         {"erase refused", "prepare refused", "checksum refused"}},
        {"status reply of 7 bytes", 0xFF, 7, 0, {0xFE, 0x06, 0xF4, 0, 9, 9, 9}, {}},
        {"SDO initiate", 0x581, 8, 0, {0x41, 0x08, 0x10, 0, 17, 0, 0, 0}, {"sdo init 17"}},
        {"SDO expedited answer", 0x581, 8, 0, {0x43, 0x08, 0x10, 0, 1, 2, 3, 4}, {}},
        {"SDO segment, toggle 0", 0x581, 8, 0, {0x00, 'R', 'J', 0, 0, 0, 0, 0}, {"segment1 82"}},
        {"SDO last segment, toggle 1",
         0x581,
         8,
         0,
         {0x1B, 'F', 'D', 0, 0, 0, 0, 0},
         {"segment2 70"}},
        {"SDO last segment of 7 bytes, toggle 1",
         0x581,
         8,
         0,
         {0x11, 'A', 0, 0, 0, 0, 0, 0},
         {"segment2 65"}},
        {"SDO segment, toggle 1, more follow", 0x581, 8, 0, {0x10, 'x', 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const DecodeCase& c : cases) {
        // Each case gets a new Engine, so no key one case filled is still ready in the next.
        Engine engine;
        _upgrade_CanMsg msg{};
        msg.id = c.id;
        msg.len = c.len;
        msg.remote = c.remote;
        if (!c.data.empty()) std::memcpy(msg.data, c.data.data(), c.data.size());
        engine.device->inject(msg);
        EXPECT_EQ(readyKeys(*engine.device), c.ready) << c.what;
    }
}

// This covers two kinds of send. A keyed request (the heartbeat) is reported only once it went
// out. A plain frame (enterApp) is reported even when its send failed.
TEST(UpgradeDecode, FailedSendsAndTheSendCallback) {
    Engine engine;
    gSendCalls = 0;
    upgrade::IDevice::setSendCallFunction(&countSend);
    engine.device->failSends = true;
    bool alive = false;
    EXPECT_EQ(engine.driver.getHeartBeat(kNode, &alive, 10), upgrade::kFailure);
    EXPECT_FALSE(alive);
    EXPECT_EQ(gSendCalls, 0) << "a request that did not go out is not reported";
    EXPECT_EQ(engine.driver.enterApp(kNode), upgrade::kFailure);
    EXPECT_EQ(gSendCalls, 1) << "a plain frame is reported also when its send failed";
    engine.device->failSends = false;
    // With sends working again, the heartbeat within 100 ms finds the joint alive and adds the
    // second report.
    EXPECT_EQ(engine.driver.getHeartBeat(kNode, &alive, 100), upgrade::kSuccess);
    EXPECT_TRUE(alive);
    EXPECT_EQ(gSendCalls, 2);
    upgrade::IDevice::setSendCallFunction(nullptr);
}

// The keyed send marks only its own key not ready, also when the send fails, and reports the
// frame only when it went out.
TEST(UpgradeDecode, KeyedSendMarksItsKeyNotReady) {
    // The status reply makes erase, prepare and checksum all "ok" first, so the check can show
    // that only the prepare key was cleared.
    Engine engine;
    gSendCalls = 0;
    upgrade::IDevice::setSendCallFunction(&countSend);
    const auto statusReply = [&] {
        _upgrade_CanMsg reply{};
        reply.id = 0xFF;
        reply.len = 8;
        const uint8_t bytes[8] = {0xFE, 0x06, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(reply.data, bytes, 8);
        engine.device->inject(reply);
    };
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // In the first round the frame goes out and gSendCalls becomes 1. In the second the send
    // fails, the key is still cleared, and the count stays at 1.
    for (const bool fail : {false, true}) {
        statusReply();
        engine.device->failSends = fail;
        const size_t sentBefore = engine.device->sent.size();
        EXPECT_EQ(engine.driver.writeDataHelper(0xFF, upgrade::kPrepareKind, 0x7E0, data, 8),
                  fail ? upgrade::kFailure : upgrade::kSuccess);
        EXPECT_EQ(readyKeys(*engine.device), (std::vector<std::string>{"erase ok", "checksum ok"}))
            << (fail ? "failed send" : "sent");
        EXPECT_EQ(engine.device->sent.size(), sentBefore + (fail ? 0 : 1));
        EXPECT_EQ(gSendCalls, 1) << "reported once, when it went out";
    }
    // This is the frame from the first round, since the failed send was not recorded.
    const _upgrade_CanMsg& frame = engine.device->sent.back();
    EXPECT_EQ(frame.id, 0x7E0u);
    EXPECT_EQ(frame.len, 8);
    EXPECT_EQ(frame.sendType, 1);
    EXPECT_EQ(std::memcmp(frame.data, data, 8), 0);
    upgrade::IDevice::setSendCallFunction(nullptr);
}

struct NodeCheckCase {
    const char* what;
    std::string deviceName;
    std::string hardwareVersion;
    bool bootLoader;
    const char* fault;
    int status;
    std::string text;
    upgrade_FMType fm;
    upgrade_MotorType motor;
};

class UpgradeNodeCheck : public ::testing::TestWithParam<NodeCheckCase> {};

// text is filled with 'x' so the test can see what a check wrote. A failed check must leave text,
// fm and motor untouched. A successful one may write at most 29 bytes (28 characters and the
// terminator), so bytes 29 to 39 keep their 'x'.
TEST_P(UpgradeNodeCheck, TextAndTypes) {
    const NodeCheckCase& c = GetParam();
    simjoint::JointConfig config;
    config.preset.deviceName = c.deviceName;
    config.preset.hardwareVersion = c.hardwareVersion;
    Engine engine(config);
    // The switch into the boot loader happens before any fault is set, so faults apply to the boot
    // loader's replies.
    if (c.bootLoader) engine.toBootLoader();
    if (*c.fault) {
        ASSERT_EQ(engine.device->joint().control(c.fault, simjoint::Micros(0)), "");
    }
    char text[40];
    std::memset(text, 'x', sizeof text);
    // What a failed check must leave as it was.
    upgrade_FMType fm = UPGRADE_FM_APPLICATION;
    upgrade_MotorType motor = UPGRADE_MOTOR_REVADIDA;
    ASSERT_EQ(engine.driver.nodeCheck(kNode, text, &fm, &motor, 20), c.status);
    if (c.status != upgrade::kSuccess) {
        EXPECT_EQ(text[0], 'x');
        EXPECT_EQ(fm, UPGRADE_FM_APPLICATION);
        EXPECT_EQ(motor, UPGRADE_MOTOR_REVADIDA);
        return;
    }
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(fm, c.fm);
    EXPECT_EQ(motor, c.motor);
    for (size_t i = 29; i < sizeof text; ++i) EXPECT_EQ(text[i], 'x') << "byte " << i;
}

// A name and a version of 14 characters each fill the 28 characters. A name that needs three
// segments, or arrives expedited, comes out as "----" followed by the version. A boot loader
// answering with mode 0 is reported as application, still with motor type boot loader. A query
// that gets no answer fails and leaves the outputs untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeNodeCheck,
    ::testing::Values(
        NodeCheckCase{"two segments each", "RJ08M Joint", "V2.0CANFD", false, "", 0,
                      "RJ08M JointV2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA},
        NodeCheckCase{"14 characters each", "ABCDEFGHIJKLMN", "OPQRSTUVWXYZ01", false, "", 0,
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZ01", UPGRADE_FM_APPLICATION,
                      UPGRADE_MOTOR_REVADIDA},
        NodeCheckCase{"name of three segments", "RJ08M Servo Joint", "V2.0CANFD", false, "", 0,
                      "----V2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA},
        NodeCheckCase{"expedited name", "RJ8", "V2.0CANFD", false, "", 0, "----V2.0CANFD",
                      UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA},
        NodeCheckCase{"boot loader", "RJ08M Joint", "V2.0CANFD", true, "", 0, "rl.v01.00.05.00",
                      UPGRADE_FM_BOOTLOADER, UPGRADE_MOTOR_BOOTLOADER},
        NodeCheckCase{"query answered with mode 0", "RJ08M Joint", "V2.0CANFD", true,
                      "boot-reply query refuse", 0, "rl.v01.00.05.00", UPGRADE_FM_APPLICATION,
                      UPGRADE_MOTOR_BOOTLOADER},
        NodeCheckCase{"no answer", "RJ08M Joint", "V2.0CANFD", true, "boot-reply query none",
                      upgrade::kFailure, "", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_BOOTLOADER}),
    [](const ::testing::TestParamInfo<NodeCheckCase>& info) {
        // The case descriptions contain spaces, which gtest does not allow in test names, so cases
        // are named by index.
        return "case" + std::to_string(info.index);
    });

// The frames that carry one chunk: the prepare request, the data frames, the checksum request.
void expectChunkFrames(const std::vector<_upgrade_CanMsg>& frames,
                       const std::vector<uint8_t>& data) {
    // Builds the expected frames with the simulated joint's own helpers, using its CRC over the
    // chunk. Every frame must be an 8-byte standard data frame on the node id with sendType 1.
    std::vector<protocolframes::Bytes> expected = {
        protocolframes::request(bp::kServiceFlash, bp::kSubPrepare, 0)};
    for (const auto& f : protocolframes::chunkFrames(data)) expected.push_back(f);
    expected.push_back(protocolframes::checksum(simjoint::crc16Xmodem(data.data(), data.size())));
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(frames[k].id, kNode);
        EXPECT_EQ(frames[k].len, 8);
        EXPECT_EQ(frames[k].sendType, 1);
        EXPECT_EQ(frames[k].remote | frames[k].extended, 0);
        EXPECT_EQ(protocolframes::Bytes(frames[k].data, frames[k].data + 8), expected[k])
            << "frame " << k;
    }
}

TEST(UpgradeChunk, FramesOfEveryChunkSizeAndTheCommittedBytes) {
    // The lengths sit on the layout's edges. Up to 4 bytes fit one frame. The first of several
    // frames carries 3 bytes and each consecutive frame carries 6, so 9 bytes need 2 frames and 10
    // need 3. 1024 is a full chunk.
    for (unsigned len : {1u, 3u, 4u, 5u, 9u, 10u, 1023u, 1024u}) {
        SCOPED_TRACE(len);
        Engine engine;
        engine.toBootLoader();
        std::vector<uint8_t> data(len);
        for (unsigned i = 0; i < len; ++i) data[i] = uint8_t(i * 7 + len);
        // The erase comes first and its frames are cleared, so sent holds only this chunk.
        ASSERT_EQ(engine.driver.erase(kNode, len, 100), 0);
        engine.device->sent.clear();
        ASSERT_EQ(engine.driver.write(kNode, 0, data.data(), len, 0, 100), 0);
        expectChunkFrames(engine.device->sent, data);
        // The flash must hold exactly the chunk, which the joint commits only after its checksum
        // matches.
        EXPECT_EQ(engine.device->joint().bootLoader().flash(), data);
    }
}

TEST(UpgradeChunk, TheDocumentedLayouts) {
    Engine engine;
    engine.toBootLoader();
    const uint8_t three[3] = {0xD0, 0xD1, 0xD2};
    ASSERT_EQ(engine.driver.erase(kNode, 1024, 100), 0);
    engine.device->sent.clear();
    ASSERT_EQ(engine.driver.write(kNode, 0, three, 3, 0, 100), 0);
    // A single frame holds three data bytes and one 0xFF pad.
    const uint8_t single[8] = {0xFE, 0x05, 0xB4, 0xC4, 0xD0, 0xD1, 0xD2, 0xFF};
    ASSERT_EQ(engine.device->sent.size(), 3u);
    EXPECT_EQ(std::memcmp(engine.device->sent[1].data, single, 8), 0);

    std::vector<uint8_t> full(1024, 0xAB);
    engine.device->sent.clear();
    ASSERT_EQ(engine.driver.write(kNode, 0, full.data(), 1024, 0, 100), 0);
    const auto& sent = engine.device->sent;
    ASSERT_EQ(sent.size(), 1u + 172u + 1u);  // prepare, first + 171 consecutive, checksum
    const uint8_t first[5] = {0xFE, 0x14, 0x02, 0xB4, 0xC4};
    EXPECT_EQ(std::memcmp(sent[1].data, first, 5), 0);
    // The sequence byte runs 0x21 to 0x2F and then wraps to 0x20. The 16th data frame is
    // consecutive number 16, which gives 0x20.
    EXPECT_EQ(sent[16].data[1], 0x2F);
    EXPECT_EQ(sent[17].data[1], 0x20);
    // The consecutive frames carry 1021 bytes, which is 170 × 6 + 1. The 171st frame (sequence
    // 0x20 | 171 mod 16 = 0x2B) holds one byte followed by five 0xFF.
    const uint8_t last[8] = {0xFE, 0x2B, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(sent[172].data, last, 8), 0);
}

TEST(UpgradeChunk, StopCutsAChunkAfterAFullConsecutiveFrame) {
    struct Case {
        unsigned len;
        size_t framesAfterPrepare;  // what goes out after the prepare request
        bool committed;
    };
    // Each case stops the upgrade before writing. A 4-byte chunk still sends its single frame and
    // its checksum, and is committed. Chunks of 10 and 1024 bytes stop after the first frame and
    // one consecutive frame, send no checksum, and commit nothing.
    for (const Case& c : {Case{4, 2, true}, Case{10, 2, false}, Case{1024, 2, false}}) {
        SCOPED_TRACE(c.len);
        Engine engine;
        engine.toBootLoader();
        std::vector<uint8_t> data(c.len, 0x5A);
        ASSERT_EQ(engine.driver.erase(kNode, c.len, 100), 0);
        engine.driver.stopUpgrade();
        engine.device->sent.clear();
        // The write still reports success after the stop, and the cut shows only in the frames and
        // the committed bytes.
        EXPECT_EQ(engine.driver.write(kNode, 0, data.data(), c.len, 0, 100), 0);
        EXPECT_EQ(engine.device->sent.size(), 1 + c.framesAfterPrepare);
        EXPECT_EQ(engine.device->joint().bootLoader().committedBytes(), c.committed ? c.len : 0);
    }
}

}  // namespace

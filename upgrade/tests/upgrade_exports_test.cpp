// The exports of vk_upgrade through both adapter kinds against the in-process simulator: the
// device map's rules, refused arguments, raw frames both ways, and the node check in the
// application and in the boot loader with the switch there and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootprotocol.h"
#include "simbusclient.h"
#include "upgradehost.h"

namespace upgradetest {
namespace {

namespace bp = bootprotocol;

constexpr int kDev = 0;
constexpr unsigned kNode = 1;

// Every export is called on index 9, which was never opened, and each must return 2 and print only
// the device-not-found line. The initDLL calls with device types 0 and 42 are refused for their
// type, also with 2, and leave no entry behind.
TEST(UpgradeExports, IndexWithoutEntry) {
    HostRecorder::fresh();
    // The arguments are well-formed, so the unknown index is the only possible cause of each
    // refusal.
    char text[29];
    upgrade_FMType fm;
    upgrade_MotorType motor;
    const _upgrade_CanMsg msg{};
    const std::wstring path = L"/nonexistent";
    // Each export is paired with its name, so one loop applies the same two checks and a failure
    // names the export that broke.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"freeDLL", [] { return upgrade_freeDLL(9); }},
        {"nodeCheck", [&] { return upgrade_nodeCheck(9, kNode, text, &fm, &motor, 10); }},
        {"execute", [] { return upgrade_execute(9, kNode, UPGRADE_FM_BOOTLOADER); }},
        {"upgrade",
         [&] { return upgrade_upgrade(9, kNode, UPGRADE_MOTOR_REVADIDA, path.c_str(), 0); }},
        {"writeData", [&] { return upgrade_writeData(9, &msg); }},
        {"stopUpgrade", [] { return upgrade_stopUpgrade(9); }},
    };
    for (const auto& [name, call] : calls) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(call(), 2) << name;
        // Stdout is compared whole, so the export must print exactly one line and nothing else.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[upgrade]device not found,device index:9\n")
            << name;
    }
    // The type check comes first: its line is printed instead of any device-index message.
    for (int devType : {0, 42}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(upgrade_initDLL(devType, 9, 0, UPGRADE_BAUD_1000K), 2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vortel]error device type!\n");
        EXPECT_EQ(upgrade_stopUpgrade(9), 2) << "no entry was made";
    }
    EXPECT_TRUE(HostRecorder::fresh().sent().empty());
}

// A ControlCAN adapter whose open fails at one step: the step's line; after a failed
// initialisation or start the adapter counts as open, so freeing it closes it.
TEST(UpgradeExports, ControlCanOpenFailingAtEachStep) {
    // call is the ControlCAN step the bench makes fail, line is the text initDLL must print for
    // it, and freeResult is what the following freeDLL returns.
    struct Case {
        const char* call;
        const char* line;
        int freeResult;
    };
    const Case cases[] = {
        {"VCI_OpenDevice", "[vortel]open failed, error from ControlCAN.dll:0\n", 100},
        {"VCI_InitCAN", "[vortel]init failed, error from ControlCAN.dll:0\n", 0},
        {"VCI_StartCAN", "[vortel]start CAN failed, error from ControlCAN.dll:0\n", 0},
    };
    // Each case gets a new bench, so the failure armed in one case does not carry into the next.
    for (const Case& c : cases) {
        simkit::TestBench bench({"--no-joints"});
        ASSERT_EQ(
            bench.control(std::string("adapter kind=controlcan bus=0 fail ") + c.call + " on"),
            "ok");
        testing::internal::CaptureStdout();
        // initDLL returns 100 whichever step fails.
        EXPECT_EQ(upgrade_initDLL(UPGRADE_DEVICE_CONTROLCAN, kDev, 0, UPGRADE_BAUD_1000K), 100);
        const std::string opened = testing::internal::GetCapturedStdout();
        // Only the presence of the step's line is checked, because opening may print other lines
        // as well.
        EXPECT_NE(opened.find(c.line), std::string::npos) << c.call << ": " << opened;
        testing::internal::CaptureStdout();
        // When VCI_OpenDevice fails, freeDLL returns 100 and prints nothing. When init or start
        // fails, it returns 0 and prints "free dll".
        EXPECT_EQ(upgrade_freeDLL(kDev), c.freeResult) << c.call;
        const std::string freed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(freed, c.freeResult == 0 ? "[vortel]free dll\n" : "") << c.call;
        if (c.freeResult != 0) {
            // Unlike an unknown index (2), a failed open keeps its entry, so every later free
            // still reports 100.
            EXPECT_EQ(upgrade_freeDLL(kDev), 100) << "the entry stays";
        }
    }
    testing::internal::CaptureStdout();
    // 33 is no supported rate. The whole output is the baud line alone, with no bench running, so
    // the rate is refused before any open is tried.
    EXPECT_EQ(upgrade_initDLL(UPGRADE_DEVICE_CONTROLCAN, kDev, 0, upgrade_Baudrate(33)), 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[vortel]unsupported baud rate:33\n");
}

// Each test runs once per adapter kind. The bench's joint name "RJ08M Joint" is the start of the
// application text that nodeCheck returns.
class UpgradeExportsOnBus : public ::testing::TestWithParam<AdapterKind> {
protected:
    UpgradeExportsOnBus()
        : bench({"--joints", "0:1", "--device-name", "RJ08M Joint"}), host(HostRecorder::fresh()) {}
    // Freeing index 0 here means the next test starts with no entry, even if this one failed
    // halfway.
    ~UpgradeExportsOnBus() override {
        upgrade_freeDLL(kDev);
        recorder.close();
    }
    // An ASSERT in a helper returns only from the helper, so the calling test continues after a
    // failed open.
    void open() { ASSERT_EQ(upgrade_initDLL(GetParam().devType, kDev, 0, UPGRADE_BAUD_1000K), 0); }
    // A plain participant on bus 0 that sees every frame.
    void attachRecorder() {
        ASSERT_TRUE(recorder.connect(bench.socketPath()));
        // The recorder joins bus 0 as a tool, then starts at the bitrate the hello reply reports.
        const auto hello = recorder.hello(simbus::Kind::Tool, 0, "test recorder");
        ASSERT_TRUE(hello && hello->status == simbus::HelloStatus::Ok);
        ASSERT_TRUE(recorder.start(hello->bitrate));
    }
    // The recorder's next frame that is not the joint's boot-up (which a slow bus may still be
    // delivering when the recorder joins).
    simbus::RecvResult nextAdapterFrame(simbus::Frame& frame) {
        for (;;) {
            // Each wait is 5000 ms. A timeout or any other result is returned at once rather than
            // retried.
            const auto result = recorder.receiveFrame(frame, 5000);
            if (result != simbus::RecvResult::Ok || frame.id != 0x700 + kNode) return result;
        }
    }
    void expectNodeCheck(const std::string& text, upgrade_FMType fm, upgrade_MotorType motor) {
        // got is zeroed so that it is always terminated. gotFm and gotMotor start at the opposite
        // of the expected values, so a match proves nodeCheck wrote them.
        char got[29] = {};
        upgrade_FMType gotFm =
            fm == UPGRADE_FM_APPLICATION ? UPGRADE_FM_BOOTLOADER : UPGRADE_FM_APPLICATION;
        upgrade_MotorType gotMotor =
            motor == UPGRADE_MOTOR_REVADIDA ? UPGRADE_MOTOR_BOOTLOADER : UPGRADE_MOTOR_REVADIDA;
        ASSERT_EQ(upgrade_nodeCheck(kDev, kNode, got, &gotFm, &gotMotor, 100), 0);
        EXPECT_EQ(std::string(got), text);
        EXPECT_EQ(gotFm, fm);
        EXPECT_EQ(gotMotor, motor);
    }

    simkit::TestBench bench;
    HostRecorder& host;
    simbus::Client recorder;
};

TEST_P(UpgradeExportsOnBus, OpenFreeAndReplace) {
    testing::internal::CaptureStdout();
    // The bench has no bus 5, so the open fails with 100. Its entry stays, so freeDLL also gives
    // 100 rather than 2.
    EXPECT_EQ(upgrade_initDLL(GetParam().devType, 5, 0, UPGRADE_BAUD_1000K), 100) << "no bus 5";
    EXPECT_EQ(upgrade_freeDLL(5), 100) << "the entry stays, not open";
    const std::string failedOpen = testing::internal::GetCapturedStdout();
    EXPECT_NE(failedOpen.find("[vortel]open failed, error from"), std::string::npos) << failedOpen;

    open();
    open();  // a second open of the same index closes the first adapter before it opens again
    // The check after the second open shows the replacement adapter answers.
    expectNodeCheck("RJ08M JointV2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA);
    EXPECT_EQ(upgrade_stopUpgrade(kDev), 0) << "no upgrade ever ran";
    testing::internal::CaptureStdout();
    EXPECT_EQ(upgrade_freeDLL(kDev), 0);
    const std::string closed = testing::internal::GetCapturedStdout();
    EXPECT_NE(closed.find("[vortel]free dll\n"), std::string::npos) << closed;
    // A successful free removes the entry, so a second free finds no index and returns 2.
    EXPECT_EQ(upgrade_freeDLL(kDev), 2);
}

// Each malformed call must return 100 without putting a frame on the bus or reporting anything.
TEST_P(UpgradeExportsOnBus, RefusedArgumentsSendNothing) {
    open();
    attachRecorder();
    char text[29];
    upgrade_FMType fm;
    upgrade_MotorType motor;
    _upgrade_CanMsg tooLong{};
    tooLong.id = 0x123;
    // A length of 9 must be refused by writeData.
    tooLong.len = 9;
    // 2 is neither of the two firmware values used elsewhere.
    EXPECT_EQ(upgrade_execute(kDev, kNode, upgrade_FMType(2)), 100);
    EXPECT_EQ(upgrade_writeData(kDev, &tooLong), 100);
    EXPECT_EQ(upgrade_writeData(kDev, nullptr), 100);
    EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, nullptr, &fm, &motor, 10), 100);
    EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, text, nullptr, &motor, 10), 100);
    EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, text, &fm, nullptr, 10), 100);
    EXPECT_EQ(upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_REVADIDA, nullptr, 0), 100);
    EXPECT_TRUE(host.sent().empty());
    EXPECT_TRUE(host.reports().empty());
    // A frame sent after them is the first one the bus carries.
    _upgrade_CanMsg marker{};
    marker.id = 0x321;
    marker.len = 1;
    ASSERT_EQ(upgrade_writeData(kDev, &marker), 0);
    simbus::Frame frame;
    // The recorder joined before the refused calls, so any frame they had sent would arrive before
    // the marker.
    ASSERT_EQ(nextAdapterFrame(frame), simbus::RecvResult::Ok);
    EXPECT_EQ(frame.id, 0x321u);
}

TEST_P(UpgradeExportsOnBus, RawFramesBothWays) {
    open();
    attachRecorder();
    _upgrade_CanMsg out{};
    // 0x1ABCDE needs more than 11 bits, so the bus frame must carry the kIdExtended flag together
    // with the identifier.
    out.id = 0x1ABCDE;
    out.extended = 1;
    out.len = 3;
    out.sendType = 1;
    std::memcpy(out.data, "\x01\x02\x03", 3);
    ASSERT_EQ(upgrade_writeData(kDev, &out), 0);
    simbus::Frame frame;
    ASSERT_EQ(nextAdapterFrame(frame), simbus::RecvResult::Ok);
    EXPECT_EQ(frame.id, 0x1ABCDEu | simbus::kIdExtended);
    EXPECT_EQ(frame.len, 3);
    EXPECT_EQ(std::memcmp(frame.data, "\x01\x02\x03", 3), 0);
    ASSERT_EQ(host.sent().size(), 1u);
    // The whole message is compared, so the host's send report is exactly what was passed in,
    // sendType included.
    EXPECT_EQ(std::memcmp(&host.sent()[0], &out, sizeof out), 0) << "reported unchanged";

    simbus::Frame in{};
    // A remote frame with a standard identifier must reach the host with remote set, extended
    // clear, its length kept and sendType 0.
    in.id = 0x123 | simbus::kIdRemote;
    in.len = 2;
    ASSERT_TRUE(recorder.sendFrame(in));
    // Reception is asynchronous, so the test polls. Frames with other identifiers, such as the
    // joint's boot-up, are skipped.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& m : host.received())
            if (m.id == 0x123) return true;
        return false;
    }));
    for (const auto& m : host.received()) {
        if (m.id != 0x123) continue;
        EXPECT_EQ(m.remote, 1);
        EXPECT_EQ(m.extended, 0);
        EXPECT_EQ(m.len, 2);
        EXPECT_EQ(m.sendType, 0);
    }
}

// The node check answers with the application text and types, then with the boot loader's. Each
// switch is awaited on the bench before the next check.
TEST_P(UpgradeExportsOnBus, NodeCheckAndSwitchingThereAndBack) {
    open();
    expectNodeCheck("RJ08M JointV2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA);
    ASSERT_EQ(upgrade_execute(kDev, kNode, UPGRADE_FM_BOOTLOADER), 0);
    ASSERT_TRUE(
        waitUntil([&] { return firmwareOf(bench, kNode) == simjoint::Firmware::BootLoader; }));
    expectNodeCheck("rl.v01.00.05.00", UPGRADE_FM_BOOTLOADER, UPGRADE_MOTOR_BOOTLOADER);
    ASSERT_EQ(upgrade_execute(kDev, kNode, UPGRADE_FM_APPLICATION), 0);
    ASSERT_TRUE(
        waitUntil([&] { return firmwareOf(bench, kNode) == simjoint::Firmware::Application; }));
    expectNodeCheck("RJ08M JointV2.0CANFD", UPGRADE_FM_APPLICATION, UPGRADE_MOTOR_REVADIDA);

    char text[29] = "untouched";
    upgrade_FMType fm = UPGRADE_FM_BOOTLOADER;
    upgrade_MotorType motor = UPGRADE_MOTOR_REVADIDA;
    // Node 9 does not answer within 50, so the call returns 100 and leaves all three outputs as
    // they were.
    EXPECT_EQ(upgrade_nodeCheck(kDev, 9, text, &fm, &motor, 50), 100) << "no node 9";
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(fm, UPGRADE_FM_BOOTLOADER);
    EXPECT_EQ(motor, UPGRADE_MOTOR_REVADIDA);

    // The switch sends the guard write, then the switch frame; the start one frame.
    std::vector<_upgrade_CanMsg> plain;
    // Only the guard writes and the switch and start requests are kept from everything sent,
    // including the node-check traffic.
    for (const auto& m : host.sent()) {
        const bool guardWrite = m.id == 0x600 + kNode && m.data[0] == 0x23;
        if (guardWrite || isBootRequest(m, bp::kServiceSwitch, bp::kSubSwitch) ||
            isBootRequest(m, bp::kServiceFlash, bp::kSubStartApplication))
            plain.push_back(m);
    }
    // Three in all: the switch to the boot loader sends the guard write and the switch frame, and
    // the return sends only the start frame.
    ASSERT_EQ(plain.size(), 3u);
    const uint32_t g = bp::kGuardValue;
    // The guard value follows the four fixed bytes, lowest byte first: byte 4 is g & 0xFF and byte
    // 7 is g >> 24.
    const uint8_t guard[8] = {
        0x23, 0x09, 0x21, 0x00, uint8_t(g), uint8_t(g >> 8), uint8_t(g >> 16), uint8_t(g >> 24)};
    EXPECT_EQ(plain[0].id, 0x600 + kNode);
    EXPECT_EQ(std::memcmp(plain[0].data, guard, 8), 0);
    EXPECT_TRUE(isBootRequest(plain[1], bp::kServiceSwitch, bp::kSubSwitch));
    EXPECT_TRUE(isBootRequest(plain[2], bp::kServiceFlash, bp::kSubStartApplication));
}

// One instance per entry of kAdapterKinds, each named by kindName.
INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeExportsOnBus, ::testing::ValuesIn(kAdapterKinds), kindName);

}  // namespace
}  // namespace upgradetest

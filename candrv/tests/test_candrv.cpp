// The adapter facade and its backends against an in-process simulator: every adapter kind
// exchanges frames with another participant of its bus, refuses what it cannot do, and reports
// unplugging and failing vendor calls as documented.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "candrv.h"
#include "loopbackusbdevice.h"
#include "simbusclient.h"
#include "testbench.h"
#include "testbus.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The bench's bus rate in bit/s. It matches CANDRV_BAUD_1000K, the default of open, so an adapter
// opened at 500K is off-rate.
constexpr uint32_t kBusBps = 1000000;

// The payload counts up from first, so data[7] is first + 7 (0x37 by default). All eight bytes are
// filled whatever len is, so a clamped length can still be checked against data[7].
_candrv_CanMsg message(uint32_t id, uint8_t len, uint8_t first = 0x30) {
    _candrv_CanMsg msg{};
    msg.id = id;
    msg.len = len;
    for (int i = 0; i < 8; ++i) msg.data[i] = static_cast<uint8_t>(first + i);
    return msg;
}

// Reads until a frame arrives or timeoutMs passes; the facade is polled as the joint library
// polls it.
int readWithin(candrv::Director* handle, _candrv_CanMsg* msg, int timeoutMs) {
    // The deadline bounds a series of 10 ms reads. The do-while reads at least once even with
    // timeoutMs 0, and the last result (3 on timeout) is returned.
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    int result = 3;
    do {
        result = candrv_readMessage(handle, msg, 10);
    } while (result != 0 && Clock::now() < deadline);
    return result;
}

// Another adapter on the bus: a plain participant of the simulator.
class Peer {
public:
    // Connects, registers as a tool on the given bus and starts at bitrate. A failure in any step
    // is recorded without stopping the test.
    explicit Peer(uint8_t bus, uint32_t bitrate = kBusBps) {
        EXPECT_TRUE(client_.connect());
        const auto hello = client_.hello(simbus::Kind::Tool, bus, "peer");
        EXPECT_TRUE(hello && hello->status == simbus::HelloStatus::Ok);
        EXPECT_TRUE(client_.start(bitrate));
    }
    // The payload counts up from 0x50, so a 3-byte frame arrives as 0x50, 0x51, 0x52.
    bool send(uint32_t id, uint8_t len, uint8_t first = 0x50) {
        simbus::Frame frame;
        frame.id = id;
        frame.len = len;
        for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(first + i);
        return client_.sendFrame(frame);
    }
    // True only for an Ok result within timeoutMs; a timeout or any other result reads as false.
    bool receive(simbus::Frame* frame, int timeoutMs = 1000) {
        return client_.receiveFrame(*frame, timeoutMs) == simbus::RecvResult::Ok;
    }

private:
    simbus::Client client_;
};

// Returns what action printed to stdout, which is where the tests look for the library's log
// lines.
std::string captured(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// The search restarts one past each match, so overlapping matches count too. Counting "\n" gives
// the number of log lines.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(CandrvFacade, RefusesUnknownKindsAndNullHandles) {
    // Seeded with a non-null marker, so the test can show that a refused open leaves *handle
    // unwritten.
    candrv::Director* handle = reinterpret_cast<candrv::Director*>(0x1234);
    const std::string log = captured([&] {
        EXPECT_EQ(candrv_initDLL(&handle, static_cast<candrv_DevType>(7), 0, CANDRV_BAUD_1000K,
                                 false, CANDRV_DBAUD_5000K),
                  5);
    });
    EXPECT_EQ(handle, reinterpret_cast<candrv::Director*>(0x1234));
    // A refused kind yields exactly one log line, the factory's error.
    EXPECT_EQ(countOf(log, "\n"), 1u);
    EXPECT_NE(log.find("[candrv]"), std::string::npos);
    EXPECT_NE(log.find("[LEVEL_ERROR]"), std::string::npos);
    EXPECT_NE(log.find("error type!"), std::string::npos);

    _candrv_CanMsg msg = message(1, 1);
    EXPECT_EQ(candrv_readMessage(nullptr, &msg, 0), 4);
    EXPECT_EQ(candrv_writeMessage(nullptr, &msg), 4);
    EXPECT_EQ(candrv_freeDLL(nullptr), 4);
    // The marker is not an open connection of the library, so freeing it gives 4, the same as
    // null.
    EXPECT_EQ(candrv_freeDLL(handle), 4);
}

// Opens adapters through the facade and closes them again after the test (before the bus goes).
class CandrvTest : public ::testing::Test {
protected:
    // Captures stdout into lastLog_, so a failing assertion can print the library's lines. Returns
    // null for any nonzero result.
    candrv::Director* open(candrv_DevType kind, uint32_t index,
                           candrv_Baudrate baud = CANDRV_BAUD_1000K, bool canfd = false) {
        candrv::Director* handle = nullptr;
        testing::internal::CaptureStdout();
        const int result = candrv_initDLL(&handle, kind, index, baud, canfd, CANDRV_DBAUD_5000K);
        lastLog_ = testing::internal::GetCapturedStdout();
        return result == 0 ? handle : nullptr;
    }

    // Runs before the fixture's members are destroyed, so every handle is freed while a derived
    // fixture's bench still exists. The frees' log output is discarded.
    void TearDown() override {
        testing::internal::CaptureStdout();
        for (candrv::Director* handle : opened_) candrv_freeDLL(handle);
        testing::internal::GetCapturedStdout();
    }

    // Only tracked handles are freed in TearDown. Tests that free their handles themselves open
    // them without track, so nothing is freed twice.
    candrv::Director* track(candrv::Director* handle) {
        if (handle) opened_.push_back(handle);
        return handle;
    }

    std::string lastLog_;
    std::vector<candrv::Director*> opened_;
};

// Three buses of the simulated bench at kBusBps, each with its virtual gs_usb adapter for the
// CANable kind.
class CandrvOnBus : public CandrvTest {
protected:
    // Three buses, so the three-connection test can use device indexes 0, 1 and 2, each on its own
    // bus.
    simkit::TestBench bench_{{"--buses", "3", "--rate", std::to_string(kBusBps), "--no-joints"}};
};

// Parameterised over the adapter kind; the instantiation below runs kinds 4, 42 and 11.
class CandrvKinds : public CandrvOnBus, public ::testing::WithParamInterface<candrv_DevType> {};

TEST_P(CandrvKinds, ExchangesFramesWithAnotherAdapterAtTheBusRate) {
    Peer peer(0);
    candrv::Director* handle = track(open(GetParam(), 0));
    ASSERT_NE(handle, nullptr) << lastLog_;

    // len 12 with extended set: the peer must see 8 bytes and the 29-bit identifier.
    _candrv_CanMsg out = message(0x1ABCDEF, 12);
    out.extended = 1;
    ASSERT_EQ(candrv_writeMessage(handle, &out), 0);
    simbus::Frame heard;
    ASSERT_TRUE(peer.receive(&heard));
    // On the peer's side the extended flag is part of the identifier, whereas the facade record
    // keeps it in its own byte.
    EXPECT_EQ(heard.id, 0x1ABCDEFu | simbus::kIdExtended);
    EXPECT_EQ(heard.len, 8);
    EXPECT_EQ(heard.data[7], 0x37);

    ASSERT_TRUE(peer.send(0x123, 3));
    // A remote frame with no data, queued behind the data frame, so the two reads check the order
    // as well as the remote flag.
    ASSERT_TRUE(peer.send(0x124 | simbus::kIdRemote, 0));
    _candrv_CanMsg in{};
    ASSERT_EQ(readWithin(handle, &in, 1000), 0);
    EXPECT_EQ(in.id, 0x123u);
    EXPECT_EQ(in.len, 3);
    EXPECT_EQ(in.extended, 0);
    EXPECT_EQ(in.remote, 0);
    // The 3 bytes sent from 0x50 arrive unchanged.
    EXPECT_EQ(std::vector<uint8_t>(in.data, in.data + 3), (std::vector<uint8_t>{0x50, 0x51, 0x52}));
    ASSERT_EQ(readWithin(handle, &in, 1000), 0);
    EXPECT_EQ(in.id, 0x124u);
    EXPECT_EQ(in.remote, 1);
}

TEST_P(CandrvKinds, AnAdapterAtAnotherRateHearsNothing) {
    Peer peer(0);
    // The adapter runs at 500 kbit/s on a 1000 kbit/s bus, so neither direction may get through.
    candrv::Director* handle = track(open(GetParam(), 0, CANDRV_BAUD_500K));
    ASSERT_NE(handle, nullptr) << lastLog_;
    ASSERT_TRUE(peer.send(0x321, 1));
    _candrv_CanMsg in{};
    EXPECT_EQ(readWithin(handle, &in, 200), 3);
    _candrv_CanMsg out = message(0x322, 1);
    // The write result is not checked; only the peer's silence is asserted.
    candrv_writeMessage(handle, &out);
    simbus::Frame heard;
    EXPECT_FALSE(peer.receive(&heard, 200));
}

TEST_P(CandrvKinds, FreeingTheMiddleOfThreeConnectionsLeavesTheOthersWorking) {
    // These handles are not tracked, because the test frees all three itself.
    candrv::Director* first = open(GetParam(), 0);
    candrv::Director* second = open(GetParam(), 1);
    candrv::Director* third = open(GetParam(), 2);
    ASSERT_TRUE(first && second && third) << lastLog_;
    testing::internal::CaptureStdout();
    EXPECT_EQ(candrv_freeDLL(second), 0);
    // A second free of the same handle gives 4, so the first free removed it from the open
    // connections.
    EXPECT_EQ(candrv_freeDLL(second), 4);
    testing::internal::GetCapturedStdout();

    // Each remaining connection must still reach a peer on its own bus, whose number equals the
    // device index.
    for (auto [handle, index] : {std::pair{first, 0}, std::pair{third, 2}}) {
        Peer peer(static_cast<uint8_t>(index));
        _candrv_CanMsg out = message(0x40 + index, 1);
        EXPECT_EQ(candrv_writeMessage(handle, &out), 0);
        simbus::Frame heard;
        ASSERT_TRUE(peer.receive(&heard));
        EXPECT_EQ(heard.id, 0x40u + index);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(candrv_freeDLL(first), 0);
    EXPECT_EQ(candrv_freeDLL(third), 0);
    testing::internal::GetCapturedStdout();
}

// The name generator yields test names Kind4, Kind42 and Kind11.
INSTANTIATE_TEST_SUITE_P(Adapters, CandrvKinds,
                         ::testing::Values(CANDRV_DEV_CONTROLCAN, CANDRV_DEV_ZLG,
                                           CANDRV_DEV_CANABLE),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

// Both kinds refuse CAN FD at open with the same log line. The CANable kind ignores the flag, as a
// test below shows.
TEST_F(CandrvOnBus, CanFdIsRefusedByControlCanAndZlg) {
    for (candrv_DevType kind : {CANDRV_DEV_CONTROLCAN, CANDRV_DEV_ZLG}) {
        EXPECT_EQ(open(kind, 0, CANDRV_BAUD_1000K, true), nullptr);
        EXPECT_NE(lastLog_.find("open failed, No Support CanFD:"), std::string::npos) << kind;
    }
}

TEST_F(CandrvOnBus, ControlCanRefusesARateWithoutTimingRegisters) {
    // 300 fits the enum's underlying type but is not one of its values. The open must fail with an
    // error line that mentions 300.
    EXPECT_EQ(open(CANDRV_DEV_CONTROLCAN, 0, static_cast<candrv_Baudrate>(300)), nullptr);
    EXPECT_NE(lastLog_.find("[LEVEL_ERROR]"), std::string::npos);
    EXPECT_NE(lastLog_.find("300"), std::string::npos);
}

TEST_F(CandrvOnBus, ControlCanFailedStartClosesTheDeviceWithTheDocumentedLines) {
    simbus::FaultState faults;
    // Only VCI_StartCAN fails. "free dll" must come before the start error, so the device is
    // closed before the failure is logged.
    faults.failingCalls = {"VCI_StartCAN"};
    bench_.simulator().setFaults(simbus::Kind::ControlCan, 0, faults);
    EXPECT_EQ(open(CANDRV_DEV_CONTROLCAN, 0), nullptr);
    const size_t freed = lastLog_.find("free dll");
    const size_t failed = lastLog_.find("start0failed, error from controlcan:0");
    ASSERT_NE(freed, std::string::npos) << lastLog_;
    ASSERT_NE(failed, std::string::npos) << lastLog_;
    EXPECT_LT(freed, failed);

    bench_.simulator().setFaults(simbus::Kind::ControlCan, 0, simbus::FaultState());
    // With the faults cleared, the same index opens again, so the failed open left the device
    // free.
    EXPECT_NE(track(open(CANDRV_DEV_CONTROLCAN, 0)), nullptr) << lastLog_;
}

TEST_F(CandrvOnBus, ZlgFailedStartClosesTheDevice) {
    simbus::FaultState faults;
    faults.failingCalls = {"ZCAN_StartCAN"};
    bench_.simulator().setFaults(simbus::Kind::Zlg, 0, faults);
    EXPECT_EQ(open(CANDRV_DEV_ZLG, 0), nullptr);
    EXPECT_NE(lastLog_.find("failed to start can!"), std::string::npos) << lastLog_;
    bench_.simulator().setFaults(simbus::Kind::Zlg, 0, simbus::FaultState());
    EXPECT_NE(track(open(CANDRV_DEV_ZLG, 0)), nullptr) << lastLog_;
}

// Each vendor call that fails during an open: the error line of the step, preceded by the close
// ("free dll") when the device was already open; afterwards the adapter opens again.
struct FailedOpenCase {
    candrv_DevType kind;
    const char* failingCall;
    const char* line;
    bool closedFirst;
};

// Each table entry shows which step's failure closes an already open device first.
TEST_F(CandrvOnBus, EveryFailedOpenStepWritesItsLineAndLeavesTheAdapterFree) {
    const FailedOpenCase kCases[] = {
        {CANDRV_DEV_CONTROLCAN, "VCI_OpenDevice", "open failed, error from controlcan:0", false},
        {CANDRV_DEV_CONTROLCAN, "VCI_InitCAN", "init fail, error from controlcan:0", true},
        {CANDRV_DEV_CONTROLCAN, "VCI_ReadBoardInfo",
         "read board info failed, error from controlcan:0", true},
        {CANDRV_DEV_CONTROLCAN, "VCI_StartCAN", "start0failed, error from controlcan:0", true},
        {CANDRV_DEV_ZLG, "ZCAN_SetValue", "failed to set canfd_standard!", false},
        {CANDRV_DEV_ZLG, "ZCAN_InitCAN", "failed to init can!", false},
        {CANDRV_DEV_ZLG, "ZCAN_StartCAN", "failed to start can!", false},
    };
    // Each case sets one failing call, expects the open to fail with its line, then clears the
    // faults and opens and frees once more. The bench and its fault state are shared by every
    // iteration.
    for (const FailedOpenCase& c : kCases) {
        const simbus::Kind vendor =
            c.kind == CANDRV_DEV_ZLG ? simbus::Kind::Zlg : simbus::Kind::ControlCan;
        simbus::FaultState faults;
        faults.failingCalls = {c.failingCall};
        bench_.simulator().setFaults(vendor, 0, faults);
        EXPECT_EQ(open(c.kind, 0), nullptr) << c.failingCall;
        const size_t failed = lastLog_.find(c.line);
        ASSERT_NE(failed, std::string::npos) << c.failingCall << "\n" << lastLog_;
        EXPECT_NE(lastLog_.find("[LEVEL_ERROR]"), std::string::npos) << c.failingCall;
        const size_t freed = lastLog_.find("free dll");
        // closedFirst false means no "free dll" at all. For ControlCAN the device never opened;
        // the ZLG backend's close writes no line.
        if (c.closedFirst)
            EXPECT_LT(freed, failed) << c.failingCall << "\n" << lastLog_;
        else
            EXPECT_EQ(freed, std::string::npos) << c.failingCall << "\n" << lastLog_;

        bench_.simulator().setFaults(vendor, 0, simbus::FaultState());
        candrv::Director* handle = open(c.kind, 0);
        EXPECT_NE(handle, nullptr) << c.failingCall << "\n" << lastLog_;
        if (handle) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(candrv_freeDLL(handle), 0);
            testing::internal::GetCapturedStdout();
        }
    }
}

TEST_F(CandrvOnBus, ControlCanRecoversAfterUnplugAndReportsItOnce) {
    Peer peer(0);
    candrv::Director* handle = track(open(CANDRV_DEV_CONTROLCAN, 0));
    ASSERT_NE(handle, nullptr) << lastLog_;

    simbus::FaultState unplugged;
    unplugged.unplugged = true;
    // While unplugged, reads every 1 ms for 300 ms must all give 3, and the log must hold a single
    // error line, not one per read.
    bench_.simulator().setFaults(simbus::Kind::ControlCan, 0, unplugged);
    _candrv_CanMsg in{};
    // The adapter learns of the unplugging asynchronously; the reads span well beyond that.
    const std::string log = captured([&] {
        const auto until = Clock::now() + milliseconds(300);
        while (Clock::now() < until) EXPECT_EQ(candrv_readMessage(handle, &in, 1), 3);
    });
    EXPECT_EQ(countOf(log, "\n"), 1u) << log;
    EXPECT_NE(log.find("[LEVEL_ERROR]"), std::string::npos);

    // Plugged in again: the next device error reopens, initialises and starts the channel.
    bench_.simulator().setFaults(simbus::Kind::ControlCan, 0, simbus::FaultState());
    // The peer sends on every pass, so a frame is on the bus as soon as the channel is running
    // again. The loop ends at the first frame read or after 2 s.
    const auto deadline = Clock::now() + milliseconds(2000);
    bool heard = false;
    while (!heard && Clock::now() < deadline) {
        peer.send(0x77, 1);
        heard = readWithin(handle, &in, 50) == 0;
    }
    EXPECT_TRUE(heard);
    EXPECT_EQ(in.id, 0x77u);
}

TEST_F(CandrvOnBus, ZlgDropsErrorFramesAndReportsUnplugAsNoFrame) {
    Peer peer(0);
    candrv::Director* handle = track(open(CANDRV_DEV_ZLG, 0));
    ASSERT_NE(handle, nullptr) << lastLog_;
    // An error frame followed by a data frame. The single read below, with a 10 s wait, must
    // return the data frame, so the error frame is skipped within one call.
    ASSERT_TRUE(peer.send(simbus::kIdError | 0x4, 8));
    ASSERT_TRUE(peer.send(0x66, 2));
    // One read: the error frame does not end it, the frame behind it does (the wait is reached
    // only when that frame never comes).
    _candrv_CanMsg in{};
    ASSERT_EQ(candrv_readMessage(handle, &in, 10000), 0);
    EXPECT_EQ(in.id, 0x66u);

    simbus::FaultState unplugged;
    unplugged.unplugged = true;
    bench_.simulator().setFaults(simbus::Kind::Zlg, 0, unplugged);
    // The adapter learns of the unplugging asynchronously; from then on every write is refused.
    _candrv_CanMsg out = message(0x67, 1);
    // Writes are repeated until one is refused or 1 s passes. The next write must still be
    // refused, and a read must give 3.
    const auto deadline = Clock::now() + milliseconds(1000);
    while (candrv_writeMessage(handle, &out) != 2 && Clock::now() < deadline) {
    }
    EXPECT_EQ(candrv_writeMessage(handle, &out), 2);
    EXPECT_EQ(candrv_readMessage(handle, &in, 1), 3);
}

// The CANable backend over the simulated gs_usb transport, with a loop-back adapter that records
// what the host writes and echoes it.
class CandrvCanable : public CandrvTest {
protected:
    // The loop-back device is plugged in as USB device 0 before each test. TearDown frees the
    // handles first and only then removes it.
    void SetUp() override { bus_.simulator.setUsbDevice(0, &adapter_); }
    void TearDown() override {
        CandrvTest::TearDown();
        bus_.simulator.setUsbDevice(0, nullptr);
    }
    sim::TestBus bus_;
    gsusb::LoopbackUsbDevice adapter_;
};

TEST_F(CandrvCanable, IgnoresTheCanFdFlagClampsLengthAndDropsEchoes) {
    // Opened with canfd true: the CANable backend ignores the flag, and the open still succeeds.
    candrv::Director* handle = track(open(CANDRV_DEV_CANABLE, 0, CANDRV_BAUD_1000K, true));
    ASSERT_NE(handle, nullptr) << lastLog_;
    EXPECT_NE(lastLog_.find("open success"), std::string::npos);

    _candrv_CanMsg out = message(0x7FF, 12);
    out.remote = 1;
    ASSERT_EQ(candrv_writeMessage(handle, &out), 0);
    const auto written = adapter_.written();
    ASSERT_EQ(written.size(), 1u);
    // The remote flag travels in the written identifier. len 12 is written as dlc 8, and data[7]
    // is 0x37 (0x30 + 7).
    EXPECT_EQ(written[0].canId, 0x7FFu | 0x40000000u);
    EXPECT_EQ(written[0].dlc, 8);
    EXPECT_EQ(written[0].data[7], 0x37);

    _candrv_CanMsg in{};
    // The echo of the frame just written is not delivered to the reader, so the read times out.
    EXPECT_EQ(readWithin(handle, &in, 100), 3);  // only the echo came back
    // The pushed identifier carries 0x80000000 above the 29-bit id. The read must return the id
    // without it and with extended set.
    ASSERT_TRUE(adapter_.pushFrame(0x80000000u | 0x1FFFFFFF, 2, 0x90));
    ASSERT_EQ(readWithin(handle, &in, 1000), 0);
    EXPECT_EQ(in.id, 0x1FFFFFFFu);
    EXPECT_EQ(in.extended, 1);
    EXPECT_EQ(in.len, 2);
    // The payload counts up from 0x90, so byte 1 is 0x91.
    EXPECT_EQ(in.data[1], 0x91);
}

TEST_F(CandrvCanable, UnpluggedAdapterGivesNoFrameAndRefusesWrites) {
    candrv::Director* handle = track(open(CANDRV_DEV_CANABLE, 0));
    ASSERT_NE(handle, nullptr) << lastLog_;
    // Removing the device after open: reads give 3, writes give 2, and a new open fails with the
    // device-missing line.
    bus_.simulator.setUsbDevice(0, nullptr);
    _candrv_CanMsg msg = message(1, 1);
    EXPECT_EQ(readWithin(handle, &msg, 100), 3);
    EXPECT_EQ(candrv_writeMessage(handle, &msg), 2);
    EXPECT_EQ(open(CANDRV_DEV_CANABLE, 0), nullptr);
    EXPECT_NE(lastLog_.find("open failed, device didn't exist"), std::string::npos) << lastLog_;
}

}  // namespace

// The four canable_ exports over scripted adapters: device map results, frame conversion,
// echoes and error frames, rates and timings, reads that wait without holding up writes or
// closes, and write time-outs.
#include <atomic>
#include <chrono>
#include <thread>

#include "canable.h"
#include "canabletestenv.h"

namespace gsusb {
namespace {

using Clock = std::chrono::steady_clock;

// All eight data bytes are filled whatever len says, so the tests can see which bytes the library
// passes on.
_canable_CanMsg frameOf(uint32_t id, uint8_t len) {
    _canable_CanMsg msg{};
    msg.id = id;
    msg.len = len;
    for (int i = 0; i < 8; ++i) msg.data[i] = static_cast<uint8_t>(0x10 + i);
    return msg;
}

class CanableApi : public FakeTransportTest {
protected:
    // Opens index devIndex and returns its log output.
    std::string initLogged(int devIndex, int kbps, int expected) {
        // Stdout is captured so that the log line can be checked. The EXPECT reports a wrong
        // result without losing the captured text.
        testing::internal::CaptureStdout();
        EXPECT_EQ(canable_initDLL(devIndex, kbps), expected);
        return testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        // Frees indexes 0 to 3 so that an adapter left open cannot reach the next test. The result
        // codes for unopened indexes are ignored here.
        for (int i = 0; i < 4; ++i) canable_freeDLL(i);
        FakeTransportTest::TearDown();
    }
};

TEST_F(CanableApi, DeviceMapResults) {
    // Before any open, index 3 answers 1 to a read and to a write, yet 0 to a free.
    _canable_CanMsg msg = frameOf(1, 1);
    EXPECT_EQ(canable_readMessage(3, &msg, 0), 1);
    EXPECT_EQ(canable_writeMessage(3, &msg), 1);
    EXPECT_EQ(canable_freeDLL(3), 0);

    // With one adapter present, index 1 has no device behind it. After that failed open, read,
    // write and free all give 1.
    fakeUsbTransport().add({});
    const std::string missing = initLogged(1, 500, 1);
    EXPECT_NE(missing.find("[canable]"), std::string::npos);
    EXPECT_NE(missing.find("open failed, device didn't exist"), std::string::npos);
    EXPECT_EQ(canable_readMessage(1, &msg, 0), 1);
    EXPECT_EQ(canable_writeMessage(1, &msg), 1);
    EXPECT_EQ(canable_freeDLL(1), 1);

    EXPECT_NE(initLogged(0, 500, 0).find("open success"), std::string::npos);
    testing::internal::CaptureStdout();
    EXPECT_EQ(canable_freeDLL(0), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("free dll"), std::string::npos);
    // A second free of the same index gives 4. After that, a write gives 3 and a read gives 2.
    EXPECT_EQ(canable_freeDLL(0), 4);
    EXPECT_EQ(canable_writeMessage(0, &msg), 3);
    EXPECT_EQ(canable_readMessage(0, &msg, 0), 2);
}

TEST_F(CanableApi, OpeningTheSameIndexAgainReleasesTheFirstAdapter) {
    auto adapter = fakeUsbTransport().add({});
    initLogged(0, 500, 0);
    // The second open must release the first claim before claiming again. brp 12 is the 250 kbit/s
    // row: 48 MHz / 12 / 250 kbit/s gives 16 quanta, the same as brp 6 at 500 kbit/s.
    initLogged(0, 250, 0);
    EXPECT_TRUE(adapter->claimed());
    GsUsbTiming timing{};
    ASSERT_TRUE(adapter->timingSet(&timing));
    EXPECT_EQ(timing.brp, 12u);
}

struct RateCase {
    uint32_t clockHz;
    int kbps;
    int result;
    // The prescaler and phase segments are checked only when result is 0, meaning the open
    // succeeded.
    uint32_t prescaler;
    uint32_t phaseSeg1;
    uint32_t phaseSeg2;
};

class CanableRates : public CanableApi, public ::testing::WithParamInterface<RateCase> {};

TEST_P(CanableRates, OpenSetsTheRowsTimingOrFails) {
    const RateCase& c = GetParam();
    FakeAdapterScript script;
    script.canClockHz = c.clockHz;
    auto adapter = fakeUsbTransport().add(script);
    const std::string log = initLogged(0, c.kbps, c.result);
    GsUsbTiming timing{};
    // A failed open leaves the adapter neither started nor claimed, and it logs both the timing
    // and the open failure.
    if (c.result != 0) {
        EXPECT_FALSE(adapter->started());
        EXPECT_FALSE(adapter->claimed());
        EXPECT_NE(log.find("no bit timing"), std::string::npos) << log;
        EXPECT_NE(log.find("open failed"), std::string::npos) << log;
        return;
    }
    EXPECT_TRUE(adapter->started());
    ASSERT_TRUE(adapter->timingSet(&timing));
    EXPECT_EQ(timing.brp, c.prescaler);
    EXPECT_EQ(timing.phaseSeg1, c.phaseSeg1);
    EXPECT_EQ(timing.phaseSeg2, c.phaseSeg2);
}

// Worked rows: at 48 MHz and 500 kbit/s, brp 6 gives 8 MHz, which is 16 quanta per bit. At 170
// MHz, brp 2 gives 85 MHz, which is 170 quanta, 147 and 21 of them in the phase segments. The 83
// row gets brp 36, about 83.3 kbit/s. The 800 row gets brp 4, which is 15 quanta. 170 MHz at 800
// kbit/s (212.5 clock cycles per bit) and 40 MHz at 500 kbit/s fail the open.
INSTANTIATE_TEST_SUITE_P(
    Clocks, CanableRates,
    ::testing::Values(RateCase{48000000, 500, 0, 6, 12, 2}, RateCase{48000000, 1000, 0, 3, 12, 2},
                      RateCase{170000000, 500, 0, 2, 147, 21},
                      RateCase{170000000, 1000, 0, 1, 147, 21},
                      RateCase{48000000, 83, 0, 36, 12, 2}, RateCase{48000000, 800, 0, 4, 11, 2},
                      RateCase{170000000, 800, 1, 0, 0, 0}, RateCase{40000000, 500, 1, 0, 0, 0}));

TEST_F(CanableApi, FramesConvertBothWaysAndEchoesAndErrorFramesAreDropped) {
    auto adapter = fakeUsbTransport().add({});
    initLogged(0, 1000, 0);

    // len 12 is written as dlc 8. The extended and remote flags become bits 31 and 30 of canId,
    // and a sent frame carries echoId 0.
    _canable_CanMsg out = frameOf(0x1ABCDE, 12);
    out.extended = 1;
    out.remote = 1;
    ASSERT_EQ(canable_writeMessage(0, &out), 0);
    const auto written = adapter->written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].canId, 0x1ABCDEu | 0x80000000u | 0x40000000u);
    EXPECT_EQ(written[0].dlc, 8);
    EXPECT_EQ(written[0].echoId, 0u);

    _canable_CanMsg in{};
    // id is preset so that a result of 2 visibly leaves the message untouched.
    in.id = 0xEEEE;
    EXPECT_EQ(canable_readMessage(0, &in, 100), 2);  // the echo
    EXPECT_EQ(in.id, 0xEEEEu);

    // The error flag is bit 29. Such a frame gives 2 like the echo and is not copied out.
    adapter->pushFrame(0x20000000u | 0x7, 8, 0);  // an error frame
    EXPECT_EQ(canable_readMessage(0, &in, 100), 2);

    // On the way in, dlc 12 reads as len 8 and the extended bit is stripped from the id. data[7]
    // is 0x40 + 7.
    adapter->pushFrame(0x80000000u | 0x1234567, 12, 0x40);
    ASSERT_EQ(canable_readMessage(0, &in, 100), 0);
    EXPECT_EQ(in.id, 0x1234567u);
    EXPECT_EQ(in.extended, 1);
    EXPECT_EQ(in.remote, 0);
    EXPECT_EQ(in.len, 8);
    EXPECT_EQ(in.data[7], 0x47);
}

// An echo or an error frame with a frame already come behind it does not end the read: the read
// gives that frame, so that 2 means no frame was waiting (the joint library's receive thread
// takes a read without a frame for an adapter that held none).
TEST_F(CanableApi, EchoesAndErrorFramesWithAFrameBehindThemArePassedOver) {
    struct Case {
        const char* name;
        bool echo;        // a frame written first, whose echo comes first
        int errorFrames;  // error frames after it
    };
    const Case cases[] = {{"an echo", true, 0},
                          {"an error frame", false, 1},
                          {"an echo and two error frames", true, 2}};
    auto adapter = fakeUsbTransport().add({});
    initLogged(0, 1000, 0);
    // One open adapter serves all cases, and each case drains what it queued, so the next case
    // starts empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.echo) {
            const _canable_CanMsg out = frameOf(0x55, 1);
            ASSERT_EQ(canable_writeMessage(0, &out), 0);
        }
        // The frames are pushed after the write's echo, so the read meets the echo or the error
        // frames first and must pass over them.
        for (int i = 0; i < c.errorFrames; ++i) adapter->pushFrame(0x20000000u | 0x7, 8, 0);
        adapter->pushFrame(0x123, 2, 0x40);
        _canable_CanMsg in{};
        ASSERT_EQ(canable_readMessage(0, &in, 0), 0);
        EXPECT_EQ(in.id, 0x123u);
        EXPECT_EQ(in.data[0], 0x40);
        EXPECT_EQ(canable_readMessage(0, &in, 0), 2);  // nothing left
    }
}

TEST_F(CanableApi, BurstLargerThanTheOutstandingReadsArrivesCompleteAndInOrder) {
    auto adapter = fakeUsbTransport().add({});
    initLogged(0, 1000, 0);
    // 200 frames are more than the reads the layer keeps outstanding. The fake holds the surplus
    // until reads are resubmitted, so order depends on resubmission keeping up.
    constexpr int kFrames = 200;
    for (int i = 0; i < kFrames; ++i)
        adapter->pushFrame(static_cast<uint32_t>(0x100 + i), 1, static_cast<uint8_t>(i));
    for (int i = 0; i < kFrames; ++i) {
        _canable_CanMsg in{};
        ASSERT_EQ(canable_readMessage(0, &in, 100), 0) << i;
        ASSERT_EQ(in.id, static_cast<uint32_t>(0x100 + i));
    }
}

// A read waits for its frame with the API mutex free: a write goes ahead of it at once, and the
// frame that comes later still reaches the read.
TEST_F(CanableApi, AWriteGoesAheadOfAWaitingRead) {
    FakeAdapterScript script;
    script.echoWrites = false;  // the write must not be what ends the read's wait
    auto adapter = fakeUsbTransport().add(script);
    initLogged(0, 1000, 0);
    // readReturned is atomic because the main thread polls it while the reader runs. readResult is
    // read only after join.
    std::atomic<bool> readReturned{false};
    int readResult = -1;
    _canable_CanMsg in{};
    std::thread reader([&] {
        readResult = canable_readMessage(0, &in, 10000);
        readReturned = true;
    });
    // Without this wait, the write could run before the read started waiting, and the test would
    // prove nothing.
    ASSERT_TRUE(adapter->waitForWaitingReaders(1));
    _canable_CanMsg out = frameOf(0x55, 1);
    EXPECT_EQ(canable_writeMessage(0, &out), 0);
    EXPECT_FALSE(readReturned) << "the write waited for the read";
    EXPECT_EQ(adapter->written().size(), 1u);
    // Only this pushed frame can end the read, since the write produces no echo.
    adapter->pushFrame(0x77, 2, 0x30);
    reader.join();
    EXPECT_EQ(readResult, 0);
    EXPECT_EQ(in.id, 0x77u);
    EXPECT_EQ(in.data[0], 0x30);

    // With nothing coming, a read sleeps its whole time out rather than returning at once.
    const auto start = Clock::now();
    EXPECT_EQ(canable_readMessage(0, &in, 50), 2);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(CanableApi, AReadWaitingWhileItsAdapterClosesEndsWithIt) {
    auto adapter = fakeUsbTransport().add({});
    initLogged(0, 1000, 0);
    int readResult = -1;
    const auto start = Clock::now();
    std::thread reader([&] {
        _canable_CanMsg in{};
        readResult = canable_readMessage(0, &in, 10000);
    });
    ASSERT_TRUE(adapter->waitForWaitingReaders(1));
    // Capturing stdout keeps free's log line out of the test output.
    testing::internal::CaptureStdout();
    // The free must wake the waiting reader with 2 well before its 10 s time-out, and it must
    // still release the claim.
    EXPECT_EQ(canable_freeDLL(0), 0);
    testing::internal::GetCapturedStdout();
    reader.join();
    EXPECT_EQ(readResult, 2);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the read sat out its time out";
    EXPECT_FALSE(adapter->claimed());
}

TEST_F(CanableApi, AnAdapterThatStopsTakingFramesDoesNotHoldTheLibrary) {
    FakeAdapterScript script;
    script.takeWrites = false;
    fakeUsbTransport().add(script);
    initLogged(0, 1000, 0);
    _canable_CanMsg out = frameOf(0x55, 1);
    const auto start = Clock::now();
    // The bulk OUT times out and its cancel finds 0 bytes moved, so the write fails with 3 in well
    // under a second.
    EXPECT_EQ(canable_writeMessage(0, &out), 3);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    _canable_CanMsg in{};
    // An untaken write produces no echo, so there is nothing to read.
    EXPECT_EQ(canable_readMessage(0, &in, 0), 2);
    EXPECT_EQ(canable_freeDLL(0), 0);
}

}  // namespace
}  // namespace gsusb

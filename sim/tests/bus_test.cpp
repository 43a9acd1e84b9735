// One bus with in-process participants: delivery rules, callbacks, ticks, pacing, the drop
// fault and the capture file.
#include "bus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "recorder.h"

namespace {

using simtest::makeFrame;
using simtest::Recorder;
using Clock = std::chrono::steady_clock;
// How long a test waits for the bus thread to tick: only a bus that stopped ticking misses it,
// not a thread kept off its core by a busy machine.
constexpr std::chrono::seconds kTickWait{60};

class BusTest : public ::testing::Test {
protected:
    void run(const sim::BusOptions& options = sim::BusOptions(), uint32_t bitrate = 1000000) {
        bus = std::make_unique<sim::Bus>(0, bitrate, options, Clock::now());
        std::string error;
        ASSERT_TRUE(bus->run(error)) << error;
    }
    void TearDown() override {
        if (bus) bus->halt();
    }
    // Declared before the bus: participants must outlive their bus thread.
    Recorder a, b, slow, stopped;
    std::unique_ptr<sim::Bus> bus;
};

TEST_F(BusTest, FramesReachEveryOtherParticipantAtTheBusRateOnly) {
    run();
    const auto ia = bus->attach(&a, "a");
    const auto ib = bus->attach(&b, "b");
    const auto is = bus->attach(&slow, "slow");
    bus->attach(&stopped, "stopped");
    bus->start(ia, 1000000);
    bus->start(ib, 1000000);
    bus->start(is, 500000);

    ASSERT_TRUE(bus->send(ia, makeFrame(0x100, 2), 41));
    ASSERT_TRUE(bus->send(ib, makeFrame(0x200, 3), 42));
    EXPECT_FALSE(bus->send(is, makeFrame(0x300, 1))) << "wrong rate: not on the bus";
    EXPECT_EQ(b.waitArrived(1), 1u);
    EXPECT_EQ(a.waitArrived(1), 1u);
    EXPECT_EQ(a.waitSent(1), 1u);
    EXPECT_EQ(b.waitSent(1), 1u);
    EXPECT_EQ(b.arrived()[0].id, 0x100u);
    EXPECT_EQ(a.arrived()[0].id, 0x200u);
    EXPECT_EQ(a.sentTags(), std::vector<uint64_t>{41});
    EXPECT_EQ(b.sentTags(), std::vector<uint64_t>{42});
    EXPECT_EQ(slow.waitArrived(1, 50), 0u);
    EXPECT_EQ(stopped.waitArrived(1, 0), 0u);
    EXPECT_GT(a.arrived()[0].timestampUs, 0u);

    bus->stop(ib);
    ASSERT_TRUE(bus->send(ia, makeFrame(0x101, 0)));
    EXPECT_EQ(a.waitSent(2), 2u);
    EXPECT_EQ(b.arrived().size(), 1u) << "a stopped channel hears nothing";
}

// A participant that answers each frame from inside the callback, as a simulated joint does.
class Responder : public Recorder {
public:
    sim::Bus* bus = nullptr;
    sim::Bus::ParticipantId id = 0;
    void frameArrived(const simbus::Frame& frame) override {
        Recorder::frameArrived(frame);
        bus->send(id, makeFrame(frame.id + 0x80, 0));
    }
};

TEST_F(BusTest, AParticipantMayAnswerFromItsCallbackEvenWhenTheQueueIsFull) {
    run();
    Recorder& master = a;
    Responder joint;
    struct HaltFirst {  // the bus thread stops before the responder goes
        sim::Bus& bus;
        ~HaltFirst() { bus.halt(); }
    } haltFirst{*bus};
    joint.bus = bus.get();
    const auto im = bus->attach(&master, "master");
    joint.id = bus->attach(&joint, "joint");
    bus->start(im, 1000000);
    bus->start(joint.id, 1000000);
    constexpr size_t kCount = 3 * sim::Bus::kQueueLimit;
    for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(bus->send(im, makeFrame(i & 0x3F, 0)));
    EXPECT_EQ(master.waitArrived(kCount, 10000), kCount);
    const auto answers = master.arrived();
    for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(answers[i].id, (i & 0x3F) + 0x80u) << i;
}

TEST_F(BusTest, TicksRunUntilDetachAndNoCallbackFollowsDetach) {
    sim::BusOptions options;
    options.tickUs = 1000;
    run(options);
    Recorder& r = a;
    const auto id = bus->attach(&r, "ticker");
    const auto deadline = Clock::now() + kTickWait;
    while (r.ticks < 10 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(r.ticks, 10);
    bus->detach(id);
    const int after = r.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(r.ticks, after);
}

// A participant whose first tick holds the bus thread until the test lets it go.
class HeldTicker : public sim::Participant {
public:
    void frameArrived(const simbus::Frame&) override {}
    void tick(Clock::time_point) override {
        std::unique_lock<std::mutex> lock(mutex_);
        inTick_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool waitInTick(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return inTick_; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inTick_ = false;
    bool released_ = false;
};

// A participant goes right after it detached (as the gs_usb link does): detach waits for a tick
// in progress, and no tick follows.
TEST_F(BusTest, DetachWaitsForATickInProgressSoTheParticipantMayGoRightAfter) {
    run();
    const auto other = bus->attach(&a, "other");
    auto held = std::make_unique<HeldTicker>();
    const auto id = bus->attach(held.get(), "held");
    ASSERT_TRUE(held->waitInTick(kTickWait));

    std::promise<void> detached;
    std::future<void> done = detached.get_future();
    std::thread leaver([&] {
        bus->detach(id);
        detached.set_value();
    });
    // Detach returning while the tick still runs is the fault; this window is how long the test
    // gives it to show, not a condition for passing.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    held->release();
    leaver.join();
    held.reset();
    // The bus goes on ticking the others; a tick of the one gone would touch freed memory.
    const int before = a.ticks;
    const auto deadline = Clock::now() + kTickWait;
    while (a.ticks < before + 10 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(a.ticks, before + 10);
    bus->detach(other);
}

TEST_F(BusTest, PacingHoldsFramesToTheirBitTime) {
    sim::BusOptions options;
    options.pacing = true;
    run(options, 125000);
    const auto ia = bus->attach(&a, "a");
    const auto ib = bus->attach(&b, "b");
    bus->start(ia, 125000);
    bus->start(ib, 125000);
    constexpr size_t kCount = 100;
    const auto begin = Clock::now();
    const uint64_t beginUs = bus->nowUs();
    for (size_t i = 0; i < kCount; ++i) ASSERT_TRUE(bus->send(ia, makeFrame(0x10, 8)));
    ASSERT_EQ(b.waitArrived(kCount, 5000), kCount);
    const auto elapsed = Clock::now() - begin;
    // 111 bits each at 125 kbit/s: 888 us per frame.
    EXPECT_GE(elapsed, std::chrono::microseconds(kCount * 888 - 1000));
    // No frame of the burst leaves before the frames ahead of it and itself have had their whole
    // bus time (time stamps are whole microseconds, cut down).
    const auto burst = b.arrived();
    for (size_t i = 0; i < burst.size(); ++i)
        EXPECT_GE(burst[i].timestampUs - beginUs, (i + 1) * 888 - 1) << "frame " << i;
    // A frame sent onto an idle bus leaves no sooner than its bus time after it was sent.
    for (size_t i = 0; i < 20; ++i) {
        const uint64_t sentUs = bus->nowUs();
        ASSERT_TRUE(bus->send(ia, makeFrame(0x10, 8)));
        ASSERT_EQ(b.waitArrived(kCount + i + 1, 5000), kCount + i + 1);
        EXPECT_GE(b.arrived().back().timestampUs - sentUs, 887u) << "frame " << i;
    }
    EXPECT_EQ(simbus::frameBits(makeFrame(0x10, 8)), 111u);
    EXPECT_EQ(simbus::frameBits(makeFrame(0x10 | simbus::kIdExtended, 8)), 131u);
    EXPECT_EQ(simbus::frameBits(makeFrame(0x10 | simbus::kIdRemote, 8)), 47u);
}

TEST_F(BusTest, TheDropFaultLosesAnEvenShareButTheSenderStillSeesItsFramesSent) {
    run();
    const auto ia = bus->attach(&a, "a");
    const auto ib = bus->attach(&b, "b");
    bus->start(ia, 1000000);
    bus->start(ib, 1000000);
    bus->setDropPercent(30);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(bus->send(ia, makeFrame(0x1, 0)));
    EXPECT_EQ(a.waitSent(100), 100u);
    EXPECT_EQ(b.waitArrived(70), 70u);
    EXPECT_EQ(b.waitArrived(71, 50), 70u);
}

TEST_F(BusTest, TheCaptureFileHoldsEveryFrameAsSocketCan) {
    sim::BusOptions options;
    options.pcapPath = ::testing::TempDir() + "bus-test-" + std::to_string(::getpid()) + ".pcap";
    run(options);
    const auto ia = bus->attach(&a, "a");
    const auto ib = bus->attach(&b, "b");
    bus->start(ia, 1000000);
    bus->start(ib, 1000000);
    ASSERT_TRUE(bus->send(ia, makeFrame(0x123, 2, 0xA0)));
    ASSERT_TRUE(bus->send(ib, makeFrame(0x1ABCDEF | simbus::kIdExtended, 8)));
    ASSERT_EQ(a.waitSent(1), 1u);
    ASSERT_EQ(b.waitSent(1), 1u);
    bus->halt();

    std::ifstream in(options.pcapPath, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::remove(options.pcapPath.c_str());
    ASSERT_EQ(file.size(), 24u + 2 * 32u);
    auto le32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    EXPECT_EQ(le32(0), 0xA1B2C3D4u);
    EXPECT_EQ(le32(20), 227u) << "link type SocketCAN";
    const uint8_t first[] = {0x00, 0x00, 0x01, 0x23, 2, 0, 0, 0, 0xA0, 0xA1};
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), file.begin() + 24 + 16));
    const uint8_t second[] = {0x81, 0xAB, 0xCD, 0xEF, 8};
    EXPECT_TRUE(std::equal(std::begin(second), std::end(second), file.begin() + 24 + 32 + 16));
}

}  // namespace

// The receive horizon of one adapter (receivehorizon.h) without a bus: how long the receive
// thread's reads may wait around the moments callers named, when a caller's wait for a moment
// ends (a read that began at or after it found nothing, the thread stopped, the caller is the
// thread itself), and the passing moment that parts frames handled before it from those after.
// This test's thread plays the receive thread's part; moments are on the library's clock.
#include "receivehorizon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "stackevents.h"

namespace revadida {
namespace {

using Clock = ReceiveHorizon::Clock;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr uint32_t kLongestMs = 20;
// The receive thread's id where no thread of the test may take its part (a caller on the receive
// thread itself does not wait).
const std::thread::id kNoThread{};

Clock::time_point now() { return StackEvents::instance().now(); }

TEST(ReceiveHorizon, ReadsEndByTheEarliestMomentNotYetPassed) {
    ReceiveHorizon horizon;
    horizon.started(std::this_thread::get_id());
    EXPECT_EQ(kLongestMs, horizon.readWaitMs(kLongestMs));
    {
        const ReceiveHorizon::Notice later(horizon, now() + hours(1));
        EXPECT_EQ(kLongestMs, horizon.readWaitMs(kLongestMs));

        const auto moment = now() + seconds(10);
        const ReceiveHorizon::Notice soon(horizon, moment);
        const uint32_t waitMs = horizon.readWaitMs(1000000);
        const auto after = now();
        EXPECT_LE(waitMs, 10000u);
        EXPECT_GE(milliseconds(waitMs), moment - after);

        const auto past = now();
        const ReceiveHorizon::Notice come(horizon, past);
        EXPECT_EQ(0u, horizon.readWaitMs(kLongestMs));
        horizon.readFoundNothing(past);  // the moment come is passed now
        EXPECT_GT(horizon.readWaitMs(1000000), 0u);
    }
    EXPECT_EQ(kLongestMs, horizon.readWaitMs(kLongestMs));
}

TEST(ReceiveHorizon, AWaitEndsOnceAReadThatBeganAtItsMomentOrLaterFoundNothing) {
    ReceiveHorizon horizon;
    horizon.started(kNoThread);

    const auto moment = now();
    std::atomic<bool> returned{false};
    auto waiter = std::async(std::launch::async, [&] {
        const bool handled = horizon.awaitHandled(moment);
        returned = true;
        return handled;
    });
    // A read that began before the moment proves nothing about it.
    horizon.readFoundNothing(moment - milliseconds(1));
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(milliseconds(0)));
    // The waiter named the moment: the next read does not wait.
    while (horizon.readWaitMs(kLongestMs) != 0) std::this_thread::yield();
    EXPECT_FALSE(returned);
    horizon.readFoundNothing(moment);
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(horizon.awaitHandled(moment));  // passed already: at once
}

// A frame handled before the horizon passed a moment may have come by it; one handled after came
// later. The passing moment parts the two on the clock the receive thread stamps frames with.
TEST(ReceiveHorizon, PassingMomentComesAfterFramesHandledBeforeAndBeforeThoseAfter) {
    ReceiveHorizon horizon;
    horizon.started(kNoThread);
    const auto moment = now() + milliseconds(1);
    ReceiveHorizon::Notice notice(horizon, moment);

    // The read that began before the moment brought a frame, handled past the moment.
    while (now() <= moment) std::this_thread::yield();
    const auto handledBefore = now();
    auto waiter = std::async(std::launch::async, [&] { return notice.awaitPassed(); });
    const auto readStart = now();
    while (now() == readStart) std::this_thread::yield();
    horizon.readFoundNothing(readStart);
    const auto handledAfter = now();
    const std::optional<Clock::time_point> passed = waiter.get();
    ASSERT_TRUE(passed.has_value());
    EXPECT_GT(*passed, handledBefore);
    EXPECT_LE(*passed, handledAfter);
    // The moment stays passed when it was: a later read moves nothing.
    horizon.readFoundNothing(now());
    EXPECT_EQ(passed, notice.awaitPassed());
}

TEST(ReceiveHorizon, AWaitEndsWhenTheThreadStopsAndAtOnceOnTheThreadItself) {
    ReceiveHorizon notStarted;
    EXPECT_FALSE(notStarted.awaitHandled(now()));

    ReceiveHorizon horizon;
    horizon.started(std::this_thread::get_id());
    EXPECT_FALSE(horizon.awaitHandled(now()));  // a callback on the receive thread

    ReceiveHorizon stopping;
    stopping.started(kNoThread);
    auto waiter = std::async(std::launch::async, [&] { return stopping.awaitHandled(now()); });
    while (stopping.readWaitMs(kLongestMs) != 0) std::this_thread::yield();
    stopping.stop();
    EXPECT_FALSE(waiter.get());
}

}  // namespace
}  // namespace revadida

// The joints of vk_jointsim on the simulated bench: options, attachment, frames both ways
// through the bus, and the "joint" control word.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "recorder.h"
#include "testbench.h"

namespace {

simbus::Frame frame(uint32_t id, std::vector<uint8_t> data) {
    simbus::Frame f;
    f.id = id;
    f.len = uint8_t(data.size());
    for (size_t i = 0; i < data.size(); ++i) f.data[i] = data[i];
    return f;
}

size_t countId(const std::vector<simbus::Frame>& frames, uint32_t id) {
    size_t n = 0;
    for (const auto& f : frames) n += f.id == id;
    return n;
}

// Waits until a frame with id has arrived at the recorder; the last such frame.
std::optional<simbus::Frame> waitForId(simtest::Recorder& recorder, uint32_t id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto frames = recorder.arrived();
        for (auto f = frames.rbegin(); f != frames.rend(); ++f)
            if (f->id == id) return *f;
        recorder.waitArrived(frames.size() + 1, 100);
    }
    return std::nullopt;
}

TEST(JointsOnBus, AnswerThroughTheBusAndTakeControlCommands) {
    simtest::Recorder recorder;  // outlives the bench, which stops the bus it is attached to
    simkit::TestBench bench({"--joints", "0:3,4", "--joint-preset", "0:4=RJ08M-mismatch"});
    sim::Bus& b = bench.bus(0);
    const auto id = b.attach(&recorder, "recorder");
    b.start(id, b.bitrate());

    // Reset node to all: both joints boot up again on the bus.
    ASSERT_TRUE(b.send(id, frame(0x000, {0x81, 0x00})));
    ASSERT_TRUE(waitForId(recorder, 0x703));
    ASSERT_TRUE(waitForId(recorder, 0x704));

    // Rated torque of joint 4 (mismatch preset) by SDO.
    ASSERT_TRUE(b.send(id, frame(0x604, {0x40, 0x76, 0x60, 0x00, 0, 0, 0, 0})));
    const auto answer = waitForId(recorder, 0x584);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->data[0], 0x43);
    EXPECT_EQ(answer->data[4] | answer->data[5] << 8, 1500);

    EXPECT_EQ(bench.control("joint bus=0 node=3 silent on"), "ok");
    EXPECT_EQ(bench.control("joint bus=0 node=9 silent on").rfind("error", 0), 0u);
    EXPECT_EQ(bench.control("joint bus=0 node=3 nonsense").rfind("error", 0), 0u);
    // Joint 3 hears its request before joint 4 hears the next one: once joint 4 has answered,
    // an answer of joint 3 would be on the bus before it.
    const size_t answersOf4 = countId(recorder.arrived(), 0x584);
    ASSERT_TRUE(b.send(id, frame(0x603, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0})));
    ASSERT_TRUE(b.send(id, frame(0x604, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0})));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (countId(recorder.arrived(), 0x584) == answersOf4 &&
           std::chrono::steady_clock::now() < deadline)
        recorder.waitArrived(recorder.arrived().size() + 1, 100);
    EXPECT_GT(countId(recorder.arrived(), 0x584), answersOf4);
    EXPECT_EQ(countId(recorder.arrived(), 0x583), 0u);

    b.detach(id);
}

}  // namespace

// The "get" query reads a joint's present value, in each kind of text, and refuses what it cannot.
TEST(JointsOnBus, GetReportsTheJointsValues) {
    simkit::TestBench bench({"--joints", "0:3", "--set", "0x6071:0=-5"});
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"joint bus=0 node=3 get 1000:0", "ok 131474"},             // unsigned
        {"joint bus=0 node=3 get 6071:0", "ok -5"},                 // signed
        {"joint bus=0 node=3 get 1008:0", "ok RJ08M Servo Joint"},  // string
        {"joint bus=0 node=3 get 2030:0", "ok 0"},                  // real
        {"joint bus=0 node=3 get 0x1000:0x0", "ok 131474"},         // 0x prefixes
        {"joint bus=0 node=3 get 5fff:0", "error: no such object"},
        {"joint bus=0 node=3 get 1000", "error: get needs INDEX:SUB in hex"},
        {"joint bus=0 node=3 get 10000:0", "error: get needs INDEX:SUB in hex"},
        {"joint bus=0 node=3 get 1000:0 x", "error: get needs INDEX:SUB in hex"},
    };
    for (const auto& c : cases) EXPECT_EQ(bench.control(c.command), c.reply) << c.command;
}

// The "setpoints" query reads the joint's record of a set-point object: two torques written by
// SDO, one step between them; "setpoints reset" forgets it.
TEST(JointsOnBus, SetpointsReportsTheLargestStep) {
    simtest::Recorder recorder;  // outlives the bench, which stops the bus it is attached to
    simkit::TestBench bench({"--joints", "0:3"});
    sim::Bus& b = bench.bus(0);
    const auto id = b.attach(&recorder, "recorder");
    b.start(id, b.bitrate());
    for (const int16_t torque : {int16_t(10), int16_t(-40)}) {
        const size_t answers = countId(recorder.arrived(), 0x583);
        const auto raw = uint16_t(torque);
        ASSERT_TRUE(b.send(
            id, frame(0x603, {0x2B, 0x71, 0x60, 0x00, uint8_t(raw), uint8_t(raw >> 8), 0, 0})));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (countId(recorder.arrived(), 0x583) == answers &&
               std::chrono::steady_clock::now() < deadline)
            recorder.waitArrived(recorder.arrived().size() + 1, 100);
        ASSERT_EQ(countId(recorder.arrived(), 0x583), answers + 1);
    }
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"joint bus=0 node=3 setpoints 6071:0", "ok largest-step=50 count=2 last=-40"},
        {"joint bus=0 node=3 setpoints 607A:0", "ok largest-step=0 count=0 last=0"},
        {"joint bus=0 node=3 setpoints 6064:0", "error: not a set-point object"},
        {"joint bus=0 node=3 setpoints 6071", "error: setpoints needs INDEX:SUB in hex"},
        {"joint bus=0 node=3 setpoints reset", "ok"},
        {"joint bus=0 node=3 setpoints 6071:0", "ok largest-step=0 count=0 last=0"},
    };
    for (const auto& c : cases) EXPECT_EQ(bench.control(c.command), c.reply) << c.command;
    b.detach(id);
}

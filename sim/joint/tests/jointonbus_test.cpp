// The joints of vk_jointsim on a real in-process simulator: options, attachment, frames both
// ways through the bus, and the "joint" control word.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "jointmodule.h"
#include "optiontable.h"
#include "recorder.h"
#include "testbus.h"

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

TEST(JointsOnBus, AnswerThroughTheBusAndTakeControlCommands) {
    sim::TestBus bus;
    auto module = sim::makeJointModule();
    sim::OptionTable options;
    module->addOptions(options);
    const char* argv[] = {"vk_jointsim", "--joints", "0:3,4", "--joint-preset",
                          "0:4=RJ08M-mismatch"};
    std::string error;
    ASSERT_TRUE(options.parse(5, const_cast<char**>(argv), error)) << error;

    simtest::Recorder recorder;
    sim::Bus& b = bus.simulator.bus(0);
    const auto id = b.attach(&recorder, "recorder");
    b.start(id, b.bitrate());
    ASSERT_TRUE(module->start(bus.simulator, error)) << error;
    ASSERT_GE(recorder.waitArrived(2), 2u);
    EXPECT_EQ(countId(recorder.arrived(), 0x703), 1u);
    EXPECT_EQ(countId(recorder.arrived(), 0x704), 1u);

    // Rated torque of joint 4 (mismatch preset) by SDO.
    ASSERT_TRUE(b.send(id, frame(0x604, {0x40, 0x76, 0x60, 0x00, 0, 0, 0, 0})));
    ASSERT_GE(recorder.waitArrived(3), 3u);
    const simbus::Frame answer = recorder.arrived().back();
    EXPECT_EQ(answer.id, 0x584u);
    EXPECT_EQ(answer.data[0], 0x43);
    EXPECT_EQ(answer.data[4] | answer.data[5] << 8, 1500);

    EXPECT_EQ(bus.simulator.execute("joint bus=0 node=3 silent on"), "ok");
    EXPECT_EQ(bus.simulator.execute("joint bus=0 node=9 silent on").rfind("error", 0), 0u);
    EXPECT_EQ(bus.simulator.execute("joint bus=0 node=3 nonsense").rfind("error", 0), 0u);
    ASSERT_TRUE(b.send(id, frame(0x603, {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0})));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(countId(recorder.arrived(), 0x583), 0u);

    module->stop();
    b.detach(id);
}

}  // namespace

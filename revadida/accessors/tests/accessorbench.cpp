#include "accessorbench.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <set>

#include "testbench.h"

namespace accessortest {

namespace {

// One bench for the whole test program: the adapter stays open, with its receive thread, and the
// joints stay on the bus from the first test that needs them until every test has run.
struct Bench {
    std::unique_ptr<simkit::TestBench> sim;
    bool opened = false;
    std::set<uint8_t> joints;  // node ids put on the bus
};

Bench* created = nullptr;  // test thread only

Bench& bench() {
    static Bench* instance = [] {
        auto* b = new Bench;
        try {
            b->sim = std::make_unique<simkit::TestBench>(
                std::vector<std::string>{"--rate", std::to_string(kBusBitrate), "--no-joints"});
            b->opened = revadida_initDLL(REVADIDA_DEV_CONTROLCAN, kDevice, REVADIDA_BAUD_1000K,
                                         false, REVADIDA_DBAUD_1M) == 0;
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        created = b;
        return b;
    }();
    return *instance;
}

// Closes the adapter, then takes the joints and the simulator down once every test has run, so
// that nothing of the bench is still running while the process exits.
class BenchShutdown : public ::testing::Environment {
public:
    void TearDown() override {
        if (created == nullptr) return;
        if (created->opened) revadida_freeDLL(kDevice);
        created->opened = false;
        created->sim.reset();
    }
};

[[maybe_unused]] ::testing::Environment* const shutdown =
    ::testing::AddGlobalTestEnvironment(new BenchShutdown);

std::mutex framesMutex;
std::vector<_revadida_CanMsg> frames;  // guarded by framesMutex

void recordSent(uint8_t devIndex, const _revadida_CanMsg* frame) {
    if (devIndex != kDevice) return;
    std::lock_guard<std::mutex> lock(framesMutex);
    frames.push_back(*frame);
}

}  // namespace

bool openBench() { return bench().sim && bench().opened; }

bool addJoint(uint8_t nodeId, const std::string& deviceName,
              const std::vector<std::pair<uint32_t, double>>& overrides) {
    if (!openBench()) return false;
    if (bench().joints.insert(nodeId).second) {
        simjoint::JointConfig config;
        config.nodeId = nodeId;
        if (!deviceName.empty()) config.preset.deviceName = deviceName;
        config.preset.overrides = overrides;
        bench().sim->addJoint(config);
    }
    // The joint is ready once it answers. Each probe waits long enough that its answer can never
    // arrive after it gave up: a late answer would make the stack send an abort that a test could
    // count as one of its own requests.
    for (int attempt = 0; attempt < 10; ++attempt) {
        uint32_t deviceType = 0;
        if (revadida_readDirectory(kDevice, nodeId, 0x1000, 0, REVADIDA_UINT32, &deviceType, 500) ==
            0)
            return true;
    }
    return false;
}

void clearSentFrames() {
    revadida_setSendDataCallBack(recordSent);
    std::lock_guard<std::mutex> lock(framesMutex);
    frames.clear();
}

std::vector<_revadida_CanMsg> sentFrames() {
    std::lock_guard<std::mutex> lock(framesMutex);
    return frames;
}

std::vector<_revadida_CanMsg> sdoRequestsTo(uint8_t nodeId) {
    std::vector<_revadida_CanMsg> requests;
    for (const auto& frame : sentFrames()) {
        if (frame.id == 0x600u + nodeId) requests.push_back(frame);
    }
    return requests;
}

void answerOfAnotherObjectLast(uint8_t nodeId, uint16_t index, uint8_t subIndex) {
    const uint16_t other = index == 0x1000 && subIndex == 0 ? 0x1001 : 0x1000;
    uint32_t value = 0;
    EXPECT_EQ(revadida_readDirectory(kDevice, nodeId, other, 0, REVADIDA_UINT32, &value, 1000), 0);
    clearSentFrames();
}

}  // namespace accessortest

#include "accessorbench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "simjoint.h"

namespace accessortest {

namespace {

// One simulated joint as a participant of bus 0. The bus thread runs every callback, so the
// joint is touched by that thread only; it powers on at the first tick after the test thread
// has published the participant id (atomic, since ticks may start before attach() returns).
class JointOnBus : public sim::Participant {
public:
    JointOnBus(sim::Bus& bus, const simjoint::JointConfig& config)
        : bus_(bus), joint_(config, [this](const simjoint::JointFrame& f) { send(f); }) {
        id_ = bus_.attach(this, "joint " + std::to_string(config.nodeId));
        bus_.start(id_, kBusBitrate);
    }
    ~JointOnBus() override { bus_.detach(id_); }

    void frameArrived(const simbus::Frame& frame) override {
        if (!poweredOn_) return;
        simjoint::JointFrame in;
        in.id = frame.id & simbus::kIdMask;
        in.extended = (frame.id & simbus::kIdExtended) != 0;
        in.remote = (frame.id & simbus::kIdRemote) != 0;
        in.length = frame.len;
        std::copy(frame.data, frame.data + 8, in.data);
        joint_.receive(in, now());
    }

    void tick(std::chrono::steady_clock::time_point) override {
        if (id_.load() == 0) return;
        if (!poweredOn_) {
            joint_.powerOn(now());
            poweredOn_ = true;
        }
        joint_.tick(now());
    }

private:
    simjoint::Micros now() const {
        return std::chrono::duration_cast<simjoint::Micros>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void send(const simjoint::JointFrame& f) {
        simbus::Frame out;
        out.id = f.id | (f.extended ? simbus::kIdExtended : 0) | (f.remote ? simbus::kIdRemote : 0);
        out.len = f.length;
        std::copy(f.data, f.data + 8, out.data);
        bus_.send(id_, out);
    }

    sim::Bus& bus_;
    simjoint::SimJoint joint_;
    std::atomic<sim::Bus::ParticipantId> id_{0};
    bool poweredOn_ = false;  // bus thread only
};

struct Bench {
    sim::Simulator simulator;
    bool started = false;
    bool opened = false;
    std::map<uint8_t, std::unique_ptr<JointOnBus>> joints;  // test thread only
};

Bench* created = nullptr;  // test thread only

Bench& bench() {
    // Never destroyed: the adapter stays open, with its receive thread, until the process ends.
    static Bench* instance = [] {
        auto* b = new Bench;
        sim::SimulatorConfig config;
        config.socketPath = "/tmp/vk-accessors-" + std::to_string(getpid()) + ".sock";
        config.bitrates = {kBusBitrate};
        setenv("VK_SIMBUS", config.socketPath.c_str(), 1);
        std::string error;
        b->started = b->simulator.start(config, error);
        if (b->started)
            b->opened = revadida_initDLL(REVADIDA_DEV_CONTROLCAN, kDevice, REVADIDA_BAUD_1000K,
                                         false, REVADIDA_DBAUD_1M) == 0;
        created = b;
        return b;
    }();
    return *instance;
}

// Closes the adapter and stops the joints and the simulator once every test has run, so that
// nothing of the bench is still running while the process exits.
class BenchShutdown : public ::testing::Environment {
public:
    void TearDown() override {
        if (created == nullptr) return;
        Bench& b = *created;
        if (b.opened) revadida_freeDLL(kDevice);
        b.opened = false;
        b.joints.clear();
        b.simulator.stop();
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

bool openBench() { return bench().started && bench().opened; }

sim::Simulator& simulator() { return bench().simulator; }

bool addJoint(uint8_t nodeId, const std::string& deviceName,
              const std::vector<std::pair<uint32_t, double>>& overrides) {
    if (!openBench()) return false;
    auto& joints = bench().joints;
    if (joints.count(nodeId) == 0) {
        simjoint::JointConfig config;
        config.nodeId = nodeId;
        if (!deviceName.empty()) config.preset.deviceName = deviceName;
        config.preset.overrides = overrides;
        joints[nodeId] = std::make_unique<JointOnBus>(bench().simulator.bus(0), config);
    }
    // The joint powers on at one of the bus's next ticks; it is ready once it answers. Each probe
    // waits long enough that its answer can never arrive after it gave up: a late answer would
    // make the stack send an abort that a test could count as one of its own requests.
    for (int attempt = 0; attempt < 10; ++attempt) {
        uint32_t deviceType = 0;
        if (revadida_readDirectory(kDevice, nodeId, 0x1000, 0, REVADIDA_UINT32, &deviceType,
                                   500) == 0)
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

}  // namespace accessortest

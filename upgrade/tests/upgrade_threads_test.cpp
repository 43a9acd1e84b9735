// The upgrade thread against the host's threads: a stop at each phase of a run (raised from
// inside the library's callbacks, as a host does when it reacts to what it sees), a stop and a
// free from the host's thread, a second upgrade that replaces a running one, exports called from
// inside the upgrade callback, and raw frames sent while an upgrade runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "bootloader.h"
#include "bootprotocol.h"
#include "protocolframes.h"
#include "upgradehost.h"

namespace upgradetest {
namespace {

using protocolframes::Bytes;

namespace bp = bootprotocol;

// A delay between frames long enough that the host acts while the image is still being written.
constexpr int kSlowFrameDelayUs = 1000;

bool sentStartFrame(const HostRecorder& host) {
    for (const auto& m : host.sent())
        if (isBootRequest(m, bp::kServiceFlash, bp::kSubStartApplication)) return true;
    return false;
}

size_t terminalReports(const std::vector<Report>& reports) {
    size_t count = 0;
    for (const Report& r : reports) count += isTerminal(r.state) ? 1 : 0;
    return count;
}

// Follows the frames of a run: the offset of the chunk being written.
struct ChunkTracker {
    void see(const _upgrade_CanMsg& m) {
        if (isBootRequest(m, bp::kServiceFlash, bp::kSubPrepare))
            offset = uint32_t(m.data[4]) << 24 | uint32_t(m.data[5]) << 16 |
                     uint32_t(m.data[6]) << 8 | m.data[7];
    }
    uint32_t offset = 0;
};

bool isConsecutive(const _upgrade_CanMsg& m, uint8_t sequence) {
    return m.id == kNode && m.data[0] == bp::kAddress &&
           m.data[1] == (bp::kPciConsecutive | sequence);
}

enum class Trigger { Report, Erase, Consecutive, Checksum };

struct StopCase {
    const char* name;
    Trigger trigger;
    uint32_t chunkOffset;  // Consecutive, Checksum: the chunk
    uint8_t sequence;      // Consecutive: the frame
    uint64_t committed;
    simjoint::Firmware firmware;
};

class UpgradeStop : public ::testing::TestWithParam<std::tuple<AdapterKind, StopCase>> {};

TEST_P(UpgradeStop, StopFromInsideACallbackEndsTheRunAtThatPhase) {
    const auto& kind = std::get<0>(GetParam());
    const auto& c = std::get<1>(GetParam());
    UpgradeRig rig(kind.devType);
    const Bytes image = pattern(2100);  // chunks at 0, 1024 and 2048 (52 bytes)
    std::atomic<int> stops{0};
    auto stop = [&] {
        EXPECT_EQ(upgrade_stopUpgrade(kDev), 0);
        ++stops;
    };
    if (c.trigger == Trigger::Report) {
        rig.host.onReport([&](const Report& r) {
            if (r.text == "revadida enter boot mode") stop();
        });
    } else {
        auto tracker = std::make_shared<ChunkTracker>();
        rig.host.onSend([&, tracker](const _upgrade_CanMsg& m) {
            tracker->see(m);
            const bool hit = (c.trigger == Trigger::Erase &&
                              isBootRequest(m, bp::kServiceFlash, bp::kSubErase)) ||
                             (c.trigger == Trigger::Consecutive &&
                              tracker->offset == c.chunkOffset && isConsecutive(m, c.sequence)) ||
                             (c.trigger == Trigger::Checksum && tracker->offset == c.chunkOffset &&
                              isBootRequest(m, bp::kServiceFlash, bp::kSubChecksum));
            if (hit) stop();
        });
    }
    const Report end = rig.upgrade(writeImage("stop.bin", image), UPGRADE_MOTOR_REVADIDA);
    EXPECT_EQ(stops.load(), 1);
    EXPECT_EQ(end.state, UPGRADE_STATE_STOPPED);
    EXPECT_EQ(end.text, "Manual stop!");
    const auto reports = rig.host.reports();
    EXPECT_EQ(terminalReports(reports), 1u);
    EXPECT_FALSE(sentStartFrame(rig.host)) << "a stopped run leaves the node in its boot loader";
    EXPECT_EQ(committedOf(rig.bench, kNode), c.committed);
    EXPECT_EQ(firmwareOf(rig.bench, kNode), c.firmware);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, UpgradeStop,
    ::testing::Combine(::testing::ValuesIn(kAdapterKinds),
                       ::testing::Values(StopCase{"beforeTheSwitch", Trigger::Report, 0, 0, 0,
                                                  simjoint::Firmware::Application},
                                         StopCase{"duringTheErase", Trigger::Erase, 0, 0, 0,
                                                  simjoint::Firmware::BootLoader},
                                         StopCase{"inTheFirstChunk", Trigger::Consecutive, 0, 1, 0,
                                                  simjoint::Firmware::BootLoader},
                                         StopCase{"betweenChunks", Trigger::Checksum, 0, 0, 1024,
                                                  simjoint::Firmware::BootLoader},
                                         StopCase{"inTheLastChunk", Trigger::Consecutive, 2048, 2,
                                                  2048, simjoint::Firmware::BootLoader})),
    [](const ::testing::TestParamInfo<std::tuple<AdapterKind, StopCase>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class UpgradeThreads : public ::testing::TestWithParam<AdapterKind> {
protected:
    UpgradeThreads() : rig(GetParam().devType) {}
    // Starts a slow upgrade and waits until its first chunk was confirmed.
    void startSlowUpgrade() {
        slowImage = pattern(20000, 5);
        slowPath = wide(writeImage("slow.bin", slowImage));
        rig.host.clearRecords();
        ASSERT_EQ(upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_REVADIDA, slowPath.c_str(),
                                  kSlowFrameDelayUs),
                  0);
        std::optional<Report> end;
        ASSERT_TRUE(waitUntil([&] {
            for (const Report& r : rig.host.reports())
                if (isTerminal(r.state)) end = r;
            return end || committedOf(rig.bench, kNode) >= 1024;
        }));
        ASSERT_FALSE(end) << "the run ended before its first chunk: " << end->text;
    }

    UpgradeRig rig;
    Bytes slowImage;
    std::wstring slowPath;
};

TEST_P(UpgradeThreads, StopFromTheHostWaitsForTheRunToEnd) {
    startSlowUpgrade();
    ASSERT_EQ(upgrade_stopUpgrade(kDev), 0);
    const auto reports = rig.host.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().state, UPGRADE_STATE_STOPPED) << "ended before the stop returned";
    EXPECT_EQ(terminalReports(reports), 1u);
    EXPECT_FALSE(sentStartFrame(rig.host));
}

TEST_P(UpgradeThreads, FreeDuringAnUpgradeStopsItAndClosesTheAdapter) {
    startSlowUpgrade();
    ASSERT_EQ(upgrade_freeDLL(kDev), 0);
    EXPECT_EQ(rig.host.reports().back().state, UPGRADE_STATE_STOPPED);
    EXPECT_EQ(upgrade_stopUpgrade(kDev), 2);
}

TEST_P(UpgradeThreads, ASecondUpgradeReplacesARunningOne) {
    startSlowUpgrade();
    const Bytes image = pattern(2500, 9);
    const std::wstring path = wide(writeImage("second.bin", image));
    ASSERT_EQ(upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_BOOTLOADER, path.c_str(), 0), 0);
    ASSERT_TRUE(rig.host.waitForEnds(2));
    std::vector<Report> ends;
    for (const Report& r : rig.host.reports())
        if (isTerminal(r.state)) ends.push_back(r);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].state, UPGRADE_STATE_STOPPED);
    EXPECT_EQ(ends[1].state, UPGRADE_STATE_SUCCESS) << ends[1].text;
    EXPECT_EQ(flashOf(rig.bench, kNode), image);
}

TEST_P(UpgradeThreads, ExportsFromInsideTheUpgradeCallback) {
    std::atomic<bool> done{false};
    rig.host.onReport([&](const Report& r) {
        if (r.text != "revadida enter boot mode" || done.exchange(true)) return;
        const std::wstring path = L"/nonexistent";
        // Each of these would wait for the thread that runs this callback.
        EXPECT_EQ(upgrade_freeDLL(kDev), 100);
        EXPECT_EQ(upgrade_initDLL(GetParam().devType, kDev, 0, UPGRADE_BAUD_1000K), 100);
        EXPECT_EQ(upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_REVADIDA, path.c_str(), 0), 100);
        // These do not.
        char text[29];
        upgrade_FMType fm;
        upgrade_MotorType motor;
        EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, text, &fm, &motor, 100), 0);
        EXPECT_EQ(std::string(text), "RJ08M JointV2.0CANFD");
        EXPECT_EQ(upgrade_stopUpgrade(kDev), 0);
    });
    const Report end = rig.upgrade(writeImage("inside.bin", pattern(100)), UPGRADE_MOTOR_REVADIDA);
    EXPECT_TRUE(done.load());
    EXPECT_EQ(end.state, UPGRADE_STATE_STOPPED);
    char text[29];
    upgrade_FMType fm;
    upgrade_MotorType motor;
    EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, text, &fm, &motor, 100), 0) << "still open";
}

TEST_P(UpgradeThreads, RawFramesFromAnotherThreadDuringAnUpgrade) {
    constexpr uint32_t kRawId = 0x7E0;
    // Another thread sends one raw frame for every ten frames of the run, so the two threads'
    // sends meet all along the run without flooding the bus.
    std::mutex mutex;
    std::condition_variable more;
    uint64_t runFrames = 0;
    bool running = true;
    int sent = 0;
    rig.host.onSend([&](const _upgrade_CanMsg& m) {
        if (m.id == kRawId) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++runFrames;
        }
        more.notify_one();
    });
    std::thread other([&] {
        _upgrade_CanMsg msg{};
        msg.id = kRawId;
        msg.len = 8;
        std::unique_lock<std::mutex> lock(mutex);
        for (uint64_t next = 10;; next = runFrames + 10) {
            more.wait(lock, [&] { return !running || runFrames >= next; });
            if (!running) return;
            lock.unlock();
            const int status = upgrade_writeData(kDev, &msg);
            lock.lock();
            sent += status == 0 ? 1 : 0;
        }
    });
    const Bytes image = pattern(6000, 4);
    const Report end = rig.upgrade(writeImage("raw.bin", image), UPGRADE_MOTOR_REVADIDA);
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    more.notify_one();
    other.join();
    EXPECT_EQ(end.state, UPGRADE_STATE_SUCCESS) << end.text;
    // A raw send waits while the run waits for a reply, and then goes out after the step in
    // progress (the driver mutex is handed over in turn): one for every ten frames of the run,
    // less those asked for while the run was near its end.
    EXPECT_GE(sent, 3);
    EXPECT_EQ(flashOf(rig.bench, kNode), image);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeThreads, ::testing::ValuesIn(kAdapterKinds), kindName);

}  // namespace
}  // namespace upgradetest

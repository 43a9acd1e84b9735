// What the tests of vk_upgrade share: a recording host (the three callbacks of the library
// record every frame and every upgrade report, and may run a test's action from inside the
// callback), firmware image files, and waits on the simulated joints.
//
// Threads: the callbacks run on the library's threads; every member is safe from any thread.
// mutex_ guards the records and the actions; an action runs without it, so it may call exports
// or read the records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testbench.h"
#include "upgrade.h"

namespace upgradetest {

struct Report {
    upgrade_UpgradeState state;
    int progress;
    std::string text;
};

class HostRecorder {
public:
    using SendAction = std::function<void(const _upgrade_CanMsg&)>;
    using ReportAction = std::function<void(const Report&)>;
    using ReceiveAction = std::function<void(const _upgrade_CanMsg&)>;

    // Registers the callbacks (once per process) and forgets what was recorded and the actions.
    static HostRecorder& fresh();
    // Forgets what was recorded, keeps the actions.
    void clearRecords();

    std::vector<Report> reports() const;
    std::vector<_upgrade_CanMsg> sent() const;
    std::vector<_upgrade_CanMsg> received() const;
    // Runs action inside the send, the upgrade or the receive callback, after recording.
    void onSend(SendAction action);
    void onReport(ReportAction action);
    void onReceive(ReceiveAction action);
    // How long the waits below wait at most. It only ends a run that hangs, and does so well
    // within the 300 s ctest gives each test (cmake/VkTest.cmake), so that the test reports the
    // run as timed out instead of being killed. A whole upgrade waits on the bus for every frame,
    // and on a loaded machine every wait can take far longer (the largest image through the
    // CANable adapter, measured on 16 December 2026: 5 s alone, up to 81 s with two busy loops on
    // its two cores; 66 s under AddressSanitizer with busy loops).
    static constexpr std::chrono::seconds kRunLimit{200};
    // Waits for state 2, 3 or 4; the last report, or state 0 with text "timed out".
    Report waitForEnd(std::chrono::seconds limit = kRunLimit);
    // Waits until count reports with a terminal state were recorded.
    bool waitForEnds(size_t count, std::chrono::seconds limit = kRunLimit);

private:
    HostRecorder() = default;
    static HostRecorder& instance();
    static void sendCallback(const _upgrade_CanMsg* msg);
    static void receiveCallback(const _upgrade_CanMsg* msg);
    static void upgradeCallback(upgrade_UpgradeState state, int progress, const char* text);
    size_t endsLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
    std::vector<_upgrade_CanMsg> sent_;
    std::vector<_upgrade_CanMsg> received_;
    SendAction sendAction_;
    ReportAction reportAction_;
    ReceiveAction receiveAction_;
};

bool isTerminal(upgrade_UpgradeState state);

// Bytes that differ from chunk to chunk and from image to image.
std::vector<uint8_t> pattern(size_t size, unsigned seed = 1);
// Writes bytes to a file of this process in the temporary directory; its path.
std::string writeImage(const std::string& name, const std::vector<uint8_t>& bytes);
std::wstring wide(const std::string& path);

// Polls condition until it holds or limit passes.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// The firmware the simulated joint runs, and its flash.
simjoint::Firmware firmwareOf(simkit::TestBench& bench, uint8_t node);
std::vector<uint8_t> flashOf(simkit::TestBench& bench, uint8_t node);
uint64_t committedOf(simkit::TestBench& bench, uint8_t node);

// True when frame carries the boot loader's request with this service and sub-function.
bool isBootRequest(const _upgrade_CanMsg& frame, uint8_t service, uint8_t sub);

constexpr int kDev = 0;
constexpr unsigned kNode = 1;

// A bench with joint 1 on bus 0 (device name "RJ08M Joint"), the recording host, and adapter
// kDev of devType open on bus 0; closed again before the bench goes.
class UpgradeRig {
public:
    explicit UpgradeRig(int devType, const std::vector<std::string>& extraArgs = {});
    ~UpgradeRig();
    // Puts joint 1 into its boot loader through the library.
    void toBootLoader();
    // A fault of joint 1 (a "joint" CONTROL command's fault text).
    void jointFault(const std::string& fault);
    // Runs an upgrade of the file at path (frameDelayUs 0) and waits for its end: one run.
    Report upgrade(const std::string& path, upgrade_MotorType motorType);

    simkit::TestBench bench;
    HostRecorder& host;
};

// The adapter kinds the library drives, for parameterised tests, and the CONTROL text that
// unplugs kind's adapter of bus 0.
struct AdapterKind {
    int devType;
    const char* name;
    const char* unplug;
};
extern const AdapterKind kAdapterKinds[2];
std::string kindName(const testing::TestParamInfo<AdapterKind>& info);

}  // namespace upgradetest

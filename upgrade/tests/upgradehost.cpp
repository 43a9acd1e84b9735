/*
 * Implements the helpers the upgrade tests share. HostRecorder is one process-wide object: fresh()
 * clears it and registers its three static callbacks with the library, and each callback appends
 * the frame or report under mutex_, copies the test's action under that lock and runs it after
 * releasing it. Report callbacks also wake changed_, which waitForEnds and waitForEnd wait on.
 * UpgradeRig builds the bench, resets the recorder and opens adapter kDev, and its destructor
 * closes the adapter and resets the recorder again. Image files carry the process id in their
 * names and are removed when the process ends.
 */
#include "upgradehost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bootprotocol.h"

namespace upgradetest {

namespace {

// The image files this process wrote, removed when it ends.
struct WrittenFiles {
    // Runs during static destruction at process exit; the result of std::remove is ignored, so a
    // path that was never written is simply skipped.
    ~WrittenFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
    std::mutex mutex;
    std::vector<std::string> paths;
};
WrittenFiles gWrittenFiles;

}  // namespace

// kindName turns each name into a suffix of the parameterised test names, so the names must stay
// distinct and use only letters, digits or underscores.
const AdapterKind kAdapterKinds[2] = {
    {UPGRADE_DEVICE_CONTROLCAN, "ControlCAN", "adapter kind=controlcan bus=0 unplugged on"},
    {UPGRADE_DEVICE_CANABLE, "CANable", "gsusb bus=0 unplugged on"},
};

std::string kindName(const testing::TestParamInfo<AdapterKind>& info) { return info.param.name; }

HostRecorder& HostRecorder::instance() {
    static HostRecorder recorder;
    return recorder;
}

HostRecorder& HostRecorder::fresh() {
    HostRecorder& recorder = instance();
    {
        std::lock_guard<std::mutex> lock(recorder.mutex_);
        recorder.reports_.clear();
        recorder.sent_.clear();
        recorder.received_.clear();
        recorder.sendAction_ = nullptr;
        recorder.reportAction_ = nullptr;
        recorder.receiveAction_ = nullptr;
    }
    upgrade_setSendCallFunction(&HostRecorder::sendCallback);
    upgrade_setReceiveCallFunction(&HostRecorder::receiveCallback);
    upgrade_setUpgradeCallFunction(&HostRecorder::upgradeCallback);
    return recorder;
}

// The action is copied under mutex_ and called without it, so an action may call sent(), onSend()
// or an export without blocking on this non-recursive mutex.
void HostRecorder::sendCallback(const _upgrade_CanMsg* msg) {
    HostRecorder& r = instance();
    SendAction action;
    {
        std::lock_guard<std::mutex> lock(r.mutex_);
        r.sent_.push_back(*msg);
        action = r.sendAction_;
    }
    if (action) action(*msg);
}

void HostRecorder::receiveCallback(const _upgrade_CanMsg* msg) {
    HostRecorder& r = instance();
    ReceiveAction action;
    {
        std::lock_guard<std::mutex> lock(r.mutex_);
        r.received_.push_back(*msg);
        action = r.receiveAction_;
    }
    if (action) action(*msg);
}

void HostRecorder::upgradeCallback(upgrade_UpgradeState state, int progress, const char* text) {
    HostRecorder& r = instance();
    // A null text is stored as "(null)", because a std::string cannot be built from a null
    // pointer.
    const Report report{state, progress, text ? text : "(null)"};
    ReportAction action;
    {
        std::lock_guard<std::mutex> lock(r.mutex_);
        r.reports_.push_back(report);
        action = r.reportAction_;
    }
    // The notify comes after the lock is released; each waiter rechecks endsLocked() under mutex_
    // before it returns.
    r.changed_.notify_all();
    if (action) action(report);
}

void HostRecorder::clearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.clear();
    sent_.clear();
    received_.clear();
}

std::vector<Report> HostRecorder::reports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
}

std::vector<_upgrade_CanMsg> HostRecorder::sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<_upgrade_CanMsg> HostRecorder::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void HostRecorder::onSend(SendAction action) {
    std::lock_guard<std::mutex> lock(mutex_);
    sendAction_ = std::move(action);
}

void HostRecorder::onReceive(ReceiveAction action) {
    std::lock_guard<std::mutex> lock(mutex_);
    receiveAction_ = std::move(action);
}

void HostRecorder::onReport(ReportAction action) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportAction_ = std::move(action);
}

size_t HostRecorder::endsLocked() const {
    size_t ends = 0;
    for (const Report& r : reports_) ends += isTerminal(r.state) ? 1 : 0;
    return ends;
}

// wait_for with a predicate returns the predicate's value, so the result is false only when limit
// passes with fewer than count terminal reports.
bool HostRecorder::waitForEnds(size_t count, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return endsLocked() >= count; });
}

Report HostRecorder::waitForEnd(std::chrono::seconds limit) {
    // On timeout it returns UPGRADE_STATE_STARTED, which isTerminal rejects, so a test that
    // compares the end state fails instead of hanging.
    if (!waitForEnds(1, limit)) return {UPGRADE_STATE_STARTED, 0, "timed out"};
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_.back();
}

namespace {
std::vector<std::string> rigArgs(const std::vector<std::string>& extra) {
    // The fixed arguments come first and extra is appended: extra {"x"} gives {"--joints", "0:1",
    // "--device-name", "RJ08M Joint", "x"}.
    std::vector<std::string> args = {"--joints", "0:1", "--device-name", "RJ08M Joint"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}
}  // namespace

UpgradeRig::UpgradeRig(int devType, const std::vector<std::string>& extraArgs)
    : bench(rigArgs(extraArgs)), host(HostRecorder::fresh()) {
    EXPECT_EQ(upgrade_initDLL(devType, kDev, 0, UPGRADE_BAUD_1000K), 0);
}

// The body runs before the members are destroyed, so the adapter closes while the bench still
// exists. fresh() then drops actions that capture a finished test's locals.
UpgradeRig::~UpgradeRig() {
    upgrade_freeDLL(kDev);
    HostRecorder::fresh();
}

void UpgradeRig::toBootLoader() {
    ASSERT_EQ(upgrade_execute(kDev, kNode, UPGRADE_FM_BOOTLOADER), 0);
    ASSERT_TRUE(
        waitUntil([&] { return firmwareOf(bench, kNode) == simjoint::Firmware::BootLoader; }));
}

void UpgradeRig::jointFault(const std::string& fault) {
    ASSERT_EQ(bench.control("joint bus=0 node=" + std::to_string(kNode) + " " + fault), "ok");
}

Report UpgradeRig::upgrade(const std::string& path, upgrade_MotorType motorType) {
    const std::wstring file = wide(path);
    // Clearing the records first means waitForEnd sees only this run's terminal report; the
    // actions are kept.
    host.clearRecords();
    EXPECT_EQ(upgrade_upgrade(kDev, kNode, motorType, file.c_str(), 0), 0);
    return host.waitForEnd();
}

bool isTerminal(upgrade_UpgradeState state) {
    return state == UPGRADE_STATE_SUCCESS || state == UPGRADE_STATE_STOPPED ||
           state == UPGRADE_STATE_FAILED;
}

std::vector<uint8_t> pattern(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    // Xorshift32 with shifts 13, 17 and 5, starting from a fixed constant XORed with seed; each
    // byte is the low byte of the next state.
    uint32_t x = 2463534242u ^ seed;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return bytes;
}

std::string writeImage(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Test cases run as parallel processes: each writes its own files.
    std::string path = testing::TempDir() + "vk-upgrade-" + std::to_string(::getpid()) + "-" + name;
    {
        // The path is registered before the file is opened, so it is removed at exit even if the
        // write fails partway.
        std::lock_guard<std::mutex> lock(gWrittenFiles.mutex);
        gWrittenFiles.paths.push_back(path);
    }
    // trunc lets a second call with the same name in one process replace the earlier file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Each char is widened one for one, so only ASCII paths keep their characters.
std::wstring wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so even a zero limit checks it once; polling
    // runs every 2 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

simjoint::Firmware firmwareOf(simkit::TestBench& bench, uint8_t node) {
    return bench.joint(node).inspect(
        [](const simjoint::SimJoint& j) { return j.bootLoader().firmware(); });
}

std::vector<uint8_t> flashOf(simkit::TestBench& bench, uint8_t node) {
    return bench.joint(node).inspect(
        [](const simjoint::SimJoint& j) { return j.bootLoader().flash(); });
}

uint64_t committedOf(simkit::TestBench& bench, uint8_t node) {
    return bench.joint(node).inspect(
        [](const simjoint::SimJoint& j) { return j.bootLoader().committedBytes(); });
}

bool isBootRequest(const _upgrade_CanMsg& frame, uint8_t service, uint8_t sub) {
    namespace bp = bootprotocol;
    // Matches only single frames of length 8, with service and sub-function in bytes 2 and 3;
    // first and consecutive frames of a longer message never match.
    return frame.len == 8 && frame.data[0] == bp::kAddress &&
           (frame.data[1] & bp::kPciTypeMask) == bp::kPciSingle && frame.data[2] == service &&
           frame.data[3] == sub;
}

}  // namespace upgradetest

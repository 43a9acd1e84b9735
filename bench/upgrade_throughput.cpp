// Firmware upgrade of a 1 MiB image through vk_upgrade with frameDelayUs 0, through each adapter
// kind, against the simulated joint's boot loader on a bus paced at 1000 kbit/s. It prints the
// time of the image transfer (from the erase request to the start of the application) beside
// the bus-limited time of the very frames of that transfer (the library's requests and data and
// the joint's replies, at their bit counts without stuff bits), and the CPU time of the process
// during the transfer (the library and the in-process simulator together). Figures only; nothing
// here fails on time.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bootprotocol.h"
#include "simbusprotocol.h"
#include "testbench.h"
#include "upgrade.h"

namespace {

namespace bp = bootprotocol;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBusBps = 1000000;
constexpr size_t kImageBytes = 1u << 20;
constexpr unsigned kNode = 1;

// The library prints its own lines ("[upgrade]...", "[vortel]...") on standard output; the
// figures go to a copy of it taken before standard output is pointed at /dev/null.
FILE* figures() {
    static FILE* const out = [] {
        std::fflush(stdout);
        FILE* copy = fdopen(dup(STDOUT_FILENO), "w");
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (!copy || devNull < 0) return stdout;
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
        setvbuf(copy, nullptr, _IOLBF, 0);
        return copy;
    }();
    return out;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint64_t bits(const _upgrade_CanMsg& msg) {
    simbus::Frame frame;
    frame.id =
        msg.id | (msg.extended ? simbus::kIdExtended : 0) | (msg.remote ? simbus::kIdRemote : 0);
    frame.len = msg.len;
    return simbus::frameBits(frame);
}

bool isBootRequest(const _upgrade_CanMsg& m, uint8_t sub) {
    return m.id == kNode && m.data[0] == bp::kAddress && m.data[1] == bp::kSingleLength &&
           m.data[2] == bp::kServiceFlash && m.data[3] == sub;
}

// What the callbacks see of one run. The transfer starts when the erase request goes out and
// ends when the start of the application goes out.
struct Run {
    std::mutex mutex;
    std::condition_variable ended;
    bool transferring = false;
    bool done = false;
    upgrade_UpgradeState state = UPGRADE_STATE_STARTED;
    std::string text;
    Clock::time_point start, end;
    double cpuStart = 0, cpuEnd = 0;
    uint64_t bits = 0;
    uint64_t frames = 0;
};
Run* gRun = nullptr;

void onSend(const _upgrade_CanMsg* m) {
    std::lock_guard<std::mutex> lock(gRun->mutex);
    if (isBootRequest(*m, bp::kSubErase)) {
        gRun->transferring = true;
        gRun->start = Clock::now();
        gRun->cpuStart = cpuSeconds();
    }
    if (!gRun->transferring) return;
    gRun->bits += bits(*m);
    ++gRun->frames;
    if (isBootRequest(*m, bp::kSubStartApplication)) {
        gRun->transferring = false;
        gRun->end = Clock::now();
        gRun->cpuEnd = cpuSeconds();
    }
}

void onReceive(const _upgrade_CanMsg* m) {
    std::lock_guard<std::mutex> lock(gRun->mutex);
    if (!gRun->transferring) return;
    gRun->bits += bits(*m);
    ++gRun->frames;
}

void onUpgrade(upgrade_UpgradeState state, int, const char* text) {
    {
        std::lock_guard<std::mutex> lock(gRun->mutex);
        gRun->state = state;
        gRun->text = text;
        gRun->done = state == UPGRADE_STATE_SUCCESS || state == UPGRADE_STATE_STOPPED ||
                     state == UPGRADE_STATE_FAILED;
    }
    gRun->ended.notify_all();
}

void runKind(int devType, const char* name, const std::wstring& image) {
    simkit::TestBench bench({"--joints", "0:1", "--pacing", "--rate", std::to_string(kBusBps)});
    Run run;
    gRun = &run;
    if (upgrade_initDLL(devType, 0, 0, UPGRADE_BAUD_1000K) != 0) {
        std::fprintf(figures(), "  %-16s not available here\n", name);
        upgrade_freeDLL(0);
        return;
    }
    upgrade_execute(0, kNode, UPGRADE_FM_BOOTLOADER);
    upgrade_upgrade(0, kNode, UPGRADE_MOTOR_BOOTLOADER, image.c_str(), 0);
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        run.ended.wait_for(lock, std::chrono::minutes(5), [&] { return run.done; });
    }
    upgrade_stopUpgrade(0);
    upgrade_freeDLL(0);
    std::lock_guard<std::mutex> lock(run.mutex);
    if (run.state != UPGRADE_STATE_SUCCESS) {
        std::fprintf(figures(), "  %-16s upgrade did not succeed: %s\n", name, run.text.c_str());
        return;
    }
    const double seconds = std::chrono::duration<double>(run.end - run.start).count();
    const double busSeconds = double(run.bits) / kBusBps;
    std::fprintf(figures(),
                 "  %-16s %7.2f s for the image (bus-limited %6.2f s: %5.1f%% of the bus rate), "
                 "%6.0f image bytes/s, %llu frames, CPU %5.2f s (%4.1f%% of one core)\n",
                 name, seconds, busSeconds, 100.0 * busSeconds / seconds, kImageBytes / seconds,
                 static_cast<unsigned long long>(run.frames), run.cpuEnd - run.cpuStart,
                 100.0 * (run.cpuEnd - run.cpuStart) / seconds);
}

}  // namespace

int main() {
    const std::string path = "/tmp/vk-bench-upgrade-" + std::to_string(getpid()) + ".bin";
    {
        std::vector<char> bytes(kImageBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    upgrade_setSendCallFunction(&onSend);
    upgrade_setReceiveCallFunction(&onReceive);
    upgrade_setUpgradeCallFunction(&onUpgrade);
    std::fprintf(figures(), "vk_upgrade: 1 MiB image, frameDelayUs 0, bus paced at %u kbit/s\n",
                 kBusBps / 1000);
    runKind(UPGRADE_DEVICE_CONTROLCAN, "ControlCAN (4)", std::wstring(path.begin(), path.end()));
    runKind(UPGRADE_DEVICE_CANABLE, "CANable (11)", std::wstring(path.begin(), path.end()));
    std::remove(path.c_str());
    return 0;
}

// The motion control's streams against a bus paced at 1000 kbit/s with one simulated joint,
// through the core's motor control and a simulated CANable adapter:
// - the impedance mode's command stream and the sine plan's set-point stream at 1 ms and 2 ms,
//   and the cyclic synchronous position mode's sine at 1 ms: ticks delivered against the ticks
//   the measured time holds, the deviation of each interval from the period (median, 99th
//   percentile, maximum) and the CPU time of the streaming thread; for the cyclic synchronous
//   position mode also the simulated joint's following error (0x60F4, sampled every 5 ms),
//   beside the lag of one period at the sine's peak velocity that the joint's interpolation over
//   one period holds by design;
// - the time from start() to the first set-point on the bus: the new-set-point control word of
//   profile position, the first command of the impedance mode. Printed beside the pauses the
//   sequences hold by design.
// Frames are timed in the device manager's send callback, on the streaming thread, right after
// the adapter took them. Beside them, as the floor the machine sets: a stream thread whose ticks
// send nothing (the deadline wait and wake-up alone). Each row says whether its thread ran in
// the real-time class; the libraries' log lines below warnings are silenced.
// Usage: ctlmode_stream [seconds per stream, default 10] [adapter kind: 11 CANable (default),
// 4 ControlCAN, 42 ZLG] [busy: the whole process on the first two cores it may use, with a busy
// loop on each of them].
#include <pthread.h>
#include <sched.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotorctl.h"
#include "imotormgr.h"
#include "planforsin.h"
#include "realtimeclass.h"
#include "sharedtables.h"
#include "simjoint.h"
#include "streamthread.h"
#include "tarvo_log.h"
#include "testbench.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr quint8 kNode = 1;

// Outlives the ControlManager, which writes its settings back at exit.
QTemporaryDir settingsDir;

// Time stamps of the frames that match (or of stamp() calls), taken on the sending thread, and
// whether that thread ran in the real-time class. The stamps are written before the count is
// published, so the main thread reads every stamp below the count it loads.
class FrameClock : public IMsgHandle {
public:
    void watch(std::function<bool(const CanMsgRecord&)> match, size_t capacity) {
        match_ = std::move(match);
        stamps_.assign(capacity, Clock::time_point());
        count_.store(0);
        senderKnown_.store(false);
    }

    void handleMsg(const CanMsgRecord& msg) override {
        if (msg.direction == 1 && match_ && match_(msg)) stamp();
    }

    void stamp() {
        const size_t at = count_.load(std::memory_order_relaxed);
        if (at >= stamps_.size()) return;
        stamps_[at] = Clock::now();
        if (at == 0) {
            sender_ = pthread_self();
            senderRealTime_ = realtimeclass::held();
            senderKnown_.store(true);
        }
        count_.store(at + 1, std::memory_order_release);
    }

    // Valid once count() is above 0.
    bool senderRealTime() const { return senderKnown_.load() && senderRealTime_; }
    size_t count() const { return count_.load(std::memory_order_acquire); }
    Clock::time_point stamp(size_t i) const { return stamps_[i]; }
    // CPU time of the sending thread so far, in ns; the thread must still run.
    double senderCpuNs() const {
        clockid_t clock;
        timespec ts{};
        if (!senderKnown_.load() || pthread_getcpuclockid(sender_, &clock) != 0 ||
            clock_gettime(clock, &ts) != 0)
            return 0;
        return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
    }

private:
    std::function<bool(const CanMsgRecord&)> match_;
    std::vector<Clock::time_point> stamps_;
    std::atomic<size_t> count_{0};
    pthread_t sender_{};
    bool senderRealTime_ = false;  // written before senderKnown_
    std::atomic<bool> senderKnown_{false};
};

// A stream whose ticks only take the time: the deadline wait and the wake-up alone.
class EmptyStream : public StreamThread {
public:
    EmptyStream(FrameClock& clock, int periodMs) : clock_(clock), periodMs_(periodMs) {}
    ~EmptyStream() override { end(); }

protected:
    void run() override { runTicks(periodMs_); }
    bool tick() override {
        clock_.stamp();
        return true;
    }

private:
    FrameClock& clock_;
    const int periodMs_;
};

// Two threads that spin on the first two cores this process may use, to which the process is
// pinned (before it starts any other thread, so that every later thread inherits the cores).
class BusyCores {
public:
    BusyCores() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0; cpu < CPU_SETSIZE && cores_.size() < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) continue;
            CPU_SET(cpu, &pinned);
            cores_.push_back(cpu);
        }
        if (cores_.size() < 2 || sched_setaffinity(0, sizeof pinned, &pinned) != 0) {
            cores_.clear();
            return;
        }
        for (const int cpu : cores_) {
            loops_.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores() {
        stop_.store(true);
        for (std::thread& loop : loops_) loop.join();
    }
    // Empty when the process could not be pinned to two cores.
    const std::vector<int>& cores() const { return cores_; }

private:
    std::vector<int> cores_;
    std::vector<std::thread> loops_;
    std::atomic<bool> stop_{false};
};

void runEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool commandFrame(const CanMsgRecord& msg) {
    return !msg.extended && msg.id == 0x200u + kNode && msg.data.size() == 8;
}

bool setPointFrame(const CanMsgRecord& msg) {
    return !msg.extended && msg.id == 0x200u + kNode && msg.data.size() == 4;
}

// The SDO download of control word 0x3F (immediate, new set-point) to the joint.
bool newSetPointWord(const CanMsgRecord& msg) {
    return !msg.extended && msg.id == 0x600u + kNode && msg.data.size() == 8 &&
           msg.data.left(5) == QByteArray::fromHex("2B4060003F");
}

QVariantMap mitParams(int periodMs) {
    return {{Keys::MIT::Itpv, periodMs}, {Keys::MIT::TargetPos, 0.5}, {Keys::MIT::Vel, 1.0},
            {Keys::MIT::Acc, 5.0},       {Keys::MIT::Dec, 5.0},       {Keys::MIT::Tor, 0.0},
            {Keys::MIT::KP, 20.0},       {Keys::MIT::KD, 1.0}};
}

QVariantMap ppParams(double target) {
    return {{Keys::PP::TargetPos, target}, {Keys::PP::Vel, 200000.0},
            {Keys::PP::Acc, 1000000.0},    {Keys::PP::Dec, 1000000.0},
            {Keys::PP::IsRelative, false}, {Keys::PP::IdImediately, true}};
}

// A sine of the cyclic synchronous position mode around where the joint stands.
constexpr float kCspHz = 0.5f;
constexpr float kCspAmplitude = 100000.0f;

QVariantMap cspSineParams(int periodMs) {
    return {{Keys::CSP::Stragety, 1},
            {Keys::CSP::Itpv, periodMs},
            {Keys::CSP::HZ, kCspHz},
            {Keys::CSP::FZ, kCspAmplitude},
            {Keys::CSP::IsSync, false}};
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Measures the stream started by begin and ended by end, after a warm-up of one second; false
// when it sent no frames.
bool measureStream(const char* what, int periodMs, int seconds, FrameClock& clock,
                   const std::function<bool(const CanMsgRecord&)>& match,
                   const std::function<void()>& begin, const std::function<void()>& end) {
    clock.watch(match, size_t(seconds + 3) * 1000 / size_t(periodMs) + 1000);
    begin();
    runEventsFor(1000);
    const size_t first = clock.count();
    const double cpu0 = clock.senderCpuNs();
    runEventsFor(seconds * 1000);
    const size_t last = clock.count();
    const double cpu1 = clock.senderCpuNs();
    end();
    if (first == 0 || last <= first + 1) {
        std::printf("%-26s %4d ms: no frames\n", what, periodMs);
        return false;
    }
    const double spanUs =
        std::chrono::duration<double, std::micro>(clock.stamp(last - 1) - clock.stamp(first))
            .count();
    std::vector<double> deviationUs;
    for (size_t i = first + 1; i < last; ++i) {
        const double interval =
            std::chrono::duration<double, std::micro>(clock.stamp(i) - clock.stamp(i - 1)).count();
        deviationUs.push_back(std::fabs(interval - periodMs * 1000.0));
    }
    const double expected = spanUs / (periodMs * 1000.0);
    const double delivered = double(last - 1 - first);
    std::printf("%-26s %4d ms %9.0f %9.0f %7.2f%% %9.1f %9.1f %9.1f %8.2f%%  %s\n", what, periodMs,
                delivered, expected, 100.0 * delivered / expected, percentile(deviationUs, 0.5),
                percentile(deviationUs, 0.99),
                *std::max_element(deviationUs.begin(), deviationUs.end()),
                100.0 * (cpu1 - cpu0) / (spanUs * 1000.0),
                clock.senderRealTime() ? "real-time" : "ordinary");
    return true;
}

// ms from the call of start to the first matching frame, over runs starts.
std::vector<double> timeToFirstFrame(IMotorCtl& ctl, FrameClock& clock,
                                     const std::function<bool(const CanMsgRecord&)>& match,
                                     const std::function<QVariantMap(int)>& params, int runs) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        clock.watch(match, 1);
        const Clock::time_point called = Clock::now();
        if (!ctl.start(params(run))) break;
        for (int waitedMs = 0; clock.count() == 0 && waitedMs < 5000; ++waitedMs) runEventsFor(1);
        if (clock.count() == 0) break;
        ms.push_back(std::chrono::duration<double, std::milli>(clock.stamp(0) - called).count());
        ctl.stop();
    }
    return ms;
}

void printLatency(const char* what, std::vector<double> ms, double designMs) {
    if (ms.empty()) {
        std::printf("%-44s failed\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s %8.1f %8.1f %8.1f   (pauses by design %.0f ms)\n", what, ms.front(),
                ms[ms.size() / 2], ms.back(), designMs);
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<BusyCores> busy;
    if (argc > 3 && std::strcmp(argv[3], "busy") == 0) busy = std::make_unique<BusyCores>();
    QCoreApplication app(argc, argv);
    for (const char* logger : {"revadida", "canable"})
        tarvo::LoggerManager::instance()->getLogger(logger)->setLevel(tarvo::LogLevel::WARN);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto kind = revadida_DeviceType(argc > 2 ? std::atoi(argv[2]) : REVADIDA_DEV_CANABLE);
    simkit::TestBench bench({"--pacing", "--joints", "0:1"});
    ControlManager& control = ControlManager::getInstance();
    if (!control.init(settingsDir.filePath("global.ini")) ||
        !control.getDevManager()->open(DeviceParam{0, kind, 1000})) {
        std::printf("the core did not start or the adapter did not open\n");
        return 1;
    }
    control.getMotorMgr()->readMotorInfo(kNode);
    FrameClock clock;
    IDevManager::setMsgHandle(&clock);
    IMotorCtl ctl(control.getMotorMgr());
    ctl.init();

    std::printf(
        "streams on a bus paced at 1000000 bit/s, adapter kind %d, joint %d, %d s each "
        "after 1 s warm-up\n",
        int(kind), kNode, seconds);
    if (busy && busy->cores().size() == 2) {
        std::printf("pinned to cores %d and %d, with a busy loop on each\n", busy->cores()[0],
                    busy->cores()[1]);
    } else if (busy) {
        std::printf("could not pin the process to two cores: no busy loops\n");
    }
    std::printf(
        "goal: >= 99.9%% of the ticks, p99 deviation < 150 us, max < 1000 us on an idle machine;\n"
        "      >= 99.5%% of the ticks with two busy loops on the stream's cores\n");
    std::printf(
        "class: the stream thread's scheduling class (real-time when the system grants "
        "SCHED_FIFO)\n\n");
    std::printf("%-26s %7s %9s %9s %8s %9s %9s %9s %9s  %s\n", "stream", "period", "ticks",
                "expected", "share", "med us", "p99 us", "max us", "CPU", "class");
    for (const int periodMs : {1, 2}) {
        EmptyStream empty(clock, periodMs);
        measureStream(
            "empty ticks (machine floor)", periodMs, seconds, clock, {}, [&] { empty.start(); },
            [&] { empty.end(); });
    }
    for (const int periodMs : {1, 2}) {
        ctl.setMode(ICtlMode::MIT);
        measureStream(
            "impedance commands", periodMs, seconds, clock, commandFrame,
            [&] { ctl.start(mitParams(periodMs)); }, [&] { ctl.stop(); });
    }
    for (const int periodMs : {1, 2}) {
        PlanForSin plan(kNode, SinPlanParams{0.0f, 0.5f, 1000.0f, periodMs, false});
        measureStream(
            "sine plan set-points", periodMs, seconds, clock, setPointFrame, [&] { plan.start(); },
            [&] { plan.stop(); });
    }

    {
        // The joint's following error, sampled on this thread while the stream runs.
        std::vector<double> following;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            following.push_back(
                std::fabs(double(bench.joint(kNode).inspect([](const simjoint::SimJoint& joint) {
                    return joint.dictionary().getInt(0x60F4, 0);
                }))));
        });
        ctl.setMode(ICtlMode::CSP);
        const bool streamed = measureStream(
            "CSP sine set-points", 1, seconds, clock, setPointFrame,
            [&] {
                ctl.start(cspSineParams(1));
                sampler.start(5);
            },
            [&] {
                sampler.stop();
                ctl.stop();
            });
        const double peakVelocity = 2 * M_PI * double(kCspHz) * double(kCspAmplitude);
        if (streamed && !following.empty()) {
            std::printf(
                "%-24s following error: median %.0f, p99 %.0f, max %.0f units "
                "(one period at peak velocity %.0f units/s: %.0f)\n",
                "", percentile(following, 0.5), percentile(following, 0.99),
                *std::max_element(following.begin(), following.end()), peakVelocity,
                peakVelocity / 1000.0);
        }
    }

    constexpr int kRuns = 10;
    std::printf("\n%-44s %8s %8s %8s\n", "start to the first set-point on the bus", "min ms",
                "median", "max");
    ctl.setMode(ICtlMode::PP);
    printLatency("profile position (new-set-point word)",
                 timeToFirstFrame(
                     ctl, clock, newSetPointWord,
                     [](int run) { return ppParams(run % 2 ? 0 : 20000); }, kRuns),
                 3 * 2);
    ctl.setMode(ICtlMode::MIT);
    printLatency("impedance mode, 1 ms (first command)",
                 timeToFirstFrame(
                     ctl, clock, commandFrame, [](int) { return mitParams(1); }, kRuns),
                 2 * 50 + 4 * 2 + 1);

    IDevManager::setMsgHandle(nullptr);
    control.getDevManager()->close();
    return 0;
}

// The plot's sampling thread at a sampling period of 1 ms with 19 objects: a simulated joint on
// a bus paced at 1000 kbit/s, selected in the Master mode, sends its three PDOs (11 objects) on
// every SYNC the thread sends; 8 more objects of the master's dictionary are marked written every
// millisecond, as the PDO callback would; the samples are taken every 50 ms, as the page's flush
// does. Printed: passes per second beside the period's 1000, samples per second, and the CPU
// time of the sampling thread alone (from the kernel's account of that thread).
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "plotthread.h"
#include "testbench.h"

namespace {

constexpr int kRunMs = 5000;
constexpr int kTakeEveryMs = 50;

// Outlives the ControlManager, which writes its settings back at exit.
QTemporaryDir settingsDir;

const QList<PlotThread::Object> kMasterObjects{
    {{0x2016, 1}, REVADIDA_INT8},  {{0x603F, 0}, REVADIDA_UINT16}, {{0x6041, 0}, REVADIDA_UINT16},
    {{0x6062, 0}, REVADIDA_INT32}, {{0x6064, 0}, REVADIDA_INT32},  {{0x606C, 0}, REVADIDA_INT32},
    {{0x6071, 0}, REVADIDA_INT16}, {{0x6077, 0}, REVADIDA_INT16},  {{0x6079, 0}, REVADIDA_UINT32},
    {{0x607A, 0}, REVADIDA_INT32}, {{0x60FF, 0}, REVADIDA_INT32},
};
// The per-motor arrays of the master's dictionary, entry 1.
const QList<PlotThread::Object> kExtraObjects{
    {{0x5000, 1}, REVADIDA_INT32},  {{0x5001, 1}, REVADIDA_INT32},  {{0x5002, 1}, REVADIDA_INT16},
    {{0x5003, 1}, REVADIDA_INT32},  {{0x5004, 1}, REVADIDA_INT32},  {{0x5005, 1}, REVADIDA_INT16},
    {{0x5006, 1}, REVADIDA_UINT16}, {{0x5007, 1}, REVADIDA_UINT16},
};

class FreshMarker : public IHandlePDOMsg {
public:
    explicit FreshMarker(PlotThread& thread) : thread_(thread) {}
    void handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType) override {
        thread_.markFresh(DictIndex{index, subIndex});
    }

private:
    PlotThread& thread_;
};

// User plus system CPU seconds of the process's thread named name (QThread names its threads
// after their class); -1 when there is none.
double threadCpuSeconds(const QByteArray& name) {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        QFile stat(tasks.filePath(tid + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray line = stat.readAll();
        // Fields after the command's closing parenthesis: utime is the 14th field, stime the 15th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        QFile ini(settingsDir.filePath("global.ini"));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[PDO]\nSamplingPeriod=1\nTrigerWay=1\n") < 0)
            return 1;
    }
    simkit::TestBench bench({"--pacing", "--joints", "0:3"});
    ControlManager& control = ControlManager::getInstance();
    if (!control.init(settingsDir.filePath("global.ini")) ||
        !control.getDevManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, 1000})) {
        std::printf("the core did not start or the adapter did not open\n");
        return 1;
    }
    control.getMotorMgr()->setCurrentId(3);
    if (control.getDevManager()->getDeviceState()->getState() != IDeviceState::Connected) {
        std::printf("the joint was not selected\n");
        return 1;
    }

    PlotThread thread;
    FreshMarker marker(thread);
    IDevManager::setHandlePDOMsg(&marker);
    const QList<PlotThread::Object> objects = kMasterObjects + kExtraObjects;
    thread.setObjects(objects);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            for (const PlotThread::Object& object : kExtraObjects) thread.markFresh(object.first);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    thread.startSampling();
    const double cpuBefore = std::max(threadCpuSeconds("PlotThread"), 0.0);
    const std::uint64_t passesBefore = thread.passCount();
    QElapsedTimer elapsed;
    elapsed.start();
    long long samples = 0;
    while (elapsed.elapsed() < kRunMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTakeEveryMs));
        for (const PlotThread::Object& object : objects)
            samples += thread.takeSamples(object.first).size();
    }
    const double seconds = elapsed.nsecsElapsed() / 1e9;
    const double cpu = threadCpuSeconds("PlotThread") - cpuBefore;
    const std::uint64_t passes = thread.passCount() - passesBefore;
    thread.requestStop();
    thread.wait();
    stop = true;
    writer.join();
    IDevManager::setHandlePDOMsg(nullptr);
    control.getDevManager()->close();

    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : "?";
    std::printf(
        "plot sampling thread, period 1 ms, %d objects (11 from the joint's PDOs on SYNC, "
        "8 marked every ms), bus paced at 1000 kbit/s\n",
        int(objects.size()));
    std::printf(
        "  passes: %.0f per second (the period allows 1000; each pass sleeps at least 1 ms)\n",
        passes / seconds);
    std::printf("  samples taken: %.0f per second (all 19 fresh at every pass: %.0f)\n",
                samples / seconds, 19.0 * passes / seconds);
    std::printf("  sampling thread CPU: %.1f %% of one core (%.1f us per pass)\n",
                100.0 * cpu / seconds, passes ? 1e6 * cpu / double(passes) : 0.0);
    std::printf("  machine load average: %s\n", loadAverage.constData());
    return 0;
}

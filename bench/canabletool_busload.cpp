// The bus monitor under full bus load: on a 1000 kbit/s bus paced at the real bit rate, another
// participant sends back-to-back 8-byte frames while VarkonCanableTool's window (offscreen, the
// default row limit) shows them. Prints frames counted against frames sent (the goal: none lost),
// frames taken into the table per second, the CPU of the monitor's own threads and of the whole
// process (the in-process simulator included), and the resident memory over the run (the goal:
// flat). Figures only; nothing here fails on time.
//
// canabletool_busload [seconds]   (default 30)
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "buspeer.h"
#include "handlethread.h"
#include "listenthread.h"
#include "mainwindow.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBusBps = 1000000;

// CPU seconds of one thread of this process, from /proc.
double threadCpuSeconds(const std::string& tid) {
    std::ifstream stat("/proc/self/task/" + tid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string threadName(const std::string& tid) {
    std::ifstream comm("/proc/self/task/" + tid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

struct CpuSplit {
    double gui = 0;
    double listen = 0;
    double collector = 0;
    double usb = 0;  // the driver's USB thread, started by (and named after) the listen thread
    double total = 0;
    double monitor() const { return gui + listen + collector; }
};

std::atomic<pid_t> listenTid{0};

CpuSplit cpuNow() {
    CpuSplit split;
    const std::string mainTid = std::to_string(getpid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return split;
    while (dirent* entry = readdir(dir)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == "..") continue;
        const double cpu = threadCpuSeconds(tid);
        const std::string name = threadName(tid);
        split.total += cpu;
        if (tid == mainTid) split.gui += cpu;
        if (name == "ListenThread") {
            (tid == std::to_string(listenTid.load()) ? split.listen : split.usb) += cpu;
        }
        if (name == "HandleThread") split.collector += cpu;
    }
    closedir(dir);
    return split;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The number of frames the window has taken into its table: the next row's sequence number.
// Runs the event loop for ms without spinning.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

long framesTaken(QTableView* table) {
    const auto* model = table->model();
    const int rows = model->rowCount();
    return rows ? model->index(rows - 1, 0).data().toLongLong() + 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    simkit::TestBench bench({"--no-joints", "--pacing", "--rate", std::to_string(kBusBps)});
    QApplication app(argc, argv);
    auto window = std::make_unique<MainWindow>();
    window->show();
    auto* table = window->findChild<QTableView*>("tbReceive");
    QObject::connect(
        ListenThread::instance(), &ListenThread::openSuccess, table,
        [] { listenTid = pid_t(syscall(SYS_gettid)); }, Qt::DirectConnection);
    window->findChild<QPushButton*>("btnOpen")->click();
    QElapsedTimer wait;
    wait.start();
    while (!window->findChild<QPushButton*>("btnClose")->isEnabled() && wait.elapsed() < 20000) {
        runFor(50);
    }
    if (!window->findChild<QPushButton*>("btnClose")->isEnabled()) {
        std::puts("the adapter did not open");
        return 1;
    }

    const simbus::Frame sample = simkit::BusPeer::frame(0x123, {1, 2, 3, 4, 5, 6, 7, 8});
    const double limit = double(kBusBps) / simbus::frameBits(sample);
    std::printf("bus monitor under full load: %d s on a paced %u kbit/s bus, 8-byte frames\n",
                seconds, kBusBps / 1000);
    std::printf("physical limit: %.0f frames/s (%u bits per frame)\n\n", limit,
                simbus::frameBits(sample));

    HandleThread* handle = HandleThread::instance();
    handle->clear();
    const long rssStartKb = residentKb();
    const CpuSplit cpuStart = cpuNow();
    const qint64 droppedStart = handle->getDroppedCount();
    simkit::BusPeer peer(bench.bus(0), 0, false);
    std::atomic<bool> sending{true};
    std::atomic<size_t> queued{0};  // frames handed to the bus; sent once they went out
    std::thread sender([&] {
        simbus::Frame frame = sample;
        for (uint32_t n = 0; sending; ++n) {
            frame.id = 0x100 + (n & 0x3FF);
            frame.data[0] = static_cast<uint8_t>(n);
            if (!peer.send(frame)) break;
            ++queued;
        }
    });

    QElapsedTimer run;
    run.start();
    std::printf("%6s %12s %12s %14s %10s\n", "s", "sent", "counted", "taken/s", "RSS kB");
    long takenBefore = framesTaken(table);
    qint64 lastReport = 0;
    for (int at = 5; at - 5 < seconds; at += 5) {
        runFor(int(std::max<qint64>(0, std::min(at, seconds) * 1000 - run.elapsed())));
        const qint64 now = run.elapsed();
        const long taken = framesTaken(table);
        std::printf("%6.1f %12zu %12d %14.0f %10ld\n", now / 1000.0, peer.sentCount(),
                    handle->getReceiveCount(),
                    (taken - takenBefore) * 1000.0 / double(now - lastReport), residentKb());
        std::fflush(stdout);
        takenBefore = taken;
        lastReport = now;
    }
    sending = false;
    sender.join();
    const double wallSeconds = run.elapsed() / 1000.0;
    const CpuSplit cpuEnd = cpuNow();
    // Frames still queued on the bus and in the adapter: let them go out and arrive.
    QElapsedTimer drain;
    drain.start();
    while ((peer.sentCount() < queued || size_t(handle->getReceiveCount()) < peer.sentCount()) &&
           drain.elapsed() < 10000) {
        runFor(50);
    }
    runFor(300);
    const size_t sent = peer.sentCount();
    const long counted = handle->getReceiveCount();

    const double allSeconds = wallSeconds + drain.elapsed() / 1000.0;  // the last frames too
    std::printf("\nframes sent on the bus:     %zu (%.0f frames/s, %.0f%% of the limit)\n", sent,
                sent / allSeconds, 100.0 * sent / allSeconds / limit);
    std::printf("frames counted by monitor:  %ld (lost: %ld)\n", counted, long(sent) - counted);
    std::printf(
        "frames taken into the table: %.0f per second (rows over the limit of 100 are "
        "not built)\n",
        framesTaken(table) / allSeconds);
    std::printf("display queue drops:        %lld\n",
                static_cast<long long>(handle->getDroppedCount() - droppedStart));
    const auto share = [&](double end, double start) {
        return 100.0 * (end - start) / wallSeconds;
    };
    std::printf(
        "CPU, monitor threads:       %.1f%% of a core (goal: under 30%%): window %.1f%%, "
        "listen %.1f%%, collector %.1f%%\n",
        share(cpuEnd.monitor(), cpuStart.monitor()), share(cpuEnd.gui, cpuStart.gui),
        share(cpuEnd.listen, cpuStart.listen), share(cpuEnd.collector, cpuStart.collector));
    std::printf("CPU, driver's USB thread:   %.1f%% of a core\n", share(cpuEnd.usb, cpuStart.usb));
    std::printf("CPU, whole process:         %.1f%% of a core (simulator and sender included)\n",
                100.0 * (cpuEnd.total - cpuStart.total) / wallSeconds);
    std::printf("resident memory:            %ld kB at start, %ld kB at end\n", rssStartKb,
                residentKb());

    ListenThread::instance()->stop();
    window.reset();
    return 0;
}

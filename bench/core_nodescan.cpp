// The main program's node scan (node-state requests to ids 1..127, a 30 ms settle, the node
// table read back) against a bus paced at 1000 kbit/s with two simulated joints, through the
// core's motor manager and a simulated CANable adapter. Printed beside its floor: the settle
// plus the bus time of the 127 requests and the two answers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr int kRuns = 20;
constexpr double kSettleMs = 30.0;

// Outlives the ControlManager, which writes its settings back at exit.
QTemporaryDir settingsDir;

double floorMs() {
    simbus::Frame request;  // node-guarding request: remote frame, no data
    request.id = 0x701 | simbus::kIdRemote;
    simbus::Frame answer;
    answer.id = 0x701;
    answer.len = 1;
    const double bits = 127.0 * simbus::frameBits(request) + 2.0 * simbus::frameBits(answer);
    return kSettleMs + 1000.0 * bits / kBitrate;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    simkit::TestBench bench({"--pacing", "--joints", "0:1,2"});
    ControlManager& control = ControlManager::getInstance();
    if (!control.init(settingsDir.filePath("global.ini")) ||
        !control.getDevManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, 1000})) {
        std::printf("the core did not start or the adapter did not open\n");
        return 1;
    }
    IMotorMgr* motors = control.getMotorMgr();

    std::vector<double> scanMs;
    std::vector<double> withSelectionMs;
    QList<int> found;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop loop;
        QElapsedTimer timer;
        const auto lastNode = QObject::connect(motors, &IMotorMgr::scanningProgress, [&](int node) {
            if (node == 127) scanMs.push_back(timer.nsecsElapsed() / 1e6);
        });
        const auto finished =
            QObject::connect(motors, &IMotorMgr::scanningFinished, [&](const QList<int>& ids) {
                withSelectionMs.push_back(timer.nsecsElapsed() / 1e6);
                found = ids;
                loop.quit();
            });
        timer.start();
        motors->startScanning();
        loop.exec();
        QObject::disconnect(lastNode);
        QObject::disconnect(finished);
    }
    control.getDevManager()->close();

    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("node scan of ids 1..127, bus paced at %u bit/s, joints 1 and 2 (found %d)\n",
                kBitrate, int(found.size()));
    std::printf("floor: %.1f ms (30 ms settle + 127 requests and 2 answers on the bus)\n\n",
                floorMs());
    std::printf("%-34s %9s %9s %9s\n", "", "min ms", "median", "max");
    std::printf("%-34s %9.1f %9.1f %9.1f\n", "scan",
                *std::min_element(scanMs.begin(), scanMs.end()), median(scanMs),
                *std::max_element(scanMs.begin(), scanMs.end()));
    std::printf("%-34s %9.1f %9.1f %9.1f\n", "scan and selection of joint 1",
                *std::min_element(withSelectionMs.begin(), withSelectionMs.end()),
                median(withSelectionMs),
                *std::max_element(withSelectionMs.begin(), withSelectionMs.end()));
    return 0;
}

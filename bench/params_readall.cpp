// Reading every row of the parameter table (277 objects) from a simulated joint on a bus paced
// at 1000 kbit/s, as the parameter pages' refresh does: the link check, then one SDO upload per
// row behind the progress display, through the parameter model, the core and a simulated
// CANable adapter. Printed beside the bus-limited time of the same transfers: the bits of every
// frame the read put on the bus (taken from the frame log) at the bus rate.
//
// Two joints: one with an empty error history, whose ten history entries the joint aborts, and
// one whose history is full, so every row answers; each through a simulated CANable and a
// simulated ControlCAN adapter. Goal: under twice the bus-limited time with either joint.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "paramsmodel.h"
#include "simbusprotocol.h"
#include "testbench.h"

namespace {

constexpr uint32_t kBitrate = 1000000;
constexpr int kRuns = 5;
constexpr double kRatioGoal = 2.0;  // the read's median over its bus-limited time, at most

// Outlive the ControlManager and the model, which write their files back at exit.
QTemporaryDir settingsDir;

struct Figures {
    double medianMs = 0;
    double minMs = 0;
    double busMs = 0;  // bus-limited time of one read
    int frames = 0;
    int rowsRead = 0;
};

// The bits the frames of the log took on the bus; the log is emptied.
double busBitsOfLoggedFrames(int* frames) {
    QList<CanMsgRecord> records;
    IDevManager::takeLogFrames(records);
    QList<CanMsgRecord> aborts;
    IDevManager::takeErrorFrames(aborts);
    records += aborts;
    double bits = 0;
    for (const CanMsgRecord& record : records) {
        simbus::Frame frame;
        frame.id = record.id | (record.extended ? simbus::kIdExtended : 0) |
                   (record.remote ? simbus::kIdRemote : 0);
        frame.len = uint8_t(record.data.size());
        bits += simbus::frameBits(frame);
    }
    *frames = int(records.size());
    return bits;
}

Figures readAll(revadida_DeviceType adapter, const std::vector<std::string>& simArgs) {
    simkit::TestBench bench(simArgs);
    ControlManager& control = ControlManager::getInstance();
    Figures figures;
    if (!control.getDevManager()->open(DeviceParam{0, adapter, 1000})) {
        std::printf("the adapter did not open\n");
        return figures;
    }
    control.getMotorMgr()->setCurrentId(1);
    ParamsModel model;
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        int frames = 0;
        busBitsOfLoggedFrames(&frames);
        QElapsedTimer timer;
        timer.start();
        model.readAllParams();
        times.push_back(timer.nsecsElapsed() / 1e6);
        figures.busMs = 1000.0 * busBitsOfLoggedFrames(&figures.frames) / kBitrate;
    }
    for (int row = 0; row < model.rowCount(); ++row)
        figures.rowsRead += model.item(row, 0)->isEnabled() ? 1 : 0;
    control.getDevManager()->close();
    std::sort(times.begin(), times.end());
    figures.medianMs = times[times.size() / 2];
    figures.minMs = times.front();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (!ControlManager::getInstance().init(settingsDir.filePath("global.ini"))) {
        std::printf("the core did not start\n");
        return 1;
    }
    ParamsModel::setBaseDirectory(settingsDir.path());

    std::printf(
        "read all 277 parameter rows from a simulated joint, bus paced at %u bit/s, "
        "%d runs each\n\n",
        kBitrate, kRuns);
    std::printf("%-16s %-32s %8s %8s %11s %6s %7s %5s\n", "adapter", "joint", "min ms", "median",
                "bus-limited", "ratio", "frames", "rows");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } joints[] = {
        {"error history empty (10 aborts)", {"--pacing", "--joints", "0:1"}},
        {"error history full", {"--pacing", "--joints", "0:1", "--set", "0x1003:0=10"}},
    };
    const struct {
        revadida_DeviceType type;
        const char* name;
    } adapters[] = {{REVADIDA_DEV_CANABLE, "CANable (11)"},
                    {REVADIDA_DEV_CONTROLCAN, "ControlCAN (4)"}};
    for (const auto& adapter : adapters) {
        for (const auto& joint : joints) {
            const Figures f = readAll(adapter.type, joint.args);
            const double ratio = f.busMs > 0 ? f.medianMs / f.busMs : 0.0;
            std::printf("%-16s %-32s %8.1f %8.1f %11.1f %6.2f %7d %5d%s\n", adapter.name,
                        joint.name, f.minMs, f.medianMs, f.busMs, ratio, f.frames, f.rowsRead,
                        ratio < kRatioGoal ? "" : "  (above goal)");
        }
    }
    std::printf(
        "\nbus-limited: every frame of one read (link check, requests, answers, aborts) "
        "at the bus rate, no stuff bits\nratio: median over bus-limited; goal under %.1f\n",
        kRatioGoal);
    return 0;
}

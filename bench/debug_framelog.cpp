// The debug page's frame log with its table full: each poll takes the frames of one 300 ms period
// at a given bus rate out of the device manager's queue, appends their rows and trims the table
// back to its 20000 rows, shown through the page's PDO filter in a table view that scrolls to the
// bottom, on the offscreen platform. Printed per rate: median, p99 and worst time of a poll (the
// GUI thread's CPU time and the elapsed time) beside the 300 ms between polls, i.e. the share of
// the GUI thread the frame log takes.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "idevmanager.h"
#include "modelforlogging.h"

namespace {

constexpr int kPollMs = 300;
constexpr int kPolls = 200;
const int kRates[] = {1155, 4505, 9009};  // frames/s: the connected joint, busy and full buses

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// Frames as a connected joint sends them: PDOs, SDO answers and heartbeats, half received.
void report(int n, int& serial) {
    static const quint32 ids[] = {0x183, 0x283, 0x583, 0x603, 0x703, 0x203};
    for (int i = 0; i < n; ++i, ++serial) {
        _revadida_CanMsg msg{};
        msg.id = ids[serial % 6];
        msg.len = 8;
        for (int b = 0; b < 8; ++b) msg.data[b] = uint8_t(serial >> (b % 4 * 8));
        if (serial % 2 == 0)
            IDevManager::onReceiveData(0, &msg);
        else
            IDevManager::onSendData(0, &msg);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("load average: %s\n", loadAverage().constData());
    for (const int rate : kRates) {
        ModelForLogging log;
        QSortFilterProxyModel filter;
        filter.setSourceModel(&log);
        filter.setFilterKeyColumn(IModelForDebug::CobId);
        filter.setFilterRegularExpression(QStringLiteral("0x[04-9].."));
        QTableView view;
        view.setModel(&filter);
        view.resize(800, 600);
        view.show();
        QObject::connect(&log, &IModelForDebug::updateShowData, &view, &QTableView::scrollToBottom);

        const int perPoll = rate * kPollMs / 1000;
        int serial = 0;
        QTimerEvent tick(0);
        report(IModelForDebug::kMaxRows, serial);
        QCoreApplication::sendEvent(&log, &tick);
        std::vector<double> cpu, wall;
        for (int i = 0; i < kPolls; ++i) {
            report(perPoll, serial);
            QElapsedTimer elapsed;
            elapsed.start();
            const double before = threadCpuMs();
            QCoreApplication::sendEvent(&log, &tick);
            QCoreApplication::processEvents();
            cpu.push_back(threadCpuMs() - before);
            wall.push_back(double(elapsed.nsecsElapsed()) / 1e6);
        }
        std::printf(
            "%5d frames/s, %4d frames per poll, table full (%d rows): poll CPU median %.2f ms, "
            "p99 %.2f ms, worst %.2f ms; elapsed median %.2f ms, p99 %.2f ms (poll period %d ms: "
            "%.1f%% of the GUI thread)\n",
            rate, perPoll, log.rowCount(), percentile(cpu, 0.5), percentile(cpu, 0.99),
            percentile(cpu, 1.0), percentile(wall, 0.5), percentile(wall, 0.99), kPollMs,
            100.0 * percentile(cpu, 0.5) / kPollMs);
    }
    return 0;
}

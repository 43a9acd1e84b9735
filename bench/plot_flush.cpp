// The live plot's flush: 19 graphs styled as the plot page styles them (opaque pen, star
// scatters), each holding 30 s of samples at 1 kHz (about 570,000 points in all), the cursors
// shown. Each flush does what the page's flush timer does every 50 ms: 50 new samples per graph
// appended, points older than the retention time dropped, the view scrolled, cursors, labels and
// statistics rebuilt and a replot, on the offscreen platform. Printed: median, p99 and worst time
// per flush beside one frame at 60 Hz, both as elapsed time and as the CPU time of the GUI thread
// (which a busy machine inflates less), and the process's resident memory beside 150 MB.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "icustomplot.h"

namespace {

constexpr int kSeries = 19;
constexpr int kRateHz = 1000;
constexpr int kRetentionS = 30;
constexpr int kFlushIntervalMs = 50;
constexpr int kDefaultFlushes = 400;
constexpr double kFrameMs = 1000.0 / 60.0;

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').at(0).toDouble() / 1024;
    }
    return 0;
}

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// A joint-like signal per series: a slow sine of its own with a little noise.
struct Signal {
    std::mt19937 noise{42};
    std::normal_distribution<double> spread{0.0, 50.0};
    double value(int series, double t) {
        return 20000.0 * std::sin(0.5 * t + series) + 1000.0 * series + spread(noise);
    }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    return values[at];
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // A count of flushes may be given, e.g. a few for a run under a profiler.
    const int flushes = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFlushes;
    ICustomPlot plot;
    plot.resize(859, 817);  // the page's plot area
    plot.show();
    Signal signal;

    double now = 0;
    const double step = 1.0 / kRateHz;
    for (int s = 0; s < kSeries; ++s) {
        QCPGraph* graph = plot.addLiveGraph();
        graph->setName(QStringLiteral("[series %1]").arg(s));
        graph->setPen(QPen(QBrush(QColor::fromHsvF(s / double(kSeries), 1, 1)), 1, Qt::SolidLine,
                           Qt::SquareCap, Qt::BevelJoin));
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, 3.0));
        QVector<QCPGraphData> history;
        for (int i = 0; i < kRetentionS * kRateHz; ++i)
            history.append(QCPGraphData(i * step, signal.value(s, i * step)));
        graph->data()->add(history, true);
    }
    now = kRetentionS;
    plot.yAxis->setRange(-65536, 65536);
    plot.xAxis->setRange(0, kRetentionS);
    plot.setCursorVisible(true);
    app.processEvents();

    const int perFlush = kRateHz * kFlushIntervalMs / 1000;
    std::vector<double> flushMs;
    std::vector<double> flushCpuMs;
    for (int flush = 0; flush < flushes; ++flush) {
        // What the sampling thread collected since the last flush.
        std::vector<QVector<QCPGraphData>> batches(kSeries);
        for (int s = 0; s < kSeries; ++s) {
            for (int i = 1; i <= perFlush; ++i)
                batches[size_t(s)].append(
                    QCPGraphData(now + i * step, signal.value(s, now + i * step)));
        }
        now += perFlush * step;

        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        for (int s = 0; s < kSeries; ++s) {
            QCPGraphDataContainer& data = *plot.graph(s)->data();
            data.add(batches[size_t(s)], false);
            data.removeBefore(now - kRetentionS);
        }
        const double width = plot.xAxis->range().size();
        plot.xAxis->setRange(std::max(now - width, 0.0), std::max(now, width));
        plot.updateCursors();
        flushMs.push_back(timer.nsecsElapsed() / 1e6);
        flushCpuMs.push_back(threadCpuMs() - cpuStart);
        app.processEvents();
    }

    int points = 0;
    for (int s = 0; s < kSeries; ++s) points += plot.graph(s)->data()->size();
    std::printf("plot flush + replot, %d series at %d Hz, %d s kept (%d points), %d flushes\n",
                kSeries, kRateHz, kRetentionS, points, flushes);
    std::printf(
        "  per flush: median %.2f ms, p99 %.2f ms, worst %.2f ms (one frame at 60 Hz: "
        "%.2f ms)\n",
        percentile(flushMs, 0.5), percentile(flushMs, 0.99),
        *std::max_element(flushMs.begin(), flushMs.end()), kFrameMs);
    std::printf("  CPU time per flush: median %.2f ms, p99 %.2f ms\n", percentile(flushCpuMs, 0.5),
                percentile(flushCpuMs, 0.99));
    std::printf("  resident memory: %.1f MB (goal: under 150 MB)\n", residentMb());
    std::printf("  machine load average: %s\n", loadAverage().constData());
    return 0;
}

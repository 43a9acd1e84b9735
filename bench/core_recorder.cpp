// The plot recorder of the main program's core: samples of the 19 plottable objects handed over
// at 1 kHz, paced like the plot's sampling thread, for 60 s (or the seconds given as the only
// argument), written into SQLite in a temporary directory. Printed: the samples per second that
// reach the file, the queue the writer finds before each batch (3 s of samples at 1 kHz is 3000:
// no growth means it keeps up), the time the stop takes (the last batch written), the CPU of the
// writer; then the writer's capacity, one batch of 200,000 samples written at the stop.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "idbmanager.h"

namespace {

constexpr int kRateHz = 1000;
constexpr int kBatchPeriodS = 3;
constexpr int kCapacitySamples = 200000;

// The objects the plot can show.
const QList<DictIndex> kColumns{{0x2016, 1}, {0x202A, 0}, {0x202B, 0}, {0x5008, 1}, {0x5009, 1},
                                {0x500A, 1}, {0x500B, 1}, {0x500C, 1}, {0x500D, 1}, {0x603F, 0},
                                {0x6041, 0}, {0x6062, 0}, {0x6064, 0}, {0x606C, 0}, {0x6071, 0},
                                {0x6077, 0}, {0x6079, 0}, {0x607A, 0}, {0x60FF, 0}};

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QMap<DictIndex, double> sampleAt(int i) {
    QMap<DictIndex, double> values;
    for (int c = 0; c < kColumns.size(); ++c) values.insert(kColumns.at(c), i * 0.5 + c);
    return values;
}

// Rows of the one recording in dir, -1 when it cannot be read.
long long rowsIn(const QString& dir) {
    const QStringList files = QDir(dir).entryList({"*.db"}, QDir::Files, QDir::Time);
    long long rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-reader");
        db.setDatabaseName(QDir(dir).filePath(files.value(0)));
        QSqlQuery query(db);
        if (!files.isEmpty() && db.open() && query.exec("SELECT COUNT(*) FROM plot") &&
            query.next())
            rows = query.value(0).toLongLong();
        query.clear();
        db.close();
    }
    QSqlDatabase::removeDatabase("bench-reader");
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QTemporaryDir pacedDir, capacityDir;
    bool failed = false;

    {
        IDBManager recorder(pacedDir.filePath("db"), nullptr);
        QObject::connect(&recorder, &IManager::error, [&](const QString& text) {
            std::printf("recorder error: %s\n", qPrintable(text));
            failed = true;
        });
        recorder.startPick(kColumns);

        std::atomic<bool> done{false};
        std::atomic<int> appended{0};
        double samplingCpuS = 0;
        const double processCpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainCpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        std::thread sampling([&] {
            auto due = std::chrono::steady_clock::now();
            for (int i = 0; !done.load(); ++i) {
                recorder.appendData(sampleAt(i), double(i) / kRateHz);
                appended.store(i + 1);
                due += std::chrono::microseconds(1000000 / kRateHz);
                std::this_thread::sleep_until(due);
            }
            samplingCpuS = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        });

        // The queue as the writer finds it: its size just before it drops.
        std::vector<int> beforeBatch;
        int previous = 0;
        while (wall.elapsed() < seconds * 1000LL && !failed) {
            const int queued = recorder.queuedSamples();
            if (queued < previous) beforeBatch.push_back(previous);
            previous = queued;
            app.processEvents();
            QThread::msleep(5);
        }
        done = true;
        sampling.join();
        const double runS = wall.elapsed() / 1000.0;
        QElapsedTimer stopping;
        stopping.start();
        recorder.stopPick();
        const double stopMs = stopping.nsecsElapsed() / 1e6;
        const double writerCpuS = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpuStart -
                                  samplingCpuS -
                                  (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart);
        const long long rows = rowsIn(pacedDir.filePath("db"));

        std::printf(
            "recorder, %d columns at %d samples/s for %d s (SQLite in a temporary "
            "directory):\n",
            int(kColumns.size()), kRateHz, seconds);
        std::printf("  %d samples handed over (%.1f/s), %lld rows in the file (%.1f/s)\n",
                    appended.load(), appended.load() / runS, rows, rows / runS);
        if (!beforeBatch.empty()) {
            std::printf(
                "  queue before each of %zu batches: first %d, last %d, largest %d "
                "(%d s at %d/s is %d; a growing queue would mean the writer falls "
                "behind)\n",
                beforeBatch.size(), beforeBatch.front(), beforeBatch.back(),
                *std::max_element(beforeBatch.begin(), beforeBatch.end()), kBatchPeriodS, kRateHz,
                kBatchPeriodS * kRateHz);
        }
        std::printf("  stop, the last batch written: %.1f ms\n", stopMs);
        std::printf(
            "  writer CPU: %.2f %% of one core, %.1f us per sample; the sampling "
            "thread's own hand-over: %.2f %%\n",
            100.0 * writerCpuS / runS, 1e6 * writerCpuS / std::max(1, appended.load()),
            100.0 * samplingCpuS / runS);
    }

    {
        IDBManager recorder(capacityDir.filePath("db"), nullptr);
        recorder.startPick(kColumns);
        for (int i = 0; i < kCapacitySamples; ++i)
            recorder.appendData(sampleAt(i), double(i) / kRateHz);
        QElapsedTimer writing;
        writing.start();
        recorder.stopPick();
        const double writeS = writing.nsecsElapsed() / 1e9;
        const long long rows = rowsIn(capacityDir.filePath("db"));
        std::printf(
            "writer capacity: %lld rows of %d columns in one batch in %.2f s = %.0f "
            "samples/s (%.0f times the %d/s the plot samples at)\n",
            rows, int(kColumns.size()), writeS, rows / writeS, rows / writeS / kRateHz, kRateHz);
    }
    return failed ? 1 : 0;
}

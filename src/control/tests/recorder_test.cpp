// The plot recorder on a temporary directory: the table's columns, samples written as one batch
// after the batch delay (NULL where a sample lacks an object, objects that are not columns left
// out), the queue written at stop and not carried into the next recording, a second recording in
// the same process, an existing file never reused, and a directory that cannot be made stopping
// the recording with its warning.
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "coretestsetup.h"
#include "idbmanager.h"
#include "qttestbench.h"
#include "recordingfile.h"

namespace {

const DictIndex kPosition{0x6064, 0};
const DictIndex kVelocity{0x606C, 0};
const DictIndex kTemperature{0x2016, 1};

using Values = QMap<DictIndex, double>;

// The first argument of each pickStateChanged emission, in order.
QList<bool> pickStates(const QSignalSpy& spy) {
    QList<bool> states;
    for (const QList<QVariant>& args : spy) states << args.at(0).toBool();
    return states;
}

// A recorder of its own on a fresh directory.
struct Recorder {
    // dir is declared before manager, so the temporary directory exists when the manager is built
    // on its "db" subfolder. The spy attaches before any start, so it counts every emission.
    Recorder()
        : manager(dir.filePath("db"), nullptr), states(&manager, &IDBManager::pickStateChanged) {}

    QString dbDir() const { return dir.filePath("db"); }

    QTemporaryDir dir;
    IDBManager manager;
    QSignalSpy states;
};

}  // namespace

class RecorderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void tableHasAColumnPerObjectThenTime_data() {
        QTest::addColumn<QList<DictIndex>>("objects");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("position and velocity") << QList<DictIndex>{kPosition, kVelocity}
                                               << QStringList{"0x6064_0x0", "0x606c_0x0", "time"};
        QTest::newRow("no object") << QList<DictIndex>{} << QStringList{"time"};
        QTest::newRow("subindexes, widest index")
            << QList<DictIndex>{kTemperature, DictIndex{0xFFFF, 0xFF}}
            << QStringList{"0x2016_0x1", "0xffff_0xff", "time"};
    }

    void tableHasAColumnPerObjectThenTime() {
        QFETCH(QList<DictIndex>, objects);
        QFETCH(QStringList, columns);
        Recorder r;
        r.manager.startPick(objects);
        QVERIFY(r.manager.isPicking());
        r.manager.stopPick();
        QVERIFY(!r.manager.isPicking());
        const QStringList files = recordingfile::files(r.dbDir());
        QCOMPARE(files.size(), 1);
        QVERIFY(
            QFileInfo(files.first())
                .fileName()
                .contains(QRegularExpression(R"(^\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d(_\d+)?\.db$)")));
        QCOMPARE(recordingfile::columns(files.first()), columns);
        QCOMPARE(recordingfile::rowCount(files.first()), 0);
        // One start and one stop give two true emissions, then two false ones.
        QCOMPARE(pickStates(r.states), (QList<bool>{true, true, false, false}));
    }

    void samplesAreWrittenAsOneBatchAfterTheDelay() {
        Recorder r;
        QElapsedTimer sinceStart;
        sinceStart.start();
        r.manager.startPick({kPosition, kVelocity});
        // Started again while on: only the signal, the same file.
        r.manager.startPick({kPosition, kVelocity});
        QCOMPARE(pickStates(r.states), (QList<bool>{true, true, true}));
        // Samples come from a separate thread, as the sampling thread of a recording program would
        // deliver them.
        std::thread sampling([&] {
            r.manager.appendData(Values{{kPosition, 1}, {kVelocity, 2}}, 0.5);
            r.manager.appendData(Values{{kPosition, 3}}, 1.0);
            r.manager.appendData(Values{}, 1.5);
            r.manager.appendData(Values{{kPosition, 4}, {kTemperature, 9}}, 2.0);
        });
        sampling.join();
        QTRY_COMPARE_WITH_TIMEOUT(recordingfile::files(r.dbDir()).size(), 1, 10000);
        const QString file = recordingfile::files(r.dbDir()).first();
        // Rows appear only after the batch delay. The elapsed check shows all four were written no
        // earlier than 3 s after the start.
        QTRY_COMPARE_WITH_TIMEOUT(recordingfile::rowCount(file), 4, 15000);
        QVERIFY2(sinceStart.elapsed() >= 3000, qPrintable(QString::number(sinceStart.elapsed())));
        const QVariant null;
        // The temperature value is dropped because it is not a column, and a missing position or
        // velocity becomes NULL.
        QCOMPARE(recordingfile::rows(file),
                 (QList<QVariantList>{
                     {1.0, 2.0, 0.5}, {3.0, null, 1.0}, {null, null, 1.5}, {4.0, null, 2.0}}));
        r.manager.stopPick();
        // Stopping writes no second file.
        QCOMPARE(recordingfile::files(r.dbDir()), QStringList{file});
        QCOMPARE(pickStates(r.states), (QList<bool>{true, true, true, false, false}));
    }

    void stopWritesTheQueueAndTheNextRecordingStartsEmpty() {
        Recorder r;
        r.manager.startPick({kPosition});
        for (int i = 0; i < 5; ++i) r.manager.appendData(Values{{kPosition, double(i)}}, i);
        r.manager.stopPick();
        QStringList files = recordingfile::files(r.dbDir());
        QCOMPARE(files.size(), 1);
        const QString first = files.first();
        // Stopping writes the five queued samples at once, so there is no need to wait for the
        // batch delay.
        QCOMPARE(recordingfile::rowCount(first), 5);

        // Samples that arrive after the stop belong to no recording.
        r.manager.appendData(Values{{kPosition, 100}}, 100);
        r.states.clear();
        r.manager.stopPick();  // while idle: the signal once
        QCOMPARE(pickStates(r.states), QList<bool>{false});

        // Neither the sample appended after the stop nor the first recording's columns carry over:
        // the second file holds only velocity and the single row {7, 9}.
        r.manager.startPick({kVelocity});
        r.manager.appendData(Values{{kVelocity, 7}}, 9);
        r.manager.stopPick();
        files = recordingfile::files(r.dbDir());
        QCOMPARE(files.size(), 2);
        files.removeAll(first);
        QCOMPARE(recordingfile::columns(files.first()), (QStringList{"0x606c_0x0", "time"}));
        QCOMPARE(recordingfile::rows(files.first()), (QList<QVariantList>{{7.0, 9.0}}));
        // The first file is unchanged by the sample dropped after the stop.
        QCOMPARE(recordingfile::rowCount(first), 5);
    }

    void anExistingFileIsNeverReused() {
        Recorder r;
        QVERIFY(QDir().mkpath(r.dbDir()));
        // Whatever second the recording starts in, its name is taken.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        // Names are taken for 30 seconds from now, so whichever second the start falls in, its
        // plain name exists.
        for (int s = 0; s < 30; ++s) {
            const QString path =
                QDir(r.dbDir()).filePath(now.addSecs(s).toString("yyyy_MM_dd_hh_mm_ss") + ".db");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept as it was");
            taken << path;
        }
        r.manager.startPick({kPosition});
        r.manager.appendData(Values{{kPosition, 1}}, 1);
        r.manager.stopPick();
        QStringList files = recordingfile::files(r.dbDir());
        for (const QString& path : taken) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("kept as it was"));
            files.removeAll(path);
        }
        QCOMPARE(files.size(), 1);
        // The first free name is the taken one with the suffix "_1". Each pre-made file still
        // holds its own bytes.
        QVERIFY2(files.first().endsWith("_1.db"), qPrintable(files.first()));
        QCOMPARE(recordingfile::rowCount(files.first()), 1);
    }

    void aDirectoryThatCannotBeMadeStopsTheRecording() {
        // The bench supplies the presenter the warning is shown on. There are no joints because
        // none is needed.
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));  // a file where a folder would have to be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dbDir = dir.filePath("blocker/db");
        IDBManager manager(dbDir, nullptr);
        // Without this connection the manager's error would not reach the presenter.
        connect(&manager, &IManager::error, &ControlManager::getInstance(),
                &ControlManager::handleError);
        QSignalSpy states(&manager, &IDBManager::pickStateChanged);
        LogRecorder log("app");

        manager.startPick({kPosition});
        // The failure comes after the start, so the false emission is waited for rather than
        // checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(pickStates(states), (QList<bool>{true, true, false}), 10000);
        QVERIFY(!manager.isPicking());
        QCOMPARE(bench.presenter().texts(), QStringList{"创建数据库目录失败!,已停止采集"});
        QCOMPARE(log.count("Failed to create directory:" + dbDir), 1);
        // Stopping while idle only emits false once more. It shows no second warning.
        manager.stopPick();
        QCOMPARE(pickStates(states), (QList<bool>{true, true, false, false}));
        QCOMPARE(bench.presenter().texts().size(), 1);
    }
};

VK_QTEST_MAIN(RecorderTest)
#include "recorder_test.moc"

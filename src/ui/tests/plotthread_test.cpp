// The plot's sampling thread: samples only of objects written since the previous pass, the plot
// clock, the recorder hand-off, the buffers and the recorder backlog bounded by the retention
// time (passes stepped on the test's thread); then the running thread against a simulated joint:
// SYNC only at trigger way 1, no more passes than the period allows (also for a period of 0),
// and the joint's PDOs arriving on the adapter's receive thread.

#include "plotthread.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "coretestsetup.h"
#include "idbmanager.h"
#include "ipdomanager.h"

namespace {

const DictIndex kTargetPos{0x607A, 0};
const DictIndex kTargetVel{0x60FF, 0};
const DictIndex kActualPos{0x6064, 0};
const DictIndex kStatusWord{0x6041, 0};

// Passes run on the test's thread, one at a time.
struct SteppedThread : PlotThread {
    void step(int periodMs = 5) { pass(snapshot(), periodMs); }
};

// Marks written objects fresh, as the plot page does, while it lives. The joint library reports
// writes into the master's dictionary once an adapter has been opened.
class FreshMarker : public IHandlePDOMsg {
public:
    explicit FreshMarker(PlotThread& thread) : thread_(thread) {
        IDevManager::setHandlePDOMsg(this);
    }
    ~FreshMarker() { IDevManager::setHandlePDOMsg(nullptr); }
    void handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType) override {
        thread_.markFresh(DictIndex{index, subIndex});
    }

private:
    PlotThread& thread_;
};

// Writes the master's dictionary and marks the object fresh, as the PDO handler would.
void write(PlotThread& thread, const DictIndex& key, qint32 value) {
    QCOMPARE(revadida_writeLocalDirectory(quint16(key.index), quint8(key.subIndex), REVADIDA_INT32,
                                          &value),
             0);
    thread.markFresh(key);
}

QList<QPair<double, double>> pointsOf(const QVector<QCPGraphData>& samples) {
    QList<QPair<double, double>> points;
    for (const QCPGraphData& sample : samples) points.append({sample.key, sample.value});
    return points;
}

// Waits (by measured time) until at least ms have passed since timer started.
void waitAtLeast(const QElapsedTimer& timer, qint64 ms) {
    while (timer.elapsed() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int syncFramesSent() {
    int count = 0;
    for (const CanMsgRecord& frame : sentOnly(takeFrames()))
        if (!frame.extended && frame.id == 0x80 && frame.data == QByteArray(1, '\0')) ++count;
    return count;
}

// A recorder of the test's own, on a temporary directory.
struct OwnRecorder {
    QTemporaryDir dir;
    IDBManager manager{dir.filePath(QStringLiteral("db")), nullptr};
};

}  // namespace

class PlotThreadTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initCore(); }

    void samplesOnlyWrittenObjects();
    void clockCountsShortPasses();
    void freshFlagSurvivesNewObjects();
    void writeDuringTheReadIsSampledNextPass();
    void recorderGetsEveryPassWhileRecording();
    void buffersKeepTheRetentionTime();
    void recorderBacklogIsBounded();
    void syncOnlyAtTriggerWayOne_data();
    void syncOnlyAtTriggerWayOne();
    void jointPdosBecomeSamples();
};

void PlotThreadTest::samplesOnlyWrittenObjects() {
    SteppedThread thread;
    thread.setObjects({{kTargetPos, REVADIDA_INT32}, {kTargetVel, REVADIDA_INT32}});

    write(thread, kTargetPos, 3);
    thread.step();
    // Written twice between two passes: one sample, the value the pass read.
    write(thread, kTargetPos, 5);
    write(thread, kTargetPos, 7);
    QElapsedTimer sinceSecondPass;
    thread.step();
    sinceSecondPass.start();
    thread.step();  // nothing written: no sample
    // The first two passes of the clock both stamp 0; later ones the time the clock has run.
    QCOMPARE(pointsOf(thread.takeSamples(kTargetPos)),
             (QList<QPair<double, double>>{{0, 3}, {0, 7}}));
    waitAtLeast(sinceSecondPass, 20);
    const double before = thread.currentTime();
    QVERIFY(before >= 0);
    thread.step();
    write(thread, kTargetPos, 9);
    thread.step();
    const QVector<QCPGraphData> later = thread.takeSamples(kTargetPos);
    QCOMPARE(later.size(), 1);
    QVERIFY2(later.first().key >= 0.020, qPrintable(QString::number(later.first().key)));
    QCOMPARE(later.first().value, 9.0);
    QVERIFY(thread.currentTime() >= later.first().key);

    // Read at every pass but never written: no samples; an unknown key has none either.
    QVERIFY(thread.takeSamples(kTargetVel).isEmpty());
    QVERIFY(thread.takeSamples(kActualPos).isEmpty());
    QCOMPARE(thread.passCount(), std::uint64_t(5));
}

void PlotThreadTest::clockCountsShortPasses() {
    SteppedThread thread;
    thread.setObjects({{kTargetPos, REVADIDA_INT32}});
    QElapsedTimer total;
    total.start();
    thread.step();  // the clock's start
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Passes far shorter than a millisecond: the parts of a millisecond add up.
    while (sinceStart.elapsed() < 50) thread.step();
    thread.step();
    QVERIFY2(thread.currentTime() >= 0.049, qPrintable(QString::number(thread.currentTime())));
    QVERIFY(thread.currentTime() <= total.elapsed() / 1000.0 + 1e-9);
}

void PlotThreadTest::freshFlagSurvivesNewObjects() {
    SteppedThread thread;
    thread.setObjects({{kTargetVel, REVADIDA_INT32}});
    write(thread, kTargetPos, 11);  // not plotted yet
    thread.step();
    thread.setObjects({{kTargetPos, REVADIDA_INT32}});
    thread.step();
    thread.step();
    QCOMPARE(pointsOf(thread.takeSamples(kTargetPos)), (QList<QPair<double, double>>{{0, 11}}));
}

// A PDO that arrives while a pass reads its object: the pass samples the value it read, and the
// new value is sampled by the next pass.
void PlotThreadTest::writeDuringTheReadIsSampledNextPass() {
    struct WriteDuringRead : SteppedThread {
        double readValue(const DictIndex& key, int dataType) const override {
            const double value = PlotThread::readValue(key, dataType);
            if (value == 21) write(*self, key, 22);
            return value;
        }
        PlotThread* self = this;
    } thread;
    thread.setObjects({{kTargetPos, REVADIDA_INT32}});
    write(thread, kTargetPos, 21);
    thread.step();
    thread.step();
    thread.step();
    QCOMPARE(pointsOf(thread.takeSamples(kTargetPos)),
             (QList<QPair<double, double>>{{0, 21}, {0, 22}}));
}

void PlotThreadTest::recorderGetsEveryPassWhileRecording() {
    SteppedThread thread;
    OwnRecorder recorder;
    thread.setRecorder(&recorder.manager);
    thread.setObjects({{kTargetPos, REVADIDA_INT32}, {kTargetVel, REVADIDA_INT32}});

    thread.step();  // not recording
    QCOMPARE(recorder.manager.queuedSamples(), 0);
    recorder.manager.startPick({kTargetPos, kTargetVel});
    write(thread, kTargetPos, 4);
    thread.step();
    thread.step();  // nothing fresh: an empty set with the pass's time
    QCOMPARE(recorder.manager.queuedSamples(), 2);
    recorder.manager.stopPick();
    thread.step();
    QCOMPARE(recorder.manager.queuedSamples(), 0);
}

void PlotThreadTest::buffersKeepTheRetentionTime() {
    SteppedThread thread;
    thread.setObjects({{kTargetPos, REVADIDA_INT32}});
    thread.setRetentionTime(1);
    // A page that never takes its samples: 2.5 s of plot time.
    int passes = 0;
    while (thread.currentTime() < 2.5) {
        thread.markFresh(kTargetPos);
        thread.step();
        ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const QVector<QCPGraphData> samples = thread.takeSamples(kTargetPos);
    QVERIFY(samples.size() < passes);
    // Dropped in chunks of up to a second beyond the retention time.
    QVERIFY2(samples.first().key >= samples.last().key - 2.0,
             qPrintable(QString::number(samples.first().key)));
}

void PlotThreadTest::recorderBacklogIsBounded() {
    SteppedThread thread;
    OwnRecorder recorder;
    LogRecorder log("app");
    thread.setRecorder(&recorder.manager);
    thread.setObjects({{kTargetPos, REVADIDA_INT32}});
    thread.setRetentionTime(1);
    recorder.manager.startPick({kTargetPos});
    // A retention time's worth of 5 ms passes is 200; the writer takes its batch every 3 s.
    for (int i = 0; i < 1000; ++i) thread.step(5);
    QVERIFY2(recorder.manager.queuedSamples() <= 200,
             qPrintable(QString::number(recorder.manager.queuedSamples())));
    QVERIFY(log.count(QStringLiteral("samples not recorded")) <= 1);
    recorder.manager.stopPick();
}

void PlotThreadTest::syncOnlyAtTriggerWayOne_data() {
    QTest::addColumn<int>("trigerWay");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("way 1, 10 ms") << 1 << 10;
    QTest::newRow("way 1, period 0") << 1 << 0;
    QTest::newRow("way 0") << 0 << 10;
    QTest::newRow("way 2") << 2 << 10;
}

void PlotThreadTest::syncOnlyAtTriggerWayOne() {
    QFETCH(int, trigerWay);
    QFETCH(int, periodMs);
    QtTestBench bench({"--joints", "0:3"});
    CloseDeviceAtEnd closeAtEnd;
    selectJoint(3);
    IPDOManager* pdo = ControlManager::getInstance().getPDOManager();
    pdo->configPDO(periodMs, trigerWay);

    PlotThread thread;
    thread.setObjects({{kActualPos, REVADIDA_INT32}});
    takeFrames();
    QElapsedTimer running;
    running.start();
    thread.startSampling();
    QTRY_VERIFY_WITH_TIMEOUT(thread.passCount() >= 20, 20000);
    thread.requestStop();
    thread.wait();
    const qint64 elapsedMs = running.elapsed();
    const auto passes = qint64(thread.passCount());

    // Each pass sleeps its period less 2 ms, and at least 1 ms; an absent or zero period is the
    // working modes' 5 ms.
    const int sleepMs = std::max((periodMs > 0 ? periodMs : 5) - 2, 1);
    QVERIFY2(passes <= elapsedMs / sleepMs + 1,
             qPrintable(QStringLiteral("%1 passes in %2 ms").arg(passes).arg(elapsedMs)));
    QCOMPARE(syncFramesSent(), trigerWay == 1 ? int(passes) : 0);
}

void PlotThreadTest::jointPdosBecomeSamples() {
    QtTestBench bench({"--joints", "0:3"});
    CloseDeviceAtEnd closeAtEnd;
    selectJoint(3);
    // The Master mode's PDOs, sent by the joint on each SYNC of the thread.
    QVERIFY(ControlManager::getInstance().getPDOManager()->configPDO(5, 1));

    PlotThread thread;
    FreshMarker marker(thread);
    thread.setObjects({{kActualPos, REVADIDA_INT32}, {kStatusWord, REVADIDA_UINT16}});
    thread.startSampling();
    QVector<QCPGraphData> positions;
    QVector<QCPGraphData> statusWords;
    QTRY_VERIFY_WITH_TIMEOUT((positions += thread.takeSamples(kActualPos),
                              statusWords += thread.takeSamples(kStatusWord),
                              positions.size() >= 10 && statusWords.size() >= 10),
                             20000);
    const double before = thread.currentTime();
    thread.requestStop();
    thread.wait();

    // A restart continues the clock.
    thread.setObjects({{kStatusWord, REVADIDA_UINT16}});
    thread.startSampling();
    QVector<QCPGraphData> afterRestart;
    QTRY_VERIFY_WITH_TIMEOUT(!(afterRestart += thread.takeSamples(kStatusWord)).isEmpty(), 20000);
    QVERIFY(thread.currentTime() >= before);
    thread.requestStop();
    thread.wait();

    const quint16 status = quint16(jointValue(bench, 3, 0x6041, 0));
    QCOMPARE(statusWords.last().value, double(status));
    for (int i = 1; i < positions.size(); ++i) QVERIFY(positions[i].key >= positions[i - 1].key);
}

VK_QTEST_MAIN(PlotThreadTest)
#include "plotthread_test.moc"

// The send thread against the simulator's virtual CANable adapter: the walk over entries and
// cycles with frames per send and intervals (times from measured clocks), stop and replacing the
// list while a run goes on, the frames on the bus, and failed writes.
#include "sendthread.h"

#include <QElapsedTimer>
#include <QTest>
#include <mutex>

#include "buspeer.h"
#include "monitortestkit.h"
#include "qttestbench.h"

namespace {

SendItem entry(uint32_t id, int32_t sendCount, uint32_t intervalMs, int32_t framesPerSend = 1) {
    SendItem item;
    item.id = id;
    item.data = QByteArray::fromHex("0102");
    item.framesPerSend = framesPerSend;
    item.sendCount = sendCount;
    item.interval = intervalMs;
    return item;
}

// What the send thread reports, recorded on the send thread (direct connections) with the time
// of each report, and the finishes that stop() emits on the test's thread.
class SendLog : public QObject {
public:
    struct Event {
        QString what;  // "frame", "started", "finished"
        CanMessage msg;
        qint64 atMs;
    };

    SendLog() {
        clock_.start();
        SendThread* send = SendThread::instance();
        connect(
            send, &SendThread::sendMsgSignal, this,
            [this](const CanMessage& msg) { add("frame", msg); }, Qt::DirectConnection);
        connect(
            send, &SendThread::sendStarted, this, [this] { add("started"); }, Qt::DirectConnection);
        connect(
            send, &SendThread::sendFinished, this, [this] { add("finished"); },
            Qt::DirectConnection);
    }

    // A copy of its own: the list the send thread appends to is never shared with this thread.
    QList<Event> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        QList<Event> copy;
        for (const Event& e : events_) copy.append({e.what, e.msg, e.atMs});
        return copy;
    }
    QList<Event> frames() const {
        QList<Event> out;
        for (const Event& e : events()) {
            if (e.what == "frame") out << e;
        }
        return out;
    }
    int count(const QString& what) const {
        int n = 0;
        for (const Event& e : events()) n += e.what == what;
        return n;
    }
    QStringList kinds() const {
        QStringList out;
        for (const Event& e : events()) out << e.what;
        return out;
    }

private:
    void add(const QString& what, const CanMessage& msg = CanMessage()) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.append({what, msg, clock_.elapsed()});
    }

    QElapsedTimer clock_;
    mutable std::mutex mutex_;
    QList<Event> events_;
};

// Opens adapter 0 for the send thread's writes. Declare it after the SendLog and the bench: it
// stops the run before the log goes and closes the adapter before the bench goes.
struct OpenAdapter {
    OpenAdapter() { ok = canable_initDLL(0, 1000) == 0; }
    ~OpenAdapter() {
        SendThread::instance()->stop();
        canable_freeDLL(0);
    }
    bool ok = false;
};

// A bench with adapter 0 open and the send thread's reports logged; the run stops, and the
// adapter closes, before the log and the bench go.
struct SendBench {
    SendBench() { QVERIFY(adapter.ok); }
    QtTestBench bench{{"--no-joints"}};
    SendLog log;
    OpenAdapter adapter;
};

}  // namespace

Q_DECLARE_METATYPE(SendList)

class SendThreadTest : public QObject {
    Q_OBJECT

private slots:
    // Gaps between consecutive sends are the interval of the entry sent first; the run ends
    // right after its last send. A new interval restarts the timer at the send that set it, an
    // unchanged one keeps its rhythm: a late send is followed by a shorter gap, so the lower
    // bounds count from the send that last set the interval (a timer never fires early). The
    // upper bounds are loose, but far below the wrong entry's interval.
    void rhythm_data() {
        QTest::addColumn<SendList>("list");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<QList<uint32_t>>("order");
        QTest::addColumn<QList<int>>("gapsMs");
        QTest::newRow("A,A,B twice")
            << SendList{entry(0xA, 2, 100), entry(0xB, 1, 50)} << 2
            << QList<uint32_t>{0xA, 0xA, 0xB, 0xA, 0xA, 0xB} << QList<int>{100, 100, 50, 100, 100};
        QTest::newRow("short then long")
            << SendList{entry(0x1, 1, 20), entry(0x2, 1, 700)} << 2
            << QList<uint32_t>{0x1, 0x2, 0x1, 0x2} << QList<int>{20, 700, 20};
    }
    void rhythm() {
        QFETCH(SendList, list);
        QFETCH(int, cycles);
        QFETCH(QList<uint32_t>, order);
        QFETCH(QList<int>, gapsMs);
        SendBench b;
        simkit::BusPeer peer(b.bench.sim().bus(0));
        SendLog& log = b.log;

        SendThread::instance()->setList(list, cycles);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);
        QVERIFY(SendThread::instance()->wait(kWaitMs));

        const auto frames = log.frames();
        QList<uint32_t> ids;
        for (const auto& f : frames) ids << f.msg.id;
        QCOMPARE(ids, order);
        QCOMPARE(log.kinds().first(), QString("started"));
        QCOMPARE(log.kinds().last(), QString("finished"));
        int rhythmFrom = 0;  // the send that last set the timer's interval
        for (int i = 0; i < gapsMs.size(); ++i) {
            if (gapsMs[i] != gapsMs[rhythmFrom]) rhythmFrom = i;
            const qint64 gap = frames[i + 1].atMs - frames[i].atMs;
            const qint64 sinceRhythm = frames[i + 1].atMs - frames[rhythmFrom].atMs;
            // Times are whole milliseconds: one less for the rounding.
            QVERIFY2(sinceRhythm >= qint64(i + 1 - rhythmFrom) * gapsMs[rhythmFrom] - 1 &&
                         gap < gapsMs[i] + 400,
                     qPrintable(QString("gap %1: %2 ms (%3 ms after send %4), expected %5")
                                    .arg(i)
                                    .arg(gap)
                                    .arg(sinceRhythm)
                                    .arg(rhythmFrom)
                                    .arg(gapsMs[i])));
        }
        // The frames went out on the bus, in order.
        QCOMPARE(peer.waitArrived(size_t(order.size()), kWaitMs), size_t(order.size()));
        const auto onBus = peer.arrived();
        for (int i = 0; i < order.size(); ++i) QCOMPARE(onBus[size_t(i)].id, order[i]);
    }

    void runEndsRightAfterItsLastSend() {
        SendBench b;
        SendLog& log = b.log;
        SendThread::instance()->setList({entry(0x7, 1, 5000)}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);
        const auto events = log.events();
        QCOMPARE(log.kinds(), QStringList({"started", "frame", "finished"}));
        QVERIFY2(events[2].atMs - events[1].atMs < 2500, "waited for the last entry's interval");
    }

    // Runs that make no frame: still sendStarted, then sendFinished.
    void runsWithoutFrames_data() {
        QTest::addColumn<SendList>("list");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("minimumMs");
        QTest::newRow("cycles 0") << SendList{entry(1, 1, 0)} << 0 << 0;
        QTest::newRow("cycles negative") << SendList{entry(1, 1, 0)} << -1 << 0;
        QTest::newRow("every entry skipped") << SendList{entry(1, 0, 0), entry(2, -1, 0)} << 3 << 0;
        // Each send still counts and is followed by its interval.
        QTest::newRow("frames per send 0") << SendList{entry(1, 2, 200, 0)} << 1 << 200;
    }
    void runsWithoutFrames() {
        QFETCH(SendList, list);
        QFETCH(int, cycles);
        QFETCH(int, minimumMs);
        SendBench b;
        SendLog& log = b.log;
        SendThread::instance()->setList(list, cycles);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);
        QCOMPARE(log.kinds(), QStringList({"started", "finished"}));
        QVERIFY(log.events().last().atMs - log.events().first().atMs >= minimumMs - 5);
    }

    void emptyListEndsSilently() {
        SendLog log;
        SendThread::instance()->setList({}, 5);
        QVERIFY(SendThread::instance()->wait(kWaitMs));
        QVERIFY(log.events().isEmpty());
    }

    void stopEndsARunAndEmitsOnTheCallersThread() {
        SendBench b;
        SendLog& log = b.log;
        SendThread* send = SendThread::instance();
        send->setList({entry(0x9, 100, 1000, 3)}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("frame"), 3, kWaitMs);
        send->stop();
        QVERIFY(send->isFinished());
        QCOMPARE(log.kinds(), QStringList({"started", "frame", "frame", "frame", "finished"}));

        send->stop();  // idle: finished all the same
        QCOMPARE(log.count("finished"), 2);
        QCOMPARE(log.count("frame"), 3);
    }

    void replacingTheListEndsTheOldRunSilently() {
        SendBench b;
        SendLog& log = b.log;
        SendThread* send = SendThread::instance();
        send->setList({entry(0x111, 100, 1000)}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("frame"), 1, kWaitMs);
        send->setList({entry(0x222, 2, 10), entry(0x333, 1, 10)}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);
        QCOMPARE(log.kinds(), QStringList({"started", "frame", "started", "frame", "frame", "frame",
                                           "finished"}));
        QList<uint32_t> ids;
        for (const auto& f : log.frames()) ids << f.msg.id;
        QCOMPARE(ids, (QList<uint32_t>{0x111, 0x222, 0x222, 0x333}));
    }

    void framesCarryTheEntry() {
        SendBench b;
        simkit::BusPeer peer(b.bench.sim().bus(0));
        SendLog& log = b.log;
        SendItem item = entry(0x1ABCDEF, 1, 0, 2);
        item.extended = true;
        item.data = QByteArray::fromHex("0102030405060708090a");  // a frame takes 8
        SendItem remote = entry(0x12, 1, 0);
        remote.remote = true;
        remote.data = QByteArray(3, '\0');
        SendThread::instance()->setList({item, remote}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);

        const auto frames = log.frames();
        QCOMPARE(frames.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const CanMessage& msg = frames[i].msg;
            QCOMPARE(int(msg.direction), 1);
            QCOMPARE(msg.id, 0x1ABCDEFu);
            QCOMPARE(msg.dlc, 8);
            QCOMPARE(msg.data, QByteArray::fromHex("0102030405060708"));
            QCOMPARE(int(msg.extended), 1);
            QCOMPARE(int(msg.remote), 0);
            QCOMPARE(int(msg.status), 1);
            QVERIFY(msg.time.isValid());
        }
        QCOMPARE(int(frames[2].msg.remote), 1);
        QCOMPARE(frames[2].msg.dlc, 3);

        QCOMPARE(peer.waitArrived(3, kWaitMs), size_t(3));
        const auto onBus = peer.arrived();
        QCOMPARE(onBus[0].id, 0x1ABCDEFu | simbus::kIdExtended);
        QCOMPARE(int(onBus[0].len), 8);
        QCOMPARE(onBus[2].id, 0x12u | simbus::kIdRemote);
        QCOMPARE(int(onBus[2].len), 3);
    }

    void failedWriteGivesStatus0() {
        canable_freeDLL(0);  // adapter 0 is not open: every write fails
        SendLog log;
        SendThread::instance()->setList({entry(0x5, 2, 0)}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("finished"), 1, kWaitMs);
        const auto frames = log.frames();
        QCOMPARE(frames.size(), 2);
        for (const auto& f : frames) QCOMPARE(int(f.msg.status), 0);
        QVERIFY(SendThread::instance()->wait(kWaitMs));
    }
};

VK_QTEST_MAIN(SendThreadTest)
#include "sendthread_test.moc"

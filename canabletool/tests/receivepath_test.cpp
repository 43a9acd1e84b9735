// The receive path against the simulator's virtual CANable adapter: ListenThread opens adapter
// 0 and turns frames into records, HandleThread counts, measures the rate and queues them.
#include <QElapsedTimer>
#include <QTest>
#include <thread>

#include "buspeer.h"
#include "handlethread.h"
#include "monitortestkit.h"
#include "qttestbench.h"

namespace {

// A bench whose adapter 0 the listen thread reads; the thread stops before the bench goes.
struct ListenBench {
    explicit ListenBench(const std::vector<std::string>& simArgs = {"--no-joints"})
        : bench(simArgs) {}
    void start(int kbps) { ListenThread::instance()->start(kbps); }
    bool opened() const { return seen.events.contains("open"); }

    QtTestBench bench;
    ListenObserver seen;
    ListenGuard guard;
};

}  // namespace

class ReceivePathTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        HandleThread::instance()->clear();
        HandleThread::instance()->takeAll();
    }

    void framesOfEveryShape() {
        ListenBench b;
        b.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(b.opened(), kWaitMs);
        QCOMPARE(b.seen.events, QStringList({"closed", "open"}));

        struct Shape {
            uint32_t id;
            std::initializer_list<uint8_t> data;
            bool extended;
            bool remote;
        };
        const Shape shapes[] = {
            {0x000, {}, false, false},
            {0x7FF, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, false, false},
            {0x1ABCDEF, {0xAA, 0xBB, 0xCC}, true, false},
            {0x1FFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8}, true, false},
            {0x123, {0, 0, 0, 0}, false, true},
            {0x1000, {}, true, true},
        };
        simkit::BusPeer peer(b.bench.sim().bus(0));
        for (const Shape& shape : shapes) {
            QVERIFY(peer.send(
                simkit::BusPeer::frame(shape.id, shape.data, shape.extended, shape.remote)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(b.seen.frames.size(), int(std::size(shapes)), kWaitMs);
        for (size_t i = 0; i < std::size(shapes); ++i) {
            const CanMessage& msg = b.seen.frames[int(i)];
            const Shape& shape = shapes[i];
            QCOMPARE(int(msg.direction), 0);
            QCOMPARE(msg.id, shape.id);
            QCOMPARE(msg.dlc, int(shape.data.size()));
            QCOMPARE(msg.data.size(), int(shape.data.size()));
            if (!shape.remote) {
                QCOMPARE(msg.data, QByteArray(reinterpret_cast<const char*>(shape.data.begin()),
                                              int(shape.data.size())));
            }
            QCOMPARE(bool(msg.extended), shape.extended);
            QCOMPARE(bool(msg.remote), shape.remote);
            QCOMPARE(int(msg.status), 1);
            QVERIFY(msg.time.isValid());
        }
        // The collector got the same frames, in order, in one swap.
        HandleThread* handle = HandleThread::instance();
        QTRY_COMPARE_WITH_TIMEOUT(handle->getReceiveCount(), int(std::size(shapes)), kWaitMs);
        const QList<CanMessage> pending = handle->takeAll();
        QCOMPARE(pending.size(), int(std::size(shapes)));
        for (int i = 0; i < pending.size(); ++i) QCOMPARE(pending[i].id, b.seen.frames[i].id);
        QVERIFY(handle->takeAll().isEmpty());
        QCOMPARE(handle->getSendCount(), 0);
    }

    void wrongRateHearsNothing() {
        ListenBench b({"--no-joints", "--rate", "1000000"});
        b.start(500);
        QTRY_VERIFY_WITH_TIMEOUT(b.opened(), kWaitMs);
        QVERIFY(
            QString::fromStdString(b.bench.sim().control("gsusb bus=0")).contains("rate=500000"));

        simkit::BusPeer peer(b.bench.sim().bus(0));
        for (uint8_t i = 0; i < 5; ++i) QVERIFY(peer.send(simkit::BusPeer::frame(0x100 + i, {i})));
        QCOMPARE(peer.waitSent(5, kWaitMs), size_t(5));
        // Nothing can be on its way: give a frame that was wrongly passed on ample time to show.
        QTest::qWait(500);
        QVERIFY(b.seen.frames.isEmpty());
        QCOMPARE(HandleThread::instance()->getReceiveCount(), 0);
    }

    void startStopAndFailedOpen() {
        ListenBench b;
        ListenThread* listen = ListenThread::instance();

        listen->stop();  // never started: closes all the same, at once
        QCOMPARE(b.seen.events, QStringList({"closed"}));

        listen->start(1000);
        QTRY_COMPARE_WITH_TIMEOUT(b.seen.events.size(), 3, kWaitMs);
        listen->start(1000);  // while reading: the loop ends, closes, opens again
        QTRY_COMPARE_WITH_TIMEOUT(b.seen.events.size(), 5, kWaitMs);
        QCOMPARE(b.seen.events, QStringList({"closed", "closed", "open", "closed", "open"}));

        listen->stop();
        QVERIFY(listen->isFinished());
        QVERIFY(b.bench.sim().control("gsusb bus=0 unplugged on").rfind("ok", 0) == 0);
        b.seen.events.clear();
        listen->start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(b.seen.events.contains("failed"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(listen->isFinished(), kWaitMs);
        listen->stop();
        QCOMPARE(b.seen.events, QStringList({"closed", "failed", "closed"}));
        b.bench.sim().control("gsusb bus=0 unplugged off");
    }

    // The rate counts the frames of one window of a little over a second, the closing frame
    // included, and keeps its value while the bus is silent.
    void countersAndRateOnAKnownBurst() {
        ListenBench b;
        b.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(b.opened(), kWaitMs);
        HandleThread* handle = HandleThread::instance();
        simkit::BusPeer peer(b.bench.sim().bus(0));
        const auto sendAndCount = [&](int n, int total) {
            for (int i = 0; i < n; ++i) peer.send(simkit::BusPeer::frame(0x200, {uint8_t(i)}));
            QTRY_COMPARE_WITH_TIMEOUT(handle->getReceiveCount(), total, kWaitMs);
        };

        // Whatever window an earlier test left open closes with the first frame after a second.
        QElapsedTimer sincePrime;
        sincePrime.start();
        sendAndCount(1, 1);
        QTRY_VERIFY_WITH_TIMEOUT(sincePrime.elapsed() > 1100, kWaitMs);
        QElapsedTimer window;  // starts before the closing frame: a bound on the window's start
        window.start();
        sendAndCount(1, 2);

        const int burst = 50;
        sendAndCount(burst, 2 + burst);
        if (window.elapsed() > 900) QSKIP("the burst took most of a window on this machine");
        QTRY_VERIFY_WITH_TIMEOUT(window.elapsed() > 1100, kWaitMs);
        sendAndCount(1, 3 + burst);
        QCOMPARE(handle->getReceiveSpeed(), burst + 1);

        QElapsedTimer silence;
        silence.start();
        QTRY_VERIFY_WITH_TIMEOUT(silence.elapsed() > 1100, kWaitMs);
        QCOMPARE(handle->getReceiveSpeed(), burst + 1);

        handle->clear();
        QCOMPARE(handle->getReceiveCount(), 0);
        QCOMPARE(handle->getReceiveSpeed(), 0);
        QCOMPARE(handle->takeAll().size(), 3 + burst);  // clear leaves the pending list
    }

    void pendingListIsBounded() {
        HandleThread* handle = HandleThread::instance();
        const qint64 droppedBefore = handle->getDroppedCount();
        const int extra = 5;
        CanMessage msg = receivedMessage(_canable_CanMsg{});
        for (int i = 0; i < HandleThread::kPendingLimit + extra; ++i) {
            msg.id = uint32_t(i);
            handle->receiveDataSlot(msg);
        }
        msg.direction = 1;
        handle->sendDataSlot(msg);
        QCOMPARE(handle->getReceiveCount(), HandleThread::kPendingLimit + extra);
        QCOMPARE(handle->getSendCount(), 1);
        QCOMPARE(handle->getDroppedCount() - droppedBefore, qint64(extra + 1));
        const QList<CanMessage> pending = handle->takeAll();
        QCOMPARE(pending.size(), HandleThread::kPendingLimit);
        QCOMPARE(pending.first().id, uint32_t(extra + 1));  // the oldest went
        QCOMPARE(int(pending.last().direction), 1);
    }

    // A write that holds the driver makes every read come back at once; the loop must rest.
    void readLoopDoesNotSpinWhileAWriteHoldsTheDriver() {
        ListenBench b;
        b.start(1000);
        QTRY_VERIFY_WITH_TIMEOUT(b.opened(), kWaitMs);
        QVERIFY(b.bench.sim().control("gsusb bus=0 bulk-ignore on").rfind("ok", 0) == 0);

        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        std::thread writer([] {
            const _canable_CanMsg frame = frameOf(0x55, QByteArray(2, '\x01'), false, false);
            for (int i = 0; i < 8; ++i) canable_writeMessage(0, &frame);  // each times out
        });
        writer.join();
        const double cpuShare = (processCpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
        b.bench.sim().control("gsusb bus=0 bulk-ignore off");
        qInfo("process CPU while writes held the driver: %.0f%% of a core over %lld ms",
              cpuShare * 100, wall.elapsed());
        QVERIFY2(cpuShare < 0.5, qPrintable(QString("CPU share %1").arg(cpuShare)));
    }
};

VK_QTEST_MAIN(ReceivePathTest)
#include "receivepath_test.moc"

// The device manager against the joint library and simulated joints: the states and their
// signals, opening refused while open and when the adapter fails, what open stores, frames of
// the bus in the two logs, the release at exit, and the two handler locks while frames arrive
// and the handlers are replaced (run under ThreadSanitizer too).
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>

#include "coretestsetup.h"
#include "isettings.h"
#include "qttestbench.h"
#include "revadida_accessors.h"
#include "sentframes.h"
#include "sharedtables.h"

namespace {

ISettings* settings() { return ControlManager::getInstance().getSettings(); }

QList<CanMsgRecord> take(void (*drain)(QList<CanMsgRecord>&)) {
    QList<CanMsgRecord> records;
    drain(records);
    return records;
}

bool isUploadOf(const CanMsgRecord& r, quint16 index) {
    return r.data.size() == 8 && quint8(r.data[1]) == (index & 0xFF) &&
           quint8(r.data[2]) == (index >> 8);
}

// The adapter is free again when the joint library can open it.
bool adapterIsFree(int devIndex) {
    if (revadida_initDLL(REVADIDA_DEV_CANABLE, uint8_t(devIndex), REVADIDA_BAUD_1000K, false,
                         REVADIDA_DBAUD_5M) != 0)
        return false;
    revadida_freeDLL(uint8_t(devIndex));
    return true;
}

// Counts its calls and says whether one is in progress.
struct Busy {
    std::atomic<bool> inCall{false};
    std::atomic<int> calls{0};
    void enter() { inCall.store(true); }
    void leave() {
        calls.fetch_add(1);
        inCall.store(false);
    }
};

// Writes the master's dictionary from inside the frame handler, as the MIT handlers do: the
// PDO callback then runs on the same thread, under the handler lock.
struct WritingHandler : IMsgHandle, Busy {
    void handleMsg(const CanMsgRecord& msg) override {
        enter();
        int32_t position = int32_t(msg.id);
        revadida_setLocalTargetPos(position);
        leave();
    }
};

struct CountingPdoHandler : IHandlePDOMsg, Busy {
    void handlePDOMsg(quint16, quint8, revadida_DataType) override {
        enter();
        leave();
    }
};

struct RecordingHandler : IMsgHandle {
    int calls = 0;
    void handleMsg(const CanMsgRecord&) override { ++calls; }
};

}  // namespace

class DevManagerTest : public QObject {
    Q_OBJECT

private slots:
    // The file stores the kind under its key and the bit rate under a key that is not the one
    // read: the kind is taken, the bit rate stays at its default.
    void initTestCase() { initCore("[Connect]\nDeviceType=4\nBaudRate=500\n"); }

    void startsClosedWithTheStoredKindAndTheDefaultRate() {
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
        QCOMPARE(devManager()->getDeviceState()->name(), QString("脱机状态"));
        const DeviceParam param = devManager()->getDeviceParam();
        QCOMPARE(param.devIndex, 0);
        QCOMPARE(param.devType, 4);
        QCOMPARE(param.baudRate, 1000);
    }

    void opensAndClosesThroughTheStates() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        IDevManager* dev = devManager();
        QSignalSpy changes(dev, &IDevManager::stateChanged);

        QVERIFY(dev->open(canableAt1000()));
        QCOMPARE(statesOf(changes), States{IDeviceState::Open});
        QCOMPARE(dev->getDeviceState()->name(), QString("待机状态"));
        QCOMPARE(settings()->value(Keys::Connect::DeviceType).toInt(), 11);
        QCOMPARE(settings()->value(Keys::Connect::BaundRate).toInt(), 1000);
        QCOMPARE(dev->getDeviceParam().devType, 11);

        // Open again: refused, nothing stored, no signal.
        QVERIFY(!dev->open(DeviceParam{0, REVADIDA_DEV_CONTROLCAN, 500}));
        QCOMPARE(settings()->value(Keys::Connect::DeviceType).toInt(), 11);
        QCOMPARE(settings()->value(Keys::Connect::BaundRate).toInt(), 1000);
        QCOMPARE(dev->getDeviceParam().baudRate, 1000);
        dev->changeState(IDeviceState::Open);
        QCOMPARE(changes.size(), 1);

        dev->changeState(IDeviceState::Connected);
        QCOMPARE(dev->getDeviceState()->name(), QString("联机状态"));
        QVERIFY(!dev->open(canableAt1000()));
        QVERIFY(!adapterIsFree(0));

        dev->close();
        QCOMPARE(statesOf(changes),
                 (States{IDeviceState::Open, IDeviceState::Connected, IDeviceState::Close}));
        QVERIFY(adapterIsFree(0));
        dev->close();
        QCOMPARE(changes.size(), 3);
    }

    void failedOpenChangesNothing_data() {
        QTest::addColumn<int>("devIndex");
        QTest::addColumn<QString>("fault");
        QTest::newRow("no such adapter") << 1 << QString();
        QTest::newRow("adapter refuses to start") << 0 << QString("gsusb bus=0 fail 2 on");
    }

    void failedOpenChangesNothing() {
        QFETCH(int, devIndex);
        QFETCH(QString, fault);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        if (!fault.isEmpty()) QVERIFY(bench.sim().control(fault.toStdString()).rfind("ok", 0) == 0);
        settings()->setValue(Keys::Connect::DeviceType, 42);
        const DeviceParam before = devManager()->getDeviceParam();
        QSignalSpy changes(devManager(), &IDevManager::stateChanged);

        QVERIFY(!devManager()->open(DeviceParam{devIndex, REVADIDA_DEV_CANABLE, 1000}));
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(settings()->value(Keys::Connect::DeviceType).toInt(), 42);
        QCOMPARE(devManager()->getDeviceParam().devIndex, before.devIndex);
        QCOMPARE(devManager()->getDevIndex(), before.devIndex);
    }

    void framesOfTheBusReachTheirLogs() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        QVERIFY(bench.sim().control("joint bus=0 node=3 abort 0x6065").rfind("ok", 0) == 0);
        take(IDevManager::takeLogFrames);
        take(IDevManager::takeErrorFrames);

        uint32_t value = 0;
        QCOMPARE(revadida_readDirectory(0, 3, 0x1000, 0, REVADIDA_UINT32, &value, 1000), 0);
        QVERIFY(revadida_readDirectory(0, 3, 0x6065, 0, REVADIDA_UINT32, &value, 100) != 0);

        const QList<CanMsgRecord> general = take(IDevManager::takeLogFrames);
        const QList<CanMsgRecord> aborts = take(IDevManager::takeErrorFrames);
        const auto has = [](const QList<CanMsgRecord>& log, quint8 direction, quint32 id,
                            quint16 index, quint8 command) {
            return std::any_of(log.begin(), log.end(), [&](const CanMsgRecord& r) {
                return r.direction == direction && r.id == id && isUploadOf(r, index) &&
                       quint8(r.data[0]) == command;
            });
        };
        QVERIFY(has(general, 1, 0x603, 0x1000, 0x40));  // the request, sent
        QVERIFY(has(general, 0, 0x583, 0x1000, 0x43));  // the answer, received
        QVERIFY(has(general, 1, 0x603, 0x6065, 0x40));
        QVERIFY(has(aborts, 0, 0x583, 0x6065, 0x80));  // the joint's abort
        for (const CanMsgRecord& r : general)
            QVERIFY(!(r.id >= 0x580 && r.id <= 0x67F && !r.data.isEmpty() &&
                      quint8(r.data[0]) == 0x80));
    }

    // A joint whose identity object holds the vendor id alone, through the program's device
    // manager. It answers reads of three objects of its communication area, which join the four
    // every device has among the objects the joint library may ask for as markers. A new user then
    // tries the product code, which the joint lacks (that abort is the test's own), and reads the
    // status word back to back: each read after the first has a marker go first, in turn through
    // every object of that pool, twice round. Each object of the pool is named twice, the ones
    // read before among them; no marker is aborted, and nothing reaches the error page.
    void markersReachTheLogNotTheErrorPage() {
        QtTestBench bench({"--joints", "0:3", "--joint-preset", "0:3=RJ08M-vendor-only"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        // The COB-IDs of SYNC and of the emergency, the producer heartbeat time.
        const QList<quint32> communication{objectKey(0x1005, 0), objectKey(0x1014, 0),
                                           objectKey(0x1017, 0)};
        for (const quint32 object : communication) {
            uint32_t value = 0;
            QCOMPARE(revadida_readDirectory(0, 3, quint16(object >> 8), quint8(object),
                                            REVADIDA_UINT32, &value, 1000),
                     0);
        }
        uint32_t productCode = 0;
        QCOMPARE(revadida_readDirectory(0, 3, 0x1018, 2, REVADIDA_UINT32, &productCode, 1000), 7);
        take(IDevManager::takeLogFrames);
        take(IDevManager::takeErrorFrames);

        QList<quint32> pool{objectKey(0x1000, 0), objectKey(0x1018, 1), objectKey(0x1001, 0),
                            objectKey(0x1018, 0)};
        pool += communication;
        uint16_t status = 0;
        for (int i = 0; i <= 2 * pool.size(); ++i)
            QCOMPARE(revadida_readDirectory(0, 3, 0x6041, 0, REVADIDA_UINT16, &status, 1000), 0);

        const QList<CanMsgRecord> general = take(IDevManager::takeLogFrames);
        const QList<CanMsgRecord> errors = take(IDevManager::takeErrorFrames);
        const QList<quint32> markers = sdoMarkerObjects(general, 3);
        for (const CanMsgRecord& r : errors) {
            const bool namesMarker =
                r.data.size() == 8 &&
                markers.contains(objectKey(quint16(littleEndian(r.data, 1, 2)), quint8(r.data[3])));
            QVERIFY2(!namesMarker, qPrintable("a marker aborted: " + r.data.toHex()));
        }
        QVERIFY(errors.isEmpty());
        QCOMPARE(markers.size(), 2 * pool.size());
        for (const quint32 object : pool) {
            QVERIFY2(markers.count(object) == 2, qPrintable(QString::number(object, 16)));
            // Its answer reached the general log.
            QVERIFY(std::any_of(general.begin(), general.end(), [&](const CanMsgRecord& r) {
                return r.direction == 0 && r.id == 0x583 && (quint8(r.data[0]) & 0xE0) == 0x40 &&
                       isUploadOf(r, quint16(object >> 8)) && quint8(r.data[3]) == quint8(object);
            }));
        }
    }

    void uninitReleasesTheAdapterAndTheHandlers() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        RecordingHandler handler;
        IDevManager::setMsgHandle(&handler);
        QSignalSpy changes(devManager(), &IDevManager::stateChanged);

        devManager()->uninit();
        QVERIFY(adapterIsFree(0));
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Open);
        QCOMPARE(changes.size(), 0);
        const _revadida_CanMsg frame{0x181, 0, 0, 0, {}};
        IDevManager::onReceiveData(0, &frame);
        QCOMPARE(handler.calls, 0);
    }

    // A frame handler that writes the master's dictionary takes the handler lock, then the
    // PDO-handler lock; the GUI thread replaces both handlers meanwhile. Once a handler has been
    // removed no call into it may be in progress.
    void handlersAreReplacedWhileFramesArrive() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        QVERIFY(bench.sim().control("joint bus=0 node=3 flood 5000").rfind("ok", 0) == 0);

        WritingHandler frames;
        CountingPdoHandler writes;
        QElapsedTimer elapsed;
        elapsed.start();
        int rounds = 0;
        while ((frames.calls.load() < 2000 || rounds < 50) && elapsed.elapsed() < 60000) {
            const int framesBefore = frames.calls.load();
            IDevManager::setHandlePDOMsg(&writes);
            IDevManager::setMsgHandle(&frames);
            while (frames.calls.load() == framesBefore && elapsed.elapsed() < 60000)
                QThread::yieldCurrentThread();
            IDevManager::setHandlePDOMsg(nullptr);
            QVERIFY(!writes.inCall.load());
            IDevManager::setMsgHandle(nullptr);
            QVERIFY(!frames.inCall.load());
            ++rounds;
        }
        QVERIFY(bench.sim().control("joint bus=0 node=3 flood 0").rfind("ok", 0) == 0);
        QVERIFY2(frames.calls.load() >= 2000, "the flood did not arrive in time");
        QVERIFY(writes.calls.load() > 0);
    }
};

VK_QTEST_MAIN(DevManagerTest)
#include "devmanager_test.moc"

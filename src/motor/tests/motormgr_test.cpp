// The motor manager against simulated joints: the identity rules (serial number text, gear
// ratio, texts of 64 bytes), the bus scan (joints found, none, a late answer, a closed adapter,
// high ids on a bus paced at 125 and 1000 kbit/s, answers left unread past the window),
// the identity read with its three tries, and node selection from every device state,
// ids 0 and 128 included, and with PDOs the joint refuses.
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "coretestsetup.h"
#include "guardanswers.h"
#include "imotormgr.h"
#include "qttestbench.h"

namespace {

IMotorMgr* motorMgr() { return ControlManager::getInstance().getMotorMgr(); }

// "1,64,127": the node ids of a scan's outcome.
QString idsText(const QList<int>& ids) {
    QStringList texts;
    for (int id : ids) texts << QString::number(id);
    return texts.join(',');
}

// Everything a scan reports, in the order it arrives on the GUI thread. The manager's own
// handling of the end of a scan (connected at init) runs before the recorder sees it.
struct ScanRecord : QObject {
    QStringList events;
    QList<int> progress;

    explicit ScanRecord(IMotorMgr* manager) {
        connect(manager, &IMotorMgr::scanningStarted, this, [this] { events << "started"; });
        connect(manager, &IMotorMgr::scanningProgress, this, [this](int node) {
            if (progress.isEmpty()) events << "progress";
            progress << node;
        });
        connect(manager, &IMotorMgr::scanningFinished, this,
                [this](const QList<int>& ids) { events << "finished " + idsText(ids); });
        connect(manager, &IMotorMgr::availableMotorsUpdate, this,
                [this](const QList<int>&) { events << "available"; });
    }

    bool finished() const { return !events.filter("finished").isEmpty(); }
};

// The progress of a full scan: 1, then 1 to 127.
QList<int> fullProgress() {
    QList<int> values{1};
    for (int node = 1; node <= 127; ++node) values << node;
    return values;
}

// The core's adapter opened on the bench, or at least tried.
bool openAdapter() { return devManager()->open(canableAt1000()); }

constexpr int kScanWaitMs = 30000;

// Milliseconds from `from` to `to` on the log's clock, negative when `to` is earlier (across
// midnight too).
int msBetween(QTime from, QTime to) {
    constexpr int kDayMs = 24 * 60 * 60 * 1000;
    const int ms = (to.msecsSinceStartOfDay() - from.msecsSinceStartOfDay() + kDayMs) % kDayMs;
    return ms > kDayMs / 2 ? ms - kDayMs : ms;
}

bool isNodeStateRequest(const CanMsgRecord& frame) {
    return frame.direction == 1 && frame.remote && !frame.extended && frame.id > 0x700 &&
           frame.id <= 0x77F;
}

// A scan's outcome against what the bus carried. The joints of `answering` answer at once; whether
// in time depends on the machine as much as on them. The scan looks at its node table 30 ms after
// its last node-state request has left the bus, and that request is logged before it leaves: an
// answer the program logged well within 30 ms of that request came in time and must have been
// found, whatever the load. An answer logged later may have come too late (a loaded machine can
// hold a joint's answer back beyond the window), and the scan may leave it out; nothing but the
// joints of `answering` is ever found. When joints answer, at least one answer must have been
// judged in time: a scan whose window held none tells nothing.
void checkFound(const QList<int>& found, const QList<int>& answering) {
    // The log's clock steps in milliseconds, and an answer is logged just before the master's
    // node table takes it.
    constexpr int kWindowMs = 30;
    constexpr int kMarginMs = 5;
    const QList<CanMsgRecord> frames = takeFrames();
    const auto lastRequest = std::find_if(frames.rbegin(), frames.rend(), isNodeStateRequest);
    QVERIFY2(lastRequest != frames.rend(), "the scan put no node-state request on the bus");
    QList<int> inTime;
    for (const CanMsgRecord& frame : frames) {
        const int node = int(frame.id) - 0x700;
        if (frame.direction == 0 && !frame.remote && answering.contains(node) &&
            msBetween(lastRequest->time, frame.time) < kWindowMs - kMarginMs)
            inTime << node;
    }
    QVERIFY2(answering.isEmpty() || !inTime.isEmpty(),
             "no answer came within the scan's window: its outcome was not judged");
    for (int node : inTime) QVERIFY2(found.contains(node), qPrintable(QString::number(node)));
    for (int node : found) QVERIFY2(answering.contains(node), qPrintable(QString::number(node)));
    QVERIFY(std::is_sorted(found.begin(), found.end()));
}

// Only reached when the bus does not carry an answer: it fails the test.
constexpr std::chrono::milliseconds kDeliveryWait{10000};

// How long the joint library's receive thread is kept from the answers after they all reached the
// adapter: far past the scan's window (its requests' bus time and 30 ms), so that a scan that did
// not wait for the receive thread would have read its table long before.
constexpr std::chrono::seconds kHeldPastTheAnswers{1};

// While it lives, the joint library's receive thread is kept in its receive callback from the
// first node-guarding answer it reads (the frames behind it wait unread at the adapter), and the
// scan's last node-state request in the frame log's handler (on the scanner's thread, right after
// the request went out, before the scan's window opens) until the answers of the joints named
// have reached the adapter. The receive thread goes on kHeldPastTheAnswers after that. The frame
// log still gets every frame received.
class WindowEndsOnUnreadAnswers : public IMsgHandle {
public:
    WindowEndsOnUnreadAnswers(simkit::GuardAnswers& answers, std::vector<uint8_t> nodes)
        : answers_(answers), nodes_(std::move(nodes)) {
        current_.store(this);
        revadida_setReceiveDataCallBack(onReceived);
        IDevManager::setMsgHandle(this);
    }
    ~WindowEndsOnUnreadAnswers() override {
        IDevManager::setMsgHandle(nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        revadida_setReceiveDataCallBack(&IDevManager::onReceiveData);
        current_.store(nullptr);
    }
    WindowEndsOnUnreadAnswers(const WindowEndsOnUnreadAnswers&) = delete;
    WindowEndsOnUnreadAnswers& operator=(const WindowEndsOnUnreadAnswers&) = delete;

    void handleMsg(const CanMsgRecord& frame) override {
        if (frame.direction != 1 || !frame.remote || frame.extended || frame.id != 0x77F) return;
        const bool delivered = answers_.delivered(nodes_, kDeliveryWait);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            delivered_ = delivered;
            deliveredAt_ = std::chrono::steady_clock::now();
        }
        changed_.notify_all();
    }
    // Whether the answers reached the adapter before the window opened, and whether the receive
    // thread was kept from them until then.
    bool delivered() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return delivered_;
    }
    bool held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }

private:
    static void onReceived(quint8 devIndex, const _revadida_CanMsg* frame) {
        WindowEndsOnUnreadAnswers* self = current_.load();
        if (self != nullptr && !frame->remote && !frame->extended && frame->id > 0x700 &&
            frame->id <= 0x77F)
            self->hold();
        IDevManager::onReceiveData(devIndex, frame);
    }

    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_) return;
        held_ = true;
        changed_.wait(lock, [this] { return ending_ || deliveredAt_.has_value(); });
        if (deliveredAt_)
            changed_.wait_until(lock, *deliveredAt_ + kHeldPastTheAnswers,
                                [this] { return ending_; });
    }

    static inline std::atomic<WindowEndsOnUnreadAnswers*> current_{nullptr};

    simkit::GuardAnswers& answers_;
    const std::vector<uint8_t> nodes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool delivered_ = false;
    bool held_ = false;
    bool ending_ = false;
    std::optional<std::chrono::steady_clock::time_point> deliveredAt_;
};

}  // namespace

class MotorMgrTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void serialNumberText_data() {
        QTest::addColumn<uint>("date");
        QTest::addColumn<uint>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("date reduced to seven digits") << 12401151u << 123u << "24011510000123";
        QTest::newRow("no date") << 0u << 123u << "0000123";
        QTest::newRow("date reduced to zero") << 10000000u << 5u << "0000005";
        QTest::newRow("serial reduced") << 1260601u << 4294967295u << "12606014967295";
    }

    void serialNumberText() {
        QFETCH(uint, date);
        QFETCH(uint, serial);
        QFETCH(QString, text);
        QCOMPARE(motorinfo::serialNumberText(date, serial), text);
    }

    void gearRatio_data() {
        QTest::addColumn<uint>("raw");
        QTest::addColumn<int>("ratio");
        QTest::newRow("101") << 101u * 65536u << 101;
        QTest::newRow("100.5 drops the fraction") << uint(100.5 * 65536) << 100;
        QTest::newRow("below one") << 65535u << 0;
        QTest::newRow("largest") << 0xFFFFFFFFu << 65535;
    }

    void gearRatio() {
        QFETCH(uint, raw);
        QFETCH(int, ratio);
        QCOMPARE(motorinfo::gearRatio(raw), ratio);
    }

    void textsEndAtTheFirstZeroOrTheBuffer() {
        char buffer[motorinfo::kTextBufferSize];
        std::memset(buffer, 'A', sizeof buffer);
        QCOMPARE(motorinfo::latin1Text(buffer), QString(64, 'A'));
        std::memcpy(buffer, "V1\0junk", 7);
        QCOMPARE(motorinfo::utf8Text(buffer), QString("V1"));
        std::memcpy(buffer, "\xe7\x89\x88\0", 4);
        QCOMPARE(motorinfo::utf8Text(buffer), QString("版"));
        QCOMPARE(motorinfo::latin1Text(buffer), QString::fromLatin1("\xe7\x89\x88"));
    }

    void scanFindsTheJointsThatAnswerInTime_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("kbps");
        QTest::addColumn<int>("lateJoint");         // a joint answering 10 s late; 0: none
        QTest::addColumn<QList<int>>("answering");  // the joints that answer at once
        QTest::newRow("joints 3 and 7")
            << QStringList{"--joints", "0:3,7"} << 1000 << 0 << QList<int>{3, 7};
        QTest::newRow("no joints") << QStringList{"--no-joints"} << 1000 << 0 << QList<int>{};
        QTest::newRow("joint 7 answers late")
            << QStringList{"--joints", "0:3"} << 1000 << 7 << QList<int>{3};
        // On a bus paced at its bit rate: at 125 kbit/s the requests alone take longer on the
        // wire than the answer window.
        for (const int kbps : {125, 1000}) {
            QTest::addRow("joints 1, 64 and 127 at %d kbit/s on the wire", kbps)
                << QStringList{"--joints", "0:1,64,127", "--rate", QString::number(kbps * 1000),
                               "--pacing"}
                << kbps << 0 << QList<int>{1, 64, 127};
        }
    }

    void scanFindsTheJointsThatAnswerInTime() {
        QFETCH(QStringList, simArgs);
        QFETCH(int, kbps);
        QFETCH(int, lateJoint);
        QFETCH(QList<int>, answering);
        std::vector<std::string> args;
        for (const QString& arg : simArgs) args.push_back(arg.toStdString());
        QtTestBench bench(args);
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, kbps}));
        if (lateJoint != 0) addLateJoint(bench, uint8_t(lateJoint));
        const int idBefore = motorMgr()->getCurrentId();
        ScanRecord scan(motorMgr());
        QSignalSpy states(devManager(), &IDevManager::stateChanged);

        takeFrames();
        motorMgr()->startScanning();
        QVERIFY(QTest::qWaitFor([&] { return scan.finished(); }, kScanWaitMs));
        const QList<int> found = motorMgr()->getAvailableMotors();
        checkFound(found, answering);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(scan.events,
                 (QStringList{"started", "progress", "available", "finished " + idsText(found)}));
        QCOMPARE(scan.progress, fullProgress());

        // The end of the scan selects the first joint found.
        if (found.isEmpty()) {
            QCOMPARE(motorMgr()->getCurrentId(), idBefore);
            QCOMPARE(statesOf(states), States{});
        } else {
            QCOMPARE(motorMgr()->getCurrentId(), found.first());
            QCOMPARE(statesOf(states), States{IDeviceState::Connected});
            QCOMPARE(motorMgr()->getMotorInfo().id, found.first());
        }
        QVERIFY(bench.presenter().presented().isEmpty());

        // A scan from Connected leaves Connected at once.
        if (!found.isEmpty()) {
            states.clear();
            takeFrames();
            motorMgr()->startScanning();
            QCOMPARE(statesOf(states), States{IDeviceState::Open});
            QTRY_COMPARE_WITH_TIMEOUT(scan.events.filter("finished").size(), 2, kScanWaitMs);
            const QList<int> again = motorMgr()->getAvailableMotors();
            checkFound(again, answering);
            if (QTest::currentTestFailed()) return;
            States expected{IDeviceState::Open};
            if (!again.isEmpty()) expected << IDeviceState::Connected;
            QCOMPARE(statesOf(states), expected);
        }
        devManager()->close();
        QVERIFY(motorMgr()->getAvailableMotors().isEmpty());  // emptied by Close, silently
        QCOMPARE(scan.events.filter("available").size(), found.isEmpty() ? 1 : 2);
    }

    // The scan's window ends while the joint library has not read the answers that came in it (as
    // on a machine that gives its receive thread no processor until then): the joints that
    // answered are found all the same, a silent joint is not.
    void scanFindsTheJointsWhoseAnswersWaitedUnread() {
        QtTestBench bench({"--joints", "0:3,7,9"});
        CloseDeviceAtEnd closeAtEnd;
        QCOMPARE(bench.sim().control("joint bus=0 node=9 silent on"), std::string("ok"));
        simkit::GuardAnswers answers(bench.sim().bus(0));
        QVERIFY(openAdapter());
        // The joints' boot-ups, which may reach the adapter after it opened, are taken in first:
        // one that waited unread across the scan's request would count as an answer.
        QVERIFY(answers.fence(kDeliveryWait));
        QCOMPARE(_revadida_drainReceived(0), 0);
        WindowEndsOnUnreadAnswers window(answers, {3, 7});
        ScanRecord scan(motorMgr());
        motorMgr()->startScanning();
        QVERIFY(QTest::qWaitFor([&] { return scan.finished(); }, kScanWaitMs));
        QVERIFY(window.delivered());
        QVERIFY(window.held());
        QCOMPARE(motorMgr()->getAvailableMotors(), (QList<int>{3, 7}));
    }

    void scanWithTheAdapterClosedEndsAtTheFirstRequest() {
        QtTestBench bench({"--joints", "0:3"});
        LogRecorder log("app");
        ScanRecord scan(motorMgr());
        motorMgr()->startScanning();
        QTRY_VERIFY_WITH_TIMEOUT(scan.finished(), kScanWaitMs);
        QCOMPARE(scan.events, (QStringList{"started", "progress", "available", "finished "}));
        QCOMPARE(scan.progress, QList<int>{1});
        QCOMPARE(log.count("Failed to requestNodeState!"), 1);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
    }

    void identityIsReadWithThreeTries_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");  // empty: the identity is read
        QTest::newRow("fails twice, then answers") << "abort 0x1018:1 times 2" << QString();
        QTest::newRow("vendor id") << "abort 0x1018:1 times 3"
                                   << "读取厂家id失败";
        QTest::newRow("device name") << "abort 0x1008 times 3"
                                     << "读取设备名称失败";
        QTest::newRow("product code") << "abort 0x1018:2 times 3"
                                      << "读取产品号失败";
        QTest::newRow("software version, silently") << "abort 0x100A times 3" << QString();
        QTest::newRow("date") << "abort 0x2000 times 3"
                              << "读取日期失败";
        QTest::newRow("serial number") << "abort 0x1018:4 times 3"
                                       << "读取序列号失败";
        QTest::newRow("gear ratio") << "abort 0x6091:1 times 3"
                                    << "读取减速比失败";
    }

    void identityIsReadWithThreeTries() {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QtTestBench bench({"--joints", "0:3,7", "--set", "0x1018:4=123"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(openAdapter());
        motorMgr()->readMotorInfo(3);
        QCOMPARE(motorMgr()->getMotorInfo().id, 3);
        const QString command = "joint bus=0 node=7 " + fault;
        QVERIFY(bench.sim().control(command.toStdString()).rfind("ok", 0) == 0);
        QSignalSpy idChanges(motorMgr(), &IMotorMgr::currentIdChanged);

        motorMgr()->readMotorInfo(7);
        QCOMPARE(motorMgr()->getCurrentId(), 7);  // also when the reading fails
        QCOMPARE(idChanges.size(), 1);
        QCOMPARE(idChanges.first().first().toInt(), 7);
        const MotorInfo& info = motorMgr()->getMotorInfo();
        if (!error.isEmpty()) {
            QTRY_COMPARE(bench.presenter().texts(), QStringList{error});
            QCOMPARE(info.id, 3);  // the identity of joint 3 stays
            return;
        }
        QCOMPARE(info.id, 7);
        QCOMPARE(info.vendorId, 0x5A17u);
        QCOMPARE(info.deviceName, QString("RJ08M Servo Joint"));
        QCOMPARE(info.productCode, 0x80865u);
        QCOMPARE(info.softwareVersion, fault.contains("0x100A") ? QString() : "V142.0.3");
        QCOMPARE(info.serialNumber, QString("12606010000123"));
        QCOMPARE(info.gearRatio, 101);
        QCoreApplication::processEvents();
        QVERIFY(bench.presenter().presented().isEmpty());
    }

    void deviceNameFillsTheWholeBufferOrIsRefused_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("64 bytes") << 64;
        QTest::newRow("65 bytes") << 65;
    }

    void deviceNameFillsTheWholeBufferOrIsRefused() {
        QFETCH(int, length);
        const std::string name(size_t(length), 'N');
        QtTestBench bench({"--joints", "0:3", "--device-name", name});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(openAdapter());
        // A name the buffer cannot take ends each read at the time-out: the program's own.
        std::optional<ProgramTimeout> own;
        if (length > 64) own.emplace();
        motorMgr()->readMotorInfo(3);
        if (length <= 64) {
            QCOMPARE(motorMgr()->getMotorInfo().deviceName, QString::fromStdString(name));
            return;
        }
        QTRY_COMPARE(bench.presenter().texts(), QStringList{"读取设备名称失败"});
        QVERIFY(motorMgr()->getMotorInfo().deviceName.size() <= 64);
    }

    void selectionFromEachState_data() {
        QTest::addColumn<int>("from");  // device state before
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("selected");  // the id became the current id
        QTest::newRow("Close, 5: nothing") << 0 << 5 << 0 << false;
        QTest::newRow("Open, 3") << 1 << 3 << 2 << true;
        QTest::newRow("Connected, 7") << 2 << 7 << 2 << true;
        QTest::newRow("Open, 0 is no joint") << 1 << 0 << 1 << false;
        QTest::newRow("Open, 128 is no joint") << 1 << 128 << 1 << false;
        QTest::newRow("Connected, -1") << 2 << -1 << 1 << false;
        QTest::newRow("Connected, 0 is no joint") << 2 << 0 << 1 << false;
    }

    void selectionFromEachState() {
        QFETCH(int, from);
        QFETCH(int, id);
        QFETCH(int, to);
        QFETCH(bool, selected);
        QtTestBench bench({"--joints", "0:3,7"});
        CloseDeviceAtEnd closeAtEnd;
        if (from != IDeviceState::Close) QVERIFY(openAdapter());
        if (from == IDeviceState::Connected) motorMgr()->setCurrentId(3);
        QCOMPARE(int(devManager()->getDeviceState()->getState()), from);
        const int idBefore = motorMgr()->getCurrentId();
        QSignalSpy states(devManager(), &IDevManager::stateChanged);
        QSignalSpy idChanges(motorMgr(), &IMotorMgr::currentIdChanged);

        motorMgr()->setCurrentId(id);
        QCOMPARE(int(devManager()->getDeviceState()->getState()), to);
        QCOMPARE(motorMgr()->getCurrentId(), selected ? id : idBefore);
        QCOMPARE(idChanges.size(), selected && id != idBefore ? 1 : 0);
        States expected;
        if (from == IDeviceState::Connected) expected << IDeviceState::Open;
        if (selected) expected << IDeviceState::Connected;
        QCOMPARE(statesOf(states), expected);
        if (selected) QCOMPARE(motorMgr()->getMotorInfo().id, id);
    }

    void selectionStaysOpenWhenThePdosCannotBeSetUp() {
        QtTestBench bench({"--joints", "0:3", "--fault", "joint bus=0 node=3 abort 0x1800:1"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(openAdapter());
        QSignalSpy states(devManager(), &IDevManager::stateChanged);

        motorMgr()->setCurrentId(3);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Open);
        QCOMPARE(motorMgr()->getCurrentId(), 3);
        QCOMPARE(motorMgr()->getMotorInfo().id, 3);
        QCOMPARE(statesOf(states), States{});
        QTRY_COMPARE(bench.presenter().texts(),
                     (QStringList{"主控模式初始化失败，设置TPDO Cobid失败！",
                                  "主站模式初始化失败，配置pdo失败!"}));
    }
};

VK_QTEST_MAIN(MotorMgrTest)
#include "motormgr_test.moc"

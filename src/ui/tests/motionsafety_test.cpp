// Motion safety of the main window against simulated joints: a running motion belongs to the
// joint it was started on (Update and Stop go there, whatever joint is current meanwhile; the
// menu bar's node box, scan and close buttons and the zero-point button are locked while it runs
// and the panel names the joint); a stop whose control word is not taken (closed adapter,
// time-out, abort) is reported, keeps the running look and can be pressed again; an adapter lost
// under a running motion (unplugged, or the simulator gone) is closed and opened again from the
// menu bar while the motion stays with its joint, and Stop then reaches the joint; after a failed
// stop an update is refused until a stop succeeds; closing the adapter (关闭设备) under a motion
// whose stop failed stops it again first and names a joint it could not stop; closing the main
// window, or the two-motor panel, stops the motions on their own joints.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <optional>

#include "controlpaneltestsupport.h"
#include "controlwidget.h"
#include "logrecorder.h"
#include "mainwindow.h"
#include "menubar.h"
#include "modeforcst.h"
#include "modeforcsv.h"
#include "motoritemwidget.h"
#include "twomotorctlwidget.h"
#include "windowtestsupport.h"

namespace {

constexpr quint8 kMoving = 3;
constexpr quint8 kOther = 5;

qint32 velocity(QtTestBench& bench, quint8 node) {
    return qint32(jointValue(bench, node, 0x606C, 0));
}

// Joints 3 and 5 on the bench, joint 3 current on the open adapter (no PDOs set up, no read of
// its dictionary); the adapter closed at the end.
struct TwoJoints {
    TwoJoints() {
        settings()->setValue(Keys::SDOParas::IsReadDict, false);
        selectJoint(kMoving);
    }
    QtTestBench bench{std::vector<std::string>{"--joints", "0:3,5"}};
    CloseDeviceAtEnd closeAtEnd;
    StopMotionAtEnd stopAtEnd;
};

void press(const QObject& panel, const char* button) { click(panel, button); }

ControlWidget& panelOf(MainWindow& window) {
    auto* panel = window.findChild<ControlWidget*>();
    if (!panel) qFatal("no control panel");
    return *panel;
}

// Chooses mode's page (and loop box) and presses Send.
void startMode(ControlWidget& panel, int mode) {
    const ModePage where = pageOf(mode);
    choosePage(panel, where.page);
    if (where.loopBox) widget<QCheckBox>(panel, where.loopBox)->setChecked(true);
    press(panel, "btnSend");
}

void startVelocity(ControlWidget& panel, const char* targetVel) {
    choosePage(panel, 1);
    edit(panel, "txtPV_vel")->setText(targetVel);
    press(panel, "btnSend");
}

// The widgets locked while a motion runs, enabled or not.
QList<bool> lockedWidgets(MainWindow& window) {
    const MenuBar& bar = *window.findChild<MenuBar*>();
    return {child<QWidget>(bar, "cbxID")->isEnabled(), child<QWidget>(bar, "btnScan")->isEnabled(),
            child<QWidget>(bar, "btnClose")->isEnabled(),
            child<QWidget>(window, "btnSetOriginalPoint")->isEnabled()};
}

ICtlState::State state() { return motorCtl()->getState()->getState(); }

// Whether mode streams set-points (the cyclic synchronous velocity and torque modes).
bool streams(const ICtlMode* mode) {
    if (const auto* csv = qobject_cast<const ModeForCSV*>(mode)) return csv->isStreaming();
    if (const auto* cst = qobject_cast<const ModeForCST*>(mode)) return cst->isStreaming();
    return false;
}

bool answers(quint8 node) {
    uint16_t word = 0;
    return revadida_getStatusWord(0, node, &word, driveTimeoutMs()) == 0;
}

// Makes node the current joint while the motion runs on another, as the node box did before the
// motion locked it. The program reads node's identity on the way, a dozen SDO transfers beside
// the motion's; on a loaded machine, beside a motion that streams set-points, that read can run
// out of time and say so. What it says is not what these tests look at: it is cleared, so that
// what the test finds presented afterwards is the motion's own.
void makeCurrent(QtTestBench& bench, quint8 node) {
    motorMgr()->readMotorInfo(node);
    QCOMPARE(motorMgr()->getCurrentId(), int(node));
    bench.presenter().clear();
}

// The adapter lost under the running motions: "unplugged" (the simulated adapter of bus 0 pulled
// out) or "killed" (the simulator gone).
void loseAdapter(QtTestBench& bench, const QString& loss) {
    if (loss == "unplugged")
        QCOMPARE(bench.sim().control("gsusb bus=0 unplugged on"), std::string("ok"));
    else
        bench.sim().stop();
}

// The adapter there again: plugged in, or the simulator started again (with fresh joints). The
// program's old handle stays dead either way.
void bringAdapterBack(QtTestBench& bench, const QString& loss) {
    if (loss == "unplugged")
        QCOMPARE(bench.sim().control("gsusb bus=0 unplugged off"), std::string("ok"));
    else
        bench.restart();
}

// 打开设备 and the connection dialog confirmed as it presets itself.
void reopenFromTheMenuBar(QtTestBench& bench, MenuBar& bar) {
    bench.modal().answerDialog([](QDialog& dialog) {
        click(dialog, "btnSubmit");
        return dialog.result();
    });
    click(bar, "btnConnect");
}

// A fault on the way to the moving joint: "unplugged" (the adapter, as loseAdapter), otherwise a
// fault of joint 3 as the simulator's control text takes it ("drop 100", "abort 0x6040:0").
void injectFault(QtTestBench& bench, const QString& fault) {
    if (fault == "unplugged")
        loseAdapter(bench, fault);
    else
        QCOMPARE(bench.sim().control("joint bus=0 node=3 " + fault.toStdString()),
                 std::string("ok"));
}

// Starts mode on the moving joint, then lets fault fail its Stop: reported once, the motion kept
// in Run with its failed stop recorded. A fault that drops the joint's frames gives the calls from
// then on the program's own time-out, through silent.
void startAndFailTheStop(QtTestBench& bench, ControlWidget& panel, int mode, const QString& fault,
                         std::optional<ProgramTimeout>* silent = nullptr) {
    startMode(panel, mode);
    QTRY_VERIFY(operationEnabled(bench, kMoving));
    if (silent && fault.startsWith("drop")) silent->emplace();
    injectFault(bench, fault);
    press(panel, "btnSend");
    QCOMPARE(bench.presenter().texts(), QStringList{"执行失败"});
    QCOMPARE(state(), ICtlState::Run);
    QVERIFY(motorCtl()->stopFailed());
}

// Once the moving joint answers, Stop reaches it: control word 7, no longer Operation Enabled.
void stopReachesTheJoint(QtTestBench& bench, ControlWidget& panel) {
    QTRY_VERIFY(answers(kMoving));
    press(panel, "btnSend");
    QCOMPARE(state(), ICtlState::Stop);
    QVERIFY(!motorCtl()->stopFailed());
    QCOMPARE(jointValue(bench, kMoving, 0x6040, 0), 7u);
    QVERIFY(!operationEnabled(bench, kMoving));
}

// The joints of the two-motor panel's pages.
constexpr quint8 kPageNodes[] = {kMoving, kOther};

// Starts profile position on the two pages of the two-motor panel, on kPageNodes: each runs, its
// node id box locked, until both joints are in Operation Enabled.
void startPages(QtTestBench& bench, TwoMotorCtlWidget& panel, QList<MotorItemWidget*>& pages) {
    for (int i = 0; i < 2; ++i) {
        auto* page =
            qobject_cast<MotorItemWidget*>(widget<QTabWidget>(panel, "tabWidget")->widget(i));
        QVERIFY(page);
        widget<QSpinBox>(*page, "spxID")->setValue(kPageNodes[i]);
        widget<QGroupBox>(*page, "gpxLoop")->setChecked(false);
        widget<QPushButton>(*page, "btnSend")->click();
        QCOMPARE(page->motorCtl()->getState()->getState(), ICtlState::Run);
        QVERIFY(!widget<QSpinBox>(*page, "spxID")->isEnabled());
        pages << page;
    }
    QTRY_VERIFY(operationEnabled(bench, kMoving) && operationEnabled(bench, kOther));
}

}  // namespace

class MotionSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        initCoreWithParamsIn(paramsDir);
        pdosOnTheJointsTimer();
    }
    void init() { freshStart(); }
    void cleanup() { closeAndBackToMaster(); }

    void updateAndStopGoToTheJointThatMoves() {
        TwoJoints joints;
        MainWindow window;
        ControlWidget& panel = panelOf(window);
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, true, true}));
        startVelocity(panel, "50000");
        QCOMPARE(state(), ICtlState::Run);
        QTRY_VERIFY(velocity(joints.bench, kMoving) > 40000);
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, false, false}));
        QCOMPARE(child<QLabel>(panel, "lbMotionJoint")->text(),
                 QString("运动中: 电机ID:3 (设备0)"));

        // Another joint becomes current (as the node box made it before it was locked).
        makeCurrent(joints.bench, kOther);
        takeFrames();
        edit(panel, "txtPV_vel")->setText("30000");
        press(panel, "btnUpdate");
        QCOMPARE(state(), ICtlState::Update);
        QList<CanMsgRecord> frames = takeFrames();
        QVERIFY(sdoWrites(frames, kMoving).contains("60FF:0=7530"));
        QCOMPARE(sdoRequests(frames, kOther), 0);
        QTRY_VERIFY(qAbs(velocity(joints.bench, kMoving) - 30000) < 1000);

        press(panel, "btnSend");
        QCOMPARE(state(), ICtlState::Stop);
        frames = takeFrames();
        QCOMPARE(sdoWrites(frames, kMoving).value(0), QString("6040:0=7"));
        QCOMPARE(sdoRequests(frames, kOther), 0);
        QCOMPARE(jointValue(joints.bench, kMoving, 0x6040, 0), 7u);
        QVERIFY(!operationEnabled(joints.bench, kMoving));
        QCOMPARE(jointValue(joints.bench, kOther, 0x6040, 0), 0u);
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, true, true}));
        QCOMPARE(child<QLabel>(panel, "lbMotionJoint")->text(), QString());
        QCOMPARE(joints.bench.presenter().texts(), QStringList());
    }

    void aStopThatFailsIsReportedAndCanBeRetried_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("closed adapter") << "closed";
        QTest::newRow("time-out") << "drop 100";
        QTest::newRow("abort") << "abort 0x6040:0";
    }

    void aStopThatFailsIsReportedAndCanBeRetried() {
        QFETCH(QString, fault);
        TwoJoints joints;
        MainWindow window;
        ControlWidget& panel = panelOf(window);
        startVelocity(panel, "50000");
        QTRY_VERIFY(velocity(joints.bench, kMoving) > 40000);
        std::optional<ProgramTimeout> silent;
        if (fault == "closed") {
            devManager()->close();
        } else {
            if (fault.startsWith("drop")) silent.emplace();
            QCOMPARE(joints.bench.sim().control("joint bus=0 node=3 " + fault.toStdString()),
                     std::string("ok"));
        }

        press(panel, "btnSend");
        QCOMPARE(joints.bench.presenter().texts(), QStringList{"执行失败"});
        QCOMPARE(state(), ICtlState::Run);
        QCOMPARE(buttonText(panel, "btnSend"), QString("停止"));
        QVERIFY(child<QPushButton>(panel, "btnSend")->isEnabled());
        QVERIFY(!widget<QComboBox>(panel, "cbxMode")->isEnabled());
        QVERIFY(operationEnabled(joints.bench, kMoving));

        if (fault == "closed")
            QVERIFY(devManager()->open(canableAt1000()));
        else
            QCOMPARE(joints.bench.sim().control("joint bus=0 node=3 clear"), std::string("ok"));
        // After a time-out the joint library lets the joint settle before it sends to it again:
        // Stop is pressed again once the joint answers.
        stopReachesTheJoint(joints.bench, panel);
        QCOMPARE(buttonText(panel, "btnSend"), QString("开始"));
        QCOMPARE(joints.bench.presenter().texts(), QStringList{"执行失败"});
    }

    void aLostAdapterIsReopenedAndTheMotionStopped_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("mode");
        QTest::newRow("unplugged, profile velocity") << "unplugged" << 2;
        QTest::newRow("unplugged, cyclic synchronous velocity") << "unplugged" << 7;
        QTest::newRow("simulator killed, profile velocity") << "killed" << 2;
        QTest::newRow("simulator killed, cyclic synchronous position") << "killed" << 6;
    }

    void aLostAdapterIsReopenedAndTheMotionStopped() {
        QFETCH(QString, loss);
        QFETCH(int, mode);
        TwoJoints joints;
        MainWindow window;
        ControlWidget& panel = panelOf(window);
        MenuBar& bar = *window.findChild<MenuBar*>();
        startMode(panel, mode);
        QCOMPARE(state(), ICtlState::Run);
        QTRY_VERIFY(operationEnabled(joints.bench, kMoving));
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, false, false}));

        loseAdapter(joints.bench, loss);
        press(panel, "btnSend");
        QCOMPARE(joints.bench.presenter().texts(), QStringList{"执行失败"});
        QCOMPARE(state(), ICtlState::Run);
        // The adapter may be closed now; the joint stays out of reach of the node box, the scan
        // and the zero point.
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, true, false}));

        // Back, but the program's handle is dead: Stop fails again until the adapter is reopened.
        bringAdapterBack(joints.bench, loss);
        press(panel, "btnSend");
        QCOMPARE(joints.bench.presenter().texts(), (QStringList{"执行失败", "执行失败"}));
        QCOMPARE(state(), ICtlState::Run);

        // Closing tries the stop once more (the handle is still dead) and names the joint.
        click(bar, "btnClose");
        QCOMPARE(deviceState(), IDeviceState::Close);
        QCOMPARE(joints.bench.presenter().texts(),
                 (QStringList{"执行失败", "执行失败", "执行失败"}));
        QVERIFY(child<QWidget>(bar, "btnConnect")->isEnabled());
        takeFrames();
        reopenFromTheMenuBar(joints.bench, bar);
        QCOMPARE(deviceState(), IDeviceState::Open);
        // No scan under the running motion: the current joint and the motion's stay as they were.
        QVERIFY(!motorMgr()->isScanning());
        QCOMPARE(motorMgr()->getCurrentId(), int(kMoving));
        QCOMPARE(state(), ICtlState::Run);
        QCOMPARE(child<QLabel>(panel, "lbMotionJoint")->text(),
                 QString("运动中: 电机ID:3 (设备0)"));

        stopReachesTheJoint(joints.bench, panel);
        // The old stream did not start again on the reopened adapter.
        QCOMPARE(setPointCount(takeFrames(), kMoving), 0);
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, true, true}));
        QCOMPARE(joints.bench.presenter().texts(),
                 (QStringList{"执行失败", "执行失败", "执行失败"}));
    }

    // After a failed stop no update counts until a stop has succeeded: it is refused and says so,
    // sends nothing, and the failed stop stays recorded with the adapter offered for closing,
    // whether the adapter is lost (the update's set-points could reach nothing) or the joint
    // answers again. Stop then still reaches the joint.
    void anUpdateAfterAFailedStopIsRefused_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("value");
        QTest::newRow("unplugged, cyclic synchronous velocity")
            << "unplugged" << int(ICtlMode::CSV) << "txtSPV_vel"
            << "5000000";
        QTest::newRow("unplugged, cyclic synchronous torque")
            << "unplugged" << int(ICtlMode::CST) << "txtSPT_torque"
            << "100";
        QTest::newRow("time-out, cyclic synchronous velocity")
            << "drop 100" << int(ICtlMode::CSV) << "txtSPV_vel"
            << "5000000";
    }

    void anUpdateAfterAFailedStopIsRefused() {
        QFETCH(QString, fault);
        QFETCH(int, mode);
        QFETCH(QString, editor);
        QFETCH(QString, value);
        TwoJoints joints;
        MainWindow window;
        ControlWidget& panel = panelOf(window);
        std::optional<ProgramTimeout> silent;
        startAndFailTheStop(joints.bench, panel, mode, fault, &silent);
        if (QTest::currentTestFailed()) return;
        QVERIFY(!streams(motorCtl()->getMode()));
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, true, false}));

        if (fault != "unplugged") {
            QCOMPARE(joints.bench.sim().control("joint bus=0 node=3 clear"), std::string("ok"));
            QTRY_VERIFY(answers(kMoving));
        }
        LogRecorder log("app");
        takeFrames();
        edit(panel, editor.toLatin1().constData())->setText(value);
        press(panel, "btnUpdate");
        QCOMPARE(joints.bench.presenter().texts(),
                 (QStringList{"执行失败",
                              "电机ID:3 (设备0)的上次停止失败,它可能仍在运动:请先停止,不能更新!"}));
        QCOMPARE(log.count("update refused: the last stop of joint 3 (device 0) failed"), 1);
        QCOMPARE(state(), ICtlState::Run);
        QVERIFY(motorCtl()->stopFailed());
        QVERIFY(!streams(motorCtl()->getMode()));
        QCOMPARE(setPointCount(takeFrames(), kMoving), 0);
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, true, false}));

        if (fault == "unplugged") {
            bringAdapterBack(joints.bench, fault);
            devManager()->close();
            QVERIFY(devManager()->open(canableAt1000()));
        }
        stopReachesTheJoint(joints.bench, panel);
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, true, true}));
    }

    // Two motions on the lost adapter (the two-motor panel's pages): the adapter stays locked
    // until the stop of each has failed; reopened, each page's Stop reaches its own joint.
    void aLostAdapterUnderTheTwoMotorPanel() {
        TwoJoints joints;
        MainWindow window;
        MenuBar& bar = *window.findChild<MenuBar*>();
        TwoMotorCtlWidget panel;
        QList<MotorItemWidget*> pages;
        startPages(joints.bench, panel, pages);
        if (QTest::currentTestFailed()) return;

        loseAdapter(joints.bench, "unplugged");
        // A page's failed stop is reported in a box of its own.
        joints.bench.modal().clear();
        widget<QPushButton>(*pages[0], "btnSend")->click();
        QCOMPARE(joints.bench.modal().events(ScriptedModal::Event::Type::Message).size(), 1);
        QVERIFY(!child<QWidget>(bar, "btnClose")->isEnabled());
        widget<QPushButton>(*pages[1], "btnSend")->click();
        QCOMPARE(joints.bench.modal().events(ScriptedModal::Event::Type::Message).size(), 2);
        QVERIFY(child<QWidget>(bar, "btnClose")->isEnabled());

        click(bar, "btnClose");
        bringAdapterBack(joints.bench, "unplugged");
        reopenFromTheMenuBar(joints.bench, bar);
        QCOMPARE(deviceState(), IDeviceState::Open);
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(answers(kPageNodes[i]));
            widget<QPushButton>(*pages[i], "btnSend")->click();
            QCOMPARE(pages[i]->motorCtl()->getState()->getState(), ICtlState::Stop);
            QCOMPARE(jointValue(joints.bench, kPageNodes[i], 0x6040, 0), 7u);
            QVERIFY(!operationEnabled(joints.bench, kPageNodes[i]));
        }
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, true, true}));
    }

    // 关闭设备 under a motion whose stop failed stops it again first: where the failure has passed
    // (one abort of the control word), the joint is stopped before the adapter closes.
    void closingTheAdapterStopsTheMotionFirst_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("cyclic synchronous velocity") << int(ICtlMode::CSV);
        QTest::newRow("profile velocity") << int(ICtlMode::PV);
        QTest::newRow("cyclic synchronous torque") << int(ICtlMode::CST);
    }

    void closingTheAdapterStopsTheMotionFirst() {
        QFETCH(int, mode);
        TwoJoints joints;
        MainWindow window;
        startAndFailTheStop(joints.bench, panelOf(window), mode, "abort 0x6040:0 times 1");
        if (QTest::currentTestFailed()) return;
        QCOMPARE(lockedWidgets(window), (QList<bool>{false, false, true, false}));

        joints.bench.modal().clear();
        click(*window.findChild<MenuBar*>(), "btnClose");
        QCOMPARE(deviceState(), IDeviceState::Close);
        QCOMPARE(state(), ICtlState::Stop);
        QCOMPARE(jointValue(joints.bench, kMoving, 0x6040, 0), 7u);
        QVERIFY(!operationEnabled(joints.bench, kMoving));
        QCOMPARE(joints.bench.presenter().texts(), QStringList{"执行失败"});
        QCOMPARE(joints.bench.modal().events(ScriptedModal::Event::Type::Message).size(), 0);
        QCOMPARE(lockedWidgets(window), (QList<bool>{true, true, false, true}));
    }

    // Where the stop fails again the adapter closes all the same, and the log and a box name the
    // joint that may still move; opened again, Stop reaches it.
    void closingTheAdapterNamesAJointItCouldNotStop_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unplugged") << "unplugged";
        QTest::newRow("aborted twice") << "abort 0x6040:0 times 2";
    }

    void closingTheAdapterNamesAJointItCouldNotStop() {
        QFETCH(QString, fault);
        TwoJoints joints;
        MainWindow window;
        ControlWidget& panel = panelOf(window);
        MenuBar& bar = *window.findChild<MenuBar*>();
        startAndFailTheStop(joints.bench, panel, ICtlMode::CSV, fault);
        if (QTest::currentTestFailed()) return;

        LogRecorder log("app");
        joints.bench.modal().clear();
        click(bar, "btnClose");
        QCOMPARE(deviceState(), IDeviceState::Close);
        QCOMPARE(joints.bench.presenter().texts(), (QStringList{"执行失败", "执行失败"}));
        QCOMPARE(log.count("closing the adapter: the stop of joint 3 (device 0) was not "
                           "confirmed; the joint may still move"),
                 1);
        const QList<ScriptedModal::Event> boxes =
            joints.bench.modal().events(ScriptedModal::Event::Type::Message);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, IModal::Kind::Warning);
        QCOMPARE(boxes[0].title, QString("提示"));
        QCOMPARE(boxes[0].text,
                 QString("设备已关闭,但以下电机的停止未确认,可能仍在运动(打开设备后请再次停止):\n"
                         "电机ID:3 (设备0)"));
        QCOMPARE(state(), ICtlState::Run);
        QVERIFY(motorCtl()->stopFailed());
        if (fault != "unplugged") QVERIFY(operationEnabled(joints.bench, kMoving));

        if (fault == "unplugged") bringAdapterBack(joints.bench, fault);
        reopenFromTheMenuBar(joints.bench, bar);
        QCOMPARE(deviceState(), IDeviceState::Open);
        stopReachesTheJoint(joints.bench, panel);
    }

    // The two-motor panel's motions count as the application's: 关闭设备 stops each page's motion
    // on its own joint before the adapter closes.
    void closingTheAdapterStopsTheTwoMotorPanelsMotions() {
        TwoJoints joints;
        MainWindow window;
        MenuBar& bar = *window.findChild<MenuBar*>();
        TwoMotorCtlWidget panel;
        QList<MotorItemWidget*> pages;
        startPages(joints.bench, panel, pages);
        if (QTest::currentTestFailed()) return;
        for (int i = 0; i < 2; ++i) {
            const std::string node = std::to_string(kPageNodes[i]);
            QCOMPARE(
                joints.bench.sim().control("joint bus=0 node=" + node + " abort 0x6040:0 times 1"),
                std::string("ok"));
            widget<QPushButton>(*pages[i], "btnSend")->click();
            QVERIFY(pages[i]->motorCtl()->stopFailed());
        }
        QVERIFY(child<QWidget>(bar, "btnClose")->isEnabled());

        joints.bench.modal().clear();
        click(bar, "btnClose");
        QCOMPARE(deviceState(), IDeviceState::Close);
        QCOMPARE(joints.bench.modal().events(ScriptedModal::Event::Type::Message).size(), 0);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(pages[i]->motorCtl()->getState()->getState(), ICtlState::Stop);
            QCOMPARE(jointValue(joints.bench, kPageNodes[i], 0x6040, 0), 7u);
            QVERIFY(!operationEnabled(joints.bench, kPageNodes[i]));
        }
    }

    void closingTheWindowStopsTheMotion_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("profile velocity") << 2;
        QTest::newRow("profile torque") << 4;
        QTest::newRow("cyclic synchronous velocity") << 7;
        QTest::newRow("impedance") << 9;
        QTest::newRow("looping impedance") << 10;
    }

    void closingTheWindowStopsTheMotion() {
        QFETCH(int, mode);
        TwoJoints joints;
        MainWindow window;
        window.show();
        startMode(panelOf(window), mode);
        QCOMPARE(state(), ICtlState::Run);
        QTRY_VERIFY(operationEnabled(joints.bench, kMoving));
        // Another joint current: the motion's own joint is stopped.
        makeCurrent(joints.bench, kOther);
        QVERIFY(window.close());
        QCOMPARE(state(), ICtlState::Stop);
        QCOMPARE(jointValue(joints.bench, kMoving, 0x6040, 0), 7u);
        QVERIFY(!operationEnabled(joints.bench, kMoving));
        QCOMPARE(joints.bench.presenter().texts(), QStringList());
    }

    void closingTheTwoMotorPanelStopsItsJoints() {
        TwoJoints joints;
        TwoMotorCtlWidget panel;
        panel.show();
        QList<MotorItemWidget*> pages;
        startPages(joints.bench, panel, pages);
        if (QTest::currentTestFailed()) return;
        QVERIFY(panel.close());
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(pages[i]->motorCtl()->getState()->getState(), ICtlState::Stop);
            QCOMPARE(jointValue(joints.bench, kPageNodes[i], 0x6040, 0), 7u);
            QVERIFY(!operationEnabled(joints.bench, kPageNodes[i]));
        }
    }

private:
    QTemporaryDir paramsDir;
};

VK_QTEST_MAIN(MotionSafetyTest)
#include "motionsafety_test.moc"

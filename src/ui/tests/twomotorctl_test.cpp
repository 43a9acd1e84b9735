// The two-motor panel: its two tabs with their node ids (1..127), and two joints on one simulated
// bus driven side by side, each tab with its own motor manager and control: profile position to
// each tab's own targets, updated (also after the loop group was ticked meanwhile) and stopped
// independently; whole numbers beyond a float's reaching the joint as typed; the looping profile
// position on both; refused texts and values (named in their box, nothing on the bus) and the
// control's error box and messages.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "busframes.h"
#include "controlpaneltestsupport.h"
#include "imotorctl.h"
#include "motoritemwidget.h"
#include "twomotorctlwidget.h"
#include "windowtestsupport.h"

namespace {

MotorItemWidget* tab(TwoMotorCtlWidget& panel, int index) {
    auto* page =
        qobject_cast<MotorItemWidget*>(widget<QTabWidget>(panel, "tabWidget")->widget(index));
    if (!page) qFatal("no tab %d", index);
    return page;
}

qint64 position(QtTestBench& bench, quint8 node) {
    return inspectJoint(bench, node,
                        [](const simjoint::ObjectDictionary& od) { return od.getInt(0x6064, 0); });
}

// A quick move to target, profile position alone.
void setTarget(MotorItemWidget& page, const char* target) {
    widget<QGroupBox>(page, "gpxLoop")->setChecked(false);
    edit(page, "txtPP_pos")->setText(target);
    edit(page, "txtPP_vel")->setText("500000");
    edit(page, "txtPP_accVel")->setText("4000000");
    edit(page, "txtPP_decVel")->setText("4000000");
}

// Tabs not in front get no mouse events: the button is clicked as a whole.
void press(MotorItemWidget& page, const char* button) {
    widget<QPushButton>(page, button)->click();
}

ICtlState::State stateOf(MotorItemWidget& page) { return page.motorCtl()->getState()->getState(); }

}  // namespace

class TwoMotorCtlTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void init() { freshStart(); }
    void cleanup() { closeAndBackToMaster(); }

    void tabsHoldTheirJoints() {
        TwoMotorCtlWidget panel;
        auto* tabs = widget<QTabWidget>(panel, "tabWidget");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("控制0"));
        QCOMPARE(tabs->tabText(1), QString("控制1"));
        for (int i = 0; i < 2; ++i) {
            MotorItemWidget* page = tab(panel, i);
            auto* id = widget<QSpinBox>(*page, "spxID");
            QCOMPARE(id->value(), i + 1);
            QCOMPARE(id->minimum(), 1);
            QCOMPARE(id->maximum(), 127);
            QVERIFY(widget<QGroupBox>(*page, "gpxLoop")->isChecked());
            QCOMPARE(buttonText(*page, "btnSend"), QString("开始"));
            QVERIFY(!widget<QPushButton>(*page, "btnUpdate")->isEnabled());
            QCOMPARE(page->motorCtl()->getMode()->getModeId(), int(ICtlMode::PP));
            QVERIFY(page->motorCtl() != motorCtl());
        }
        QCOMPARE(edit(*tab(panel, 0), "txtPP_pos_2")->text(), QString("2000000"));
    }

    void twoJointsMoveSideBySide() {
        QtTestBench bench({"--joints", "0:1,2"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        TwoMotorCtlWidget panel;
        MotorItemWidget& first = *tab(panel, 0);
        MotorItemWidget& second = *tab(panel, 1);
        setTarget(first, "30000");
        setTarget(second, "-20000");
        press(first, "btnSend");
        press(second, "btnSend");
        for (MotorItemWidget* page : {&first, &second}) {
            QCOMPARE(stateOf(*page), ICtlState::Run);
            QCOMPARE(buttonText(*page, "btnSend"), QString("停止"));
            QVERIFY(widget<QPushButton>(*page, "btnUpdate")->isEnabled());
        }
        QCOMPARE(first.motorCtl()->getMotorMgr()->getCurrentId(), 1);
        QCOMPARE(second.motorCtl()->getMotorMgr()->getCurrentId(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(
            qAbs(position(bench, 1) - 30000) <= 500 && qAbs(position(bench, 2) + 20000) <= 500,
            10000);

        // The first tab takes a new target, also with its loop group checked meanwhile (the
        // running mode takes it); the second keeps running as it was.
        widget<QGroupBox>(first, "gpxLoop")->setChecked(true);
        edit(first, "txtPP_pos")->setText("5000");
        press(first, "btnUpdate");
        QCOMPARE(stateOf(first), ICtlState::Update);
        QCOMPARE(first.motorCtl()->getMode()->getModeId(), int(ICtlMode::PP));
        QCOMPARE(stateOf(second), ICtlState::Run);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(position(bench, 1) - 5000) <= 500, 10000);
        QVERIFY(qAbs(position(bench, 2) + 20000) <= 500);

        press(first, "btnSend");
        QCOMPARE(stateOf(first), ICtlState::Stop);
        QCOMPARE(stateOf(second), ICtlState::Run);
        QCOMPARE(buttonText(first, "btnSend"), QString("开始"));
        QVERIFY(!widget<QPushButton>(first, "btnUpdate")->isEnabled());
        QCOMPARE(widget<QLabel>(first, "lbInfo")->text(), QString("控制停止!"));
        press(second, "btnSend");
        QCOMPARE(stateOf(second), ICtlState::Stop);
        QCOMPARE(scriptedModal().events().size(), 0);
    }

    // What is typed reaches the joint as typed, whole numbers beyond a float's among them (held
    // where it stands, the joint moves nowhere).
    void typedWholeNumbersReachTheJoint() {
        QtTestBench bench({"--joints", "0:1", "--set", "0x6072:0=10", "--set", "0x6065:0=0"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        TwoMotorCtlWidget panel;
        MotorItemWidget& page = *tab(panel, 0);
        widget<QGroupBox>(page, "gpxLoop")->setChecked(false);
        edit(page, "txtPP_pos")->setText("-16777217");
        edit(page, "txtPP_vel")->setText("2147483647");
        edit(page, "txtPP_accVel")->setText("4294967295");
        edit(page, "txtPP_decVel")->setText("16777217");
        takeFrames();
        press(page, "btnSend");
        QCOMPARE(stateOf(page), ICtlState::Run);
        const QStringList writes = sdoWrites(takeFrames(), 1);
        for (const char* write :
             {"607A:0=FEFFFFFF", "6081:0=7FFFFFFF", "6083:0=FFFFFFFF", "6084:0=1000001"})
            QVERIFY2(writes.contains(write), qPrintable(writes.join(QLatin1Char(' '))));
        press(page, "btnSend");
        QCOMPARE(stateOf(page), ICtlState::Stop);
        QCOMPARE(scriptedModal().events().size(), 0);
    }

    void loopingProfilePositionSideBySide() {
        QtTestBench bench({"--joints", "0:1,2"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        TwoMotorCtlWidget panel;
        for (int i = 0; i < 2; ++i) {
            MotorItemWidget& page = *tab(panel, i);
            widget<QSpinBox>(page, "spxLoopCnt")->setValue(3);
            press(page, "btnSend");
            QCOMPARE(stateOf(page), ICtlState::Run);
            QCOMPARE(page.motorCtl()->getMode()->getModeId(), int(ICtlMode::LoopPP));
            QVERIFY(!widget<QPushButton>(page, "btnUpdate")->isEnabled());
            QCOMPARE(settings()->value("LPP/LoopCnt").toInt(), 3);
            QCOMPARE(settings()->value("LPP/TargetPos2").toFloat(), 2000000.0f);
        }
        // Both joints leave their first position on their way between the targets.
        QTRY_VERIFY_WITH_TIMEOUT(position(bench, 1) > 1000 && position(bench, 2) > 1000, 10000);
        for (int i = 0; i < 2; ++i) {
            press(*tab(panel, i), "btnSend");
            QCOMPARE(stateOf(*tab(panel, i)), ICtlState::Stop);
        }
    }

    void refusedTextsAndErrorsShowTheirBoxes() {
        QtTestBench bench({"--joints", "0:1,2"});
        TwoMotorCtlWidget panel;
        MotorItemWidget& page = *tab(panel, 0);
        setTarget(page, "1000");
        edit(page, "txtPP_vel")->setText("-5");
        press(page, "btnSend");
        edit(page, "txtPP_vel")->setText("fast");
        press(page, "btnSend");
        QCOMPARE(stateOf(page), ICtlState::Stop);
        QVERIFY(!settings()->value("PP/Vel").isValid());

        // No adapter open: the mode's first call fails and its control shows the error.
        edit(page, "txtPP_vel")->setText("1000");
        press(page, "btnSend");
        QCOMPARE(stateOf(page), ICtlState::Stop);
        const QList<ScriptedModal::Event> events = scriptedModal().events();
        QCOMPARE(events.size(), 3);
        QCOMPARE(events[0].text, QString("速度不能为负数!"));
        QCOMPARE(events[1].text, QString("速度的输入\"fast\"不是有效的数值!"));
        QCOMPARE(events[2].kind, IModal::Kind::Warning);
        QVERIFY(!events[2].parent);
        QCOMPARE(events[2].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QVERIFY(!events[2].text.isEmpty());
        for (const ScriptedModal::Event& e : events) QCOMPARE(e.title, QString("提示"));
    }

    // Values the modes would refuse, with the adapter open: the box names the field, nothing is
    // stored and nothing but the page's reads of the joint's information reaches the bus.
    void refusedValuesAreNamedAndNeverSent_data() {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::newRow("speed nan") << false << "txtPP_vel"
                                   << "nan"
                                   << "速度的输入\"nan\"不是有效的数值!"
                                   << "PP/Vel";
        QTest::newRow("acceleration 0") << false << "txtPP_accVel"
                                        << "0"
                                        << "加速度必须大于0!"
                                        << "PP/Acc";
        QTest::newRow("target 1e12")
            << false << "txtPP_pos"
            << "1e12"
            << "目标位置的值1000000000000超出范围[-2147483648, 2147483647]!"
            << "PP/TargetPos";
        QTest::newRow("looping, second deceleration inf") << true << "txtPP_decVel_2"
                                                          << "inf"
                                                          << "减速度的输入\"inf\"不是有效的数值!"
                                                          << "LPP/Dec2";
        QTest::newRow("looping, speed 5e9") << true << "txtPP_vel"
                                            << "5e9"
                                            << "速度的值5000000000超出范围[0, 4294967295]!"
                                            << "LPP/Vel";
    }

    void refusedValuesAreNamedAndNeverSent() {
        QFETCH(bool, loop);
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(QString, key);
        QtTestBench bench({"--joints", "0:1,2"});
        CloseDeviceAtEnd closeAtEnd;
        QVERIFY(devManager()->open(canableAt1000()));
        TwoMotorCtlWidget panel;
        MotorItemWidget& page = *tab(panel, 0);
        setTarget(page, "1000");
        widget<QGroupBox>(page, "gpxLoop")->setChecked(loop);
        edit(page, editor.toLatin1().constData())->setText(text);
        BusListener bus(bench);

        press(page, "btnSend");
        QCOMPARE(stateOf(page), ICtlState::Stop);
        const QList<ScriptedModal::Event> events = scriptedModal().events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().text, message);
        QVERIFY(!settings()->value(key).isValid());
        // Send reads the joint's information before anything else: reads only.
        const std::vector<simbus::Frame> sent = bus.programFrames();
        const simbus::Frame* other = BusListener::firstNotARead(sent);
        QVERIFY2(!other, other ? qPrintable(QString::number(other->id, 16)) : "");
        QCOMPARE(jointValue(bench, 1, 0x6040, 0), 0u);
        QVERIFY(bench.presenter().presented().isEmpty());
    }
};

VK_QTEST_MAIN(TwoMotorCtlTest)
#include "twomotorctl_test.moc"

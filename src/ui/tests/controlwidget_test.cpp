// The control panel against a simulated joint: each page starts its mode (mode ids 0 to 10
// through the loop boxes) with the page's values, updates and stops it, the captions and enabled
// states following the control state (the looping profile modes offer no Update; the looping
// impedance mode's Update stores the values and leaves the loop its legs); a refused start keeps
// the idle look; refused values are named and move nothing; Update after a loop box was toggled
// while running goes to the running mode; the MIT page switches the working mode Master
// <-> Mit and its extension box selects the MIT frame protocol, which a new panel shows without
// setting.
#include "controlwidget.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include "busframes.h"
#include "controlpaneltestsupport.h"
#include "imitprotocol.h"
#include "imitprotocolmgr.h"
#include "windowtestsupport.h"

namespace {

constexpr quint8 kNode = 3;

IMitProtocolMgr* mitMgr() { return ControlManager::getInstance().getMitProtocolMgr(); }
IWorkingMode::Mode workingMode() {
    return ControlManager::getInstance().getPDOManager()->getWorkingMode()->getMode();
}

qint64 jointObject(QtTestBench& bench, quint16 index) {
    return inspectJoint(bench, kNode,
                        [=](const simjoint::ObjectDictionary& od) { return od.getInt(index, 0); });
}

// Joint 3 selected on the open adapter (its PDOs not set up); the adapter closed at the end.
// Declare the panel after it.
struct SelectedJoint {
    SelectedJoint() { selectJoint(kNode); }
    QtTestBench bench{std::vector<std::string>{"--joints", "0:3"}};
    CloseDeviceAtEnd closeAtEnd;
    StopMotionAtEnd stopAtEnd;
};

struct Look {
    QString send;
    bool modeEnabled;
    bool updateEnabled;
};

Look lookOf(const QObject& panel) {
    return {buttonText(panel, "btnSend"), widget<QComboBox>(panel, "cbxMode")->isEnabled(),
            widget<QPushButton>(panel, "btnUpdate")->isEnabled()};
}

#define COMPARE_LOOK(panel, sendText, modeOn, updateOn) \
    do {                                                \
        const Look look = lookOf(panel);                \
        QCOMPARE(look.send, QString(sendText));         \
        QCOMPARE(look.modeEnabled, modeOn);             \
        QCOMPARE(look.updateEnabled, updateOn);         \
    } while (false)

void press(const QObject& panel, const char* button) {
    QTest::mouseClick(widget<QPushButton>(panel, button), Qt::LeftButton);
}

// The 16-bit position field of an impedance command within the joint's limits -12.5..12.5 rad.
qint64 positionField(double rad) { return qint64((rad + 12.5) * 65535 / 25); }

}  // namespace

class ControlWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        initCore();
        pdosOnTheJointsTimer();
    }
    void init() { freshStart(); }
    void cleanup() {
        if (motorCtl()->getState()->getState() != ICtlState::Stop) motorCtl()->stop();
        closeAndBackToMaster();
    }

    void eachPageRunsItsMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("operationMode");  // what the joint is put into
        QTest::addColumn<bool>("updatable");     // Update enabled while it runs
        QTest::addColumn<bool>("takesUpdates");
        const struct {
            const char* name;
            int mode, operationMode;
            bool updatable, takesUpdates;
        } rows[] = {
            {"profile position", 0, 1, true, true},
            {"looping profile position", 1, 1, false, false},
            {"profile velocity", 2, 3, true, true},
            {"looping profile velocity", 3, 3, false, false},
            {"profile torque", 4, 4, true, true},
            {"interpolated position", 5, 7, true, true},
            {"cyclic synchronous position", 6, 8, true, true},
            {"cyclic synchronous velocity", 7, 9, true, true},
            {"cyclic synchronous torque", 8, 10, true, true},
            {"impedance", 9, 11, true, true},
            // Offers Update, which stores the values for the next start; the loop keeps its legs.
            {"looping impedance", 10, 11, true, false},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.mode << r.operationMode << r.updatable << r.takesUpdates;
    }

    void eachPageRunsItsMode() {
        QFETCH(int, mode);
        QFETCH(int, operationMode);
        QFETCH(bool, updatable);
        QFETCH(bool, takesUpdates);
        SelectedJoint joint;
        ControlWidget panel;
        const ModePage where = pageOf(mode);
        choosePage(panel, where.page);
        if (where.loopBox) widget<QCheckBox>(panel, where.loopBox)->click();
        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        QCOMPARE(motorCtl()->getMode()->getModeId(), mode);
        COMPARE_LOOK(panel, "停止", false, updatable);
        QTRY_COMPARE(jointObject(joint.bench, 0x6060), qint64(operationMode));
        // What the page sent is what it shows at the next start of the program.
        for (const QString& key : keysOf(mode))
            QVERIFY2(settings()->value(key).isValid(), qPrintable(key));

        if (updatable) {
            press(panel, "btnUpdate");
            QCOMPARE(motorCtl()->getState()->getState(),
                     takesUpdates ? ICtlState::Update : ICtlState::Run);
            QCOMPARE(motorCtl()->getMode()->getModeId(), mode);
            COMPARE_LOOK(panel, "停止", false, true);
        }

        takeFrames();
        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        COMPARE_LOOK(panel, "开始", true, false);
        const QStringList writes = sdoWrites(takeFrames(), kNode);
        QVERIFY(!writes.isEmpty());
        QCOMPARE(writes.last(), QString("6040:0=7"));
        if (takesUpdates) QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }

    // The values sent arrive: profile position moves the joint to the typed target.
    void profilePositionMovesToTheTypedTarget() {
        SelectedJoint joint;
        ControlWidget panel;
        edit(panel, "txtPP_pos")->setText("40000");
        edit(panel, "txtPP_vel")->setText("500000");
        edit(panel, "txtPP_accVel")->setText("4000000");
        edit(panel, "txtPP_decVel")->setText("4000000");
        press(panel, "btnSend");
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointObject(joint.bench, 0x6064) - 40000) <= 500, 10000);
        edit(panel, "txtPP_pos")->setText("-25000");
        press(panel, "btnUpdate");
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(jointObject(joint.bench, 0x6064) + 25000) <= 500, 10000);
        QCOMPARE(settings()->value("PP/TargetPos").toFloat(), -25000.0f);
        press(panel, "btnSend");
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }

    // The looping impedance mode keeps Update while it runs: pressing it stores the page's values
    // for the next start, and the running loop keeps its legs, as the log says.
    void loopingImpedanceUpdateStoresTheValuesAndKeepsTheLegs() {
        SelectedJoint joint;
        QVERIFY(mitMgr()->setProtocol(0));
        ControlWidget panel;
        choosePage(panel, 7);
        widget<QCheckBox>(panel, "cbxTPFixLoop")->click();
        const std::pair<const char*, const char*> typed[] = {
            {"txtTP_ipv", "2"},      {"txtTP_LoopTime", "0.4"}, {"txtTP_pos", "0.3"},
            {"txtTP_pos_2", "-0.3"}, {"txtTP_vel", "20"},       {"txtTP_vel_2", "20"},
            {"txtTP_acc", "400"},    {"txtTP_acc_2", "400"},    {"txtTP_Dec", "400"},
            {"txtTP_Dec_2", "400"},  {"txtTP_cur", "0"},        {"txtTP_cur_2", "0"},
            {"txtTP_kp", "100"},     {"txtTP_kp_2", "100"},     {"txtTP_kd", "2"},
            {"txtTP_kd_2", "2"}};
        for (const auto& [name, text] : typed) edit(panel, name)->setText(text);
        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        QCOMPARE(motorCtl()->getMode()->getModeId(), int(ICtlMode::LoopMIT));
        const ICtlMode* running = motorCtl()->getMode();
        COMPARE_LOOK(panel, "停止", false, true);

        edit(panel, "txtTP_pos")->setText("0.6");
        edit(panel, "txtTP_pos_2")->setText("-0.6");
        LogRecorder log("app");
        takeFrames();
        press(panel, "btnUpdate");
        QCOMPARE(settings()->value("LMIT/TargetPos").toFloat(), 0.6f);
        QCOMPARE(settings()->value("LMIT/TargetPos2").toFloat(), -0.6f);
        QCOMPARE(motorCtl()->getMode(), running);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        COMPARE_LOOK(panel, "停止", false, true);
        QCOMPARE(log.count("the running loop keeps its legs until the next start"), 1);
        QVERIFY(scriptedModal().events().isEmpty());

        // Both legs once more, between the positions of the start. Every command is looked at in
        // order (the legs are short against the delay: a loaded machine drops ticks, which stretch
        // them); once a target is found, asking for it again (as QTRY does) finds it at once.
        QList<qint64> fields;
        int looked = 0;
        double found = 0;
        const auto commandedNear = [&](double rad) {
            if (found == rad) return true;
            for (const CanMsgRecord& frame : sentOnly(takeFrames())) {
                if (!frame.extended && frame.id == 0x200u + kNode && frame.data.size() == 8)
                    fields << (quint8(frame.data.at(0)) << 8 | quint8(frame.data.at(1)));
            }
            while (looked < fields.size()) {
                if (qAbs(fields[looked++] - positionField(rad)) <= 1) {
                    found = rad;
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(-0.3), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(commandedNear(0.3), 10000);
        for (const qint64 field : fields)
            QVERIFY(field >= positionField(-0.3) - 1 && field <= positionField(0.3) + 1);

        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }

    void refusedStartKeepsTheIdleLook() {
        QtTestBench bus({"--joints", "0:3"});
        ControlWidget panel;  // no adapter open: the mode's first call fails
        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        COMPARE_LOOK(panel, "开始", true, false);
        QCOMPARE(bus.presenter().texts().size(), 1);
        // The settings hold the values sent all the same.
        QVERIFY(settings()->value("PP/TargetPos").isValid());
    }

    // A value the panel sees the mode would refuse is refused in the panel's own box; a value
    // beyond the joint's impedance limits, which only the mode reads, by the mode. Both name the
    // field, and the joint gets nothing but the reads of those limits.
    void refusedValuesMoveNothing_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("byPanel");  // else by the mode, after reading the limits
        QTest::newRow("torque slope inf") << 2 << false << "txtPT_slope"
                                          << "inf"
                                          << "力矩斜率的输入\"inf\"不是有效的数值!" << true;
        QTest::newRow("impedance stiffness nan") << 7 << false << "txtTP_kp"
                                                 << "nan"
                                                 << "Kp的输入\"nan\"不是有效的数值!" << true;
        QTest::newRow("impedance target 1e30")
            << 7 << false << "txtTP_pos"
            << "1e30"
            << "目标位置的值1e+30超出范围[-12.5, 12.5]!" << false;
        QTest::newRow("looping impedance second damping 1e30")
            << 7 << true << "txtTP_kd_2"
            << "1e30"
            << "Kd的值1e+30超出范围[0, 5]!" << false;
    }

    void refusedValuesMoveNothing() {
        QFETCH(int, page);
        QFETCH(bool, loop);
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, byPanel);
        SelectedJoint joint;
        ControlWidget panel;
        choosePage(panel, page);
        if (loop) widget<QCheckBox>(panel, loopBoxOfPage(page))->click();
        const QByteArray name = editor.toLatin1();
        edit(panel, name.constData())->setText(text);
        BusListener bus(joint.bench);

        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        COMPARE_LOOK(panel, "开始", true, false);
        const std::vector<simbus::Frame> sent = bus.programFrames();
        const QList<ScriptedModal::Event> boxes = scriptedModal().events();
        if (byPanel) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().text, message);
            QVERIFY(joint.bench.presenter().texts().isEmpty());
            QVERIFY(sent.empty());
        } else {
            QVERIFY(boxes.isEmpty());
            QTRY_COMPARE(joint.bench.presenter().texts(), QStringList{message});
            QVERIFY(BusListener::onlyReadsOf(sent, kNode, 0x2140, 10));
        }
        QCOMPARE(jointObject(joint.bench, 0x6040), qint64(0));
    }

    // Toggling the running page's loop box changes neither the running mode nor its keys.
    void updateAfterToggledLoopBoxGoesToTheRunningMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("otherKey");  // the key of the looping mode, never sent
        QTest::newRow("profile position") << 0 << "txtPP_pos"
                                          << "PP/TargetPos"
                                          << "LPP/TargetPos";
        QTest::newRow("profile velocity") << 2 << "txtPV_vel"
                                          << "PV/TargetVel"
                                          << "LPV/TargetVel";
        QTest::newRow("impedance") << 9 << "txtTP_pos"
                                   << "MIT/TargetPos"
                                   << "LMIT/TargetPos";
    }

    void updateAfterToggledLoopBoxGoesToTheRunningMode() {
        QFETCH(int, mode);
        QFETCH(QString, editor);
        QFETCH(QString, key);
        QFETCH(QString, otherKey);
        SelectedJoint joint;
        ControlWidget panel;
        const ModePage where = pageOf(mode);
        choosePage(panel, where.page);
        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        ICtlMode* running = motorCtl()->getMode();

        auto* box = widget<QCheckBox>(panel, loopBoxOfPage(where.page));
        box->click();
        const QByteArray name = editor.toLatin1();
        edit(panel, name.constData())->setText("1.5");
        press(panel, "btnUpdate");
        QCOMPARE(motorCtl()->getMode(), running);
        QCOMPARE(motorCtl()->getMode()->getModeId(), mode);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Update);
        QCOMPARE(settings()->value(key).toFloat(), 1.5f);
        QVERIFY(!settings()->value(otherKey).isValid());
        QCOMPARE(settings()->value(kLoopKeys[where.page == 0   ? 0
                                             : where.page == 1 ? 1
                                                               : 2]),
                 QVariant(true));
        COMPARE_LOOK(panel, "停止", false, true);

        press(panel, "btnSend");
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }

    void mitPageSwitchesTheWorkingMode_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("after");
        QTest::newRow("Master to the MIT page")
            << int(IWorkingMode::Master) << 7 << int(IWorkingMode::Mit);
        QTest::newRow("Mit to another page")
            << int(IWorkingMode::Mit) << 2 << int(IWorkingMode::Master);
        QTest::newRow("Master stays on another page")
            << int(IWorkingMode::Master) << 3 << int(IWorkingMode::Master);
        QTest::newRow("Custom stays on the MIT page")
            << int(IWorkingMode::Custom) << 7 << int(IWorkingMode::Custom);
        QTest::newRow("Listen stays on the MIT page")
            << int(IWorkingMode::Listen) << 7 << int(IWorkingMode::Listen);
        QTest::newRow("Custom stays on another page")
            << int(IWorkingMode::Custom) << 1 << int(IWorkingMode::Custom);
    }

    void mitPageSwitchesTheWorkingMode() {
        QFETCH(int, before);
        QFETCH(int, page);
        QFETCH(int, after);
        SelectedJoint joint;
        ControlWidget panel;
        // Away from page 0 first, so that leaving for page 0 is a change too.
        choosePage(panel, page == 7 ? 1 : 7);
        IPDOManager* pdo = ControlManager::getInstance().getPDOManager();
        pdo->setWorkingMode(IWorkingMode::Mode(before));
        QSignalSpy reloaded(pdo, &IPDOManager::pdoConfigUpdated);
        choosePage(panel, page);
        QCOMPARE(widget<QStackedWidget>(panel, "stackedWidget")->currentIndex(), page);
        QCOMPARE(int(workingMode()), after);
        QCOMPARE(reloaded.size(), before == after ? 0 : 1);
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }

    void panelBuiltInMitModeGoesBackToMaster() {
        SelectedJoint joint;
        ControlManager::getInstance().getPDOManager()->setWorkingMode(IWorkingMode::Mit);
        ControlWidget panel;
        QCOMPARE(workingMode(), IWorkingMode::Master);
    }

    void extensionBoxSelectsTheMitProtocol() {
        SelectedJoint joint;
        ControlWidget panel;
        choosePage(panel, 7);
        auto* expand = widget<QCheckBox>(panel, "cbxMitExpand");
        expand->click();
        QCOMPARE(mitMgr()->getProtocol()->getType(), 1);
        QCOMPARE(settings()->value("Mit/Protocol").toInt(), 1);
        QCOMPARE(workingMode(), IWorkingMode::Mit);

        // A panel built now shows the protocol without setting it again.
        const IMitProtocol* current = mitMgr()->getProtocol().get();
        ControlWidget second;
        QVERIFY(widget<QCheckBox>(second, "cbxMitExpand")->isChecked());
        QCOMPARE(mitMgr()->getProtocol().get(), current);

        expand->click();
        QCOMPARE(mitMgr()->getProtocol()->getType(), 0);
        QCOMPARE(settings()->value("Mit/Protocol").toInt(), 0);
        QCOMPARE(workingMode(), IWorkingMode::Mit);
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
    }
};

VK_QTEST_MAIN(ControlWidgetTest)
#include "controlwidget_test.moc"

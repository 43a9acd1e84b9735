// The connection dialog against a simulated joint: its preset from the managers and the
// settings, the read-dictionary box following the working mode, confirming (the five settings
// stored, the working mode set - Mit kept -, adapter 0 opened, the dialog closed, the scan
// started and the joint found), a failed open reported with the dialog kept, a trigger way left
// unchosen, and cancel changing nothing.
#include "connectdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>

#include "ipdomanager.h"
#include "isettings.h"
#include "sharedtables.h"
#include "windowtestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Each helper goes through the ControlManager singleton on every call, so it always reaches the
// bench in use.
ISettings* settings() { return ControlManager::getInstance().getSettings(); }
IPDOManager* pdoManager() { return ControlManager::getInstance().getPDOManager(); }
IWorkingMode::Mode workingMode() { return pdoManager()->getWorkingMode()->getMode(); }

QRadioButton* radio(QWidget& dialog, const char* name) { return child<QRadioButton>(dialog, name); }
QCheckBox* readParas(QWidget& dialog) { return child<QCheckBox>(dialog, "cbxIsReadParas"); }

// storedSettings returns the values in this order, so confirmStoresOpensAndScans expects {false,
// 20, 30, 7, 0}: read-dictionary off in listen mode, plot flush 20, plot retention 30, sampling
// period 7 from spxPDOFlush, and trigger way 0 from rbtnTime.
const QStringList kSettingKeys = {Keys::SDOParas::IsReadDict, Keys::Plot::FlushInterval,
                                  Keys::Plot::RetentionTime, Keys::PDO::SamplingPeriod,
                                  Keys::PDO::TrigerWay};

QVariantList storedSettings() {
    QVariantList values;
    for (const QString& key : kSettingKeys) values << settings()->value(key);
    return values;
}

}  // namespace

class ConnectDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void cleanup() { closeAndBackToMaster(); }

    // Runs first, on the settings file the core started with (empty).
    void firstStartShowsTheDefaults() {
        // This depends on running before any slot that stores settings.
        QtTestBench bench({"--no-joints"});
        ConnectDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("联机设置"));
        QVERIFY(radio(dialog, "rbtnCommon")->isChecked());
        QVERIFY(radio(dialog, "rbtnSync")->isChecked());
        QVERIFY(!radio(dialog, "rbtnTime")->isChecked());
        QVERIFY(readParas(dialog)->isChecked());
        QCOMPARE(child<QComboBox>(dialog, "cbxDevType")->currentText(),
                 QString("Canable_CandelLight"));
        QCOMPARE(child<QComboBox>(dialog, "cbxBaundrate")->currentData().toInt(), 1000);
        QCOMPARE(child<QSpinBox>(dialog, "spxPDOFlush")->value(), 5);
        QCOMPARE(child<QSpinBox>(dialog, "spxPlotFlush")->value(), 10);
        QCOMPARE(child<QSpinBox>(dialog, "spxPlotSave")->value(), 15);

        QStringList types, rates;
        auto* typeBox = child<QComboBox>(dialog, "cbxDevType");
        for (int i = 0; i < typeBox->count(); ++i)
            types << typeBox->itemText(i) + "=" + typeBox->itemData(i).toString();
        auto* rateBox = child<QComboBox>(dialog, "cbxBaundrate");
        for (int i = 0; i < rateBox->count(); ++i)
            rates << rateBox->itemText(i) + "=" + rateBox->itemData(i).toString();
        // Each entry as text=data; Canable_CandelLight's data 11 is the devType that
        // confirmStoresOpensAndScans finds opened.
        QCOMPARE(types, (QStringList{"USBCAN-2E-U=4", "Canable_CandelLight=11"}));
        QCOMPARE(rates, (QStringList{"10=10", "20=20", "50=50", "100=100", "250=250", "500=500",
                                     "800=800", "1000=1000"}));
    }

    void unchosenTriggerWayKeepsTheStoredOne_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("kept");
        // First: nothing has stored a trigger way yet.
        QTest::newRow("none stored") << QVariant() << 1;
        QTest::newRow("unknown way") << QVariant(7) << 7;
    }
    void unchosenTriggerWayKeepsTheStoredOne() {
        QFETCH(QVariant, stored);
        QFETCH(int, kept);
        QtTestBench bench({"--no-joints"});
        CloseDeviceAtEnd closeAtEnd;
        ScanEndsAtEnd scanEnds;
        // The value is stored before the working mode is made, so the mode reads it.
        if (stored.isValid()) settings()->setValue(Keys::PDO::TrigerWay, stored);
        // A working mode made now reads the stored trigger way.
        pdoManager()->setWorkingMode(IWorkingMode::Custom);
        ConnectDialog dialog;
        // A stored 7 matches neither button, so none is checked; with nothing stored, sync is
        // preset and has to be unchecked to leave the way unchosen.
        const bool unknown = stored.isValid();
        QCOMPARE(radio(dialog, "rbtnTime")->isChecked(), false);
        QCOMPARE(radio(dialog, "rbtnSync")->isChecked(), !unknown);
        if (!unknown) {
            // Unchecking an exclusive group's button needs the group out of the way.
            child<QRadioButton>(dialog, "rbtnSync")->group()->setExclusive(false);
            radio(dialog, "rbtnSync")->setChecked(false);
        }
        click(dialog, "btnSubmit");
        // Submitting with no way chosen leaves the earlier value: 1, or the stored 7.
        QCOMPARE(settings()->value(Keys::PDO::TrigerWay).toInt(), kept);
    }

    void readDictionaryBoxFollowsTheMode() {
        QtTestBench bench({"--no-joints"});
        ConnectDialog dialog;
        dialog.show();
        QCheckBox* box = readParas(dialog);

        // Listen unchecks and disables the box; master enables it unchecked; common checks it
        // again; an uncheck made in common does not carry over to master.
        click(dialog, "rbtnListen");
        QVERIFY(!box->isChecked() && !box->isEnabled());
        click(dialog, "rbtnMaster");
        QVERIFY(!box->isChecked() && box->isEnabled());
        click(dialog, "rbtnCommon");
        QVERIFY(box->isChecked() && box->isEnabled());
        box->click();
        click(dialog, "rbtnMaster");
        QVERIFY(!box->isChecked() && box->isEnabled());
    }

    void presetFollowsTheWorkingMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        // The working mode picks the button: Master gives rbtnCommon, Custom gives rbtnMaster,
        // Listen gives rbtnListen, and Mit is shown like Master; only Listen disables the box.
        QTest::newRow("master") << int(IWorkingMode::Master) << "rbtnCommon" << true << true;
        QTest::newRow("custom") << int(IWorkingMode::Custom) << "rbtnMaster" << false << true;
        QTest::newRow("listen") << int(IWorkingMode::Listen) << "rbtnListen" << false << false;
        QTest::newRow("mit") << int(IWorkingMode::Mit) << "rbtnCommon" << true << true;
    }
    void presetFollowsTheWorkingMode() {
        QFETCH(int, mode);
        QFETCH(QString, button);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QtTestBench bench({"--no-joints"});
        pdoManager()->setWorkingMode(IWorkingMode::Mode(mode));
        ConnectDialog dialog;
        QVERIFY(radio(dialog, qPrintable(button))->isChecked());
        QCOMPARE(readParas(dialog)->isChecked(), checked);
        QCOMPARE(readParas(dialog)->isEnabled(), enabled);
    }

    void confirmStoresOpensAndScans() {
        QtTestBench bench(jointArgs());
        CloseDeviceAtEnd closeAtEnd;
        ScanEndsAtEnd scanEnds;
        ConnectDialog dialog;
        dialog.show();
        click(dialog, "rbtnListen");
        click(dialog, "rbtnTime");
        child<QSpinBox>(dialog, "spxPDOFlush")->setValue(7);
        child<QSpinBox>(dialog, "spxPlotFlush")->setValue(20);
        child<QSpinBox>(dialog, "spxPlotSave")->setValue(30);
        // The spy is created before submitting, so it catches the scan that the submit starts.
        QSignalSpy scanning(motorMgr(), &IMotorMgr::scanningStarted);

        click(dialog, "btnSubmit");

        QCOMPARE(storedSettings(), (QVariantList{false, 20, 30, 7, 0}));
        QCOMPARE(workingMode(), IWorkingMode::Listen);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Open);
        const DeviceParam param = devManager()->getDeviceParam();
        QCOMPARE(param.devIndex, 0);
        // Type 11 and rate 1000 are the dialog's defaults, which this test leaves as they are.
        QCOMPARE(param.devType, 11);
        QCOMPARE(param.baudRate, 1000);
        QVERIFY(!dialog.isVisible());
        QVERIFY(bench.modal().events().isEmpty());
        // The scan runs asynchronously, hence QTRY, until it finds the simulated joint at node 3.
        QTRY_COMPARE(scanning.size(), 1);
        QTRY_COMPARE(motorMgr()->getAvailableMotors(), QList<int>{3});
    }

    void confirmKeepsMit() {
        QtTestBench bench(jointArgs());
        CloseDeviceAtEnd closeAtEnd;
        ScanEndsAtEnd scanEnds;
        // Mit is shown as rbtnCommon, yet submitting keeps Mit instead of turning it into Master.
        pdoManager()->setWorkingMode(IWorkingMode::Mit);
        ConnectDialog dialog;
        click(dialog, "btnSubmit");
        QCOMPARE(workingMode(), IWorkingMode::Mit);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Open);
    }

    void failedOpenIsReportedAndKeepsTheDialog() {
        QtTestBench bench(jointArgs());
        CloseDeviceAtEnd closeAtEnd;
        ScanEndsAtEnd scanEnds;
        // With the adapter unplugged the open fails.
        bench.sim().control("gsusb bus=0 unplugged on");
        ConnectDialog dialog;
        dialog.show();
        click(dialog, "rbtnMaster");
        child<QSpinBox>(dialog, "spxPDOFlush")->setValue(9);

        click(dialog, "btnSubmit");

        const QList<Event> events = bench.modal().events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].kind, IModal::Kind::Information);
        QCOMPARE(events[0].parent, nullptr);
        QCOMPARE(events[0].title, QString("提示"));
        QCOMPARE(events[0].text, QString("CAN口打开失败!"));
        QCOMPARE(events[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(dialog.isVisible());
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
        // What was stored before the open stays stored.
        QCOMPARE(settings()->value(Keys::PDO::SamplingPeriod).toInt(), 9);
        QCOMPARE(workingMode(), IWorkingMode::Custom);

        // A second try, with the adapter back, goes through.
        bench.sim().control("gsusb bus=0 unplugged off");
        // The same dialog is submitted again without being reopened.
        click(dialog, "btnSubmit");
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Open);
        QVERIFY(!dialog.isVisible());
    }

    void cancelChangesNothing() {
        QtTestBench bench(jointArgs());
        const QVariantList before = storedSettings();
        ConnectDialog dialog;
        dialog.show();
        click(dialog, "rbtnListen");
        click(dialog, "btnCancel");
        QVERIFY(!dialog.isVisible());
        QCOMPARE(storedSettings(), before);
        // Master is the mode the bench starts with; the click on rbtnListen was never applied.
        QCOMPARE(workingMode(), IWorkingMode::Master);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
    }
};

VK_QTEST_MAIN(ConnectDialogTest)
#include "connectdialog_test.moc"

// The control panel's parameters without a bus: what a fresh panel shows on every page (defaults,
// formats, strategies, loop boxes and the editors they switch, the idle look), stored values in
// each display format where that reads back as the value and in the fewest digits that do where
// it does not, and from the looping keys, every mode id's page read into exactly its keys with
// their types, and the texts and values refused with a message naming the field before anything
// is stored or sent.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "controlpaneltestsupport.h"
#include "controlwidget.h"
#include "coretestsetup.h"
#include "modeparamfields.h"
#include "qttestbench.h"

namespace {

// Gives one "name=on" or "name=off" entry per name, in the order given. A widget that is not found
// counts as off, so a renamed editor makes the comparison fail instead of crashing. Comparing
// whole lists against withState shows every name that differs in one failure.
QStringList enabledStates(const QObject& panel, const QStringList& names) {
    QStringList states;
    for (const QString& name : names) {
        auto* w = panel.findChild<QWidget*>(name);
        states << name + (w && w->isEnabled() ? "=on" : "=off");
    }
    return states;
}

// Builds the expected list for enabledStates: the same names in the same order, each with the one
// state given.
QStringList withState(const QStringList& names, const char* state) {
    QStringList states;
    for (const QString& name : names) states << name + "=" + state;
    return states;
}

// Editors that are enabled only while their page's loop box is checked, including the looping
// impedance wait time. They are off on a fresh panel and on once all three loop boxes are clicked.
const QStringList kSecondColumns = {
    "txtPP_pos_2", "txtPP_vel_2", "txtPP_accVel_2", "txtPP_decVel_2", "txtPV_vel_2",
    "txtPV_acc_2", "txtPV_dec_2", "txtTP_LoopTime", "txtTP_pos_2",    "txtTP_vel_2",
    "txtTP_acc_2", "txtTP_Dec_2", "txtTP_cur_2",    "txtTP_kp_2",     "txtTP_kd_2"};
// Editors used by the trapezoid strategy of both plan groups. They are on while rbtnT and
// rbtnSPP_T are checked (the fresh state) and off once the sine radios are clicked.
const QStringList kTrapezoidEditors = {"txtIP_pos",     "txtIP_vel",    "txtIP_accVel",
                                       "txtIP_decVel",  "txtSPP_pos",   "txtSPP_vel",
                                       "txtSPP_accVel", "txtSPP_decVel"};
// The sine strategy's editors, which work opposite to kTrapezoidEditors: off on a fresh panel, on
// after rbtnSin and rbtnSPP_Sin.
const QStringList kSineEditors = {"txtIP_hz", "txtIP_fz", "txtSPP_hz", "txtSPP_fz"};

}  // namespace

class ControlParamsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    // Runs before every test function and every data row. It clears every panel key, the loop keys
    // and the recorded modal events, so each ControlWidget built afterwards fills in its defaults.
    void init() { freshStart(); }

    // Walks every table row that has a shown text. Rows that share an editor across modes, such as
    // txtPP_pos for PP and LPP, are checked once per row, so their shown texts must agree.
    // Mismatches are collected so that one failure lists them all.
    void freshPanelShowsItsDefaultsAndIdleLook() {
        ControlWidget panel;
        QStringList wrong;
        for (const PanelKey& k : panelKeys()) {
            // Skips LPP/LoopCnt, which has no editor, and both strategy rows, which are checked
            // through the radios further down.
            if (!k.shown) continue;
            if (k.type == 'b') {
                const bool checked = widget<QAbstractButton>(panel, k.editor)->isChecked();
                // For a check box, "1" means checked and "0" means clear.
                if (checked != (QLatin1String(k.shown) == "1"))
                    wrong << QString("%1 checked %2").arg(k.editor).arg(checked);
            } else if (edit(panel, k.editor)->text() != QLatin1String(k.shown)) {
                wrong << QString("%1 shows %2").arg(k.editor, edit(panel, k.editor)->text());
            }
        }
        QCOMPARE(wrong, QStringList());

        QCOMPARE(widget<QStackedWidget>(panel, "stackedWidget")->currentIndex(), 0);
        // The combo box has 8 pages, while there are 11 mode ids; a page's loop box selects its
        // looping variant.
        QCOMPARE(widget<QComboBox>(panel, "cbxMode")->count(), 8);
        QCOMPARE(widget<QComboBox>(panel, "cbxMode")->itemText(7), QString("力矩位置混合模式"));
        QVERIFY(widget<QRadioButton>(panel, "rbtnT")->isChecked());
        QVERIFY(widget<QRadioButton>(panel, "rbtnSPP_T")->isChecked());
        for (const char* box : {"cbxPPLoop", "cbxPVLoop", "cbxTPFixLoop", "cbxMitExpand"})
            QVERIFY2(!widget<QCheckBox>(panel, box)->isChecked(), box);
        // With every loop box clear, the second columns are off. txtPV_WaitTime is not in that
        // list and stays on, as does the IP interval and sync pair.
        QCOMPARE(enabledStates(panel, kSecondColumns), withState(kSecondColumns, "off"));
        QCOMPARE(enabledStates(panel, kTrapezoidEditors), withState(kTrapezoidEditors, "on"));
        QCOMPARE(enabledStates(panel, kSineEditors), withState(kSineEditors, "off"));
        QCOMPARE(enabledStates(panel, {"txtPV_WaitTime", "txtIP_ipv", "cbxIP_sync"}),
                 withState({"txtPV_WaitTime", "txtIP_ipv", "cbxIP_sync"}, "on"));

        QCOMPARE(buttonText(panel, "btnSend"), QString("开始"));
        QVERIFY(!widget<QPushButton>(panel, "btnUpdate")->isEnabled());
        QVERIFY(widget<QComboBox>(panel, "cbxMode")->isEnabled());
        // updateBtnState(true) disables Send, and false enables it again; the other buttons are
        // not checked here.
        panel.updateBtnState(true);
        QVERIFY(!widget<QPushButton>(panel, "btnSend")->isEnabled());
        panel.updateBtnState(false);
        QVERIFY(widget<QPushButton>(panel, "btnSend")->isEnabled());
    }

    // The loop boxes start clear, so one click checks each one and a second click clears it. Each
    // change must switch the editors at once, with no other step between. The interval and sync
    // editors stay on under the sine strategy as well.
    void boxesAndStrategiesSwitchTheirEditorsAtOnce() {
        ControlWidget panel;
        for (const char* box : {"cbxPPLoop", "cbxPVLoop", "cbxTPFixLoop"})
            widget<QCheckBox>(panel, box)->click();
        QCOMPARE(enabledStates(panel, kSecondColumns), withState(kSecondColumns, "on"));
        widget<QRadioButton>(panel, "rbtnSin")->click();
        widget<QRadioButton>(panel, "rbtnSPP_Sin")->click();
        QCOMPARE(enabledStates(panel, kTrapezoidEditors), withState(kTrapezoidEditors, "off"));
        QCOMPARE(enabledStates(panel, kSineEditors), withState(kSineEditors, "on"));
        QCOMPARE(enabledStates(panel, {"txtIP_ipv", "cbxIP_sync", "txtSPP_ipv", "cbxSPP_sync"}),
                 withState({"txtIP_ipv", "cbxIP_sync", "txtSPP_ipv", "cbxSPP_sync"}, "on"));
        for (const char* box : {"cbxPPLoop", "cbxPVLoop", "cbxTPFixLoop"})
            widget<QCheckBox>(panel, box)->click();
        QCOMPARE(enabledStates(panel, kSecondColumns), withState(kSecondColumns, "off"));
    }

    // Each row gives the key to store, the stored value, an optional loop key, the editor and the
    // text it should show. A QString value stands for a number read back as text from the settings
    // file.
    void storedValuesShowInTheirFormats_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("loopKey");  // set true beforehand when given
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole number") << "PP/TargetPos" << QVariant(1234.0) << ""
                                      << "txtPP_pos"
                                      << "1234";
        // The field's format where it reads back as the value, else the fewest digits that do: the
        // next Send sends what was stored.
        QTest::newRow("a fraction where the format has none")
            << "PP/TargetPos" << QVariant(1234.7) << ""
            << "txtPP_pos"
            << "1234.7";
        // Stored as text, the value must still appear in the field's format where that reads back
        // the same.
        QTest::newRow("as read back from the file") << "PP/Vel" << QVariant("2500.4") << ""
                                                    << "txtPP_vel"
                                                    << "2500.4";
        // 4294967295 needs 32 bits; the nearest float is 4294967296, so the value has to reach the
        // editor without passing through a float.
        QTest::newRow("beyond a float's whole numbers") << "PP/Vel" << QVariant("4294967295") << ""
                                                        << "txtPP_vel"
                                                        << "4294967295";
        // 16777216 is 2^24, which a float holds exactly, so a value saved as a float shows as a
        // plain whole number.
        QTest::newRow("a float saved before") << "PV/TargetVel" << QVariant(16777216.0f) << ""
                                              << "txtPV_vel"
                                              << "16777216";
        QTest::newRow("looping first column") << "LPP/TargetPos" << QVariant(-777) << "PP/IsLoop"
                                              << "txtPP_pos"
                                              << "-777";
        // PP/IsLoop is true, so the shared editor shows LPP/Acc. That key is not stored, so the
        // editor shows its default of 100000 and ignores the stored PP/Acc of 5.
        QTest::newRow("plain key unused while looping") << "PP/Acc" << QVariant(5) << "PP/IsLoop"
                                                        << "txtPP_accVel"
                                                        << "100000";
        QTest::newRow("second column") << "LPP/Dec2" << QVariant(42) << ""
                                       << "txtPP_decVel_2"
                                       << "42";
        // txtPV_WaitTime has a two-decimal format, so 2.5 shows as "2.50". The looping impedance
        // wait time further down keeps "2.5".
        QTest::newRow("two decimals") << "LPV/Delay" << QVariant(2.5) << ""
                                      << "txtPV_WaitTime"
                                      << "2.50";
        QTest::newRow("velocity loop first column")
            << "LPV/TargetVel" << QVariant(-300) << "PV/isLoop"
            << "txtPV_vel"
            << "-300";
        QTest::newRow("six significant digits") << "IP/HZ" << QVariant(0.125) << ""
                                                << "txtIP_hz"
                                                << "0.125";
        // Six significant digits would give 0.123457, which does not read back as 0.1234567, so
        // the fewest digits that do are used.
        QTest::newRow("more than six significant digits") << "IP/HZ" << QVariant(0.1234567) << ""
                                                          << "txtIP_hz"
                                                          << "0.1234567";
        QTest::newRow("large amplitude") << "CSP/FZ" << QVariant(1234567.0) << ""
                                         << "txtSPP_fz"
                                         << "1234567";
        QTest::newRow("the largest amplitude, read back from the file")
            << "IP/FZ" << QVariant("2147483647") << ""
            << "txtIP_fz"
            << "2147483647";
        QTest::newRow("int") << "IP/Itpv" << QVariant(7) << ""
                             << "txtIP_ipv"
                             << "7";
        QTest::newRow("three decimals") << "MIT/TargetPos" << QVariant(1.5) << ""
                                        << "txtTP_pos"
                                        << "1.500";
        // "1.235" would not read back as 1.23456, so all the digits are kept.
        QTest::newRow("more than three decimals") << "MIT/TargetPos" << QVariant(1.23456) << ""
                                                  << "txtTP_pos"
                                                  << "1.23456";
        QTest::newRow("gain without decimals") << "MIT/KP" << QVariant(12) << ""
                                               << "txtTP_kp"
                                               << "12";
        QTest::newRow("gain with a fraction") << "MIT/KP" << QVariant(12.6) << ""
                                              << "txtTP_kp"
                                              << "12.6";
        QTest::newRow("looping torque") << "LMIT/Tor" << QVariant(0.5) << "MIT?isLoop"
                                        << "txtTP_cur"
                                        << "0.500";
        QTest::newRow("wait time in whole seconds") << "LMIT/Delay" << QVariant(3) << ""
                                                    << "txtTP_LoopTime"
                                                    << "3";
        QTest::newRow("wait time with a fraction") << "LMIT/Delay" << QVariant(2.5) << ""
                                                   << "txtTP_LoopTime"
                                                   << "2.5";
        QTest::newRow("wait time read back from the file") << "LMIT/Delay" << QVariant("7.9") << ""
                                                           << "txtTP_LoopTime"
                                                           << "7.9";
        // For the check box rows, shown is "1" for checked and "0" for clear, as in the key table.
        QTest::newRow("sync box") << "CST/IsSync" << QVariant(true) << ""
                                  << "cbxSPT_sync"
                                  << "1";
        QTest::newRow("immediately cleared") << "PP/IdImediately" << QVariant(false) << ""
                                             << "cbxIsImmediately"
                                             << "0";
    }

    void storedValuesShowInTheirFormats() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, loopKey);
        QFETCH(QString, editor);
        QFETCH(QString, shown);
        // The values are stored before the panel is built, because the panel reads them while it
        // is constructed.
        settings()->setValue(key, stored);
        if (!loopKey.isEmpty()) settings()->setValue(loopKey, true);
        ControlWidget panel;
        const QByteArray name = editor.toLatin1();
        // findChild is called directly here, so a missing check box means "use the line edit"
        // instead of stopping the test. The byte array holds the name so that constData stays
        // valid for the call.
        if (auto* box = panel.findChild<QCheckBox*>(editor))
            QCOMPARE(box->isChecked(), shown == "1");
        else
            QCOMPARE(edit(panel, name.constData())->text(), shown);
    }

    void storedLoopBoxesAreCheckedWithTheirColumns() {
        // Stores all three loop keys as written in kLoopKeys, "MIT?isLoop" included.
        for (const QString& key : kLoopKeys) settings()->setValue(key, true);
        ControlWidget panel;
        for (const char* box : {"cbxPPLoop", "cbxPVLoop", "cbxTPFixLoop"})
            QVERIFY2(widget<QCheckBox>(panel, box)->isChecked(), box);
        QCOMPARE(enabledStates(panel, kSecondColumns), withState(kSecondColumns, "on"));
    }

    void eachModeReadsItsKeys_data() {
        QTest::addColumn<int>("mode");
        // One row per mode id, 0 to 10, looping ids included.
        for (int mode = 0; mode <= 10; ++mode)
            QTest::newRow(qPrintable(QString("mode %1").arg(mode))) << mode;
    }

    // Every editor of the mode gets a value of its own; the page reads into exactly the mode's
    // keys, each with its type and the value typed.
    void eachModeReadsItsKeys() {
        QFETCH(int, mode);
        ControlWidget panel;
        // The mode id gives its page and, for ids 1, 3 and 10, the loop box to click. For example,
        // mode 1 is page 0 with cbxPPLoop checked.
        const ModePage where = pageOf(mode);
        choosePage(panel, where.page);
        if (where.loopBox) widget<QCheckBox>(panel, where.loopBox)->click();

        QVariantMap expected;
        // n counts the mode's keys in table order from 1, so every editor gets a distinct value.
        int n = 0;
        for (const PanelKey& k : panelKeys()) {
            if (k.mode != mode) continue;
            ++n;
            switch (k.type) {
                case 'f':
                    // Example: n=2 gives the text "12.25" and the expected float 12.25. A quarter
                    // is exact in binary, so the comparison can be exact.
                    edit(panel, k.editor)->setText(QString::number(10.25 + n));
                    expected.insert(k.key, float(10.25 + n));
                    break;
                case 'd':
                    // Example: n=1 gives 2147483601. That is below 2147483647 for up to 47 keys,
                    // and a float cannot hold it, so the read value must stay a double.
                    edit(panel, k.editor)->setText(QString::number(2147483600 + n));
                    expected.insert(k.key, double(2147483600 + n));
                    break;
                case 'i':
                    edit(panel, k.editor)->setText(QString::number(20 + n));
                    expected.insert(k.key, 20 + n);
                    break;
                case 'b': {
                    auto* box = widget<QAbstractButton>(panel, k.editor);
                    // Clicking flips whatever the default is, so boxes that start checked and
                    // boxes that start clear both get a changed value.
                    box->click();
                    expected.insert(k.key, box->isChecked());
                    break;
                }
                case 's':
                    // Only modes 5 and 6 have a strategy row. Choosing sine must read as the
                    // group's checked id 1.
                    widget<QAbstractButton>(panel, mode == 5 ? "rbtnSin" : "rbtnSPP_Sin")->click();
                    expected.insert(k.key, 1);
                    break;
                case '0':
                    // LPP/LoopCnt has no editor and is always read as the int 0.
                    expected.insert(k.key, 0);
                    break;
            }
        }

        QVariantMap read;
        QString problem;
        // readFields is given the page's own field list and the loop flag, and it must succeed for
        // the values typed above.
        QVERIFY(modeparams::readFields(panel, modeparams::pages()[size_t(where.page)].fields,
                                       where.loopBox != nullptr, &read, &problem));
        QCOMPARE(modeparams::modeOfPage(where.page, where.loopBox != nullptr), mode);
        // QVariantMap keys come back sorted and keysOf sorts its list too, so this catches any
        // missing or extra key.
        QCOMPARE(QStringList(read.keys()), keysOf(mode));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant value = read.value(it.key());
            // The type is checked first because comparing QVariants could match a float with a
            // double of the same value.
            QVERIFY2(value.userType() == it.value().userType(), qPrintable(it.key()));
            QCOMPARE(value, it.value());
        }
    }

    void refusedTextsAreNeverSent_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Rows give the page, whether its loop box is clicked, the editor, the text typed and the
        // exact warning expected.
        QTest::newRow("negative profile velocity") << 0 << false << "txtPP_vel"
                                                   << "-1"
                                                   << "速度不能为负数!";
        QTest::newRow("negative second deceleration") << 0 << true << "txtPP_decVel_2"
                                                      << "-100"
                                                      << "减速度不能为负数!";
        QTest::newRow("negative velocity acceleration") << 1 << false << "txtPV_acc"
                                                        << "-5"
                                                        << "加速度不能为负数!";
        QTest::newRow("negative second acceleration") << 1 << true << "txtPV_acc_2"
                                                      << "-5"
                                                      << "加速度不能为负数!";
        QTest::newRow("negative torque slope") << 2 << false << "txtPT_slope"
                                               << "-50"
                                               << "力矩斜率不能为负数!";
        QTest::newRow("letters for an int") << 3 << false << "txtIP_ipv"
                                            << "abc"
                                            << "插补时间段值的输入\"abc\"不是有效的数值!";
        QTest::newRow("fraction for an int") << 7 << false << "txtTP_ipv"
                                             << "1.5"
                                             << "插补时间段值的输入\"1.5\"不是有效的数值!";
        QTest::newRow("empty float") << 5 << false << "txtSPV_vel"
                                     << ""
                                     << "目标速度的输入\"\"不是有效的数值!";
        QTest::newRow("letters after a number") << 6 << false << "txtSPT_torque"
                                                << "12x"
                                                << "目标力矩的输入\"12x\"不是有效的数值!";
        QTest::newRow("wait time") << 7 << true << "txtTP_LoopTime"
                                   << "5s"
                                   << "往复运动等待时间的输入\"5s\"不是有效的数值!";
        // Numbers the mode would refuse, named as the mode names them.
        const struct {
            const char* name;
            int page;
            bool loop;
            const char* editor;
            const char* text;
            const char* message;
        } refused[] = {
            {"profile position speed 5e9", 0, false, "txtPP_vel", "5e9",
             "速度的值5000000000超出范围[0, 4294967295]!"},
            {"profile position speed inf", 0, false, "txtPP_vel", "inf",
             "速度的输入\"inf\"不是有效的数值!"},
            {"second target 1e12", 0, true, "txtPP_pos_2", "1e12",
             "目标位置的值1000000000000超出范围[-2147483648, 2147483647]!"},
            {"profile velocity target 1e12", 1, false, "txtPV_vel", "1e12",
             "目标速度的值1000000000000超出范围[-2147483648, 2147483647]!"},
            {"profile velocity acceleration inf", 1, false, "txtPV_acc", "inf",
             "加速度的输入\"inf\"不是有效的数值!"},
            {"looping wait time nan", 1, true, "txtPV_WaitTime", "nan",
             "往复运动等待时间的输入\"nan\"不是有效的数值!"},
            {"torque slope 0", 2, false, "txtPT_slope", "0", "力矩斜率必须大于0!"},
            {"torque slope nan", 2, false, "txtPT_slope", "nan",
             "力矩斜率的输入\"nan\"不是有效的数值!"},
            {"torque 40000", 2, false, "txtPT_torque", "40000",
             "目标力矩的值40000超出范围[-32768, 32767]!"},
            {"interpolated target -inf", 3, false, "txtIP_pos", "-inf",
             "目标位置的输入\"-inf\"不是有效的数值!"},
            {"synchronous position velocity 0", 4, false, "txtSPP_vel", "0", "速度必须大于0!"},
            {"synchronous velocity target 1e12", 5, false, "txtSPV_vel", "1e12",
             "目标速度的值1000000000000超出范围[-2147483648, 2147483647]!"},
            {"synchronous torque slope 0", 6, false, "txtSPT_slope", "0", "力矩斜率不能为0!"},
            {"impedance stiffness nan", 7, false, "txtTP_kp", "nan",
             "Kp的输入\"nan\"不是有效的数值!"},
            {"looping impedance second target inf", 7, true, "txtTP_pos_2", "inf",
             "目标位置的输入\"inf\"不是有效的数值!"},
        };
        // The table rows are added under their names, just like the rows written out above.
        for (const auto& r : refused)
            QTest::newRow(r.name) << r.page << r.loop << r.editor << r.text << r.message;
    }

    // Without an adapter a start that went through would fail with an error box; a refused
    // page shows only its own message, stores none of its values and leaves the control stopped.
    void refusedTextsAreNeverSent() {
        QFETCH(int, page);
        QFETCH(bool, loop);
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, message);
        ControlWidget panel;
        choosePage(panel, page);
        // Loop rows use only pages 0, 1 and 7, the pages for which loopBoxOfPage returns a box.
        if (loop) widget<QCheckBox>(panel, loopBoxOfPage(page))->click();
        const QByteArray name = editor.toLatin1();
        edit(panel, name.constData())->setText(text);
        // The presenter's count is taken before Send, so any error box from a mode that did start
        // would raise it.
        const int presented = recordingPresenter().presented().size();
        QTest::mouseClick(widget<QPushButton>(panel, "btnSend"), Qt::LeftButton);

        const QList<ScriptedModal::Event> events = scriptedModal().events();
        // There must be exactly one modal event: a warning titled as expected, with the expected
        // text and only a Yes button.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().kind, IModal::Kind::Warning);
        QCOMPARE(events.first().title, QString("提示"));
        QCOMPARE(events.first().text, message);
        QCOMPARE(events.first().buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QCOMPARE(recordingPresenter().presented().size(), presented);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        QCOMPARE(buttonText(panel, "btnSend"), QString("开始"));
        // init removed every panel key, so any valid key at this point was stored by this Send.
        for (const PanelKey& k : panelKeys()) {
            if (settings()->value(QLatin1String(k.key)).isValid())
                QFAIL(qPrintable(QString("%1 stored").arg(k.key)));
        }
    }
};

VK_QTEST_MAIN(ControlParamsTest)
#include "controlparams_test.moc"

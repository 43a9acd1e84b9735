// The right-hand column and the status bar against simulated joints: the control-word panel
// (the seven control words written to the selected joint, the status word as hex and sixteen
// boxes, "----" without a joint), the information panel (seven rows; "--" without a joint, in
// Listen mode or when the joint does not answer), the column's layout, and the status bar (device
// state, working mode, control mode and state, one value label per mapped object, rebuilt
// without duplicates). Display items leave the refresh list with their widget.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>

#include "controlwidget.h"
#include "controlwordwidget.h"
#include "infowidget.h"
#include "ipdomanager.h"
#include "ishowitemmanager.h"
#include "modelformotorinfo.h"
#include "rightwidget.h"
#include "statusbar.h"
#include "windowtestsupport.h"

namespace {

IPDOManager* pdoManager() { return ControlManager::getInstance().getPDOManager(); }
QList<IShowItemInterface*>& refreshList() {
    return ControlManager::getInstance().getShowItemManager()->items();
}

// Node 3 selected on an open adapter without its PDOs set up: the master's dictionary is the
// test's, the device state stays Open.
void selectWithoutPdos() { selectJoint(3); }

void setLocalStatusWord(quint16 word) {
    QCOMPARE(revadida_writeLocalDirectory(0x6041, 0, REVADIDA_UINT16, &word), 0);
}

QStringList ticked(QWidget& panel) {
    QStringList names;
    for (int bit = 0; bit < 16; ++bit) {
        if (panel.findChild<QCheckBox*>(QStringLiteral("cbx%1").arg(bit))->isChecked())
            names << QString::number(bit);
    }
    return names;
}

QStringList values(const ModelForMotorInfo& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.item(row, 1)->text();
    return texts;
}

const QStringList kNoValues = {"--", "--", "--", "--", "--", "--", "--"};

// The status bar's labels: the four fixed ones first, then the value labels, in bar order.
QStringList barTexts(StatusBar& bar) {
    QStringList texts;
    for (QLabel* label : bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

}  // namespace

class PanelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void cleanup() { closeAndBackToMaster(); }

    // First, while this process has selected no joint yet: with the adapter open, the
    // information table asks no node for its state (the id of no joint would put a request on
    // an identifier no node has).
    void informationAsksNothingBeforeAJointIsSelected() {
        QCOMPARE(motorMgr()->getCurrentId(), int(IMotorMgr::kNoMotor));
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        ModelForMotorInfo model;
        takeFrames();
        QVERIFY(devManager()->open(canableAt1000()));
        model.updateParas();
        QCOMPARE(values(model), kNoValues);
        QVERIFY(sentOnly(takeFrames()).isEmpty());
    }

    void controlWordButtonsWriteTheirWords() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectWithoutPdos();
        ControlWordWidget panel;
        const QList<QPair<QString, QString>> buttons = {
            {"btnShutDown", "6040:0=6"},        {"btnSwitchOn", "6040:0=7"},
            {"btnEnableOperation", "6040:0=F"}, {"btnDisableVoltage", "6040:0=0"},
            {"btnHalt", "6040:0=10F"},          {"btnFaultReset", "6040:0=80"},
            {"btnQuickStop", "6040:0=2"},
        };
        for (const auto& [name, write] : buttons) {
            takeFrames();
            QTest::mouseClick(panel.findChild<QPushButton*>(name), Qt::LeftButton);
            QCOMPARE(sdoWrites(takeFrames(), 3), QStringList{write});
        }

        // Without an adapter a click sends nothing.
        devManager()->close();
        takeFrames();
        QTest::mouseClick(panel.findChild<QPushButton*>("btnShutDown"), Qt::LeftButton);
        QVERIFY(sentOnly(takeFrames()).isEmpty());
    }

    void statusWordAsHexAndBits_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bits");
        QTest::newRow("operation enabled")
            << 0x0237 << "0x237" << QStringList{"0", "1", "2", "4", "5", "9"};
        QTest::newRow("zero") << 0 << "0x0" << QStringList{};
        QTest::newRow("all") << 0xFFFF << "0xffff"
                             << QStringList{"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                            "8", "9", "10", "11", "12", "13", "14", "15"};
    }
    void statusWordAsHexAndBits() {
        QFETCH(int, word);
        QFETCH(QString, text);
        QFETCH(QStringList, bits);
        ControlWordWidget panel;
        auto* shown = panel.findChild<QLabel*>("lbStatusWord");
        QVERIFY(shown->text().isEmpty());
        setLocalStatusWord(quint16(word));
        panel.refresh();
        QCOMPARE(shown->text(), text);
        QCOMPARE(ticked(panel), bits);

        panel.reset();
        QCOMPARE(shown->text(), QString("----"));
        QVERIFY(ticked(panel).isEmpty());
        setLocalStatusWord(0);
    }

    void bitBoxesAreDisplayOnly() {
        ControlWordWidget panel;
        panel.show();
        for (int bit = 0; bit < 16; ++bit) {
            auto* box = panel.findChild<QCheckBox*>(QStringLiteral("cbx%1").arg(bit));
            QVERIFY(!box->isEnabled());
            QTest::mouseClick(box, Qt::LeftButton);
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(panel.findChild<QCheckBox*>("cbx3")->text(), QString("fault"));
        QCOMPARE(panel.findChild<QCheckBox*>("cbx15")->text(), QString("manufacturer-specific(2)"));
    }

    void panelsLeaveTheRefreshListWithTheirWidget() {
        auto panel = std::make_unique<ControlWordWidget>();
        IShowItemInterface* item = panel.get();
        QCOMPARE(refreshList().count(item), 1);
        panel.reset();
        QCOMPARE(refreshList().count(item), 0);
    }

    void informationWithoutAJoint() {
        QtTestBench bench({"--joints", "0:3"});
        ModelForMotorInfo model;
        QCOMPARE(model.columnCount(), 2);
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row) names << model.item(row, 0)->text();
        QCOMPARE(names, (QStringList{"节点ID", "厂家ID", "设备名称", "产品号", "固件版本", "序列号",
                                     "减速比"}));
        QCOMPARE(values(model), kNoValues);
        QCOMPARE(model.item(0, 0)->textAlignment(), Qt::AlignHCenter);
        QCOMPARE(model.item(0, 1)->textAlignment(), Qt::AlignLeft);
    }

    void informationOfTheConnectedJoint() {
        ConnectedJoint joint(
            jointArgs({"--set", "0x1018:2=0x12345", "--set", "0x1018:1=0x80000001"}));
        QVERIFY(joint.connected);
        ModelForMotorInfo model;
        const MotorInfo& info = motorMgr()->getMotorInfo();
        QCOMPARE(values(model),
                 (QStringList{"3", "2147483649", info.deviceName, "74565", info.softwareVersion,
                              info.serialNumber, QString::number(info.gearRatio)}));
        QVERIFY(!info.deviceName.isEmpty());

        // The joint no longer answers: nothing is shown, though the state is still Connected.
        {
            ProgramTimeout silent;
            joint.bench.sim().control("joint bus=0 node=3 silent on");
            model.updateParas();
            QCOMPARE(deviceState(), IDeviceState::Connected);
            QCOMPARE(values(model), kNoValues);
            joint.bench.sim().control("joint bus=0 node=3 silent off");
        }

        // Leaving Connected empties the table at once.
        model.updateParas();
        QCOMPARE(values(model)[0], QString("3"));
        devManager()->changeState(IDeviceState::Open);
        QCOMPARE(values(model), kNoValues);
    }

    void informationNotInListenMode() {
        ConnectedJoint joint;
        QVERIFY(joint.connected);
        pdoManager()->setWorkingMode(IWorkingMode::Listen);
        ModelForMotorInfo model;
        QCOMPARE(values(model), kNoValues);
    }

    void informationTableLayout() {
        QtTestBench bench({"--no-joints"});
        InfoWidget panel;
        auto* table = panel.findChild<QTableView*>("tableView");
        QVERIFY(qobject_cast<ModelForMotorInfo*>(table->model()));
        QVERIFY(table->horizontalHeader()->isHidden() && table->verticalHeader()->isHidden());
        QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!table->showGrid());
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 25);
        QCOMPARE(panel.objectName(), QString("infoWidget"));
        QCOMPARE(panel.findChild<QLabel*>("label_7")->text(), QString("状态显示"));
    }

    void rightColumnStacksThePanels() {
        QtTestBench bench({"--no-joints"});
        RightWidget column;
        column.show();
        QCOMPARE(column.minimumWidth(), 360);
        auto* splitter = column.findChild<QSplitter*>();
        QCOMPARE(splitter->orientation(), Qt::Vertical);
        QCOMPARE(splitter->count(), 3);
        QVERIFY(qobject_cast<InfoWidget*>(splitter->widget(0)));
        QVERIFY(qobject_cast<ControlWordWidget*>(splitter->widget(1)));
        QVERIFY(dynamic_cast<ControlWidget*>(splitter->widget(2)));
        QCOMPARE(splitter->handleWidth(), 0);
    }

    void statusBarWithoutAJoint() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        StatusBar bar;
        QLabel* state = deviceStateLabel(bar);
        QCOMPARE(state->text(), QString("脱机状态"));
        QCOMPARE(state->property("isConnected").toBool(), false);
        // Master mode has its PDOs listed before any set-up: a label each, showing nothing.
        const int mapped = [] {
            int count = 0;
            for (const auto& entries : pdoManager()->getPDOMappings()) count += entries.size();
            return count;
        }();
        QStringList texts = barTexts(bar);
        QCOMPARE(texts.mid(0, 4), (QStringList{"[工作模式]\n----", "脱机状态", "[电机模式]\n----",
                                               "[电机状态]\n----"}));

        QVERIFY(devManager()->open(canableAt1000()));
        QCOMPARE(state->text(), QString("待机状态"));
        QCOMPARE(state->property("isConnected").toBool(), false);
        QCOMPARE(barTexts(bar).size(), 4 + mapped);
    }

    void statusBarOfAConnectedJoint() {
        pdosOnTheJointsTimer();
        ConnectedJoint joint;
        QVERIFY(joint.connected);
        StatusBar bar;
        QLabel* state = deviceStateLabel(bar);
        QCOMPARE(state->text(), QString("联机状态"));
        QCOMPARE(state->property("isConnected").toBool(), true);
        QCOMPARE(barTexts(bar).mid(0, 4),
                 (QStringList{"[工作模式]\n主站模式", "联机状态", "[电机模式]\n轮廓位置模式",
                              "[电机状态]\n停止状态"}));

        joint.bench.sim().control("joint bus=0 node=3 shaft -1000");
        QLabel* position = nullptr;
        for (QLabel* label : bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->styleSheet() == "QLabel{color:rgb(255,0,0);}") position = label;
        }
        QVERIFY(position);
        QTRY_COMPARE_WITH_TIMEOUT(position->text(), QString("[实际位置]\n6064:0\n-1000"), 10000);

        // The working mode shown follows the mode.
        pdoManager()->setWorkingMode(IWorkingMode::Custom);
        QCOMPARE(barTexts(bar)[0], QString("[工作模式]\n自定义主站模式"));
    }

    void valueLabelsAreRebuiltWithoutDuplicates() {
        QtTestBench bench({"--no-joints"});
        StatusBar bar;
        pdoManager()->setWorkingMode(IWorkingMode::Custom);
        pdoManager()->getWorkingMode()->storeMappings(
            {{0, {{0x2001, 3, REVADIDA_UINT8}, {0x6064, 0, REVADIDA_INT32}}},
             {1, {{0x6064, 0, REVADIDA_INT32}, {0x6079, 0, REVADIDA_REAL32}, {0x6000, 0, 9}}}});
        emit pdoManager()->pdoConfigUpdated();
        const int listed = refreshList().size();
        emit pdoManager()->pdoConfigUpdated();
        // Four labels (the type code 9 has none), the same object mapped twice has two.
        QCOMPARE(barTexts(bar).size(), 4 + 4);
        QCOMPARE(refreshList().size(), listed);
        QList<IShowItemInterface*> items;
        for (IShowItemInterface* item : refreshList()) {
            if (item->getWidget() && item->getWidget()->parent() == &bar) items << item;
        }
        QCOMPARE(items.size(), 4);

        // Shown as the refresh timer would; the master has no object 0x2001:3, which reads 0.
        qint32 position = -1000;
        float voltage = 1234567.0f;
        revadida_writeLocalDirectory(0x6064, 0, REVADIDA_INT32, &position);
        revadida_writeLocalDirectory(0x6079, 0, REVADIDA_REAL32, &voltage);
        QStringList shown;
        for (IShowItemInterface* item : items) {
            item->refresh();
            shown << static_cast<QLabel*>(item->getWidget())->text();
        }
        QCOMPARE(shown, (QStringList{"[2001:3]\n0", "[实际位置]\n6064:0\n-1000",
                                     "[实际位置]\n6064:0\n-1000", "[电压]\n6079:0\n1.23457e+06"}));
        items.first()->reset();
        QCOMPARE(static_cast<QLabel*>(items.first()->getWidget())->text(), QString("----"));
        pdoManager()->getWorkingMode()->clearMappings();
    }
};

VK_QTEST_MAIN(PanelsTest)
#include "panels_test.moc"

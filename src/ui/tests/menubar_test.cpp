// The menu bar against simulated joints: connect and close follow the device state, a scan with
// its progress display (1 to 127, closed when the scan's result arrives, a second scan refused
// meanwhile) fills the node list "电机ID:<id>" (a joint answering late left out) and selects the
// current joint, choosing a joint from the list, the brake buttons writing the brake object of
// the selected joint; and its servo error label (0x603F as hex with its description, red through
// the "error" property).
#include "menubar.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "ishowitemmanager.h"
#include "showitemforerr.h"
#include "windowtestsupport.h"

namespace {

using Event = ScriptedModal::Event;

// Finds the tool button by object name inside the bar.
QToolButton* button(QWidget& bar, const char* name) { return child<QToolButton>(bar, name); }

// Item texts in list order.
QStringList items(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Only the progress events the bench recorded.
QList<Event> progressShown(QtTestBench& bench) {
    return bench.modal().events(Event::Type::Progress);
}

// Puts the code into object 0x603F sub-index 0 of the local directory, where the error item reads
// it; a failed write is recorded as a failure, but QCOMPARE returns only from this helper, so the
// calling test goes on.
void setLocalErrorCode(quint16 code) {
    QCOMPARE(revadida_writeLocalDirectory(0x603F, 0, REVADIDA_UINT16, &code), 0);
}

// A menu bar over joints 3 and 5 with the adapter open; a scan ends before the bench goes.
struct OpenBus {
    // Members are built in declaration order, so the bench exists before the bar and is destroyed
    // after it, and the device is opened last, while the bar already exists to see it.
    QtTestBench bench{{"--joints", "0:3,5"}};
    CloseDeviceAtEnd closeAtEnd;
    ScanEndsAtEnd scanEnds;
    MenuBar bar;
    // Looked up once; it stays valid as long as the bar does.
    QComboBox* ids = child<QComboBox>(bar, "cbxID");
    // The result is stored, not checked, because a member initialiser cannot use QVERIFY; each
    // test checks it first.
    const bool opened = devManager()->open(canableAt1000());
};

}  // namespace

class MenuBarTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void cleanup() { devManager()->close(); }

    void connectAndCloseFollowTheDeviceState() {
        QtTestBench bench({"--joints", "0:3,5"});
        CloseDeviceAtEnd closeAtEnd;
        MenuBar bar;
        // While closed, only connect is enabled.
        QVERIFY(button(bar, "btnConnect")->isEnabled());
        QVERIFY(!button(bar, "btnClose")->isEnabled());

        // Opening the adapter swaps the two buttons.
        QVERIFY(devManager()->open(canableAt1000()));
        QVERIFY(!button(bar, "btnConnect")->isEnabled());
        QVERIFY(button(bar, "btnClose")->isEnabled());

        // Choosing a current joint moves the state to Connected, and connect stays disabled.
        motorMgr()->setCurrentId(3);
        QCOMPARE(deviceState(), IDeviceState::Connected);
        QVERIFY(!button(bar, "btnConnect")->isEnabled());

        // Close returns the state to Close and swaps the buttons back.
        click(bar, "btnClose");
        QCOMPARE(deviceState(), IDeviceState::Close);
        QVERIFY(button(bar, "btnConnect")->isEnabled());
        QVERIFY(!button(bar, "btnClose")->isEnabled());
    }

    void connectRunsTheConnectionDialog() {
        QtTestBench bench({"--no-joints"});
        MenuBar bar;
        // The connection dialog runs through the modal layer without connecting anything, so the
        // state stays Close.
        click(bar, "btnConnect");
        const QList<Event> dialogs = bench.modal().events(Event::Type::Dialog);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0].className, QString("ConnectDialog"));
        QCOMPARE(deviceState(), IDeviceState::Close);
    }

    void scanFillsTheNodeList() {
        OpenBus bus;
        QVERIFY(bus.opened);

        // The scan button stays disabled until the scan's result arrives.
        click(bus.bar, "btnScan");
        QVERIFY(!button(bus.bar, "btnScan")->isEnabled());
        QList<Event> shown = progressShown(bus.bench);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QString("正在扫描电机。。。"));
        QCOMPARE(shown[0].parent, nullptr);
        // The display counts up to 127, has no parent and offers neither cancel nor close.
        QCOMPARE(shown[0].progress.maximum, 127);
        QCOMPARE(shown[0].progress.minimumWidth, 310);
        QVERIFY(!shown[0].progress.cancelButton && !shown[0].progress.closeButton);

        // Asked again while it runs: refused.
        click(bus.bar, "btnScan");
        // The second click while scanning opens no second display.
        QCOMPARE(progressShown(bus.bench).size(), 1);

        QVERIFY(scanEnded());
        QCOMPARE(deviceState(), IDeviceState::Connected);
        shown = progressShown(bus.bench);
        // At the end the display is closed, having shown values from 1 to 127.
        QVERIFY(shown[0].closed);
        QCOMPARE(shown[0].values.first(), 1);
        QCOMPARE(shown[0].values.last(), 127);
        // Each joint found becomes an item with its node id as item data, and the first becomes
        // the current one.
        QCOMPARE(items(bus.ids), (QStringList{"电机ID:3", "电机ID:5"}));
        QCOMPARE(bus.ids->itemData(1).toInt(), 5);
        QCOMPARE(bus.ids->currentText(), QString("电机ID:3"));
        QVERIFY(button(bus.bar, "btnScan")->isEnabled());
    }

    void scanFromConnectedKeepsItsProgressUntilTheEnd() {
        OpenBus bus;
        QVERIFY(bus.opened);
        // Starts from Connected to check that a scan begun there keeps its display open.
        motorMgr()->setCurrentId(3);
        QCOMPARE(deviceState(), IDeviceState::Connected);

        click(bus.bar, "btnScan");
        // Starting the scan left Connected at once; the display stays until the result.
        QCOMPARE(deviceState(), IDeviceState::Open);
        QVERIFY(!progressShown(bus.bench)[0].closed);
        QVERIFY(!button(bus.bar, "btnScan")->isEnabled());

        QVERIFY(scanEnded());
        QVERIFY(progressShown(bus.bench)[0].closed);
        QCOMPARE(progressShown(bus.bench)[0].values.last(), 127);
        QVERIFY(button(bus.bar, "btnScan")->isEnabled());
    }

    // A joint that answers after the scan's window is left out; the scan still ends as always
    // (display closed, scan button back) and the joints found are listed.
    void scanWithoutALateJoint() {
        // Only joint 3 exists when the adapter opens; joint 5 is added as one answering late.
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        ScanEndsAtEnd scanEnds;
        MenuBar bar;
        QVERIFY(devManager()->open(canableAt1000()));
        addLateJoint(bench, 5);

        click(bar, "btnScan");
        QVERIFY(scanEnded());
        QVERIFY(progressShown(bench)[0].closed);
        QCOMPARE(items(child<QComboBox>(bar, "cbxID")), QStringList{"电机ID:3"});
        QCOMPARE(deviceState(), IDeviceState::Connected);
        QVERIFY(button(bar, "btnScan")->isEnabled());
    }

    void scanWhileClosedDoesNothing() {
        QtTestBench bench({"--joints", "0:3"});
        MenuBar bar;
        // Counts scanningStarted; with the device closed the click must start no scan at all.
        QSignalSpy started(motorMgr(), &IMotorMgr::scanningStarted);
        click(bar, "btnScan");
        QVERIFY(progressShown(bench).isEmpty());
        QVERIFY(button(bar, "btnScan")->isEnabled());
        QVERIFY(!motorMgr()->isScanning());
        QCOMPARE(started.size(), 0);
    }

    void choosingAJointSelectsIt() {
        OpenBus bus;
        QVERIFY(bus.opened);
        QComboBox* ids = bus.ids;
        // Scans through the motor manager rather than the button; the list still fills from the
        // result.
        motorMgr()->startScanning();
        QVERIFY(scanEnded());
        QCOMPARE(ids->count(), 2);
        QCOMPARE(deviceState(), IDeviceState::Connected);

        // setCurrentIndex does not emit activated, which Qt emits only on user choice, so the
        // signal is emitted here by hand.
        ids->setCurrentIndex(1);
        emit ids->activated(1);
        QCOMPARE(motorMgr()->getCurrentId(), 5);
        QCOMPARE(deviceState(), IDeviceState::Connected);
        QCOMPARE(ids->currentText(), QString("电机ID:5"));

        // Closing forgets the joints found.
        click(bus.bar, "btnClose");
        // Closing empties the node list.
        QCOMPARE(ids->count(), 0);
    }

    void brakeButtonsWriteTheSelectedJoint() {
        OpenBus bus;
        QVERIFY(bus.opened);
        // Reading joint 5's information makes it the selected joint that the brake buttons write
        // to.
        motorMgr()->readMotorInfo(5);

        // Object 0x2014 sub-index 1 of the simulated joint holds the brake value.
        const auto brakeOf = [&](quint8 node) { return jointValue(bus.bench, node, 0x2014, 1); };
        click(bus.bar, "btnOpenBrake");
        QCOMPARE(brakeOf(5), 1u);
        // Joint 3's brake is untouched.
        QCOMPARE(brakeOf(3), 0u);
        click(bus.bar, "btnCloseBrake");
        QCOMPARE(brakeOf(5), 0u);

        // Without an adapter the buttons send nothing and show nothing.
        devManager()->close();
        // Drains the frames sent so far, so the check below sees only what the later click sends.
        takeFrames();
        click(bus.bar, "btnOpenBrake");
        QVERIFY(sentOnly(takeFrames()).isEmpty());
        QVERIFY(bus.bench.modal().events().isEmpty());
    }

    void errorItemShowsTheCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        // Text gives the code in lower-case hex, then the description in brackets when the code is
        // not zero; only a non-zero code sets the error property.
        QTest::newRow("none") << 0 << "[错误码]:0x0" << false;
        QTest::newRow("over-voltage") << 0x3210 << "[错误码]:0x3210[过压保护]" << true;
        QTest::newRow("position error") << 0x8611 << "[错误码]:0x8611[位置误差过大]" << true;
        QTest::newRow("stall") << 0x7121 << "[错误码]:0x7121[电机堵转]" << true;
        QTest::newRow("unknown") << 0xFF00 << "[错误码]:0xff00[未知错误]" << true;
    }
    void errorItemShowsTheCode() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, error);
        ShowItemForErr item;
        // A new item has no text until its first refresh.
        QVERIFY(item.text().isEmpty());
        setLocalErrorCode(quint16(code));
        item.refresh();
        QCOMPARE(item.text(), text);
        QCOMPARE(item.property("error").toBool(), error);
        QCOMPARE(textColour(&item), error ? QColor(255, 0, 0) : QColor(96, 205, 255));
    }

    void errorItemColourFollowsTheCode() {
        ShowItemForErr item;
        int styleChanges = 0;
        // Counts StyleChange events on the item; returning false lets every event through.
        struct Counter : QObject {
            int* count;
            explicit Counter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::StyleChange) ++*count;
                return false;
            }
        } counter(&styleChanges);
        item.installEventFilter(&counter);

        setLocalErrorCode(0x7121);
        item.refresh();
        QCOMPARE(textColour(&item), QColor(255, 0, 0));
        const int afterChange = styleChanges;
        QVERIFY(afterChange > 0);
        item.refresh();
        item.refresh();
        // Refreshing with the same code causes no further style change, so the style is reapplied
        // only when the error state changes.
        QCOMPARE(styleChanges, afterChange);

        // Leaving Connected keeps the colour of the last code.
        item.reset();
        // reset shows dashes but keeps the last code's colour.
        QCOMPARE(item.text(), QString("[错误码]:----"));
        QCOMPARE(textColour(&item), QColor(255, 0, 0));

        setLocalErrorCode(0);
        item.refresh();
        QCOMPARE(textColour(&item), QColor(96, 205, 255));
        setLocalErrorCode(0);
    }

    void errorItemFollowsTheJointsPdo() {
        pdosOnTheJointsTimer();
        // The simulated joint starts with 0x4210 in 0x603F sub-index 0.
        QtTestBench bench(jointArgs({"--set", "0x603F:0=0x4210"}));
        CloseDeviceAtEnd closeAtEnd;
        MenuBar bar;
        auto* item = bar.findChild<ShowItemForErr*>();
        // The bar's error item is registered with the display-item manager when it is built.
        QVERIFY(ControlManager::getInstance().getShowItemManager()->items().contains(item));
        // While no joint is connected, the item shows dashes.
        QTRY_COMPARE(item->text(), QString("[错误码]:----"));

        QVERIFY(devManager()->open(canableAt1000()));
        motorMgr()->setCurrentId(3);
        QCOMPARE(deviceState(), IDeviceState::Connected);
        const QString overheated("[错误码]:0x4210[温度过高]");
        // Waits up to 10 seconds for the joint's code to arrive and, on failure, prints the text
        // last shown.
        QVERIFY2(QTest::qWaitFor([&] { return item->text() == overheated; }, 10000),
                 qPrintable(item->text()));
    }

    void displayItemsLeaveTheRefreshListWithTheirWidget() {
        // Held in a unique_ptr so that the bar can be destroyed partway through the test.
        auto bar = std::make_unique<MenuBar>();
        IShowItemInterface* item = bar->findChild<ShowItemForErr*>();
        QList<IShowItemInterface*>& list =
            ControlManager::getInstance().getShowItemManager()->items();
        QVERIFY(list.contains(item));
        // The list is held by reference, so it sees the item leave when the bar is destroyed.
        bar.reset();
        QVERIFY(!list.contains(item));
    }
};

// Supplies main for the menu bar cases.
VK_QTEST_MAIN(MenuBarTest)
#include "menubar_test.moc"

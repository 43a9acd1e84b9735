// The live plot page against a simulated joint: graphs and rows rebuilt from the PDO
// configuration, the joint's PDOs plotted live, pause and resume, retention, zoom, the row and
// cursor check boxes, the NMT buttons, the working modes and a recording.

#include "plotwidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "coretestsetup.h"
#include "icustomplot.h"
#include "idbmanager.h"
#include "ipdomanager.h"
#include "isettings.h"
#include "pdoconfigdialog.h"
#include "recordingfile.h"
#include "sharedtables.h"

namespace {

// INI text for initCore: a 5 ms sampling period, trigger way 1, a flush interval of 20 and a
// retention time of 30. init() puts the Plot values back before each test, since several tests
// change them.
const QByteArray kSettings =
    "[PDO]\nSamplingPeriod=5\nTrigerWay=1\n[Plot]\nFlushInterval=20\nRetentionTime=30\n";

ControlManager& core() { return ControlManager::getInstance(); }
ISettings* settings() { return core().getSettings(); }
IPDOManager* pdoManager() { return core().getPDOManager(); }

// The Master mode's objects in key order, with their graph names.
const QStringList kMasterGraphs{"[电机温度]", "[错误码]",   "[状态字]",   "[期望位置]",
                                "[实际位置]", "[实际速度]", "[目标扭矩]", "[实际扭矩]",
                                "[电压]",     "[目标位置]", "[目标速度]"};

// A simulated joint 3 and a fresh page in the Master mode; connect() opens the adapter and
// selects the joint, which sets the PDOs up and rebuilds the page.
struct PlotBench {
    // bench is built before the body runs, because it is a member. The working mode is set to
    // Master before the page is made, so the page's first build sees the Master mode.
    PlotBench() : bench({"--joints", "0:3"}) {
        initCore(kSettings);
        pdoManager()->setWorkingMode(IWorkingMode::Master);
        page = std::make_unique<PlotWidget>();
    }
    // Destroys the page explicitly before closeAtEnd and bench. Members are destroyed only after
    // this body runs.
    ~PlotBench() { page.reset(); }

    // takeFrames drops the frames sent while opening and selecting the joint, so later checks see
    // only the frames their own actions send.
    void connect() {
        QVERIFY(devManager()->open(canableAt1000()));
        core().getMotorMgr()->setCurrentId(3);
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Connected);
        takeFrames();
    }

    // Looks up the widget by objectName. qFatal stops the whole run on a missing name instead of
    // letting the test dereference null.
    template <class W>
    W* child(const char* name) const {
        W* widget = page->findChild<W*>(QString::fromLatin1(name));
        if (!widget) qFatal("no %s", name);
        return widget;
    }
    ICustomPlot* plot() const { return page->plot(); }
    // Finds the graph by a linear search over the graph names. The page names each graph "[name]",
    // or "[index:subindex]" when the object has no name.
    QCPGraph* graph(const QString& name) const {
        for (int i = 0; i < plot()->graphCount(); ++i)
            if (plot()->graph(i)->name() == name) return plot()->graph(i);
        qFatal("no graph %s", qPrintable(name));
    }
    QStringList graphNames() const {
        QStringList names;
        for (int i = 0; i < plot()->graphCount(); ++i) names << plot()->graph(i)->name();
        return names;
    }
    // The rows' check boxes by their "id".
    QList<QCheckBox*> rowBoxes() const {
        // Only the rows' boxes carry an "id" property, which leaves out cbxCheckAll, cbxUncheckAll
        // and cbxCursor. Sorting by id makes index 4 the 6064:0 row in the Master mode, whatever
        // order findChildren returns.
        QList<QCheckBox*> boxes;
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            if (box->property("id").isValid()) boxes.append(box);
        }
        std::sort(boxes.begin(), boxes.end(), [](QCheckBox* a, QCheckBox* b) {
            return a->property("id").toInt() < b->property("id").toInt();
        });
        return boxes;
    }
    // Waits until the sampling thread's clock has run on by seconds.
    void runFor(double seconds) {
        // Measured on the sampling thread's plot clock, not on wall time. The 30 s timeout only
        // bounds the wait.
        const double until = page->samplingThread().currentTime() + seconds;
        QTRY_VERIFY_WITH_TIMEOUT(page->samplingThread().currentTime() >= until, 30000);
    }

    QtTestBench bench;
    CloseDeviceAtEnd closeAtEnd;
    std::unique_ptr<PlotWidget> page;
};

}  // namespace

// initTestCase sets the core up once; init then runs before every test.
class PlotWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initCore(kSettings); }
    // Restores every setting a test may change, including the 6064:0 row's visibility under
    // "PLOT/24676_0" (24676 is 0x6064 in decimal). This stops a hidden row or cursor from one test
    // carrying into the next.
    void init() {
        settings()->setValue(Keys::Plot::FlushInterval, 20);
        settings()->setValue(Keys::Plot::RetentionTime, 30);
        settings()->setValue(Keys::Plot::Cursor, true);
        settings()->setValue(QStringLiteral("PLOT/24676_0"), true);
    }

    void plotsTheJointLive();
    void hiddenRowStaysHiddenOnTheNextPage();
    void rebuildKeepsOneGraphPerObject();
    void pauseKeepsTheSamplesOfThePause();
    void retentionTrimsTheGraphs();
    void zeroSettingsTakeDefaults();
    void retentionClearedAtRunTimeTakesTheDefault_data();
    void retentionClearedAtRunTimeTakesTheDefault();
    void zoomSliders();
    void checkAllAndUncheckAll();
    void cursorBoxFollowsItsSetting();
    void nmtButtonsSendTheirCommands_data();
    void nmtButtonsSendTheirCommands();
    void workingModesDecideDialogAndRange();
    void recordingWritesTheSamples();
};

// There are no graphs before connect(). After it there is one graph and one row per Master object,
// and row 4 is 6064:0, the fifth key.
void PlotWidgetTest::plotsTheJointLive() {
    PlotBench b;
    QCOMPARE(b.plot()->graphCount(), 0);
    b.connect();
    QCOMPARE(b.graphNames(), kMasterGraphs);
    const QList<QCheckBox*> boxes = b.rowBoxes();
    QCOMPARE(boxes.size(), kMasterGraphs.size());
    QCOMPARE(boxes.at(4)->text(), QStringLiteral("实际位置\n6064:0"));
    QCPGraph* position = b.graph("[实际位置]");
    QCOMPARE(position->pen().color(), QColor(255, 0, 0));
    QCOMPARE(position->scatterStyle().shape(), QCPScatterStyle::ssStar);

    // The joint's PDOs arrive on each SYNC of the sampling thread and reach the graphs.
    QTRY_VERIFY_WITH_TIMEOUT(position->data()->size() >= 10, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(b.graph("[状态字]")->data()->size() >= 10, 20000);
    // The status word is read from the simulated joint only after the graph has samples. The last
    // plotted point must equal it.
    const auto status = quint16(jointValue(b.bench, 3, 0x6041, 0));
    QCOMPARE((b.graph("[状态字]")->data()->constEnd() - 1)->value, double(status));
    // The master's own set-points are written by nobody here: no samples.
    QVERIFY(b.graph("[目标位置]")->data()->isEmpty());
    // The rows show the values while Connected.
    const auto showsStatus = [&] {
        // Passes once any label's text equals the status word's decimal string.
        for (const QLabel* label : b.page->findChildren<QLabel*>())
            if (label->text() == QString::number(status)) return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsStatus(), 10000);
    // The view stays at 0 to 30 s until the clock passes 30 s.
    QCOMPARE(b.plot()->xAxis->range(), QCPRange(0, 30));
}

// The first page is destroyed at the end of the inner scope. The unchecked row was stored under
// the object's settings key, so the second page rebuilds 6064:0 hidden while 606C:0 stays visible.
void PlotWidgetTest::hiddenRowStaysHiddenOnTheNextPage() {
    {
        PlotBench b;
        b.connect();
        QCheckBox* position = b.rowBoxes().at(4);
        position->setChecked(false);
        QVERIFY(!b.graph("[实际位置]")->visible());
        QCOMPARE(settings()->value(QStringLiteral("PLOT/24676_0")).toBool(), false);
    }
    PlotBench b;
    b.connect();
    QVERIFY(!b.rowBoxes().at(4)->isChecked());
    QVERIFY(!b.graph("[实际位置]")->visible());
    QVERIFY(b.graph("[实际速度]")->visible());
}

// 6064:0 is mapped by both PDOs yet gets a single graph. 2001:3 has no name, so its graph is
// "[2001:3]" and its box text is "0x2001-0x3".
void PlotWidgetTest::rebuildKeepsOneGraphPerObject() {
    PlotBench b;
    // The Listen mode sets up the master's side only: no joint needed.
    pdoManager()->setWorkingMode(IWorkingMode::Listen);
    QVERIFY(pdoManager()->addPDO({0, {{0x2001, 3, REVADIDA_INT16}, {0x6064, 0, REVADIDA_INT32}}}));
    QVERIFY(pdoManager()->addPDO({1, {{0x6064, 0, REVADIDA_INT32}}}));
    QCOMPARE(b.graphNames(), (QStringList{"[2001:3]", "[实际位置]"}));
    // Each rebuild restarts the sampling thread.
    const std::uint64_t passes = b.page->samplingThread().passCount();
    // The pass count must grow by more than two after the rebuild, which shows the restarted
    // thread is running.
    QTRY_VERIFY_WITH_TIMEOUT(b.page->samplingThread().passCount() > passes + 2, 10000);
    QCOMPARE(b.rowBoxes().size(), 2);
    QCOMPARE(b.rowBoxes().at(0)->text(), QStringLiteral("0x2001-0x3"));
    QVERIFY(pdoManager()->removePDO(0));
    QCOMPARE(b.graphNames(), QStringList{"[实际位置]"});
    QCOMPARE(b.rowBoxes().size(), 1);
    // After PDO 0 is removed, the remaining row has id 0, so ids follow the rebuilt list rather
    // than the old positions.
    QCOMPARE(b.rowBoxes().at(0)->property("id").toInt(), 0);
    // Removes the second PDO as well; this result is not checked.
    pdoManager()->removePDO(1);
}

// While paused, the graph's size and x range stay fixed over 0.5 s of plot clock. On resume the
// samples taken during the pause are added at once. At a 5 ms period, 0.5 s is about 100 passes,
// well over the 20 this test requires.
void PlotWidgetTest::pauseKeepsTheSamplesOfThePause() {
    PlotBench b;
    b.connect();
    QCPGraph* position = b.graph("[实际位置]");
    QTRY_VERIFY_WITH_TIMEOUT(position->data()->size() >= 5, 20000);
    auto* pause = b.child<QToolButton>("btnPause");
    QCOMPARE(pause->text(), QStringLiteral("暂停"));

    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("继续"));
    const int atPause = position->data()->size();
    const QCPRange range = b.plot()->xAxis->range();
    b.runFor(0.5);  // flushes take the samples meanwhile
    QCOMPARE(position->data()->size(), atPause);
    QCOMPARE(b.plot()->xAxis->range(), range);

    pause->click();
    QCOMPARE(pause->text(), QStringLiteral("暂停"));
    // Merged at once, before the next flush.
    QVERIFY(position->data()->size() > atPause + 20);
    const auto& data = *position->data();
    for (auto it = data.constBegin() + 1; it != data.constEnd(); ++it)
        QVERIFY((it - 1)->key <= it->key);
}

// With a retention of 1 s, the first key must move on after 2.5 s, and the span between the first
// and last key must stay within 1 s plus one 5 ms pass.
void PlotWidgetTest::retentionTrimsTheGraphs() {
    settings()->setValue(Keys::Plot::RetentionTime, 1);
    PlotBench b;
    b.connect();
    QCPGraph* position = b.graph("[实际位置]");
    QTRY_VERIFY_WITH_TIMEOUT(!position->data()->isEmpty(), 20000);
    const double first = position->data()->constBegin()->key;
    b.runFor(2.5);
    // Data arrives only with a flush, and each flush drops what is older than 1 s.
    const auto& data = *position->data();
    QVERIFY(data.constBegin()->key > first);
    // A pass may end between the flush's clock reading and its taking the samples: 5 ms more.
    QVERIFY2((data.constEnd() - 1)->key - data.constBegin()->key <= 1.0 + 0.005,
             qPrintable(QStringLiteral("%1 .. %2")
                            .arg(data.constBegin()->key)
                            .arg((data.constEnd() - 1)->key)));
}

// Zero values for both settings behave like the defaults. After 1.5 s the first sample is still
// there, because the 30 s retention drops nothing yet.
void PlotWidgetTest::zeroSettingsTakeDefaults() {
    settings()->setValue(Keys::Plot::RetentionTime, 0);
    settings()->setValue(Keys::Plot::FlushInterval, 0);
    PlotBench b;
    b.connect();
    QCPGraph* position = b.graph("[实际位置]");
    // A flush interval of 0 flushes on the default interval, a retention of 0 keeps 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(!position->data()->isEmpty(), 20000);
    const double first = position->data()->constBegin()->key;
    b.runFor(1.5);
    QCOMPARE(position->data()->constBegin()->key, first);
    QVERIFY((position->data()->constEnd() - 1)->key >= first + 1.0);
}

void PlotWidgetTest::retentionClearedAtRunTimeTakesTheDefault_data() {
    QTest::addColumn<bool>("absent");
    QTest::newRow("0") << false;
    QTest::newRow("absent") << true;
}

// A retention time of 1 s, then 0 or none at the next device state: the graphs keep 30 s again.
void PlotWidgetTest::retentionClearedAtRunTimeTakesTheDefault() {
    QFETCH(bool, absent);
    settings()->setValue(Keys::Plot::RetentionTime, 1);
    PlotBench b;
    b.connect();
    QCPGraph* position = b.graph("[实际位置]");
    QTRY_VERIFY_WITH_TIMEOUT(!position->data()->isEmpty(), 20000);
    if (absent)
        settings()->remove(Keys::Plot::RetentionTime);
    else
        settings()->setValue(Keys::Plot::RetentionTime, 0);
    // A device state change makes the page read the retention setting again. The first key is
    // taken after that change, so it must stay put.
    emit devManager()->stateChanged(IDeviceState::Connected);
    const double first = position->data()->constBegin()->key;
    b.runFor(1.5);
    QCOMPARE(position->data()->constBegin()->key, first);
    QVERIFY((position->data()->constEnd() - 1)->key >= first + 1.0);
}

// The base is the axis size when the slider is pressed. The new size is base × 2 / value, kept on
// the same centre. Width 10 at value 5 gives 4 around 15, so the range is 13 to 17. Height 131072
// at value 4 gives 65536, so the range is ±32768.
void PlotWidgetTest::zoomSliders() {
    PlotBench b;
    auto* horizontal = b.child<QSlider>("sldHorical");
    auto* vertical = b.child<QSlider>("sldVertical");
    QCOMPARE(b.plot()->xAxis->range(), QCPRange(0, 30));
    QCOMPARE(b.plot()->yAxis->range(), QCPRange(-65536, 65536));

    b.plot()->xAxis->setRange(10, 20);
    emit horizontal->sliderPressed();  // base: the width, 10
    horizontal->setValue(2);
    QCOMPARE(b.plot()->xAxis->range(), QCPRange(10, 20));
    horizontal->setValue(5);
    QCOMPARE(b.plot()->xAxis->range(), QCPRange(13, 17));

    emit vertical->sliderPressed();  // base: the height, 131072
    vertical->setValue(4);
    QCOMPARE(b.plot()->yAxis->range(), QCPRange(-32768, 32768));
}

// Ticking "none" unchecks and hides every row and unticks "all". Ticking "all" checks all 11 rows
// and unticks "none". Unticking either box changes no row, so the 6064:0 setting ends true.
void PlotWidgetTest::checkAllAndUncheckAll() {
    PlotBench b;
    b.connect();
    auto* all = b.child<QCheckBox>("cbxCheckAll");
    auto* none = b.child<QCheckBox>("cbxUncheckAll");
    const auto checkedRows = [&] {
        int n = 0;
        for (QCheckBox* box : b.rowBoxes()) n += box->isChecked();
        return n;
    };
    QVERIFY(all->isChecked());
    none->setChecked(true);
    QCOMPARE(checkedRows(), 0);
    QVERIFY(!all->isChecked());
    for (int i = 0; i < b.plot()->graphCount(); ++i) QVERIFY(!b.plot()->graph(i)->visible());

    // Unticking changes no row.
    none->setChecked(false);
    QCOMPARE(checkedRows(), 0);

    all->setChecked(true);
    QCOMPARE(checkedRows(), kMasterGraphs.size());
    QVERIFY(!none->isChecked());
    all->setChecked(false);
    QCOMPARE(checkedRows(), kMasterGraphs.size());
    QCOMPARE(settings()->value(QStringLiteral("PLOT/24676_0")).toBool(), true);
}

// The cursor box and the cursor follow Keys::Plot::Cursor, which the box writes back. A new page
// therefore starts with the cursor hidden once the box has been unticked.
void PlotWidgetTest::cursorBoxFollowsItsSetting() {
    {
        PlotBench b;
        QVERIFY(b.child<QCheckBox>("cbxCursor")->isChecked());
        QVERIFY(b.plot()->cursorVisible());
        b.child<QCheckBox>("cbxCursor")->setChecked(false);
        QVERIFY(!b.plot()->cursorVisible());
        QCOMPARE(settings()->value(Keys::Plot::Cursor).toBool(), false);
    }
    PlotBench b;
    QVERIFY(!b.child<QCheckBox>("cbxCursor")->isChecked());
    QVERIFY(!b.plot()->cursorVisible());
}

// These are the CANopen NMT command bytes: start, stop, enter pre-operational, reset node and
// reset communication.
void PlotWidgetTest::nmtButtonsSendTheirCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("command");
    QTest::newRow("operational") << "btnOperational" << 1;
    QTest::newRow("stopped") << "btnStopped" << 2;
    QTest::newRow("pre-operational") << "btnPreOperational" << 128;
    QTest::newRow("reset node") << "btnResetNode" << 129;
    QTest::newRow("reset communication") << "btnResetComm" << 130;
}

void PlotWidgetTest::nmtButtonsSendTheirCommands() {
    QFETCH(QString, button);
    QFETCH(int, command);
    PlotBench b;
    b.connect();
    // Each button must send exactly one NMT command, addressed to node 3, the selected joint.
    b.child<QPushButton>(qPrintable(button))->click();
    const QList<NmtCommand> sent = nmtCommands(takeFrames());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(int(sent.first().command), command);
    QCOMPARE(int(sent.first().node), 3);

    // The state request guards the node: a remote frame on 0x700 + node.
    b.child<QPushButton>("btnGetNmtState")->click();
    bool guarded = false;
    for (const CanMsgRecord& frame : sentOnly(takeFrames()))
        guarded = guarded || (frame.id == 0x703 && frame.remote);
    QVERIFY(guarded);
}

// Master hides the config button and has no dialog. Mit sets the y range to ±10. Custom makes a
// dialog, shows the button and sets the y range to ±65536 and the x range to 0–30. Clicking the
// button records a single modal "PDOConfigDialog". The QPointer going null on Listen shows the
// Custom dialog was deleted and replaced.
void PlotWidgetTest::workingModesDecideDialogAndRange() {
    PlotBench b;
    auto* config = b.child<QPushButton>("btnPDOConfig");
    QVERIFY(!b.page->configDialog());
    QVERIFY(config->isHidden());

    pdoManager()->setWorkingMode(IWorkingMode::Mit);
    QVERIFY(!b.page->configDialog());
    QCOMPARE(b.plot()->yAxis->range(), QCPRange(-10, 10));

    pdoManager()->setWorkingMode(IWorkingMode::Custom);
    QPointer<PDOConfigDialog> custom = b.page->configDialog();
    QVERIFY(custom);
    QVERIFY(!config->isHidden());
    QCOMPARE(b.plot()->yAxis->range(), QCPRange(-65536, 65536));
    QCOMPARE(b.plot()->xAxis->range(), QCPRange(0, 30));
    config->click();
    const QList<ScriptedModal::Event> shown =
        b.bench.modal().events(ScriptedModal::Event::Type::Dialog);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().objectName, QStringLiteral("PDOConfigDialog"));

    // Every change into Custom or Listen makes a fresh dialog.
    pdoManager()->setWorkingMode(IWorkingMode::Listen);
    QVERIFY(!custom);
    QVERIFY(b.page->configDialog());
    pdoManager()->setWorkingMode(IWorkingMode::Master);
    QVERIFY(!b.page->configDialog());
    QVERIFY(config->isHidden());
}

// The files present before the test are removed from the later listing, so exactly one new
// recording must remain. Pick and stop each disable themselves while enabling the other.
void PlotWidgetTest::recordingWritesTheSamples() {
    const QString dir = IDBManager::programDirectory();
    const QStringList before = recordingfile::files(dir);
    PlotBench b;
    b.connect();
    auto* pick = b.child<QToolButton>("btnPick");
    auto* stop = b.child<QToolButton>("btnStopPick");
    QVERIFY(pick->isEnabled() && stop->isEnabled());

    pick->click();
    QVERIFY(!pick->isEnabled() && stop->isEnabled());
    b.runFor(0.3);
    stop->click();
    QVERIFY(pick->isEnabled() && !stop->isEnabled());

    QStringList made = recordingfile::files(dir);
    for (const QString& path : before) made.removeAll(path);
    QCOMPARE(made.size(), 1);
    const QString path = made.first();
    // One column per Master object, as lower-case hex index_subindex in key order, then "time"
    // last: 11 objects and 12 columns.
    QCOMPARE(recordingfile::columns(path),
             (QStringList{"0x2016_0x1", "0x603f_0x0", "0x6041_0x0", "0x6062_0x0", "0x6064_0x0",
                          "0x606c_0x0", "0x6071_0x0", "0x6077_0x0", "0x6079_0x0", "0x607a_0x0",
                          "0x60ff_0x0", "time"}));
    const QList<QVariantList> rows = recordingfile::rows(path);
    QVERIFY2(rows.size() >= 20, qPrintable(QString::number(rows.size())));
    const auto status = double(quint16(jointValue(b.bench, 3, 0x6041, 0)));
    bool statusRecorded = false;
    // Column 2 is 0x6041_0x0, the status word. The file is deleted afterwards so it does not add
    // to later listings.
    for (const QVariantList& row : rows) statusRecorded = statusRecorded || row.at(2) == status;
    QVERIFY(statusRecorded);
    QVERIFY(QFile::remove(path));
}

VK_QTEST_MAIN(PlotWidgetTest)
#include "plotwidget_test.moc"

// The monitor's main window: start-up, open and close through the listen thread, the 200 ms
// batches into nine columns with their colours, the row limit, the counters, clear, the CSV
// export read back, live traffic both ways, and leaving the program with everything running.
#include "mainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "buspeer.h"
#include "datasendwidget.h"
#include "handlethread.h"
#include "monitorcolumns.h"
#include "monitortestkit.h"
#include "qttestbench.h"
#include "sendthread.h"

namespace {

// The fixed time 13:05:09.042 makes the time column predictable ("13:05:09:042"). dlc is taken
// from the data size, so a remote frame with no data has DLC 0.
CanMessage message(uint8_t direction, uint32_t id, const QByteArray& data, bool extended,
                   bool remote, uint8_t status) {
    CanMessage msg;
    msg.direction = direction;
    msg.id = id;
    msg.time = QTime(13, 5, 9, 42);
    msg.dlc = data.size();
    msg.data = data;
    msg.extended = extended;
    msg.remote = remote;
    msg.status = status;
    return msg;
}

struct Window {
    // takeAll drains the collector's pending list before the window shows, so frames left by an
    // earlier test do not turn into rows.
    Window() {
        HandleThread::instance()->takeAll();
        window.show();
    }

    template <typename T = QWidget>
    T* get(const char* name) {
        T* child = window.findChild<T*>(name);
        // A missing widget aborts the run with its name instead of failing later on a null
        // pointer.
        if (!child) qFatal("no widget %s", name);
        return child;
    }
    QStandardItemModel* model() {
        // This is null if the table's model is not a QStandardItemModel.
        return qobject_cast<QStandardItemModel*>(get<QTableView>("tbReceive")->model());
    }
    int rows() { return model()->rowCount(); }
    QStringList row(int r) {
        QStringList texts;
        for (int c = 0; c < ColumnCount; ++c) texts << model()->index(r, c).data().toString();
        return texts;
    }
    QStringList numbers() {
        QStringList out;
        for (int r = 0; r < rows(); ++r) out << model()->index(r, SequenceColumn).data().toString();
        return out;
    }
    QStringList statusTexts() {
        QStringList texts;
        // The status bar labels are taken in findChildren order. Start-up expects three: sent
        // count, received count and receive rate.
        for (QLabel* label : get<QStatusBar>("statusbar")->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
    bool openState() {
        return get("btnClose")->isEnabled() && !get("btnOpen")->isEnabled() &&
               !get("cbxBaudrate")->isEnabled() && !get("cbxDevType")->isEnabled();
    }
    bool closedState() {
        return !get("btnClose")->isEnabled() && get("btnOpen")->isEnabled() &&
               get("cbxBaudrate")->isEnabled() && get("cbxDevType")->isEnabled();
    }
    // setText does not emit editingFinished, so it is emitted here because the window applies the
    // row limit on that signal.
    void setLimit(const QString& text) {
        auto* edit = get<QLineEdit>("txtMaxRowCount");
        edit->setText(text);
        emit edit->editingFinished();
    }
    void received(uint32_t id) {
        // The frame goes straight into the collector's slot, with no adapter involved. It is a
        // one-byte standard data frame with status 1.
        HandleThread::instance()->receiveDataSlot(message(0, id, "\x01", false, false, 1));
    }

    MainWindow window;
};

QStringList readLines(const QString& path) {
    QFile file(path);
    // An unopenable file gives an empty list. A file ending in a line end splits into a trailing
    // empty string.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // This resets the collector's counters before each test. The pending list is drained by
    // Window.
    void init() { HandleThread::instance()->clear(); }

    void startUp() {
        QtTestBench bench({"--no-joints"});
        Window w;
        QCOMPARE(w.window.windowTitle(), QString("VarkonCanableTool_V240808"));
        QCOMPARE(w.get<QComboBox>("cbxDevType")->currentText(), QString("CANable_candlelight"));
        auto* rates = w.get<QComboBox>("cbxBaudrate");
        QCOMPARE(rates->currentText(), QString("1000k"));
        QStringList texts;
        QList<int> kbps;
        for (int i = 0; i < rates->count(); ++i) {
            texts << rates->itemText(i);
            kbps << rates->itemData(i).toInt();
        }
        QCOMPARE(texts, QStringList({"10k", "20k", "50k", "100k", "500k", "1000k"}));
        QCOMPARE(kbps, QList<int>({10, 20, 50, 100, 500, 1000}));
        QVERIFY(w.closedState());
        QStringList headers;
        for (int c = 0; c < w.model()->columnCount(); ++c) {
            headers << w.model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers.join(','), QString("序号,帧ID,数据,DLC,传输方向,状态,时间标识,格式,类型"));
        QCOMPARE(w.get<QLineEdit>("txtMaxRowCount")->text(), QString("100"));
        QCOMPARE(w.statusTexts(), QStringList({"", "", ""}));
        // The labels start empty and are filled by the window's periodic refresh, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(w.statusTexts(),
                                  QStringList({"发送次数:0次", "接收次数:0次", "接收速度:0次/s"}),
                                  kWaitMs);
        QVERIFY(w.window.findChild<DataSendWidget*>());
    }

    void openAndClose() {
        QtTestBench bench({"--no-joints"});
        Window w;
        // Declared after the bench, so it is destroyed first: the listen thread stops and adapter
        // 0 closes while the simulator still exists.
        ListenGuard guard;
        // Index 4 is "500k", and the simulator reports the adapter's rate in bit/s, so
        // "rate=500000" is expected.
        w.get<QComboBox>("cbxBaudrate")->setCurrentIndex(4);
        w.get<QPushButton>("btnOpen")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.openState(), kWaitMs);
        QVERIFY(QString::fromStdString(bench.sim().control("gsusb bus=0")).contains("rate=500000"));
        w.get<QPushButton>("btnClose")->click();
        // Closing takes effect at once: the state is checked without waiting, and the adapter is
        // free straight after.
        QVERIFY(w.closedState());
        QVERIFY(QString::fromStdString(bench.sim().control("gsusb bus=0")).contains("state=free"));
        QVERIFY(bench.modal().events().isEmpty());
    }

    void failedOpen() {
        // The fault unplugs adapter 0, so opening fails and exactly one information box appears
        // while the controls stay closed.
        QtTestBench bench({"--no-joints", "--fault", "gsusb bus=0 unplugged on"});
        Window w;
        ListenGuard guard;
        w.get<QPushButton>("btnOpen")->click();
        QTRY_COMPARE_WITH_TIMEOUT(bench.modal().events().size(), 1, kWaitMs);
        const auto box = bench.modal().events().first();
        QCOMPARE(box.kind, IModal::Kind::Information);
        QCOMPARE(box.title, QString("提示"));
        QCOMPARE(box.text, QString("设备打开失败!"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QVERIFY(w.closedState());
    }

    void rowsOfEveryKind() {
        QtTestBench bench({"--no-joints"});
        Window w;
        HandleThread* handle = HandleThread::instance();
        const QByteArray eight = QByteArray::fromHex("1122334455667788");
        handle->receiveDataSlot(message(0, 0x1ABC, eight, true, false, 1));
        handle->sendDataSlot(message(1, 0x5, QByteArray(), false, true, 0));
        handle->sendDataSlot(message(1, 0x7FF, QByteArray::fromHex("aa"), false, false, 1));
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 3, kWaitMs);

        QCOMPARE(w.row(0), QStringList({"0", "0x1abc", "11 22 33 44 55 66 77 88", "0x08", "接收",
                                        "成功", "13:05:09:042", "数据帧", "扩展帧"}));
        QCOMPARE(w.row(1), QStringList({"1", "0x05", "", "0x00", "发送", "失败", "13:05:09:042",
                                        "远程帧", "标准帧"}));
        QCOMPARE(w.row(2), QStringList({"2", "0x7ff", "aa", "0x01", "发送", "成功", "13:05:09:042",
                                        "数据帧", "标准帧"}));
        // Received rows get a grey-blue background, sends with status 0 get red, and successful
        // sends get no background role at all.
        const QList<QVariant> backgrounds = {QColor(80, 80, 100), QColor(150, 0, 0), QVariant()};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < ColumnCount; ++c) {
                const QVariant brush = w.model()->index(r, c).data(Qt::BackgroundRole);
                if (!backgrounds[r].isValid()) {
                    QVERIFY(!brush.isValid());
                } else {
                    QCOMPARE(brush.value<QBrush>().color(), backgrounds[r].value<QColor>());
                }
            }
        }
        // Both sends are counted, the failed one included. The single received frame closes no
        // rate window, so the rate stays 0.
        QTRY_COMPARE_WITH_TIMEOUT(w.statusTexts(),
                                  QStringList({"发送次数:2次", "接收次数:1次", "接收速度:0次/s"}),
                                  kWaitMs);
    }

    void rowLimit() {
        QtTestBench bench({"--no-joints"});
        Window w;
        for (uint32_t i = 0; i < 150; ++i) w.received(i);
        // 150 frames with the default limit of 100 keep the newest rows. Sequence numbers run 50
        // to 149, and row 0 carries id 50, which is 0x32.
        QTRY_COMPARE_WITH_TIMEOUT(w.numbers().value(w.rows() - 1), QString("149"), kWaitMs);
        QCOMPARE(w.rows(), 100);
        QCOMPARE(w.numbers().first(), QString("50"));
        QCOMPARE(w.row(0).at(IdColumn), QString("0x32"));

        // The 10 newest rows remain, 140 to 149.
        w.setLimit("10");  // trims at once
        QCOMPARE(w.rows(), 10);
        QCOMPARE(w.numbers().first(), QString("140"));

        w.setLimit("-1");  // a negative limit removes nothing
        for (uint32_t i = 0; i < 20; ++i) w.received(i);
        // The 10 rows left plus 20 new frames make 30.
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 30, kWaitMs);

        w.setLimit("abc");  // no number: every batch empties the table, the counters still run
        QCOMPARE(w.rows(), 0);
        w.received(1);
        // 150 + 20 + 1 frames received gives 171.
        QTRY_COMPARE_WITH_TIMEOUT(w.statusTexts().value(1), QString("接收次数:171次"), kWaitMs);
        QCOMPARE(w.rows(), 0);

        w.setLimit("100");
        w.received(2);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 1, kWaitMs);
        // Sequence numbers follow the total received count, not the rows left, so the next frame
        // after 171 frames (0 to 170) is numbered 171.
        QCOMPARE(w.numbers(), QStringList({"171"}));
    }

    void clear() {
        QtTestBench bench({"--no-joints"});
        Window w;
        for (uint32_t i = 0; i < 5; ++i) w.received(i);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 5, kWaitMs);
        // Clear empties the table at once. The received counter reads 0 on the next refresh, and
        // numbering restarts at 0.
        w.get<QPushButton>("btnClear")->click();
        QCOMPARE(w.rows(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.statusTexts().value(1), QString("接收次数:0次"), kWaitMs);
        w.received(9);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 1, kWaitMs);
        QCOMPARE(w.numbers(), QStringList({"0"}));
    }

    void exportReadBack_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("hideColumns");
        QTest::newRow("empty table") << 0 << false;
        QTest::newRow("rows") << 2 << false;
        QTest::newRow("hidden columns") << 2 << true;
    }
    void exportReadBack() {
        QFETCH(int, frames);
        QFETCH(bool, hideColumns);
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        Window w;
        for (int i = 0; i < frames; ++i) {
            HandleThread::instance()->receiveDataSlot(
                message(0, 0x100 + i, QByteArray::fromHex("0102"), false, false, 1));
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), frames, kWaitMs);
        if (hideColumns) {
            // Hiding the data and time columns does not change the expected file: the export
            // writes all nine columns either way.
            for (int c : {DataColumn, TimeColumn}) w.get<QTableView>("tbReceive")->hideColumn(c);
        }
        const QString path = dir.filePath("table.csv");
        bench.modal().answerFile(path);
        w.get<QPushButton>("btnExport")->click();

        const auto asked = bench.modal().events(ScriptedModal::Event::Type::SaveFile);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QString("保存表格"));
        // The save dialog opens in the DebugConfig folder under the current directory, with no
        // parent widget.
        QCOMPARE(asked[0].dir, QDir::currentPath() + "/DebugConfig");
        QCOMPARE(asked[0].text, QString("csv File(*.csv)"));
        QVERIFY(!asked[0].parent);

        // The header and every row end with a trailing comma after the last column.
        QStringList expected{"序号,帧ID,数据,DLC,传输方向,状态,时间标识,格式,类型,"};
        for (int i = 0; i < frames; ++i) {
            expected << QString("%1,0x%2,01 02,0x02,接收,成功,13:05:09:042,数据帧,标准帧,")
                            .arg(i)
                            .arg(0x100 + i, 0, 16);
        }
        expected << "";  // every line ends with a line end
        QCOMPARE(readLines(path), expected);
    }

    void exportCancelledOrUnwritable() {
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        Window w;
        // No file answer is scripted for this first click, so the dialog gives no path. The second
        // path lies in folders that do not exist: nothing is created and no message box is shown.
        w.get<QPushButton>("btnExport")->click();  // cancelled: nothing written
        bench.modal().answerFile(dir.filePath("missing/sub/table.csv"));
        w.get<QPushButton>("btnExport")->click();
        QVERIFY(!QFile::exists(dir.filePath("missing/sub/table.csv")));
        QCOMPARE(bench.modal().events(ScriptedModal::Event::Type::Message).size(), 0);
    }

    // The whole program on a simulated bus: frames heard and a list sent both show as rows.
    void liveTrafficBothWays() {
        QtTestBench bench({"--no-joints"});
        // The peer sits on simulated bus 0, the same bus the window's adapter 0 joins once opened.
        simkit::BusPeer peer(bench.sim().bus(0));
        Window w;
        ListenGuard guard;
        w.get<QPushButton>("btnOpen")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.openState(), kWaitMs);

        peer.send(simkit::BusPeer::frame(0x181, {1, 2, 3}));
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 1, kWaitMs);
        QCOMPARE(w.row(0).mid(1, 5), QStringList({"0x181", "01 02 03", "0x03", "接收", "成功"}));

        auto* panel = w.window.findChild<DataSendWidget*>();
        panel->findChild<QLineEdit*>("txtID")->setText("601");
        panel->findChild<QLineEdit*>("txtData")->setText("40 00 10 00");
        panel->findChild<QLineEdit*>("txtCountOneTime")->setText("2");
        panel->findChild<QLineEdit*>("txtInvTime")->setText("0");
        panel->findChild<QPushButton*>("btnAddToList")->click();
        panel->findChild<QPushButton*>("btnSendList")->click();
        // Two sends of the list entry follow the one received frame, so row 2 is the last frame
        // sent.
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), 3, kWaitMs);
        QCOMPARE(w.row(2).mid(1, 5), QStringList({"0x601", "40 00 10 00", "0x04", "发送", "成功"}));
        QCOMPARE(peer.waitArrived(2, kWaitMs), size_t(2));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusTexts().mid(0, 2),
                                  QStringList({"发送次数:2次", "接收次数:1次"}), kWaitMs);
        // The list button's text returns to "列表发送" once the send run has finished.
        QTRY_COMPARE_WITH_TIMEOUT(panel->findChild<QPushButton*>("btnSendList")->text(),
                                  QString("列表发送"), kWaitMs);
    }

    // The program leaves with the adapter open and a send run going: every thread ends and is
    // joined on the way out, nothing hangs or crashes.
    void exitWithEverythingRunning() {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The probe runs as a separate executable next to this test, so its exit is checked
        // without tearing down this process. Merged channels put its printed lines into the
        // failure message.
        probe.start(QCoreApplication::applicationDirPath() + "/canabletool_exitprobe",
                    QStringList());
        QVERIFY(probe.waitForStarted(kWaitMs));
        QVERIFY2(probe.waitForFinished(60000), "the program did not end");
        const QString output = QString::fromUtf8(probe.readAll());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains("leaving with the adapter open and a run going"),
                 qPrintable(output));
    }
};

VK_QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"

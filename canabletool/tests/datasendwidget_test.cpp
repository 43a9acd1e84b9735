// The send panel: the editors' entry (bad input included), the ten-column list and its editing,
// INI save and load, the three send states, and entries longer than a frame.
#include "datasendwidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "monitortestkit.h"
#include "qttestbench.h"
#include "sendthread.h"

namespace {

// A shown DataSendWidget with lookups of its children by object name. Each test builds its own
// Panel.
struct Panel {
    Panel() { widget.show(); }
    // stop() blocks until the send thread has ended, so no run that a test started keeps writing
    // or signalling into the next test's panel.
    ~Panel() { SendThread::instance()->stop(); }

    template <typename T = QWidget>
    T* get(const char* name) {
        T* child = widget.findChild<T*>(name);
        // A missing child aborts the whole test program at once rather than failing one check,
        // because later steps would use the pointer.
        if (!child) qFatal("no widget %s", name);
        return child;
    }
    QLineEdit* edit(const char* name) { return get<QLineEdit>(name); }
    void click(const char* name) { get<QPushButton>(name)->click(); }
    QTableView* table() { return get<QTableView>("tableView"); }
    QStandardItemModel* model() { return qobject_cast<QStandardItemModel*>(table()->model()); }
    int rows() { return model()->rowCount(); }
    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
    QStringList rowTexts(int row) {
        QStringList texts;
        for (int c = 0; c < DataSendWidget::ColumnCount; ++c) texts << cell(row, c);
        return texts;
    }
    QStringList numbers() {
        QStringList out;
        for (int r = 0; r < rows(); ++r) out << cell(r, DataSendWidget::NumberColumn);
        return out;
    }
    QStringList names() {
        QStringList out;
        for (int r = 0; r < rows(); ++r) out << cell(r, DataSendWidget::NameColumn);
        return out;
    }
    // Adds a row named name from the editors as they stand.
    void add(const QString& name) {
        edit("txtName")->setText(name);
        click("btnAddToList");
    }
    void select(int row) { table()->setCurrentIndex(model()->index(row, 0)); }
    // Unlike select, this also sends a real left click at the centre of the cell, which is what
    // loads the editors in clickingARowLoadsTheEditors.
    void clickRow(int row) {
        const QModelIndex index = model()->index(row, 0);
        table()->setCurrentIndex(index);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                          table()->visualRect(index).center());
    }

    DataSendWidget widget;
};

// Widgets whose enabled state the send state sets, and their state when idle, in a single send
// and in a list send.
struct Enabled {
    const char* name;
    bool idle;
    bool single;
    bool list;
};
// The button that starts a kind of send stays enabled during that send, because it becomes the
// stop button: btnSend in a single send and btnSendList in a list send. Entries from txtName
// onwards are enabled in every state.
const Enabled kEnabled[] = {
    {"comboBox", true, false, false},        {"cbxType", true, false, false},
    {"cbxForm", true, false, false},         {"txtID", true, false, false},
    {"txtDlc", true, false, false},          {"txtData", true, false, false},
    {"txtCountOneTime", true, false, false}, {"txtSendCount", true, false, false},
    {"txtInvTime", true, false, false},      {"btnAddToList", true, false, false},
    {"btnDelete", true, false, false},       {"btnSend", true, true, false},
    {"btnSendList", true, false, true},      {"txtName", true, true, true},
    {"btnUpdateList", true, true, true},     {"btnUp", true, true, true},
    {"btnDown", true, true, true},           {"btnSave", true, true, true},
    {"btnLoad", true, true, true},           {"tableView", true, true, true},
    {"txtListSendCount", true, true, true},
};

enum class State { Idle, Single, List };

// The widgets that differ from the state's table, empty when none does.
QString stateMismatch(Panel& p, State state) {
    QStringList wrong;
    for (const Enabled& e : kEnabled) {
        // Picks the expected value from the column that matches the state.
        const bool expected = state == State::Idle     ? e.idle
                              : state == State::Single ? e.single
                                                       : e.list;
        if (p.get(e.name)->isEnabled() != expected) wrong << e.name;
    }
    const QString send = p.get<QPushButton>("btnSend")->text();
    const QString list = p.get<QPushButton>("btnSendList")->text();
    // During a run, the button that started it reads "停止发送"; otherwise it shows its idle label.
    if (send != (state == State::Single ? "停止发送" : "立即发送")) wrong << "btnSend text";
    if (list != (state == State::List ? "停止发送" : "列表发送")) wrong << "btnSendList text";
    // The names are joined so that a failing QCOMPARE prints which widgets are off.
    return wrong.join(", ");
}

// Writes raw bytes, so a test can hand the panel files it would never write itself. The QFile
// closes when it goes out of scope, before the path is used.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(text);
    return path;
}

}  // namespace

class DataSendWidgetTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the editors' texts and combo indices, and the SendItem that editorSendItem()
    // must build from them. Type index 1 means extended and form index 1 means remote, as the test
    // body checks.
    void editorEntry_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("frames");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<uint>("expectedId");
        QTest::addColumn<QByteArray>("expectedData");
        QTest::addColumn<int>("expectedFrames");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<uint>("expectedInterval");
        QTest::newRow("defaults") << "01"
                                  << "11 22 33 44 55 66 77 88" << 0 << 0 << "1"
                                  << "1"
                                  << "1000" << 0x01u << QByteArray::fromHex("1122334455667788") << 1
                                  << 1 << 1000u;
        QTest::newRow("extended remote")
            << "1abcdef"
            << "1 2 3" << 1 << 1 << "2"
            << "3"
            << "0" << 0x1ABCDEFu << QByteArray::fromHex("010203") << 2 << 3 << 0u;
        // Unreadable fields read as 0. ID "zz" gives 0, the token "xy" gives byte 00 beside 05,
        // "a" and "b" give counts of 0, and "c" gives an interval of 0.
        QTest::newRow("no numbers") << "zz"
                                    << "xy 5" << 0 << 0 << "a"
                                    << "b"
                                    << "c" << 0u << QByteArray::fromHex("0005") << 0 << 0 << 0u;
        // Negative counts are kept as typed, while the unsigned interval "-3" becomes 0.
        QTest::newRow("negative counts") << "7ff"
                                         << "" << 0 << 0 << "-1"
                                         << "-2"
                                         << "-3" << 0x7FFu << QByteArray() << -1 << -2 << 0u;
        // The "0x" prefix is accepted. The single token "123" yields the one byte 0x23, and the
        // largest uint32 interval is kept whole.
        QTest::newRow("long interval")
            << "0x10"
            << "123" << 0 << 0 << "1"
            << "1"
            << "4294967295" << 0x10u << QByteArray::fromHex("23") << 1 << 1 << 4294967295u;
    }
    void editorEntry() {
        QFETCH(QString, id);
        QFETCH(QString, data);
        QFETCH(int, type);
        QFETCH(int, form);
        QFETCH(QString, frames);
        QFETCH(QString, count);
        QFETCH(QString, interval);
        Panel p;
        p.edit("txtID")->setText(id);
        p.edit("txtData")->setText(data);
        p.get<QComboBox>("cbxType")->setCurrentIndex(type);
        p.get<QComboBox>("cbxForm")->setCurrentIndex(form);
        p.edit("txtCountOneTime")->setText(frames);
        p.edit("txtSendCount")->setText(count);
        p.edit("txtInvTime")->setText(interval);
        // Reads straight from the editors; no row is added.
        const SendItem item = p.widget.editorSendItem();
        QTEST(item.id, "expectedId");
        QTEST(item.data, "expectedData");
        QCOMPARE(item.extended, type == 1);
        QCOMPARE(item.remote, form == 1);
        QTEST(int(item.framesPerSend), "expectedFrames");
        QTEST(int(item.sendCount), "expectedCount");
        QTEST(uint(item.interval), "expectedInterval");
    }

    void editorStartsAsGiven() {
        Panel p;
        QCOMPARE(p.get<QComboBox>("comboBox")->currentText(), QString("正常发送"));
        QCOMPARE(p.get<QComboBox>("cbxType")->currentText(), QString("标准帧"));
        QCOMPARE(p.get<QComboBox>("cbxForm")->currentText(), QString("数据帧"));
        QCOMPARE(p.edit("txtDlc")->text(), QString("08"));
        QStringList headers;
        for (int c = 0; c < DataSendWidget::ColumnCount; ++c) {
            headers << p.model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers.join(','),
                 QString("序号,名称,帧ID,数据,DLC,帧数,次数,格式,类型,时间间隔"));
        QCOMPARE(p.table()->columnWidth(DataSendWidget::DataColumn), 200);
        QCOMPARE(stateMismatch(p, State::Idle), QString());
    }

    // txtDlc follows txtData as the byte count in two lowercase hex digits. For example, 12 bytes
    // show as "0c", since a count above 8 is shown too.
    void lengthDisplay_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("dlc");
        QTest::newRow("three") << "1 2 3"
                               << "03";
        QTest::newRow("twelve") << "1 2 3 4 5 6 7 8 9 a b c"
                                << "0c";
        QTest::newRow("empty") << ""
                               << "00";
        // Blanks hold no byte tokens, so the count is "00".
        QTest::newRow("blanks only") << "   "
                                     << "00";
    }
    void lengthDisplay() {
        QFETCH(QString, data);
        Panel p;
        p.edit("txtData")->setText(data);
        QTEST(p.edit("txtDlc")->text(), "dlc");
    }

    // A row shows the ID with "0x" before the text as typed, the DLC as "0x" and two hex digits,
    // and the format column before the type column. The second row keeps the ID, counts and
    // interval of the first, since only the data, type, form and name changed.
    void rowsHoldTheEntrysTexts() {
        QtTestBench bench({"--no-joints"});
        Panel p;
        p.edit("txtID")->setText("1ab");
        p.edit("txtData")->setText("11 22");
        p.get<QComboBox>("cbxType")->setCurrentIndex(1);
        p.get<QComboBox>("cbxForm")->setCurrentIndex(1);
        p.edit("txtCountOneTime")->setText("2");
        p.edit("txtSendCount")->setText("3");
        p.edit("txtInvTime")->setText("500");
        p.add("电机");
        p.edit("txtData")->setText("");
        p.get<QComboBox>("cbxType")->setCurrentIndex(0);
        p.get<QComboBox>("cbxForm")->setCurrentIndex(0);
        p.add("");
        QCOMPARE(p.rowTexts(0), QStringList({"1", "电机", "0x1ab", "11 22", "0x02", "2", "3",
                                             "远程帧", "扩展帧", "500"}));
        QCOMPARE(p.rowTexts(1),
                 QStringList({"2", "", "0x1ab", "", "0x00", "2", "3", "数据帧", "标准帧", "500"}));
        // rowSendItem parses the row's display texts back into the same entry.
        const SendItem row = p.widget.rowSendItem(0);
        QCOMPARE(row.id, 0x1ABu);
        QCOMPARE(row.data, QByteArray::fromHex("1122"));
        QVERIFY(row.extended && row.remote);
        QCOMPARE(row.framesPerSend, 2);
        QCOMPARE(row.sendCount, 3);
        QCOMPARE(row.interval, 500u);
        QVERIFY(p.widget.rowSendItem(1).data.isEmpty());
        QVERIFY(!p.table()->selectionModel()->hasSelection());  // a new row is not selected
    }

    void deleteMoveAndUpdate() {
        QtTestBench bench({"--no-joints"});
        Panel p;
        // The rows are numbered 1 to 3 in list order.
        for (const char* name : {"a", "b", "c"}) p.add(name);

        // Without a current row nothing happens.
        for (const char* button : {"btnUp", "btnDown", "btnUpdateList", "btnDelete"}) {
            p.click(button);
        }
        QCOMPARE(p.names(), QStringList({"a", "b", "c"}));

        p.select(1);
        // Deleting renumbers the remaining rows, and a new row takes the next number after the
        // last.
        p.click("btnDelete");
        QCOMPARE(p.names(), QStringList({"a", "c"}));
        QCOMPARE(p.numbers(), QStringList({"1", "2"}));
        p.add("d");
        QCOMPARE(p.numbers(), QStringList({"1", "2", "3"}));

        p.select(2);
        // Up swaps the current row with the one above. The number column keeps the position order
        // and the current index follows the moved row.
        p.click("btnUp");
        QCOMPARE(p.names(), QStringList({"a", "d", "c"}));
        QCOMPARE(p.numbers(), QStringList({"1", "2", "3"}));
        QCOMPARE(p.table()->currentIndex().row(), 1);
        p.click("btnUp");
        p.click("btnUp");  // first row: stays
        QCOMPARE(p.names(), QStringList({"d", "a", "c"}));
        p.select(2);
        p.click("btnDown");  // last row: stays
        QCOMPARE(p.names(), QStringList({"d", "a", "c"}));
        p.select(0);
        p.click("btnDown");
        QCOMPARE(p.names(), QStringList({"a", "d", "c"}));
        QCOMPARE(p.table()->currentIndex().row(), 1);

        // Update overwrites the current row, here row 1, from the editors, its ID and name
        // included.
        p.edit("txtID")->setText("7ff");
        p.edit("txtName")->setText("new");
        p.click("btnUpdateList");
        QCOMPARE(p.cell(1, DataSendWidget::IdColumn), QString("0x7ff"));
        QCOMPARE(p.names(), QStringList({"a", "new", "c"}));
    }

    // The ID cell's text after "0x" goes into txtID as it stands, and a cell that is not a number
    // gives "00".
    void clickingARowLoadsTheEditors_data() {
        QTest::addColumn<QString>("idCell");
        QTest::addColumn<QString>("txtID");
        QTest::newRow("three digits") << "0x1ab"
                                      << "1ab";
        QTest::newRow("two digits") << "0x05"
                                    << "05";
        QTest::newRow("not a number") << "0xzz"
                                      << "00";
    }
    void clickingARowLoadsTheEditors() {
        QFETCH(QString, idCell);
        QtTestBench bench({"--no-joints"});
        Panel p;
        p.get<QComboBox>("cbxType")->setCurrentIndex(1);
        p.edit("txtData")->setText("a 1 ff");
        p.edit("txtCountOneTime")->setText("4");
        p.edit("txtSendCount")->setText("5");
        p.edit("txtInvTime")->setText("60");
        p.add("row");
        // Writes the cell directly, so the panel sees ID texts it would not produce itself.
        p.model()->item(0, DataSendWidget::IdColumn)->setText(idCell);
        // The editors are reset so that each value checked after the click must come from the row.
        p.get<QComboBox>("cbxType")->setCurrentIndex(0);
        for (const char* name :
             {"txtData", "txtCountOneTime", "txtSendCount", "txtInvTime", "txtName"}) {
            p.edit(name)->clear();
        }
        p.clickRow(0);
        QTEST(p.edit("txtID")->text(), "txtID");
        // The data is rewritten as two-digit hex tokens, and txtDlc as the count of those tokens.
        QCOMPARE(p.edit("txtData")->text(), QString("0a 01 ff"));
        QCOMPARE(p.edit("txtDlc")->text(), QString("03"));
        QCOMPARE(p.edit("txtCountOneTime")->text(), QString("4"));
        QCOMPARE(p.edit("txtSendCount")->text(), QString("5"));
        QCOMPARE(p.edit("txtInvTime")->text(), QString("60"));
        QCOMPARE(p.edit("txtName")->text(), QString("row"));
        QCOMPARE(p.get<QComboBox>("cbxType")->currentIndex(), 1);
        QCOMPARE(p.get<QComboBox>("cbxForm")->currentIndex(), 0);
    }

    // Three refusals follow: adding the 9-byte entry, updating row 0 from those editors, and a
    // single send from them. The list keeps one row, row 0 keeps its 8 bytes, and the panel stays
    // idle.
    void entriesOfMoreThan8BytesAreRefused() {
        QtTestBench bench({"--no-joints"});
        Panel p;
        p.add("ok");
        p.edit("txtData")->setText("1 2 3 4 5 6 7 8 9");
        p.add("long");
        p.select(0);
        p.click("btnUpdateList");
        p.click("btnSend");
        QCOMPARE(p.rows(), 1);
        QCOMPARE(p.widget.rowSendItem(0).data.size(), 8);
        QCOMPARE(stateMismatch(p, State::Idle), QString());
        // Each refusal shows exactly one message box with only a Yes button.
        const auto boxes = bench.modal().events(ScriptedModal::Event::Type::Message);
        QCOMPARE(boxes.size(), 3);
        for (const auto& box : boxes) {
            QCOMPARE(box.title, QString("提示"));
            QCOMPARE(box.text, QString("一帧最多8个数据字节!"));
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        }
    }

    void saveAndLoad() {
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        Panel p;
        p.edit("txtID")->setText("123");
        p.add("电机一");
        p.get<QComboBox>("cbxForm")->setCurrentIndex(1);
        p.add("remote");
        const QStringList first = p.rowTexts(0);
        const QStringList second = p.rowTexts(1);

        // Scripts the path that the next file dialog returns.
        bench.modal().answerFile(path);
        p.click("btnSave");
        const auto saved = bench.modal().events(ScriptedModal::Event::Type::SaveFile);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].title, QString("另存为"));
        QCOMPARE(saved[0].text, QString("ini File(*.ini)"));
        QVERIFY(saved[0].dir.isEmpty());
        {
            QSettings ini(path, QSettings::IniFormat);
            // The file holds Count and the CMD<n>/<c> texts, equal to the texts the table
            // displays.
            QCOMPARE(ini.value("INFO/Count").toInt(), 2);
            for (int c = 0; c < DataSendWidget::ColumnCount; ++c) {
                QCOMPARE(ini.value(QString("CMD0/%1").arg(c)).toString(), first[c]);
                QCOMPARE(ini.value(QString("CMD1/%1").arg(c)).toString(), second[c]);
            }
        }

        // The list is changed before loading, so the check shows that load replaces the list
        // rather than adding to it.
        p.select(0);
        p.click("btnDelete");
        p.add("other");
        bench.modal().answerFile(path);
        p.click("btnLoad");
        QCOMPARE(p.rowTexts(0), first);
        QCOMPARE(p.rowTexts(1), second);
        QCOMPARE(p.rows(), 2);

        // Cancelled dialogs change nothing.
        p.click("btnLoad");
        p.click("btnSave");
        QCOMPARE(p.rows(), 2);
    }

    // Save writes Count=1 and CMD0 but leaves the stale CMD2 and CMD5 groups in place. Load reads
    // only Count rows, so one row comes back.
    void savingOverALongerListKeepsItsExtraGroups() {
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, "old.ini", "[INFO]\nCount=3\n[CMD2]\n0=3\n1=old\n[CMD5]\n0=stale\n");
        Panel p;
        p.add("only");
        bench.modal().answerFile(path);
        p.click("btnSave");
        QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value("INFO/Count").toInt(), 1);
        QCOMPARE(ini.value("CMD2/1").toString(), QString("old"));
        QCOMPARE(ini.value("CMD5/0").toString(), QString("stale"));
        bench.modal().answerFile(path);
        p.click("btnLoad");
        QCOMPARE(p.names(), QStringList({"only"}));
    }

    // Files as a user may hand them over; rows: the names loaded, or the message and the list
    // kept.
    void loadingOddFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        QTest::newRow("no INFO group") << QByteArray("[CMD0]\n1=x\n") << QStringList() << "";
        // Count is 2, but CMD0 is missing and CMD1 has only column 1, so row 0 is all empty and
        // row 1 is named "b".
        QTest::newRow("missing keys read empty")
            << QByteArray("[INFO]\nCount=2\n[CMD1]\n1=b\n") << QStringList({"", "b"}) << "";
        // "many" reads as a count of 0, so an empty list replaces the kept row with no message.
        QTest::newRow("count not a number")
            << QByteArray("[INFO]\nCount=many\n") << QStringList() << "";
        // A count above kMaxRows (10000) brings a message and leaves the current list as it was.
        QTest::newRow("huge count")
            << QByteArray("[INFO]\nCount=99999999999\n") << QStringList({"kept"})
            << "列表文件有99999999999条,超过上限10000条,未加载!";
        // Column 3 is the data column. A 9-byte second row refuses the whole file, so the valid
        // first row is not loaded either.
        QTest::newRow("more than 8 bytes")
            << QByteArray("[INFO]\nCount=2\n[CMD0]\n3=1 2\n[CMD1]\n3=1 2 3 4 5 6 7 8 9\n")
            << QStringList({"kept"}) << "列表文件第2条的数据超过8个字节,未加载!";
    }
    void loadingOddFiles() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QtTestBench bench({"--no-joints"});
        QTemporaryDir dir;
        Panel p;
        p.add("kept");
        bench.modal().answerFile(writeFile(dir, "odd.ini", text));
        p.click("btnLoad");
        QCOMPARE(p.names(), names);
        const auto boxes = bench.modal().events(ScriptedModal::Event::Type::Message);
        // A row with an empty message must show no box at all.
        QCOMPARE(boxes.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QCOMPARE(boxes[0].text, message);
    }

    void sendStates() {
        QtTestBench bench({"--no-joints"});
        Panel p;
        SendThread* send = SendThread::instance();

        // Single send: runs until stopped by the same button.
        p.edit("txtSendCount")->setText("3");
        p.edit("txtInvTime")->setText("1000");
        p.click("btnSend");
        QCOMPARE(stateMismatch(p, State::Single), QString());
        QVERIFY(send->isRunning());
        p.click("btnSend");
        // Stopping joins the thread, so the thread has finished as soon as the click returns.
        QVERIFY(send->isFinished());
        QCOMPARE(stateMismatch(p, State::Idle), QString());

        // List send with an empty list: nothing.
        p.click("btnSendList");
        QCOMPARE(stateMismatch(p, State::Idle), QString());

        p.add("slow");
        p.click("btnSendList");
        QCOMPARE(stateMismatch(p, State::List), QString());
        p.click("btnSendList");
        QCOMPARE(stateMismatch(p, State::Idle), QString());

        // Cycles 0 or not a number: the run ends at once and the panel is idle again.
        for (const char* cycles : {"0", "x"}) {
            p.edit("txtListSendCount")->setText(cycles);
            p.click("btnSendList");
            QTRY_COMPARE_WITH_TIMEOUT(stateMismatch(p, State::Idle), QString(), kWaitMs);
        }

        // A run that ends by itself.
        p.edit("txtListSendCount")->setText("1");
        p.edit("txtSendCount")->setText("2");
        p.edit("txtInvTime")->setText("10");
        // Updating row 0 makes it take the new count and interval from the editors.
        p.select(0);
        p.click("btnUpdateList");
        p.click("btnSendList");
        QTRY_COMPARE_WITH_TIMEOUT(stateMismatch(p, State::Idle), QString(), kWaitMs);
    }
};

VK_QTEST_MAIN(DataSendWidgetTest)
#include "datasendwidget_test.moc"

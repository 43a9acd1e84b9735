// The debug page: its editor and how it follows the mode and type, the SDO list shown through the
// delegates, editor and list in both directions (add, click, update, remove, move), the PDO
// filter of the frame log and the export of what it shows, live refresh and scrolling, the
// joint's aborts of the joint library's probes told apart from its refusals after a connect, and
// sending, storing and restoring against a simulated joint.
#include "debugwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <cstring>

#include "buspeer.h"
#include "coretestsetup.h"
#include "datatypes.h"
#include "modelforerror.h"
#include "modelforlogging.h"
#include "modelforsdodebug.h"
#include "pagetestsupport.h"
#include "qttestbench.h"
#include "sharedtables.h"

namespace {

constexpr quint8 kNode = 3;

ModelForSDODebug& sdoList() { return ModelForSDODebug::getInstance(); }

// What the list shows in a row, through the view's delegates.
QStringList shownRow(QTableView* view, int row) {
    QStringList texts;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        const QModelIndex index = view->model()->index(row, c);
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegate(index));
        texts << delegate->displayText(index.data(), QLocale());
    }
    return texts;
}

void reportSent(quint32 id, const QByteArray& data) {
    _revadida_CanMsg msg{};
    msg.id = id;
    msg.len = uint8_t(data.size());
    std::memcpy(msg.data, data.constData(), size_t(data.size()));
    IDevManager::onSendData(0, &msg);
}

QStringList shownIds(QTableView* view) {
    QStringList ids;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        ids << view->model()->data(view->model()->index(r, IModelForDebug::CobId)).toString();
    return ids;
}

// "0x583 80 60 60 00 30 00 09 06": a frame's identifier and data as the tables show them.
QString frameText(quint32 id, const QByteArray& data) {
    return QStringLiteral("0x") + QString::number(id, 16) + ' ' +
           QString::fromLatin1(data.toHex(' '));
}

constexpr quint32 kRequestId = 0x600 + kNode;
constexpr quint32 kAnswerId = 0x580 + kNode;

// The frames of one identifier the peer saw on the bus, in their order, as frameText: the SDO
// aborts (0x80 first), which the page shows on "错误", and the others, shown on "日志".
struct BusFrames {
    QStringList aborts;
    QStringList others;
};

BusFrames busFrames(const simkit::BusPeer& peer, quint32 id) {
    BusFrames frames;
    for (const simbus::Frame& f : peer.arrived()) {
        if (f.id != id) continue;
        const QByteArray data(reinterpret_cast<const char*>(f.data), f.len);
        (f.len != 0 && f.data[0] == 0x80 ? frames.aborts : frames.others) << frameText(f.id, data);
    }
    return frames;
}

// The frames of one identifier a table shows, in its order, as frameText.
QStringList shownFrames(const QAbstractItemModel* model, quint32 id) {
    QStringList frames;
    for (int r = 0; r < model->rowCount(); ++r) {
        const auto cell = [&](int column) { return model->index(r, column).data().toString(); };
        if (cell(IModelForDebug::CobId).toUInt(nullptr, 16) == id)
            frames << cell(IModelForDebug::CobId) + ' ' + cell(IModelForDebug::Data);
    }
    return frames;
}

// The page, shown, with an empty SDO list and empty frame queues.
struct Page {
    Page() {
        sdoList().removeRows(0, sdoList().rowCount());
        QList<CanMsgRecord> drained;
        IDevManager::takeLogFrames(drained);
        IDevManager::takeErrorFrames(drained);
        page.resize(1400, 900);
        page.show();
    }
    template <class T>
    T* get(const char* name) {
        return findNamed<T>(page, name);
    }
    QPushButton* button(const char* name) { return get<QPushButton>(name); }
    QTableView* list() { return get<QTableView>("tbSDO"); }
    void clickRow(int row) {
        QTableView* view = list();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 1)).center());
    }
    // As the user double-clicks: a click, then the second press that the view takes as a
    // double click (a double-click event alone, with no press before it, counts as a press).
    void doubleClickRow(int row) {
        QTableView* view = list();
        const QPoint cell = view->visualRect(view->model()->index(row, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
    }
    int currentRow() {
        return list()->currentIndex().isValid() ? list()->currentIndex().row() : -1;
    }
    // The editor set to a command.
    void edit(const SDOData& c) {
        auto* mode = get<QComboBox>("cbxReadWrite");
        mode->setCurrentIndex(mode->findText(c.mode == SDOData::Read ? "Read" : "Write"));
        auto* type = get<QComboBox>("cbxType");
        type->setCurrentIndex(type->findText(dataTypeNames.value(c.type)));
        get<QSpinBox>("txtIndex")->setValue(c.index);
        get<QSpinBox>("txtSubIndex")->setValue(c.subIndex);
        get<QCheckBox>("cbxIsHex")->setChecked(c.isHex);
        get<QLineEdit>("txtWriteValue")->setText(c.writeValue);
        get<QTextEdit>("txtRemark")->setPlainText(c.remark);
    }

    DebugWidget page;
};

}  // namespace

class DebugWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void init() { scriptedModal().clear(); }

    void startsAsDesigned() {
        Page p;
        auto* mode = p.get<QComboBox>("cbxReadWrite");
        QCOMPARE(mode->count(), 2);
        QCOMPARE(mode->itemText(0), QString("Read"));
        QCOMPARE(mode->itemData(1).value<SDOData::SDOMode>(), SDOData::Write);
        auto* type = p.get<QComboBox>("cbxType");
        QCOMPARE(type->count(), 7);
        QCOMPARE(type->itemText(0), QString("int8"));
        QCOMPARE(type->itemText(6), QString("real32"));
        QCOMPARE(type->itemData(6).value<revadida_DataType>(), REVADIDA_REAL32);
        QCOMPARE(mode->currentIndex(), 0);
        QCOMPARE(type->currentIndex(), 0);
        QVERIFY(!p.get<QLineEdit>("txtWriteValue")->isEnabled());
        QVERIFY(p.get<QCheckBox>("cbxIsHex")->isEnabled());
        QVERIFY(!p.get<QCheckBox>("cbxIsHex")->isChecked());
        auto* index = p.get<QSpinBox>("txtIndex");
        QCOMPARE(index->minimum(), 1);
        QCOMPARE(index->maximum(), 0xBFFF);
        QCOMPARE(index->displayIntegerBase(), 16);
        QCOMPARE(index->value(), 1);
        QCOMPARE(p.get<QSpinBox>("txtSubIndex")->maximum(), 0xFF);
        QCOMPARE(p.get<QSpinBox>("txtSubIndex")->displayIntegerBase(), 16);
        for (const char* box : {"cbxUpdate", "cbxPdo", "cbxScroll"})
            QVERIFY(p.get<QCheckBox>(box)->isChecked());
        const SDOData editor = p.page.editorSdoData();
        QCOMPARE(commandText(editor), commandText(command(SDOData::Read, 2, 1, 0, false, "")));

        auto* log = p.get<QTableView>("tbLog");
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(log->model());
        QVERIFY(proxy);
        QCOMPARE(proxy->filterKeyColumn(), int(IModelForDebug::CobId));
        auto* logModel = qobject_cast<ModelForLogging*>(proxy->sourceModel());
        QVERIFY(logModel && logModel->isUpdating());
        auto* errorModel = qobject_cast<ModelForError*>(p.get<QTableView>("tbError")->model());
        QVERIFY(errorModel && errorModel->isUpdating());
        QCOMPARE(log->columnWidth(0), 80);
        QCOMPARE(log->columnWidth(5), 40);
        QVERIFY(log->horizontalHeader()->stretchLastSection());
        QVERIFY(log->verticalHeader()->isHidden());
        QCOMPARE(p.list()->model(), static_cast<QAbstractItemModel*>(&sdoList()));
        QCOMPARE(p.list()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(p.list()->columnWidth(0), 50);
    }

    void editorFollowsModeAndType() {
        Page p;
        auto* mode = p.get<QComboBox>("cbxReadWrite");
        auto* type = p.get<QComboBox>("cbxType");
        auto* value = p.get<QLineEdit>("txtWriteValue");
        auto* hex = p.get<QCheckBox>("cbxIsHex");
        mode->setCurrentIndex(1);
        QVERIFY(value->isEnabled());
        value->setText("12");
        mode->setCurrentIndex(0);
        QVERIFY(!value->isEnabled());
        QCOMPARE(value->text(), QString());
        mode->setCurrentIndex(1);
        QVERIFY(value->isEnabled());
        QCOMPARE(value->text(), QString());

        hex->setChecked(true);
        type->setCurrentIndex(type->findText("uint16"));
        QVERIFY(hex->isEnabled() && hex->isChecked());
        type->setCurrentIndex(type->findText("real32"));
        QVERIFY(!hex->isEnabled());
        QVERIFY(!hex->isChecked());
        type->setCurrentIndex(type->findText("int32"));
        QVERIFY(hex->isEnabled());
        QVERIFY(!hex->isChecked());
    }

    // Mode and type by name, index and sub-index in hexadecimal, the value with its base.
    void listShowsCommandsAsTexts() {
        Page p;
        sdoList().appendSdo(command(SDOData::Write, REVADIDA_INT16, 0x6040, 0, true, "1F4"));
        sdoList().appendSdo(command(SDOData::Read, REVADIDA_REAL32, 0x1a, 0x12345, false, ""));
        sdoList().appendSdo(command(SDOData::SDOMode(5), 9, 0x2000, 0xFF, false, "7", "odd"));
        QCOMPARE(shownRow(p.list(), 0),
                 QStringList({"Write", "int16", "0x6040", "0x0000", "(16)1F4", ""}));
        QCOMPARE(shownRow(p.list(), 1),
                 QStringList({"Read", "real32", "0x001a", "0x12345", "", ""}));
        QCOMPARE(shownRow(p.list(), 2), QStringList({"", "", "0x2000", "0x00ff", "(10)7", "odd"}));
    }

    void editorAndListBothWays() {
        Page p;
        const SDOData a = command(SDOData::Write, REVADIDA_UINT16, 0x6040, 0, true, "F", "on");
        const SDOData b = command(SDOData::Write, REVADIDA_INT32, 0x607A, 0, false, "-5");
        const SDOData c = command(SDOData::Write, REVADIDA_UINT8, 0x6060, 0, false, "1");
        const SDOData d = command(SDOData::Read, REVADIDA_UINT32, 0x6081, 0, false, "");
        for (const SDOData& x : {a, b, c, d}) {
            p.edit(x);
            QCOMPARE(commandText(p.page.editorSdoData()), commandText(x));
            p.button("btnAdd")->click();
        }
        QCOMPARE(sdoList().rowCount(), 4);
        QCOMPARE(commandText(sdoList().sdoData(3)), commandText(d));
        // Adding leaves the editor as it was.
        QCOMPARE(commandText(p.page.editorSdoData()), commandText(d));

        // Nothing selected: remove, move and update change nothing.
        QCOMPARE(p.currentRow(), -1);
        for (const char* name : {"btnRemoveSDO", "btnUpMoveSDO", "btnDownMoveSDO", "btnUpdate"})
            p.button(name)->click();
        QCOMPARE(sdoList().rowCount(), 4);
        QCOMPARE(commandText(sdoList().sdoData(0)), commandText(a));

        p.clickRow(0);
        QCOMPARE(p.currentRow(), 0);
        QCOMPARE(commandText(p.page.editorSdoData()), commandText(a));
        // Up on the first row: nothing moves, the selection stays.
        p.button("btnUpMoveSDO")->click();
        QCOMPARE(p.currentRow(), 0);
        QCOMPARE(commandText(sdoList().sdoData(0)), commandText(a));

        // Up on row 3: row 2 holds the command and is selected.
        p.clickRow(3);
        p.button("btnUpMoveSDO")->click();
        QCOMPARE(p.currentRow(), 2);
        QCOMPARE(commandText(sdoList().sdoData(2)), commandText(d));
        p.button("btnDownMoveSDO")->click();
        QCOMPARE(p.currentRow(), 3);
        p.button("btnDownMoveSDO")->click();  // the last row
        QCOMPARE(p.currentRow(), 3);
        QCOMPARE(commandText(sdoList().sdoData(3)), commandText(d));

        // The editor's command replaces the selected one.
        p.clickRow(1);
        p.edit(c);
        p.button("btnUpdate")->click();
        QCOMPARE(commandText(sdoList().sdoData(1)), commandText(c));
        p.button("btnRemoveSDO")->click();
        QCOMPARE(sdoList().rowCount(), 3);
        QCOMPARE(commandText(sdoList().sdoData(1)), commandText(c));

        // Stored commands the editor's slots would change: a read keeps its value text, shown in
        // the disabled field; a real32 its Hex flag, on the disabled box.
        sdoList().appendSdo(command(SDOData::Read, REVADIDA_INT8, 0x6061, 0, false, "3"));
        sdoList().appendSdo(command(SDOData::Write, REVADIDA_REAL32, 0x2140, 0, true, "1.5"));
        p.clickRow(3);
        QCOMPARE(p.get<QLineEdit>("txtWriteValue")->text(), QString("3"));
        QVERIFY(!p.get<QLineEdit>("txtWriteValue")->isEnabled());
        p.clickRow(4);
        QVERIFY(p.get<QCheckBox>("cbxIsHex")->isChecked());
        QVERIFY(!p.get<QCheckBox>("cbxIsHex")->isEnabled());
        QCOMPARE(p.get<QLineEdit>("txtWriteValue")->text(), QString("1.5"));
        // A mode the box does not offer: no entry current, the editor's mode 0.
        sdoList().appendSdo(command(SDOData::SDOMode(5), 9, 0x2000, 0, false, ""));
        p.clickRow(5);
        QCOMPARE(p.get<QComboBox>("cbxReadWrite")->currentIndex(), -1);
        QCOMPARE(p.get<QComboBox>("cbxType")->currentIndex(), -1);
        QCOMPARE(p.page.editorSdoData().mode, SDOData::Read);
        QCOMPARE(p.page.editorSdoData().type, 0);
    }

    // "导出" and "导入" of the list go through the file dialogs; a cancelled one changes nothing.
    void listExportAndImport() {
        Page p;
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        const SDOData a = command(SDOData::Write, REVADIDA_UINT16, 0x6040, 0, true, "F", "on");
        const SDOData b = command(SDOData::Read, REVADIDA_INT32, 0x6064, 0, false, "");
        sdoList().appendSdo(a);
        sdoList().appendSdo(b);
        scriptedModal().answerFile(path);
        p.button("btnExportSDO")->click();
        QVERIFY(QFile::exists(path));
        sdoList().removeSdo(0);
        p.button("btnImportSDO")->click();  // cancelled
        QCOMPARE(sdoList().rowCount(), 1);
        scriptedModal().answerFile(path);
        p.button("btnImportSDO")->click();
        QCOMPARE(sdoList().rowCount(), 2);
        QCOMPARE(commandText(sdoList().sdoData(0)), commandText(a));
        QCOMPARE(commandText(sdoList().sdoData(1)), commandText(b));

        const auto dialogs = scriptedModal().events();
        QCOMPARE(dialogs.size(), 3);
        const QString dirName = QCoreApplication::applicationDirPath() + "/SDOConfig";
        QCOMPARE(dialogs.at(0).type, ScriptedModal::Event::Type::SaveFile);
        QCOMPARE(dialogs.at(0).title, QString("导出"));
        QCOMPARE(dialogs.at(2).type, ScriptedModal::Event::Type::OpenFile);
        QCOMPARE(dialogs.at(2).title, QString("导入"));
        for (const auto& event : dialogs) {
            QCOMPARE(event.parent, static_cast<QWidget*>(&p.page));
            QCOMPARE(event.dir, dirName);
            QCOMPARE(event.text, QString("ini File(*.ini)"));
        }
    }

    // Unchecked, "显示PDO" hides the frames whose identifier is below 0x400 or from 0xA00 on; the
    // export writes what the log shows. The error table is never filtered.
    void pdoFilterAndExport() {
        Page p;
        auto* log = p.get<QTableView>("tbLog");
        const QList<quint32> ids = {0x80,  0x181, 0x201, 0x3FF, 0x400,
                                    0x581, 0x601, 0x701, 0x9FF, 0xA00};
        for (quint32 id : ids) reportSent(id, QByteArray::fromHex("01"));
        reportSent(0x603, QByteArray::fromHex("8000200100000206"));
        QTRY_COMPARE_WITH_TIMEOUT(log->model()->rowCount(), ids.size(), 10000);
        p.get<QCheckBox>("cbxPdo")->setChecked(false);
        QCOMPARE(shownIds(log), QStringList({"0x400", "0x581", "0x601", "0x701", "0x9ff"}));
        QTRY_COMPARE_WITH_TIMEOUT(p.get<QTableView>("tbError")->model()->rowCount(), 1, 10000);

        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        scriptedModal().answerFile(path);
        p.button("btnExport")->click();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 7);  // header, five rows, the empty rest after the last line end
        QCOMPARE(lines.at(0), QByteArray("No.,Time,TR,rtr,cobid,len,data,"));
        QVERIFY(lines.at(1).endsWith(",1,0,0x400,1,01,"));
        QVERIFY(lines.at(5).endsWith(",1,0,0x9ff,1,01,"));

        p.get<QCheckBox>("cbxPdo")->setChecked(true);
        QCOMPARE(log->model()->rowCount(), ids.size());

        // The clear buttons empty their own table.
        p.button("btnClearLog")->click();
        QCOMPARE(log->model()->rowCount(), 0);
        QCOMPARE(p.get<QTableView>("tbError")->model()->rowCount(), 1);
        p.button("btnClearError")->click();
        QCOMPARE(p.get<QTableView>("tbError")->model()->rowCount(), 0);
    }

    void liveRefreshAndScrolling() {
        Page p;
        auto* log = p.get<QTableView>("tbLog");
        auto* logModel = qobject_cast<ModelForLogging*>(
            qobject_cast<QSortFilterProxyModel*>(log->model())->sourceModel());
        auto* errorModel = qobject_cast<ModelForError*>(p.get<QTableView>("tbError")->model());
        p.get<QCheckBox>("cbxUpdate")->setChecked(false);
        QVERIFY(!logModel->isUpdating());
        QVERIFY(errorModel->isUpdating());
        p.get<QCheckBox>("cbxUpdate")->setChecked(true);
        QVERIFY(logModel->isUpdating());

        QScrollBar* bar = log->verticalScrollBar();
        for (int i = 0; i < 300; ++i) reportSent(0x601, QByteArray::fromHex("40"));
        QTRY_COMPARE_WITH_TIMEOUT(logModel->rowCount(), 300, 10000);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        p.get<QCheckBox>("cbxScroll")->setChecked(false);
        bar->setValue(0);
        for (int i = 0; i < 300; ++i) reportSent(0x601, QByteArray::fromHex("40"));
        QTRY_COMPARE_WITH_TIMEOUT(logModel->rowCount(), 600, 10000);
        QCOMPARE(bar->value(), 0);

        p.get<QCheckBox>("cbxScroll")->setChecked(true);
        reportSent(0x601, QByteArray::fromHex("40"));
        QTRY_COMPARE_WITH_TIMEOUT(logModel->rowCount(), 601, 10000);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // After a connect the joint library's probes go before the first request, and the joint
    // aborts them: on "错误" those aborts are grey with the note, the joint's refusal of a write
    // is not; "日志" holds every other SDO frame of the joint that went over the bus.
    void probeAbortsApartFromRefusals() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        simkit::BusPeer peer(bench.sim().bus(0));
        Page p;
        selectJoint(kNode);
        p.edit(command(SDOData::Write, REVADIDA_UINT8, 0x6060, 0, false, "5"));  // no such mode
        p.button("btnSend")->click();
        const QString refusal = QStringLiteral("0x583 80 60 60 00 30 00 09 06");
        QTRY_VERIFY_WITH_TIMEOUT(busFrames(peer, kAnswerId).aborts.contains(refusal), 10000);

        // The program's requests and the joint's answers, each in the bus's order (between the
        // two, an answer may be logged before its request).
        const QAbstractItemModel* errors = p.get<QTableView>("tbError")->model();
        const QAbstractItemModel* log = p.get<QTableView>("tbLog")->model();
        for (const quint32 id : {kRequestId, kAnswerId}) {
            QTRY_COMPARE_WITH_TIMEOUT(shownFrames(errors, id), busFrames(peer, id).aborts, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(shownFrames(log, id), busFrames(peer, id).others, 10000);
        }

        // The probes' indexes, as the requests on "日志" name them (two data bytes).
        QStringList probed;
        for (const QString& request : shownFrames(log, kRequestId)) {
            const QStringList bytes = request.split(' ');
            if (bytes.at(1) == "40" && bytes.at(3).toUInt(nullptr, 16) >= 0xC0)
                probed << bytes.at(2) + ' ' + bytes.at(3);
        }
        QVERIFY2(probed.size() >= 2, qPrintable(probed.join(',')));

        const QString note = QString::fromUtf8(ModelForError::kProbeNote);
        const QStringList shown = shownFrames(errors, kAnswerId);
        QCOMPARE(shown.size(), errors->rowCount());
        QCOMPARE(shown.last(), refusal);
        int probeAborts = 0;
        for (int r = 0; r < errors->rowCount(); ++r) {
            const QString data = shown.at(r).section(' ', 1);
            const bool probe = probed.contains(data.mid(3, 5));
            probeAborts += probe ? 1 : 0;
            const QModelIndex first = errors->index(r, IModelForDebug::No);
            QCOMPARE(first.data(Qt::ForegroundRole).isValid(), probe);
            QCOMPARE(first.data(Qt::ToolTipRole).toString(), probe ? note : QString());
            QCOMPARE(errors->index(r, IModelForDebug::Data).data(Qt::ToolTipRole).toString(),
                     probe ? note + '\n' + data : data);
        }
        QCOMPARE(probeAborts, probed.size());
    }

    // "立即发送", a double click on a row and "全部发送" write the joint; "保存参数" stores its
    // parameters (they survive a power cycle), "参数恢复出厂设置" restores the factory ones (they
    // come back at the next power cycle). A No to either question sends nothing.
    void sendsStoresAndRestores() {
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        Page p;
        const quint32 factory = jointValue(bench, kNode, 0x6081, 0);
        const auto joint = [&](quint16 index) { return jointValue(bench, kNode, index, 0); };

        p.edit(command(SDOData::Write, REVADIDA_UINT32, 0x6081, 0, false, "2222"));
        p.button("btnSend")->click();
        QCOMPARE(joint(0x6081), 2222u);

        sdoList().appendSdo(command(SDOData::Write, REVADIDA_UINT32, 0x6083, 0, true, "D05"));
        sdoList().appendSdo(command(SDOData::Write, REVADIDA_UINT32, 0x6084, 0, false, "4444"));
        scriptedModal().answer(QMessageBox::No);
        p.button("btnSendSDO")->click();
        const auto question = scriptedModal().events(ScriptedModal::Event::Type::Message);
        QCOMPARE(question.size(), 1);
        QCOMPARE(question.at(0).text, QString("是否全部发送?"));
        QCOMPARE(question.at(0).title, QString("提示"));
        QCOMPARE(question.at(0).kind, IModal::Kind::Information);
        QCOMPARE(question.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(joint(0x6083) != 0xD05);
        p.button("btnSendSDO")->click();
        QCOMPARE(joint(0x6083), 0xD05u);
        QCOMPARE(joint(0x6084), 4444u);

        sdoList().appendSdo(command(SDOData::Write, REVADIDA_UINT32, 0x6085, 0, false, "5555"));
        p.doubleClickRow(2);
        QCOMPARE(joint(0x6085), 5555u);
        QCOMPARE(p.get<QSpinBox>("txtIndex")->value(), 0x6085);

        // Stored, then a value that is not: after a power cycle the stored one is back.
        p.button("btnSave")->click();
        p.edit(command(SDOData::Write, REVADIDA_UINT32, 0x6081, 0, false, "7777"));
        p.button("btnSend")->click();
        QCOMPARE(joint(0x6081), 7777u);
        powerCycle(bench, kNode);
        QCOMPARE(joint(0x6081), 2222u);

        scriptedModal().clear();
        scriptedModal().answer(QMessageBox::No);
        p.button("btnReset")->click();
        const auto reset = scriptedModal().events(ScriptedModal::Event::Type::Message);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(reset.at(0).text, QString("是否确定恢复出厂设置?恢复出厂设置后,电机会自动重启!"));
        QCOMPARE(reset.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        powerCycle(bench, kNode);
        QCOMPARE(joint(0x6081), 2222u);
        p.button("btnReset")->click();
        powerCycle(bench, kNode);
        QCOMPARE(joint(0x6081), factory);
    }
};

VK_QTEST_MAIN(DebugWidgetTest)
#include "debugwidget_test.moc"

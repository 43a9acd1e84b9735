// The PDO configuration dialog against a simulated joint in the Custom mode: the table's rows and
// combo boxes, a PDO mapped on the joint and unmapped again, the 1 to 8 byte rule, a refused
// table unchecking its box (and only a refused one), adding refused while enabled, and a reload
// of the configuration unchecking every box without a call.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <memory>

#include "coretestsetup.h"
#include "ipdomanager.h"
#include "pdoconfigdialog.h"
#include "pdoconfigitem.h"
#include "pdoconfigitemmodel.h"
#include "sharedtables.h"

namespace {

// The PDO manager every test drives and checks, reached through the ControlManager singleton.
IPDOManager* pdoManager() { return ControlManager::getInstance().getPDOManager(); }

// One mapping row as columns 1 to 3 of a PDO's table hold it: index, subindex and data type.
struct Row {
    unsigned int index;
    unsigned int subIndex;
    revadida_DataType type;
};

// One PDO's editor of a dialog, operated as the user would.
struct ItemUi {
    PDOConfigItem* item;

    template <class W>
    W* child(const char* name) const {
        // A missing child aborts the run through qFatal, so a renamed widget is reported by name
        // instead of as a null dereference.
        W* widget = item->findChild<W*>(QString::fromLatin1(name));
        if (!widget) qFatal("no %s", name);
        return widget;
    }
    QCheckBox* enable() const { return child<QCheckBox>("cbxEnable"); }
    QTableView* view() const { return child<QTableView>("tableView"); }
    PDOConfigItemModel* model() const { return item->model(); }
    void add() const { child<QPushButton>("btnAdd")->click(); }
    void remove() const { child<QPushButton>("btnRemove")->click(); }
    // Adds a row and sets its cells.
    void addRow(const Row& row) const {
        // The new row is taken as the last one, and each cell is then set through the model.
        add();
        const int r = model()->rowCount() - 1;
        model()->setData(model()->index(r, 1), QVariant::fromValue(row.index));
        model()->setData(model()->index(r, 2), QVariant::fromValue(row.subIndex));
        model()->setData(model()->index(r, 3), QVariant::fromValue(row.type));
    }
    QString shown(int row, int column) const {
        // Going through the column's delegate gives the text the view paints, e.g. a uint 0x6064
        // as "0x6064"; a column without a styled delegate falls back to toString.
        const auto* delegate =
            qobject_cast<QStyledItemDelegate*>(view()->itemDelegateForColumn(column));
        const QVariant value = model()->index(row, column).data();
        return delegate ? delegate->displayText(value, QLocale()) : value.toString();
    }
    // The editor the view would open on the cell.
    std::unique_ptr<QComboBox> editor(int row, int column) const {
        // A default style option is enough, since only the editor's items are inspected. The
        // returned pointer owns the editor and is null when the delegate makes no combo box.
        QStyleOptionViewItem option;
        QWidget* widget = view()->itemDelegateForColumn(column)->createEditor(
            view()->viewport(), option, model()->index(row, column));
        return std::unique_ptr<QComboBox>(qobject_cast<QComboBox*>(widget));
    }
};

QStringList comboTexts(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
    return texts;
}

// A simulated joint 3, selected, in the Custom mode, and a fresh dialog.
struct DialogBench {
    // The joint is selected in the Master mode, then the mode is switched to Custom and the
    // configuration reloaded, all before the dialog is built; takeFrames then drops the frames
    // sent so far, so a test counts only its own.
    DialogBench() : bench({"--joints", "0:3"}) {
        initCore();
        pdoManager()->setWorkingMode(IWorkingMode::Master);
        selectJoint(3);
        pdoManager()->setWorkingMode(IWorkingMode::Custom);
        pdoManager()->reloadPDOConfig();
        dialog = std::make_unique<PDOConfigDialog>();
        takeFrames();
    }
    ItemUi item(int n) const { return ItemUi{dialog->item(n)}; }

    // Members are destroyed in reverse order: the dialog goes first, then closeAtEnd, then the
    // bench with its simulated joint.
    QtTestBench bench;
    CloseDeviceAtEnd closeAtEnd;
    std::unique_ptr<PDOConfigDialog> dialog;
};

// The warning text expected whenever enabling a PDO is refused.
const QString kRefusedText = QStringLiteral("pdo配置失败，请确认映射字节总数不超过8字节!");

}  // namespace

// Lets QList<Row> serve as a test data column.
Q_DECLARE_METATYPE(QList<Row>)

class PdoConfigTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initCore(); }

    void formAndNewRows();
    void combosOfferTheirLists();
    void mapsAndUnmapsOnTheJoint();
    void sizeRule_data();
    void sizeRule();
    void addRefusedWhileEnabled();
    void reloadUnchecksWithoutCalls();
};

void PdoConfigTest::formAndNewRows() {
    DialogBench b;
    QCOMPARE(b.dialog->windowTitle(), QStringLiteral("PDO配置"));
    QCOMPARE(b.dialog->objectName(), QStringLiteral("PDOConfigDialog"));
    for (int n = 0; n < PDOConfigDialog::kPdoCount; ++n) {
        // Each group box is titled by its 0-based number, PDO0 for the first, and is parented to
        // the dialog.
        QCOMPARE(b.item(n).child<QGroupBox>("gpbName")->title(), QStringLiteral("PDO%1").arg(n));
        QCOMPARE(b.dialog->item(n)->parentWidget(), b.dialog.get());
    }
    const ItemUi pdo = b.item(0);
    QCOMPARE(pdo.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("数据类型"));

    // Removing from an empty table leaves it empty.
    pdo.remove();  // an empty table: nothing
    QCOMPARE(pdo.model()->rowCount(), 0);
    pdo.add();
    pdo.add();
    // A new row defaults to index 0x6064, subindex 0, int32, and is named by its position, so row
    // 1 is "Mapped1" with 1 in UserRole; the name column is not editable, and the index is held as
    // a uint.
    QCOMPARE((QStringList{pdo.shown(1, 0), pdo.shown(1, 1), pdo.shown(1, 2), pdo.shown(1, 3)}),
             (QStringList{"Mapped1", "0x6064", "0x0", "int32"}));
    QCOMPARE(pdo.model()->index(1, 0).data(Qt::UserRole).toInt(), 1);
    QVERIFY(!(pdo.model()->flags(pdo.model()->index(1, 0)) & Qt::ItemIsEditable));
    QCOMPARE(pdo.model()->index(1, 1).data().userType(), int(QMetaType::UInt));
    // After row 1 is removed and another added, the new row is again Mapped1, so names come from
    // the position and not from a running counter.
    pdo.remove();
    pdo.add();
    QCOMPARE(pdo.shown(1, 0), QStringLiteral("Mapped1"));
    QCOMPARE(pdo.view()->editTriggers(), QAbstractItemView::AllEditTriggers);
}

void PdoConfigTest::combosOfferTheirLists() {
    DialogBench b;
    const ItemUi pdo = b.item(2);
    pdo.add();

    const auto indexes = pdo.editor(0, 1);
    QVERIFY(indexes);
    // 110 indexes, rising by value from 0x1000 to 0x6502, the same count pdoIndexList gives.
    QCOMPARE(indexes->count(), 110);
    QCOMPARE(indexes->itemText(0), QStringLiteral("0x1000"));
    QVERIFY(comboTexts(*indexes).contains(QStringLiteral("0x100a")));
    QCOMPARE(indexes->itemText(109), QStringLiteral("0x6502"));
    for (int i = 1; i < indexes->count(); ++i)
        QVERIFY(indexes->itemData(i - 1).toUInt() < indexes->itemData(i).toUInt());
    QCOMPARE(pdoIndexList().size(), 110);

    const auto subIndexes = pdo.editor(0, 2);
    // Subindexes 0 to 0x7f, 128 in all.
    QCOMPARE(subIndexes->count(), 128);
    QCOMPARE(subIndexes->itemText(0), QStringLiteral("0x0"));
    QCOMPARE(subIndexes->itemText(127), QStringLiteral("0x7f"));

    const auto types = pdo.editor(0, 3);
    // The types appear in the order dataTypeNames lists them.
    QCOMPARE(comboTexts(*types), QStringList(dataTypeNames.values()));

    // A choice in the combo box lands in the model as the column's type.
    QStyledItemDelegate* delegate =
        qobject_cast<QStyledItemDelegate*>(pdo.view()->itemDelegateForColumn(1));
    indexes->setCurrentIndex(indexes->findText(QStringLiteral("0x606c")));
    // The choice lands in the model as the uint 0x606C, not as the text "0x606c".
    delegate->setModelData(indexes.get(), pdo.model(), pdo.model()->index(0, 1));
    QCOMPARE(pdo.model()->index(0, 1).data(), QVariant::fromValue(0x606Cu));
}

void PdoConfigTest::mapsAndUnmapsOnTheJoint() {
    DialogBench b;
    const ItemUi pdo = b.item(1);
    pdo.addRow({0x6064, 0, REVADIDA_INT32});
    pdo.addRow({0x6041, 0, REVADIDA_UINT16});
    QSignalSpy updated(pdoManager(), &IPDOManager::pdoConfigUpdated);

    // Checking the box maps the PDO at once: no message box, one pdoConfigUpdated, and the two
    // entries under key 1.
    pdo.enable()->setChecked(true);
    QVERIFY(pdo.enable()->isChecked());
    QVERIFY(b.bench.modal().events().isEmpty());
    QCOMPARE(updated.size(), 1);
    // Each mapping word packs index, subindex and bit length: 0x6064, 0 and 32 bits give
    // 0x60640020, and 0x6041, 0 and 16 bits give 0x60410010, after a count of 2.
    const QList<PDOMapEntry> entries{{0x6064, 0, REVADIDA_INT32}, {0x6041, 0, REVADIDA_UINT16}};
    QCOMPARE(pdoManager()->getPDOMappings().value(1), entries);
    // The joint's TPDO2 carries the two objects and is valid.
    QCOMPARE(jointObjects(b.bench, 3, {{0x1A01, 0}, {0x1A01, 1}, {0x1A01, 2}}),
             (QStringList{"1A01:0=2", "1A01:1=60640020", "1A01:2=60410010"}));
    QVERIFY(!isInvalidTPDO(b.bench, 3, 1));

    // Unchecking drops the mapping and invalidates TPDO2 on the joint, with a second update
    // signal.
    pdo.enable()->setChecked(false);
    QVERIFY(!pdoManager()->getPDOMappings().contains(1));
    QVERIFY(isInvalidTPDO(b.bench, 3, 1));
    QCOMPARE(updated.size(), 2);
}

void PdoConfigTest::sizeRule_data() {
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("accepted");
    // Eight bytes is the limit: two int32 make 8 and pass, three make 12; eight int8 pass and nine
    // do not; an empty table of 0 bytes is refused as well.
    const Row int32{0x6064, 0, REVADIDA_INT32};
    const Row int8{0x2016, 1, REVADIDA_INT8};
    QTest::newRow("two int32") << QList<Row>{int32, int32} << true;
    QTest::newRow("three int32") << QList<Row>{int32, int32, int32} << false;
    QTest::newRow("eight int8") << QVector<Row>(8, int8).toList() << true;
    QTest::newRow("nine int8") << QVector<Row>(9, int8).toList() << false;
    QTest::newRow("empty") << QList<Row>{} << false;
    // Within the size, but the joint refuses the int16 entry for 0x6064, which must bring the same
    // warning.
    QTest::newRow("type the joint refuses") << QList<Row>{{0x6064, 0, REVADIDA_INT16}} << false;
}

void PdoConfigTest::sizeRule() {
    QFETCH(QList<Row>, rows);
    QFETCH(bool, accepted);
    DialogBench b;
    const ItemUi pdo = b.item(0);
    for (const Row& row : rows) pdo.addRow(row);
    // TPDO0 is valid before the box is checked, so finding it invalid afterwards shows that the
    // refusal removed it.
    QVERIFY(!isInvalidTPDO(b.bench, 3, 0));  // as the Master mode left it

    pdo.enable()->setChecked(true);
    QCOMPARE(pdo.enable()->isChecked(), accepted);
    QCOMPARE(pdoManager()->getPDOMappings().contains(0), accepted);
    const QList<ScriptedModal::Event> boxes = b.bench.modal().events();
    // Acceptance leaves no box; a refusal shows exactly one warning with only a Yes button and
    // unchecks the box.
    if (accepted) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, IModal::Kind::Warning);
        QCOMPARE(boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.first().text, kRefusedText);
        QCOMPARE(boxes.first().buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        // The unchecked box removed the PDO; the table stays for a correction.
        QVERIFY(isInvalidTPDO(b.bench, 3, 0));
        QCOMPARE(pdo.model()->rowCount(), rows.size());
    }
}

void PdoConfigTest::addRefusedWhileEnabled() {
    DialogBench b;
    const ItemUi pdo = b.item(3);
    pdo.addRow({0x6064, 0, REVADIDA_INT32});
    pdo.addRow({0x606C, 0, REVADIDA_INT32});
    pdo.enable()->setChecked(true);
    QVERIFY(pdo.enable()->isChecked());

    // Adding while enabled is refused with one information box, and no row is added.
    pdo.add();
    QCOMPARE(pdo.model()->rowCount(), 2);
    const QList<ScriptedModal::Event> boxes = b.bench.modal().events();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, IModal::Kind::Information);
    QCOMPARE(boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(boxes.first().text, QStringLiteral("请先取消pdo使能,再进行配置"));

    // Removing works while enabled and leaves the configured PDO alone.
    pdo.remove();
    QCOMPARE(pdo.model()->rowCount(), 1);
    QVERIFY(pdo.enable()->isChecked());
    // The mapping already on the joint keeps both entries although the table now has one row.
    QCOMPARE(pdoManager()->getPDOMappings().value(3).size(), 2);
}

void PdoConfigTest::reloadUnchecksWithoutCalls() {
    DialogBench b;
    for (int n : {0, 2}) {
        b.item(n).addRow({0x6064, 0, REVADIDA_INT32});
        b.item(n).enable()->setChecked(true);
        QVERIFY(b.item(n).enable()->isChecked());
    }
    // Drops the frames sent while enabling, so only frames after the signal are counted.
    takeFrames();
    QSignalSpy updated(pdoManager(), &IPDOManager::pdoConfigUpdated);
    // Emitted by hand to act as a reload of the configuration.
    emit pdoManager()->pdoInitialized();
    // Every box ends unchecked, yet no update signal or SDO request to joint 3 follows, and the
    // manager keeps mappings 0 and 2.
    for (int n = 0; n < PDOConfigDialog::kPdoCount; ++n) QVERIFY(!b.item(n).enable()->isChecked());
    QCOMPARE(updated.size(), 0);
    QCOMPARE(sdoRequests(takeFrames(), 3), 0);
    QCOMPARE(pdoManager()->getPDOMappings().keys(), (QList<int>{0, 2}));
}

VK_QTEST_MAIN(PdoConfigTest)
#include "pdoconfig_test.moc"

// The display names of the watched objects and the plot's value rows: the names and their
// hexadecimal fallback, the row's colours, the seven value types read from the master's own
// dictionary, and "----" from the display refresh while no joint is connected.

#include "plotitem.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <cstring>
#include <memory>

#include "coretestsetup.h"
#include "ishowitemmanager.h"
#include "sharedtables.h"

namespace {

using Key = QPair<int, int>;

// Wraps IPlotItem::create in a unique_ptr so each test owns and deletes its row. A null result, as
// for the type codes in unknownTypeMakesNoRow, becomes an empty pointer that the caller tests with
// !row.
std::unique_ptr<IPlotItem> rowFor(int dataType, Key key) {
    return std::unique_ptr<IPlotItem>(IPlotItem::create(dataType, key, nullptr));
}

// Writes the low bytes of raw (the type's width) into the master's dictionary.
void writeLocal(Key key, int dataType, quint32 raw) {
    // The key's index and subindex are narrowed to the dictionary's 16-bit and 8-bit widths. A
    // return of 0 counts as success and any other value fails the comparison.
    QCOMPARE(revadida_writeLocalDirectory(quint16(key.first), quint8(key.second),
                                          revadida_DataType(dataType), &raw),
             0);
}

// Copies the float's bit pattern unchanged into a word, so a REAL32 can travel through the same
// quint32 raw column as the integer types. memcpy is used so the float is never read through an
// integer pointer.
quint32 bitsOf(float value) {
    quint32 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

}  // namespace

class PlotItemTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initCore(); }

    void nameTable();
    void checkBoxTitle_data();
    void checkBoxTitle();
    void rowWidgetsInTheObjectsColour();
    void refreshShowsTheLocalValue_data();
    void refreshShowsTheLocalValue();
    void unknownTypeMakesNoRow();
    void notConnectedShowsDashes();
};

// Compares the whole key list in the order keys() yields it, so adding, dropping or reordering a
// name fails here before any single name is checked.
void PlotItemTest::nameTable() {
    const QList<Key> keys{{0x2016, 1}, {0x202A, 0}, {0x202B, 0}, {0x5008, 1}, {0x5009, 1},
                          {0x500A, 1}, {0x500B, 1}, {0x500C, 1}, {0x500D, 1}, {0x603F, 0},
                          {0x6041, 0}, {0x6062, 0}, {0x6064, 0}, {0x606C, 0}, {0x6071, 0},
                          {0x6077, 0}, {0x6079, 0}, {0x607A, 0}, {0x60FF, 0}};
    QCOMPARE(objectNames.keys(), keys);
    QCOMPARE(objectNames.value({0x6064, 0}), QStringLiteral("实际位置"));
    QCOMPARE(objectNames.value({0x6062, 0}), QStringLiteral("期望位置"));
    QCOMPARE(objectNames.value({0x607A, 0}), QStringLiteral("目标位置"));
    QCOMPARE(objectNames.value({0x6077, 0}), QStringLiteral("实际扭矩"));
    QCOMPARE(objectNames.value({0x500A, 1}), QStringLiteral("MIT实际力矩"));
    // No fallback from one subindex to another.
    for (const Key& absent : {Key{0x2016, 0}, Key{0x5008, 0}, Key{0x6064, 1}})
        QVERIFY(!objectNames.contains(absent));
}

// A named object's title is its name, a newline and index:subindex in hex without a prefix. Any
// other object shows "0x<index>-0x<subindex>", so 0x2140 with subindex 10 gives "0x2140-0xa". The
// last row shows that a named index still falls back when its subindex is not in the table.
void PlotItemTest::checkBoxTitle_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QString>("title");
    QTest::newRow("named") << 0x6064 << 0 << "实际位置\n6064:0";
    QTest::newRow("named, entry 1") << 0x2016 << 1 << "电机温度\n2016:1";
    QTest::newRow("not named") << 0x2023 << 1 << "0x2023-0x1";
    QTest::newRow("hex in lower case") << 0x2140 << 10 << "0x2140-0xa";
    QTest::newRow("named index, other subindex") << 0x2016 << 0 << "0x2016-0x0";
}

// Also checks that a new row starts unchecked and that its value label stays empty until the first
// refresh.
void PlotItemTest::checkBoxTitle() {
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QString, title);
    const auto row = rowFor(REVADIDA_INT32, {index, subIndex});
    QCOMPARE(row->getCheckBox()->text(), title);
    QVERIFY(!row->getCheckBox()->isChecked());
    QCOMPARE(row->getValueLabel()->text(), QString());
}

// The 6064:0 row's colour is rgb(255,0,0). It goes into both style sheets, at 15px for the check
// box and 17px for the value label. getWidget hands back the row itself, and the check box is a
// child of that row.
void PlotItemTest::rowWidgetsInTheObjectsColour() {
    const auto row = rowFor(REVADIDA_INT32, {0x6064, 0});
    QCOMPARE(row->getColor(), QColor(255, 0, 0));
    QCOMPARE(row->getCheckBox()->styleSheet(),
             QStringLiteral("QCheckBox{color:rgb(255,0,0);font-size:15px}"));
    QCOMPARE(row->getValueLabel()->styleSheet(),
             QStringLiteral("QLabel{color:rgb(255,0,0);font-size:17px}"));
    QCOMPARE(row->getWidget(), static_cast<QWidget*>(row.get()));
    QCOMPARE(row->getCheckBox()->parentWidget(), static_cast<QWidget*>(row.get()));
}

// Only the type's width of raw is read, so 0xFF is -1 as INT8 but 255 as UINT8, and 0x8000 is
// -32768 as INT16. The REAL32 rows expect six significant digits: 1e6 shows as "1e+06" and pi as
// "3.14159".
void PlotItemTest::refreshShowsTheLocalValue_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<int>("dataType");
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("int8 0xff") << 0x2016 << 1 << int(REVADIDA_INT8) << 0xFFu << "-1";
    QTest::newRow("uint8 0xff") << 0x60C2 << 1 << int(REVADIDA_UINT8) << 0xFFu << "255";
    QTest::newRow("int16") << 0x6071 << 0 << int(REVADIDA_INT16) << 0x8000u << "-32768";
    QTest::newRow("uint16") << 0x6040 << 0 << int(REVADIDA_UINT16) << 0xFFFFu << "65535";
    QTest::newRow("int32 all bits") << 0x607A << 0 << int(REVADIDA_INT32) << 0xFFFFFFFFu << "-1";
    QTest::newRow("uint32 all bits")
        << 0x6079 << 0 << int(REVADIDA_UINT32) << 0xFFFFFFFFu << "4294967295";
    QTest::newRow("real32 a million")
        << 0x500B << 1 << int(REVADIDA_REAL32) << bitsOf(1e6f) << "1e+06";
    QTest::newRow("real32 half") << 0x500B << 1 << int(REVADIDA_REAL32) << bitsOf(0.5f) << "0.5";
    QTest::newRow("real32 100") << 0x500B << 1 << int(REVADIDA_REAL32) << bitsOf(100.f) << "100";
    QTest::newRow("real32 pi") << 0x500B << 1 << int(REVADIDA_REAL32) << bitsOf(3.14159265f)
                               << "3.14159";
}

void PlotItemTest::refreshShowsTheLocalValue() {
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(int, dataType);
    QFETCH(quint32, raw);
    QFETCH(QString, text);
    // The write comes before the row is made and refreshed, so the first refresh already reads the
    // new value.
    writeLocal({index, subIndex}, dataType, raw);
    const auto row = rowFor(dataType, {index, subIndex});
    row->refresh();
    QCOMPARE(row->getValueLabel()->text(), text);
    // reset puts "----" in the label whatever value it showed before.
    row->reset();
    QCOMPARE(row->getValueLabel()->text(), QStringLiteral("----"));

    // An object the master's dictionary lacks reads 0.
    const auto absent = rowFor(dataType, {0x2023, 1});
    absent->refresh();
    QCOMPARE(absent->getValueLabel()->text(), QStringLiteral("0"));
}

// Each of these codes makes create return null, so rowFor hands back an empty pointer.
void PlotItemTest::unknownTypeMakesNoRow() {
    for (int code : {0, 1, 9, 42}) QVERIFY(!rowFor(code, {0x6064, 0}));
}

// The label starts empty, as checkBoxTitle shows, so the wait below passes only after the
// manager's own refresh has run on this row. removeItem runs while the row still lives; the row's
// unique_ptr deletes it at the end of the scope.
void PlotItemTest::notConnectedShowsDashes() {
    IShowItemManager* showItems = ControlManager::getInstance().getShowItemManager();
    const auto row = rowFor(REVADIDA_INT32, {0x6064, 0});
    showItems->addItem(row.get());
    QTRY_COMPARE_WITH_TIMEOUT(row->getValueLabel()->text(), QStringLiteral("----"), 10000);
    showItems->removeItem(row.get());
}

VK_QTEST_MAIN(PlotItemTest)
#include "plotitem_test.moc"

// The combo-box delegates and the parameter delegate: the texts cells show (the six option
// tables exactly, values outside them as their number), the combo box of each option type, the
// unsigned editor (one to ten digits, more than 32 bits stored as 4294967295), reals with three
// decimals, and nothing committed that the user did not choose.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QValidator>

#include "comboxitemdelegate.h"
#include "datatypes.h"
#include "optiontexts.h"
#include "paramsitemdelegrate.h"
#include "qttestbench.h"
#include "sharedtables.h"

namespace {

// A one-cell model holding value, and an editor of delegate for it.
struct OneCell {
    // The item is created first so that setData has an index to write to; QStandardItem keeps the
    // edit and display roles together, so value() reads back what this stores.
    explicit OneCell(const QVariant& value) {
        model.setItem(0, 0, new QStandardItem);
        model.setData(model.index(0, 0), value);
    }
    QModelIndex at() const { return model.index(0, 0); }
    // The editor is parented to this cell's own widget, so it is deleted with the OneCell. The
    // editor is loaded from the cell only when the delegate made one. A null return passes
    // through, which is why callers qobject_cast and then QVERIFY the result.
    QWidget* editorOf(QAbstractItemDelegate& delegate) {
        QWidget* editor = delegate.createEditor(&parent, QStyleOptionViewItem(), at());
        if (editor) delegate.setEditorData(editor, at());
        return editor;
    }
    QVariant value() const { return at().data(); }

    // Every editor from editorOf is a child of this widget.
    QWidget parent;
    QStandardItemModel model;
};

// The item texts in combo order, so whole lists can be compared with one QCOMPARE.
QStringList textsOf(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i);
    return texts;
}

// Wraps a plain int as the enum E in a QVariant, so the value carries E's user type. This also
// builds values that no enumerator names, such as 11 or -1.
template <class E>
QVariant option(int value) {
    return QVariant::fromValue(E(value));
}

}  // namespace

class DelegatesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test; the option-type rows and optiontexts::optionValue below
    // depend on what it sets up.
    void initTestCase() { optiontexts::registerOptionTypes(); }

    void comboListsTheValuesInOrderAndShowsTheirTexts() {
        // QMap orders by key, so the combo lists keys 1, 2, 3, 5 as one, two, three, two. The text
        // "two" is deliberately duplicated to show that the current entry is found by value.
        const QMap<uint, QString> texts{{3, "three"}, {1, "one"}, {2, "two"}, {5, "two"}};
        ComboxItemDelegate<uint> delegate(texts, nullptr);
        OneCell cell(5u);
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QCOMPARE(textsOf(*combo), (QStringList{"one", "two", "three", "two"}));
        QCOMPARE(combo->currentIndex(), 3);  // by value, not by text
        QCOMPARE(combo->itemData(0).userType(), int(QMetaType::UInt));
        // Key 7 is not in the map and an invalid QVariant matches no key, so both show as empty
        // text rather than a number.
        QCOMPARE(delegate.displayText(3u, QLocale()), QString("three"));
        QCOMPARE(delegate.displayText(7u, QLocale()), QString());
        QCOMPARE(delegate.displayText(QVariant(), QLocale()), QString());

        // Entry 1 holds key 2, so committing writes 2u, still as a uint.
        combo->setCurrentIndex(1);
        delegate.setModelData(combo, &cell.model, cell.at());
        QCOMPARE(cell.value(), QVariant(2u));
    }

    // A value outside the map opens with no entry chosen; committing that changes nothing.
    void comboWithoutACurrentEntryCommitsNothing() {
        ComboxItemDelegate<revadida_DataType> delegate(
            QMap<revadida_DataType, QString>{{REVADIDA_INT32, "int32"}}, nullptr);
        // Nine is not a key of the one-entry map, so the combo opens with index -1 and shows no
        // text.
        OneCell cell(QVariant::fromValue(revadida_DataType(9)));
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(delegate.displayText(cell.value(), QLocale()), QString());
        delegate.setModelData(combo, &cell.model, cell.at());
        QCOMPARE(cell.value(), QVariant::fromValue(revadida_DataType(9)));
        QCOMPARE(delegate.displayText(QVariant(), QLocale()), QString());  // 0 is not in the map
    }

    void comboOfAnEmptyMapAndOtherTypes() {
        // An empty map still yields a combo box, only with no entries.
        ComboxItemDelegate<uint> delegate({}, nullptr);
        OneCell cell(4u);
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 0);
        QCOMPARE(delegate.displayText(4u, QLocale()), QString());
        // A string cell does not get this delegate's combo box, because the combo is tied to the
        // delegate's own value type.
        OneCell text(QVariant("x"));
        QVERIFY(!qobject_cast<QComboBox*>(text.editorOf(delegate)));  // the standard editor
    }

    void dataTypeComboOffersTheSevenTypes() {
        // The map is rebuilt with enum keys from the shared dataTypeNames table. QMap then sorts
        // it by enum value, which fixes the order of the seven texts checked below.
        QMap<revadida_DataType, QString> names;
        for (auto it = dataTypeNames.cbegin(); it != dataTypeNames.cend(); ++it)
            names.insert(revadida_DataType(it.key()), it.value());
        ComboxItemDelegate<revadida_DataType> delegate(names, nullptr);
        OneCell cell(QVariant::fromValue(REVADIDA_UINT16));
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        QCOMPARE(textsOf(*combo),
                 (QStringList{"int8", "int16", "int32", "uint8", "uint16", "uint32", "real32"}));
        QCOMPARE(combo->currentText(), QString("uint16"));
    }

    // The six tables, exactly, each in ascending value order.
    void optionTables_data() {
        // A zero of the option type; it selects the editor and supplies the user type every item
        // must keep.
        QTest::addColumn<QVariant>("sample");  // a value of the type
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QStringList>("texts");
        // The four slow-down texts are shared by the quick-stop and halt rows, and the two-way
        // texts by shutdown and disable operation. Texts are compared character for character, so
        // they must stay exactly as written.
        const QStringList slowDowns{"Slow Down On Slow Down Ramp", "Slow Down On Quick Stop Ramp",
                                    "Slow Down On the Current Limit",
                                    "Slow Down On the Voltag Limit"};
        const QStringList twoWays{"Disable Drive Function(switch-of the drive power stage)",
                                  "Slow Down With Slow Down Ramp; Disable Of The Drive Function"};
        // Nine texts: "Disable Drive", the four slow-downs, then four "Stay In Quick Stop"
        // variants, matching values 0 to 8.
        QTest::newRow("quick stop")
            << option<revadida_QuickStopOption>(0) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}
            << (QStringList{"Disable Drive"}
                << slowDowns << "Slow Down On Slow Down Ramp And Stay In Quick Stop"
                << "Slow Down On Quick Stop Ramp And Stay In Quick Stop"
                << "Slow Down On the Current Limit And Stay In Quick Stop"
                << "Slow Down On the Voltag Limit And Stay In Quick Stop");
        QTest::newRow("shutdown") << option<revadida_ShutdownOption>(0) << QList<int>{0, 1}
                                  << twoWays;
        QTest::newRow("disable operation")
            << option<revadida_DisableOperationOption>(0) << QList<int>{0, 1} << twoWays;
        QTest::newRow("halt") << option<revadida_HaltOption>(0) << QList<int>{0, 1, 2, 3, 4}
                              << (QStringList{"Disable Drive"} << slowDowns);
        QTest::newRow("fault reaction")
            << option<revadida_FaultReactionOption>(0) << QList<int>{0, 1, 2, 3, 4}
            << QStringList{"Disable drive function", "Slow Down On Slow Down Ramp",
                           "Slow Down On Quick Stop Ramp", "Slow Down On Current Limit",
                           "Slow Down On Voltage Limit"};
        // Thirteen values skipping -1 and 5, paired in order with thirteen texts, so -4 is "Auto
        // Tuning" and 10 is "Cyclic Sync Torque".
        QTest::newRow("operate mode") << option<revadida_OperateMode>(0)
                                      << QList<int>{-4, -3, -2, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10}
                                      << QStringList{"Auto Tuning",
                                                     "INL Calibration",
                                                     "Rotor Aligning",
                                                     "Reserve",
                                                     "Profile Position",
                                                     "Velocity",
                                                     "Profile Velocity",
                                                     "Profile Torque",
                                                     "Homing",
                                                     "Interpolated Position",
                                                     "Cyclic Sync Position",
                                                     "Cyclic Sync Velocity",
                                                     "Cyclic Sync Torque"};
    }

    // Texts are compared as a whole first, so the loop's index is valid for texts too. For each
    // entry the item data must keep the sample's type, optionValue must extract the listed
    // integer, and displayText of that data must give the same text.
    void optionTables() {
        QFETCH(QVariant, sample);
        QFETCH(QList<int>, values);
        QFETCH(QStringList, texts);
        ParamsItemDelegrate delegate;
        OneCell cell(sample);
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        QCOMPARE(textsOf(*combo), texts);
        for (int i = 0; i < values.size(); ++i) {
            QCOMPARE(combo->itemData(i).userType(), sample.userType());
            qint32 value = 0;
            QVERIFY(optiontexts::optionValue(combo->itemData(i), &value));
            QCOMPARE(value, values[i]);
            QCOMPARE(delegate.displayText(combo->itemData(i), QLocale()), texts[i]);
        }
    }

    // A value the joint reports that has no text shows as its number; editing it opens the
    // combo box with no entry chosen and commits nothing unless one is chosen.
    void optionValuesWithoutAText_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("inTable");
        // Mode 11, -1 and 5 have no text, nor do quick stop 9 and fault reaction -1. Mode -4 is
        // the control row that is in its table.
        QTest::newRow("mode 11") << option<revadida_OperateMode>(11) << "11" << false;
        QTest::newRow("mode -1") << option<revadida_OperateMode>(-1) << "-1" << false;
        QTest::newRow("mode 5") << option<revadida_OperateMode>(5) << "5" << false;
        QTest::newRow("mode -4") << option<revadida_OperateMode>(-4) << "Auto Tuning" << true;
        QTest::newRow("quick stop 9") << option<revadida_QuickStopOption>(9) << "9" << false;
        QTest::newRow("fault reaction -1")
            << option<revadida_FaultReactionOption>(-1) << "-1" << false;
    }

    void optionValuesWithoutAText() {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(bool, inTable);
        ParamsItemDelegrate delegate;
        // A value without a text falls back to its number, for example 11 shows as "11".
        QCOMPARE(delegate.displayText(value, QLocale()), shown);
        OneCell cell(value);
        auto* combo = qobject_cast<QComboBox*>(cell.editorOf(delegate));
        QVERIFY(combo);
        // The editor opens on an entry only when the value is in the table.
        QCOMPARE(combo->currentIndex() >= 0, inTable);
        // Index -1 is forced even for in-table values, so committing must leave the cell unchanged
        // for every row.
        combo->setCurrentIndex(-1);
        delegate.setModelData(combo, &cell.model, cell.at());
        QCOMPARE(cell.value(), value);
        // Entry 0 of mode is -4 ("Auto Tuning"), so committing writes that item's data with the
        // option type unchanged.
        combo->setCurrentIndex(0);
        delegate.setModelData(combo, &cell.model, cell.at());
        QCOMPARE(cell.value().userType(), value.userType());
        QCOMPARE(cell.value(), combo->itemData(0));
    }

    void unsignedEditorTakesOneToTenDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held");  // what the editor holds after typing
        QTest::addColumn<QVariant>("stored");
        // Input is filtered keystroke by keystroke. "-" and letters are dropped, so "-5" holds "5"
        // and "1a2" holds "12". An eleventh digit is refused, so "12345678901" holds "1234567890".
        // Ten digits above 32 bits, such as 9999999999, are stored as 4294967295. Empty input
        // stores nothing, so the cell keeps 7.
        QTest::newRow("42") << "42"
                            << "42" << QVariant(42u);
        QTest::newRow("leading zeros") << "0042"
                                       << "0042" << QVariant(42u);
        QTest::newRow("beyond 32 bits") << "9999999999"
                                        << "9999999999" << QVariant(4294967295u);
        QTest::newRow("32-bit top") << "4294967295"
                                    << "4294967295" << QVariant(4294967295u);
        QTest::newRow("eleventh digit") << "12345678901"
                                        << "1234567890" << QVariant(1234567890u);
        QTest::newRow("sign") << "-5"
                              << "5" << QVariant(5u);
        QTest::newRow("letters") << "1a2"
                                 << "12" << QVariant(12u);
        QTest::newRow("nothing") << ""
                                 << "" << QVariant(7u);  // the cell keeps its value
    }

    void unsignedEditorTakesOneToTenDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, held);
        QFETCH(QVariant, stored);
        ParamsItemDelegrate delegate;
        // The cell starts at 7u, so a QLineEdit opens showing "7" and the "nothing" row can show
        // that an empty edit keeps it.
        OneCell cell(7u);
        auto* edit = qobject_cast<QLineEdit*>(cell.editorOf(delegate));
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("7"));
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), held);
        delegate.setModelData(edit, &cell.model, cell.at());
        // Whatever was typed, the commit is always a UInt, never a string or a wider integer.
        QCOMPARE(cell.value().userType(), int(QMetaType::UInt));
        QCOMPARE(cell.value(), stored);
    }

    void realsShowAndEditWithThreeDecimals() {
        ParamsItemDelegrate delegate;
        // QLocale::c() fixes '.' as the decimal point. 1.23456 rounds to "1.235" and 2.5 is padded
        // to "2.500".
        QCOMPARE(delegate.displayText(1.23456, QLocale::c()), QString("1.235"));
        QCOMPARE(delegate.displayText(2.5, QLocale::c()), QString("2.500"));
        OneCell cell(1.23456);
        auto* spin = qobject_cast<QDoubleSpinBox*>(cell.editorOf(delegate));
        QVERIFY(spin);
        QCOMPARE(spin->decimals(), 3);
        // The spin box holds the rounded 1.235, not 1.23456, because it has three decimals.
        QCOMPARE(spin->value(), 1.235);
    }

    // "--" is edited as text; signed numbers as the standard delegate does.
    void otherValuesAreTheStandardDelegates() {
        ParamsItemDelegrate delegate;
        OneCell text(QVariant(QStringLiteral("--")));
        auto* edit = qobject_cast<QLineEdit*>(text.editorOf(delegate));
        QVERIFY(edit);
        // No validator is set, so the unsigned digit filter does not apply to text cells.
        QVERIFY(!edit->validator());
        QCOMPARE(edit->text(), QString("--"));
        QCOMPARE(delegate.displayText(QVariant("--"), QLocale()), QString("--"));

        // A signed int gets a QSpinBox and plain number text, unlike the uint cells.
        OneCell number(-12);
        auto* spin = qobject_cast<QSpinBox*>(number.editorOf(delegate));
        QVERIFY(spin);
        QCOMPARE(spin->value(), -12);
        QCOMPARE(delegate.displayText(-12, QLocale::c()), QString("-12"));
    }

    // The delegates own their editor factories.
    void factoriesGoWithTheirDelegates() {
        // QPointer notices the deletion, so the final check confirms the widget is gone.
        QPointer<QWidget> parent = new QWidget;
        // Both delegates are children of parent and are deleted with it; nothing here deletes them
        // directly.
        auto* combo = new ComboxItemDelegate<uint>({{1, "one"}}, parent);
        auto* params = new ParamsItemDelegrate(parent);
        QVERIFY(combo->itemEditorFactory());
        // The parameter delegate must have its own factory, not Qt's shared default one.
        QVERIFY(params->itemEditorFactory() != QItemEditorFactory::defaultFactory());
        delete parent;  // LeakSanitizer reports the factories and creators if they stay
        QVERIFY(parent.isNull());
    }
};

VK_QTEST_MAIN(DelegatesTest)
#include "delegates_test.moc"

// The parameter table: 277 rows in key order, each with the key, name, type and access of the
// table as written down (paramstablerows.h), every row reading its own object of a simulated
// joint whose objects all hold different values, and the conversions of each type on the way in
// and out - no value ever cut to fit or replaced by 0, and nothing sent for a refused one.
#include <QTest>
#include <cmath>

#include "optiontexts.h"
#include "paramstablerows.h"
#include "uitestsupport.h"

namespace {

// Builds the key a row is looked up by; index and subindex are kept as given, so key(0x1003, 10)
// names subindex 10 of 0x1003.
DictIndex key(quint32 index, quint32 subIndex) { return DictIndex{index, subIndex}; }

// Counts of rows per variant type of their values.
QMap<QString, int> prototypeCounts(const ParamsModel& model) {
    // Keyed by the type name QVariant reports for each row's value, so the map holds one entry per
    // type and its counts sum to rowCount; an option enum counts under its own name, not as int.
    QMap<QString, int> counts;
    for (int row = 0; row < model.rowCount(); ++row)
        ++counts[QString::fromLatin1(model.para(model.dictIndex(row))->value.typeName())];
    return counts;
}

// The type of the values a row holds, for a type of the table.
QString variantTypeOf(const QString& tableType) {
    // Widths fold into one variant type: "uint8", "uint16" and "uint32" all give "uint", and
    // "int8" to "int32" give "int"; anything unmatched, the option and mode types, passes through
    // unchanged because its values are held as that enum.
    if (tableType.startsWith("uint")) return "uint";
    if (tableType.startsWith("int")) return "int";
    if (tableType == "real32") return "double";
    if (tableType == "visible string") return "QString";
    return tableType;  // an option type
}

// The type on the wire of a type of the table: the option types carry 16-bit values, the mode of
// operation an 8-bit one.
QString wireTypeOf(const QString& tableType) {
    // Checked before the general prefix, which would otherwise give the mode int16 too. With the
    // table's counts this turns variant counts into wire counts: the 2 mode rows join 2 int8 rows
    // for 2 + 2, and the 5 single option rows join 5 int16 rows for 5 + 5.
    if (tableType == "revadida_OperateMode") return "int8";
    if (tableType.startsWith("revadida_")) return "int16";
    return tableType;
}

// The joint's options: those of jointArgs and, for every object the table gives one, that
// power-on value.
std::vector<std::string> distinctValues() {
    // Rows marked kOwn, kLive or kWritten get no --set and keep whatever the joint or the program
    // gives them. A row with index 0x2004, subindex 0 adds "--set" and then "0x2004:0=" followed
    // by its power-on value, with the index in lowercase hex.
    std::vector<std::string> args = jointArgs();
    for (const TableRow& row : kTableRows) {
        if (row.powerOn == kOwn || row.powerOn == kLive || row.powerOn == kWritten) continue;
        args.emplace_back("--set");
        args.push_back(QString("0x%1:%2=%3")
                           .arg(row.index, 0, 16)
                           .arg(row.subIndex)
                           .arg(row.powerOn)
                           .toStdString());
    }
    return args;
}

// A value as text, an option by its number.
QString shown(const QVariant& value) {
    // Only user types, the registered enums, are tried as options; a plain int or uint falls to
    // toString, so an option and a plain int of the same number both show that number and only a
    // type-name prefix tells them apart.
    qint32 option = 0;
    if (value.userType() >= QMetaType::User && optiontexts::optionValue(value, &option))
        return QString::number(option);
    return value.toString();
}

// The joint's object behind a key of the table.
const simjoint::ObjectEntry* objectOf(const simjoint::SimJoint& joint, const DictIndex& key) {
    // The key is narrowed to the 16-bit index and 8-bit subindex the dictionary is searched by; a
    // null result means the joint has no such object.
    return joint.dictionary().find(uint16_t(key.index), uint8_t(key.subIndex));
}

}  // namespace

class ParamsTableTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }

    void rowsComeInKeyOrder() {
        ModelInDir m;
        const ParamsModel& model = *m.model;
        // 277 rows, first 0x1000:0 and last 0x6502:0, each key strictly greater than the one
        // before it, so no key appears twice.
        QCOMPARE(model.rowCount(), 277);
        QCOMPARE(model.dictIndex(0), key(0x1000, 0));
        QCOMPARE(model.dictIndex(276), key(0x6502, 0));
        for (int row = 1; row < model.rowCount(); ++row)
            QVERIFY(model.dictIndex(row - 1) < model.dictIndex(row));
        // Within 0x1003 the header subindex 0 sorts before the entries, and entry 1 before entry
        // 10.
        QVERIFY(model.rowOf(key(0x1003, 0)) < model.rowOf(key(0x1003, 1)));
        QVERIFY(model.rowOf(key(0x1003, 1)) < model.rowOf(key(0x1003, 10)));
        // Keys without a row give -1 from rowOf.
        for (const DictIndex& none : {key(0x1400, 4), key(0x1403, 4), key(0x1800, 4),
                                      key(0x1803, 4), key(0x1018, 3), key(0x1200, 3)})
            QCOMPARE(model.rowOf(none), -1);
        // A row out of range, below 0 or at rowCount, gives the zero key rather than failing.
        QCOMPARE(model.dictIndex(-1), key(0, 0));
        QCOMPARE(model.dictIndex(277), key(0, 0));
        // The key column shows the index in lowercase hex without padding, and column 1 shows the
        // subindex the same way, so subindex 0 reads "0x0".
        QCOMPARE(model.index(model.rowOf(key(0x605A, 0)), 0).data().toString(), "0x605a");
        QCOMPARE(model.index(0, 1).data().toString(), "0x0");
    }

    // Every row as the table is written down: key, name, type and whether it writes.
    void everyRowAsWrittenDown() {
        ModelInDir m;
        const ParamsModel& model = *m.model;
        // Rows are compared one for one with kTableRows in order, so the written-down table must
        // itself be in key order.
        QCOMPARE(model.rowCount(), int(std::size(kTableRows)));
        for (int row = 0; row < model.rowCount(); ++row) {
            const TableRow& expected = kTableRows[row];
            const DictIndex k = model.dictIndex(row);
            const QString where = QString("row %1 (%2:%3)")
                                      .arg(row)
                                      .arg(expected.index, 0, 16)
                                      .arg(expected.subIndex);
            QVERIFY2(k == key(expected.index, expected.subIndex), qPrintable(where));
            const ParaData* para = model.para(k);
            QCOMPARE(cell(model, row, ParamsModel::NameColumn).toString(), QString(expected.name));
            QCOMPARE(para->name, QString(expected.name));
            // No row carries a description.
            QVERIFY2(para->description.isEmpty(), qPrintable(where));
            // The variant type follows the written type through variantTypeOf: a "uint16" row
            // holds a uint, a "real32" row a double.
            QCOMPARE(QString(para->value.typeName()), variantTypeOf(expected.type));
            // A row counts as writable exactly when it has a setter.
            QVERIFY2(bool(para->setter) == expected.writable, qPrintable(where));
        }
    }

    void valueTypesAndAccess() {
        ModelInDir m;
        const ParamsModel& model = *m.model;
        // The groups add up to 236 uint, 21 int, 10 double, 3 string, 5 single option rows and 2
        // mode rows, which is 277, every row.
        const QMap<QString, int> expected{{"uint", 23 + 34 + 42 + 33 + 16 + 10 + 14 + 64},
                                          {"int", 2 + 5 + 14},
                                          {"double", 10},
                                          {"QString", 3},
                                          {"revadida_QuickStopOption", 1},
                                          {"revadida_ShutdownOption", 1},
                                          {"revadida_DisableOperationOption", 1},
                                          {"revadida_HaltOption", 1},
                                          {"revadida_FaultReactionOption", 1},
                                          {"revadida_OperateMode", 2}};
        QCOMPARE(prototypeCounts(model), expected);
        int writable = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const ParaData* para = model.para(model.dictIndex(row));
            writable += para->setter ? 1 : 0;
            // The new-value cell is editable exactly when a setter exists, and each row's default1
            // equals its value.
            QCOMPARE(model.item(row, ParamsModel::NewValueColumn)->isEditable(),
                     bool(para->setter));
            QCOMPARE(para->default1, para->value);
        }
        // 227 of 277 rows write; the 50 others include 0x6061:0 and the history header 0x1003:0,
        // while 0x6060:0 has a setter.
        QCOMPARE(writable, 227);
        QVERIFY(!model.para(key(0x6061, 0))->setter);
        QVERIFY(model.para(key(0x6060, 0))->setter);
        QVERIFY(!model.para(key(0x2010, 1))->setter);
        QVERIFY(!model.para(key(0x1003, 0))->setter);
    }

    // Entries past the error history have no value to read: their rows show none.
    void entriesPastTheHistoryHaveNoValue() {
        // The history holds one entry: subindex 0 gives the count 1, and subindex 1 holds the code
        // 0x8611.
        ConnectedJoint joint(
            {"--joints", "0:3", "--set", "0x1003:0=1", "--set", "0x1003:1=0x8611"});
        QVERIFY(joint.connected);
        ModelInDir m;
        const ParamsModel& model = *m.model;
        // The entry within the count reads as a uint.
        QCOMPARE(model.para(key(0x1003, 1))->current, QVariant(0x8611u));
        // Subindexes 2 to 10 lie past the count of 1, so each holds kNoValue and the first item of
        // its row is disabled.
        for (quint32 sub = 2; sub <= 10; ++sub) {
            QCOMPARE(model.para(key(0x1003, sub))->current, ParamsModel::kNoValue);
            QVERIFY(!model.item(rowOf(model, 0x1003, sub), 0)->isEnabled());
        }
    }

    // Every row reads the joint's object of its key, with the object's type and the value that
    // object alone holds (no two objects share one, but those the drive works out and those the
    // program writes on connecting): a row bound to another object reads another value. The
    // objects' types on the bus are those of the table.
    void everyRowReadsItsObject() {
        ConnectedJoint joint(distinctValues());
        QVERIFY(joint.connected);
        ModelInDir m;
        const ParamsModel& model = *m.model;
        QCOMPARE(model.rowCount(), int(std::size(kTableRows)));
        QMap<QString, int> wireTypes;
        // Keys join the type name and the shown value, e.g. "uint 255", so a uint and an int of
        // the same number count as different values.
        QMap<QString, QString> holderOf;  // value (with its type) -> the row holding it
        for (int row = 0; row < model.rowCount(); ++row) {
            const DictIndex k = model.dictIndex(row);
            const QVariant value = model.para(k)->current;
            const QString where = QString("%1:%2").arg(k.index, 0, 16).arg(k.subIndex);
            QVERIFY2(model.item(row, 0)->isEnabled(), qPrintable(where));
            // kLive and kWritten rows are left out of the uniqueness check; kOwn rows also get no
            // --set, yet they must still hold a value no other row has.
            if (kTableRows[row].powerOn != kLive && kTableRows[row].powerOn != kWritten) {
                const QString held = QString(value.typeName()) + " " + shown(value);
                QVERIFY2(!holderOf.contains(held),
                         qPrintable(where + " holds " + held + " as " + holderOf.value(held)));
                holderOf.insert(held, where);
            }
            // The lambda reads the joint's dictionary; a failing QCOMPARE or QFAIL inside it
            // returns only from the lambda.
            joint.inspect([&](const simjoint::SimJoint& j) {
                const simjoint::ObjectEntry* object = objectOf(j, k);
                if (!object) {
                    QFAIL(qPrintable("no object " + where));
                    return;
                }
                // Each object's wire type is counted, and it must match the table's type as
                // wireTypeOf maps it.
                ++wireTypes[simjoint::valueTypeInfo(object->type).name];
                QCOMPARE(QString(simjoint::valueTypeInfo(object->type).name),
                         wireTypeOf(kTableRows[row].type));
                const auto& od = j.dictionary();
                const uint16_t index = uint16_t(k.index);
                const uint8_t sub = uint8_t(k.subIndex);
                qint32 option = 0;
                // The comparison follows the row's variant type. uint and int widen both sides to
                // 64 bits, real32 widens the joint's float to double, and anything else must be an
                // option whose number equals the joint's signed value.
                if (value.userType() == QMetaType::UInt) {
                    QCOMPARE(quint64(value.toUInt()), quint64(od.getUInt(index, sub)));
                } else if (value.userType() == QMetaType::Int) {
                    QCOMPARE(qint64(value.toInt()), qint64(od.getInt(index, sub)));
                } else if (value.userType() == QMetaType::Double) {
                    QCOMPARE(value.toDouble(), double(od.getReal(index, sub)));
                } else if (value.userType() == QMetaType::QString) {
                    QCOMPARE(value.toString(), QString::fromStdString(od.getString(index, sub)));
                } else {
                    QVERIFY2(optiontexts::optionValue(value, &option), qPrintable(where));
                    QCOMPARE(qint64(option), qint64(od.getInt(index, sub)));
                }
            });
            // Stops at the first failed row, because a failure inside the lambda only left the
            // lambda.
            if (QTest::currentTestFailed()) return;
            // Both value columns show the value that was read.
            QCOMPARE(cell(model, row, ParamsModel::CurrentColumn), value);
            QCOMPARE(cell(model, row, ParamsModel::NewValueColumn), value);
        }
        // Per wire type these also sum to 277: 56 uint8, 50 uint16, 130 uint32, 4 int8, 10 int16,
        // 14 int32, 10 real32 and 3 strings.
        const QMap<QString, int> expected{
            {"uint8", 23 + 33}, {"uint16", 34 + 16},  {"uint32", 42 + 10 + 14 + 64},
            {"int8", 2 + 2},    {"int16", 5 + 5},     {"int32", 14},
            {"real32", 10},     {"visible string", 3}};
        QCOMPARE(wireTypes, expected);
    }

    void valuesReadAsTheirType_data() {
        // Each case starts the joint with one object's power-on value set and names the value the
        // model must read from it.
        QTest::addColumn<QString>("set");  // power-on value of the object
        QTest::addColumn<uint>("index");
        QTest::addColumn<uint>("subIndex");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("uint8 0xFF") << "0x2004:0=255" << 0x2004u << 0u << QVariant(255u);
        // The int8 object holds the byte 0xFF, which must read as -1, not 255.
        QTest::newRow("int8 0xFF") << "0x2016:2=-1" << 0x2016u << 2u << QVariant(-1);
        QTest::newRow("int16 lowest") << "0x6072:0=-32768" << 0x6072u << 0u << QVariant(-32768);
        QTest::newRow("uint32 highest")
            << "0x6081:0=4294967295" << 0x6081u << 0u << QVariant(4294967295u);
        // 2147483648 does not fit an int, so the lowest int32 is written through long long and
        // cast.
        QTest::newRow("int32 lowest")
            << "0x607C:0=-2147483648" << 0x607Cu << 0u << QVariant(int(-2147483648LL));
        // 0.1 stored as a 32-bit float and widened to double becomes 0.10000000149011612, so the
        // model must pass the float on without rounding or reparsing it.
        QTest::newRow("real32 0.1")
            << "0x2140:0=0.1" << 0x2140u << 0u << QVariant(0.10000000149011612);
        // Option and mode objects read as their enum, not as a plain int.
        QTest::newRow("mode -4") << "0x6061:0=-4" << 0x6061u << 0u
                                 << QVariant::fromValue(REVADIDA_MODE_AUTO_TUNING);
        QTest::newRow("option 8") << "0x605A:0=8" << 0x605Au << 0u
                                  << QVariant::fromValue(REVADIDA_QUICK_STOP_VOLTAGE_LIMIT_STAY);
    }

    void valuesReadAsTheirType() {
        QFETCH(QString, set);
        QFETCH(uint, index);
        QFETCH(uint, subIndex);
        QFETCH(QVariant, expected);
        ConnectedJoint joint(jointArgs({"--set", set.toStdString()}));
        ModelInDir m;
        const QVariant value = m.model->para(key(index, subIndex))->current;
        // The types are compared first, since QVariant equality can convert, e.g. a uint 255 and
        // an int 255.
        QCOMPARE(value.userType(), expected.userType());
        QCOMPARE(value, expected);
    }

    // A text of all 64 bytes has no terminating zero: the getter's zeroed buffer ends it.
    void stringsOfEveryLength_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("7 bytes") << 7;
        QTest::newRow("64 bytes") << 64;
    }

    void stringsOfEveryLength() {
        QFETCH(int, length);
        // 'N' repeated length times, e.g. length 7 gives "NNNNNNN".
        const std::string name(size_t(length), 'N');
        ConnectedJoint joint(jointArgs({"--device-name", name}));
        ModelInDir m;
        QCOMPARE(m.model->para(key(0x1008, 0))->current, QVariant(QString::fromStdString(name)));
    }

    void settersTakeWhatFitsAndRefuseTheRest_data() {
        QTest::addColumn<uint>("index");
        QTest::addColumn<uint>("subIndex");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<bool>("taken");
        // A double holds uint32's highest, int32's lowest and the real32 values exactly, so one
        // column serves every case.
        QTest::addColumn<double>("held");  // what the joint holds afterwards

        // Wraps newRow so that each case fits on one line.
        const auto row = [](const char* name, uint index, uint sub, const QVariant& input,
                            bool taken, double held) {
            QTest::newRow(name) << index << sub << input << taken << held;
        };
        // A refused case leaves the joint's prior value: 300 does not fit uint8, so 0x2001:1 keeps
        // 3 rather than 300 cut to 44.
        row("uint8 300", 0x2001, 1, QVariant(300u), false, 3);
        // Text is parsed as a number; "abc", the no-value text "--", an invalid QVariant and a
        // negative number are all refused, and the object stays at 0.
        row("uint8 text 12", 0x2004, 0, QVariant("12"), true, 12);
        row("uint8 text abc", 0x2004, 0, QVariant("abc"), false, 0);
        row("uint8 no value", 0x2004, 0, QVariant("--"), false, 0);
        row("uint8 invalid", 0x2004, 0, QVariant(), false, 0);
        row("uint8 negative", 0x2004, 0, QVariant(-1), false, 0);
        // 65536 is one past uint16's range and refused; 65535 is taken.
        row("uint16 65536", 0x2017, 0, QVariant(65536u), false, 1000);
        row("uint16 65535", 0x2017, 0, QVariant(65535u), true, 65535);
        row("uint32 text 12", 0x6081, 0, QVariant("12"), true, 12);
        row("uint32 highest", 0x6081, 0, QVariant(4294967295u), true, 4294967295.0);
        // -129 is one below int8's lowest value.
        row("int8 -129", 0x2016, 2, QVariant(-129), false, 85);
        row("int8 -5", 0x2016, 2, QVariant(-5), true, -5);
        row("int16 overflow", 0x6072, 0, QVariant(40000), false, 3000);
        row("int16 lowest", 0x6072, 0, QVariant(-32768), true, -32768);
        // 2^31 is one past int32 even as a long long, and 1.5 is refused rather than truncated to
        // 1.
        row("int32 beyond", 0x607C, 0, QVariant(qlonglong(2147483648LL)), false, 0);
        row("int32 text", 0x607C, 0, QVariant("-12"), true, -12);
        row("int32 fraction", 0x607C, 0, QVariant(1.5), false, 0);
        row("real32", 0x2141, 0, QVariant(20.25), true, 20.25);
        row("real32 text", 0x2141, 0, QVariant("x"), false, 12.5);
        // An option can be given as its enum or as its bare number, but 40000 is beyond int16 and
        // refused, as is text.
        row("option", 0x605A, 0, QVariant::fromValue(REVADIDA_QUICK_STOP_QUICK_STOP_RAMP_STAY),
            true, 6);
        row("option as a number", 0x605A, 0, QVariant(3), true, 3);
        row("option beyond int16", 0x605A, 0, QVariant(40000), false, 2);
        row("option text", 0x605A, 0, QVariant("abc"), false, 2);
        row("mode", 0x6060, 0, QVariant::fromValue(REVADIDA_MODE_PROFILE_VELOCITY), true, 3);
        // A uint32 value wider than 16 bits reaches the heartbeat consumer object whole.
        row("heartbeat consumer", 0x1016, 2, QVariant(0x50064u), true, 0x50064);
        row("event timer of RPDO1", 0x1401, 5, QVariant(100u), true, 100);
    }

    void settersTakeWhatFitsAndRefuseTheRest() {
        QFETCH(uint, index);
        QFETCH(uint, subIndex);
        QFETCH(QVariant, input);
        QFETCH(bool, taken);
        QFETCH(double, held);
        ConnectedJoint joint;
        QVERIFY(joint.connected);
        ModelInDir m;
        // Called once with its result dropped, so the count below covers only the setter's call; a
        // refused input must send no download.
        joint.downloadsSent();
        const ParaData* para = m.model->para(key(index, subIndex));
        // The setter returns whether it took the input.
        QCOMPARE(para->setter(input), taken);
        QCOMPARE(joint.downloadsSent(), taken ? 1 : 0);
        // The joint is read by the object's own type, so every kind of value compares as a double.
        const double value = joint.inspect([&](const simjoint::SimJoint& j) {
            const simjoint::ObjectEntry* object = objectOf(j, key(index, subIndex));
            const auto& od = j.dictionary();
            if (object->type == simjoint::ValueType::Real32)
                return double(od.getReal(uint16_t(index), uint8_t(subIndex)));
            if (simjoint::isSignedType(object->type))
                return double(od.getInt(uint16_t(index), uint8_t(subIndex)));
            return double(od.getUInt(uint16_t(index), uint8_t(subIndex)));
        });
        QCOMPARE(value, held);
    }

    // The row of key 0x2023 is the object the key names, the torque window time.
    void torqueWindowTimeRowAddressesItsObject() {
        // The neighbouring keys start with different values, 11 and 22, so a row bound to 0x2022
        // would be caught.
        ConnectedJoint joint(jointArgs({"--set", "0x2022:0=11", "--set", "0x2023:0=22"}));
        ModelInDir m;
        const ParaData* para = m.model->para(key(0x2023, 0));
        QCOMPARE(para->current, QVariant(22u));
        QVERIFY(para->setter(QVariant(33u)));
        QCOMPARE(joint.uintOf(0x2023, 0), 33u);
        // The write to 0x2023 left 0x2022 untouched.
        QCOMPARE(joint.uintOf(0x2022, 0), 11u);
    }
};

VK_QTEST_MAIN(ParamsTableTest)
#include "paramstable_test.moc"

// The administrator page against simulated joints: its form, the encoder offset and zero-point
// arithmetic on worked values, every button's sequence with its success and failure texts (the
// failures table-driven by the object that fails), the zero point taken across a power cycle of
// an older joint, values that do not convert or fit refused before anything is written, the date
// code "1yyMMdd", the encoder alignment codes, and the 20-row verification of matching and
// mismatching joints on and off the MIT path - also behind the password dialog.
#include "adminwidget.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <limits>

#include "adminformulas.h"
#include "adminvertifydialog.h"
#include "coretestsetup.h"
#include "currentjoint.h"
#include "datatypes.h"
#include "jointadmincodes.h"
#include "pagetestsupport.h"
#include "qttestbench.h"

namespace {

// Node id of the one joint each bench here simulates and selects; OnBench reads, writes and
// controls the joint under this id.
constexpr quint8 kNode = 3;
constexpr qint64 kTurn = 524288;  // counts per output turn of the simulated joints

// "W:text" for a warning, "I:text" for an information box.
QStringList boxes() {
    // Only Message events are kept, in the order they were shown, so a test can compare a whole
    // sequence such as a question followed by a failure.
    QStringList texts;
    for (const auto& event : scriptedModal().events(ScriptedModal::Event::Type::Message)) {
        texts << (event.kind == IModal::Kind::Warning ? "W:" : "I:") + event.text;
    }
    return texts;
}

// The page on the current joint.
struct Page {
    // Widgets are found by object name, so every test depends on the names that formAsDesigned
    // checks together with their texts.
    template <class T>
    T* get(const char* name) {
        return findNamed<T>(page, name);
    }
    QString text(const char* field) { return get<QLineEdit>(field)->text(); }
    void setText(const char* field, const QString& text) { get<QLineEdit>(field)->setText(text); }
    // The boxes one click shows.
    QStringList click(const char* button) {
        // The scripted modal is cleared first, so the list holds only the boxes this one click
        // raised; an empty list means the button finished without any box.
        scriptedModal().clear();
        get<QPushButton>(button)->click();
        return boxes();
    }
    QString cell(int row, int column) {
        // item() is dereferenced without a check; formAsDesigned shows that all 40 items exist and
        // are empty before any verification.
        return get<QTableWidget>("tableWidget")->item(row, column)->text();
    }
    QStringList column(int column, int from, int count) {
        // Reads count rows starting at from; the verification table splits at row 10, with the
        // torque parameters in rows 0 to 9 and the MIT limits in rows 10 to 19.
        QStringList texts;
        for (int r = from; r < from + count; ++r) texts << cell(r, column);
        return texts;
    }

    AdminWidget page;
};

// A bench with the core's adapter open on it and node kNode the current joint.
struct OnBench {
    // selectJoint runs in the constructor body, after bench and closeAtEnd are built, so a Page
    // made afterwards works on node kNode.
    explicit OnBench(const std::vector<std::string>& args) : bench(args) { selectJoint(kNode); }
    qint64 value(quint16 index, quint8 subIndex = 0) {
        // Reads go to the simulated joint's own dictionary, so a check sees what the joint holds
        // and not what the page shows.
        return bench.sim().joint(kNode).inspect([&](const simjoint::SimJoint& joint) {
            return qint64(joint.dictionary().getInt(index, subIndex));
        });
    }
    void control(const std::string& command) {
        // Any non-empty reply from the simulator's control fails the test at once.
        QCOMPARE(bench.sim().joint(kNode).control(command), std::string());
    }
    template <class T>
    void write(quint16 index, quint8 subIndex, T value) {
        // Writes go to node kNode with the type code taken from T, and a non-zero return fails the
        // test; used to preset values such as 0x210D = 77 before the page acts.
        QCOMPARE(
            revadida_writeDirectory(0, kNode, index, subIndex, DataTypeOf<T>::code, &value, 2000),
            0);
    }

    QtTestBench bench;
    // Members are destroyed in reverse order, so closeAtEnd goes before bench and the device is
    // closed while the bench still exists.
    CloseDeviceAtEnd closeAtEnd;
};

// Rows 0 to 9 of both columns for a joint of the default preset; a matching joint shows the
// reference values as its current values.
const QStringList kTorqueMatch = {"1600", "510", "3000", "1000", "120",
                                  "0",    "800", "40",   "1500", "300"};
// Rows 10 to 19 on the MIT path, in the same order in both columns.
const QStringList kMitDefaults = {"-12.5", "12.5", "-30", "30", "0", "500", "0", "5", "-32", "32"};
// Ten "--": rows 10 to 19 after a verification off the MIT path.
const QStringList kNoMit = QStringList(QVector<QString>(10, "--").toList());
// Ten "0": rows 10 to 19 when the torque check fails and the MIT limits are not reached.
const QStringList kZeros = QStringList(QVector<QString>(10, "0").toList());

}  // namespace

class AdminWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    // Each slot starts with no recorded modal events, so boxes() sees only that slot's own.
    void init() { scriptedModal().clear(); }

    void formAsDesigned() {
        Page p;
        QCOMPARE(p.page.objectName(), QString("AdminWidget"));
        QCOMPARE(p.get<QGroupBox>("groupBox")->title(),
                 QString("编码器对齐(此功能仅适用于行星V141及之前版本)"));
        QCOMPARE(p.get<QGroupBox>("groupBox_2")->title(),
                 QString("生产日期SN码写入(此功能仅适用于V142及之后版本)"));
        for (const char* box : {"groupBox", "groupBox_2", "groupBox_3"})
            QCOMPARE(p.get<QGroupBox>(box)->styleSheet(),
                     QString("QGroupBox{\n\tfont-size:20px;\n}"));
        // groupBox_4 carries no style sheet of its own, unlike the other three boxes.
        QCOMPARE(p.get<QGroupBox>("groupBox_4")->styleSheet(), QString());
        const QList<std::pair<const char*, const char*>> buttons = {
            {"btnRead", "读取编码器并计算"},
            {"btnWrite", "写入偏移值并保存"},
            {"btnReadOffset", "读取当前偏移值(0x210d)"},
            {"btnRecord", "记录当前位置"},
            {"btnResetOriginalPoint", "重新设置初始零点"},
            {"btnRead607c", "读取当前偏移值(0x607c)"},
            {"btnAlign", "编码器对齐"},
            {"btnReadAlignRes", "读取编码器对齐结果"},
            {"btnSave", "保存"},
            {"btnClear", "清空编码器对齐"},
            {"btnWriteDate", "写入"},
            {"btnReadDate", "读取"},
            {"btnVertifyParam", "验证参数"}};
        for (const auto& [name, text] : buttons)
            QCOMPARE(p.get<QPushButton>(name)->text(), QString(text));
        QCOMPARE(p.text("txtCurDate"), adminformulas::dateCode(QDate::currentDate()));
        QVERIFY(p.get<QLineEdit>("txtCurDate")->isReadOnly());
        for (const char* field :
             {"txtFirst", "txtSecond", "txtOffset", "txtROffset", "txtPrePos", "txtAfterPos",
              "txtCalcu", "txt6Offset", "txtReadAlignRes", "txtReadDate"})
            QCOMPARE(p.text(field), QString());
        QCOMPARE(p.get<QLabel>("lbVersion")->text(), QString());
        auto* table = p.get<QTableWidget>("tableWidget");
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("当前值"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("参考值"));
        QCOMPARE(table->verticalHeaderItem(0)->text(), QString("额定扭矩[0x6076-0x00]"));
        QCOMPARE(table->verticalHeaderItem(19)->text(), QString("MIT T MAX[0x2149]"));
        // Every cell exists and is empty before any verification, which Page::cell relies on.
        for (int r = 0; r < 20; ++r) {
            for (int c = 0; c < 2; ++c)
                QVERIFY(table->item(r, c) && table->item(r, c)->text().isEmpty());
        }
    }

    // Only the low 16 bits of each value count, and 65535 counts as 0. Worked: 0x10024 and 0x20064
    // reduce to 0x24 = 36 and 0x64 = 100, giving the first row's 137; -1 reduces to 65535, so (-1,
    // 7) behaves like (0, 7) and gives 7; 70000 reduces to 4464.
    void encoderOffset_data() {
        QTest::addColumn<qint32>("first");
        QTest::addColumn<qint32>("second");
        QTest::addColumn<quint32>("offset");
        QTest::newRow("36, 100") << 36 << 100 << 137u;
        QTest::newRow("division truncates") << 1000 << 0 << 1027u;
        QTest::newRow("65535 counts as 0") << 65535 << 5 << 5u;
        QTest::newRow("second 65535") << 0 << 65535 << 0u;
        QTest::newRow("largest sum") << 65534 << 65535 << 1819u;
        QTest::newRow("low 16 bits of 70000") << 70000 << 0 << 4588u;
        QTest::newRow("negative, low bits 65535") << -1 << 7 << 7u;
        QTest::newRow("low 16 bits of both") << 0x10024 << 0x20064 << 137u;
    }

    void encoderOffset() {
        QFETCH(qint32, first);
        QFETCH(qint32, second);
        QFETCH(quint32, offset);
        QCOMPARE(adminformulas::encoderOffset(first, second), offset);
    }

    // recorded - position + home offset, computed wide: none when it leaves 32 bits.
    void zeroPointOffset_data() {
        constexpr qint32 kMax = std::numeric_limits<qint32>::max();
        constexpr qint32 kMin = std::numeric_limits<qint32>::min();
        QTest::addColumn<qint32>("recorded");
        QTest::addColumn<qint32>("position");
        QTest::addColumn<qint32>("homeOffset");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint32>("offset");
        // 1585709 - 12845 + 500 = 1573364; these are the numbers of zeroPointAcrossAPowerCycle,
        // where 1585709 is 3 * 524288 + 12345 + 500.
        QTest::newRow("worked") << 1585709 << 12845 << 500 << true << 1573364;
        // kMax - kMax + kMax lands exactly on the limit and is accepted.
        QTest::newRow("largest") << kMax << kMax << kMax << true << kMax;
        QTest::newRow("smallest") << kMin << 0 << 0 << true << kMin;
        // kMax - (-1) + 0 = kMax + 1, one past the range.
        QTest::newRow("one above") << kMax << -1 << 0 << false << 0;
        QTest::newRow("one below") << kMin << 1 << 0 << false << 0;
        // -5 - kMax + kMin is about -2^32, far below what 32 bits hold.
        QTest::newRow("far below") << -5 << kMax << kMin << false << 0;
    }

    void zeroPointOffset() {
        QFETCH(qint32, recorded);
        QFETCH(qint32, position);
        QFETCH(qint32, homeOffset);
        QFETCH(bool, fits);
        QFETCH(qint32, offset);
        const std::optional<qint32> computed =
            adminformulas::zeroPointOffset(recorded, position, homeOffset);
        // Without a value the offset column is not looked at.
        QCOMPARE(computed.has_value(), fits);
        if (fits) QCOMPARE(*computed, offset);
    }

    void dateCodeOfADay() {
        // A leading 1, then year, month and day in two digits each: 2026-01-05 gives "1" "26" "01"
        // "05".
        QCOMPARE(adminformulas::dateCode(QDate(2026, 1, 5)), QString("1260105"));
        QCOMPARE(adminformulas::dateCode(QDate(2031, 12, 31)), QString("1311231"));
    }

    // The shaft placed so that the motor encoder reads 65535 (counting as 0) and the output
    // encoder 20115; the offset is written to 0x210D, stored, and read back.
    void encoderOffsetReadWrittenAndStored() {
        OnBench on({"--joints", "0:3"});
        // As in the row "65535 counts as 0", the first reading adds nothing, so the offset equals
        // the second reading, 20115.
        on.control("shaft 160920");
        Page p;
        QCOMPARE(p.click("btnRead"), QStringList());
        QCOMPARE(p.text("txtFirst"), QString("65535"));
        QCOMPARE(p.text("txtSecond"), QString("20115"));
        QCOMPARE(p.text("txtOffset"), QString("20115"));
        QCOMPARE(p.click("btnWrite"), QStringList());
        QCOMPARE(on.value(0x210D), 20115);
        // The value outlives the power cycle, which shows that btnWrite also stores it and does
        // not only write 0x210D.
        powerCycle(on.bench, kNode);
        QCOMPARE(on.value(0x210D), 20115);
        QCOMPARE(p.click("btnReadOffset"), QStringList());
        QCOMPARE(p.text("txtROffset"), QString("20115"));
    }

    // What "写入偏移值并保存" finds in the field is written only when it is a 32-bit whole number.
    void offsetThatDoesNotConvertIsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("failed read") << "--";
        QTest::newRow("empty") << "";
        QTest::newRow("text") << "abc";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("beyond 32 bits") << "99999999999";
        QTest::newRow("hexadecimal") << "0x10";
    }

    void offsetThatDoesNotConvertIsRefused() {
        QFETCH(QString, text);
        OnBench on({"--joints", "0:3"});
        // The preset 77 makes any write by the click visible in the value afterwards.
        on.write<int32_t>(0x210D, 0, 77);
        Page p;
        p.setText("txtOffset", text);
        // Frames from the preset write are taken away here, so the count after the click covers
        // the click alone.
        takeFrames();
        QCOMPARE(p.click("btnWrite"), QStringList("W:偏移值不是有效的整数,未写入!"));
        QCOMPARE(sdoRequests(takeFrames(), kNode), 0);
        QCOMPARE(on.value(0x210D), 77);
    }

    // The zero point of an older joint, which forgets its whole turns when powered off: the
    // position recorded before the power cycle comes back through the new home offset, also
    // after the next power cycle.
    void zeroPointAcrossAPowerCycle() {
        // The V141 preset is the older joint that keeps only the position within one turn across a
        // power cycle.
        OnBench on({"--joints", "0:3", "--preset", "RJ08M-V141"});
        on.write<int32_t>(0x607C, 0, 500);
        // Storing makes the home offset of 500 survive the first power cycle.
        on.write<uint32_t>(0x1010, 1, kStoreSignature);
        on.control("shaft " + std::to_string(3 * kTurn + 12345));
        Page p;
        // The recorded position includes the home offset: 3 * 524288 + 12345 = 1585209, plus 500
        // gives 1585709.
        QCOMPARE(p.click("btnRecord"), QStringList("I:读取成功，请断电重启电机(不要移动电机!!!)"));
        QCOMPARE(p.text("txtPrePos"), QString::number(3 * kTurn + 12345 + 500));
        // Recording leaves control word 0x06 in 0x6040, the disabled state that the failure table
        // also checks.
        QCOMPARE(on.value(0x6040), 0x06);

        powerCycle(on.bench, kNode);
        // Only the part within one turn remains: 12345 + 500 = 12845.
        QCOMPARE(on.value(0x6064), 12345 + 500);
        QCOMPARE(p.click("btnRead607c"), QStringList());
        QCOMPARE(p.text("txt6Offset"), QString("500"));
        QCOMPARE(p.click("btnResetOriginalPoint"), QStringList());
        // 1585709 - 12845 + 500 = 1573364, the worked row of zeroPointOffset_data.
        const qint64 offset = 3 * kTurn + 12345 + 500 - (12345 + 500) + 500;
        QCOMPARE(p.text("txtAfterPos"), QString::number(12345 + 500));
        QCOMPARE(p.text("txtCalcu"), QString::number(offset));
        QCOMPARE(on.value(0x607C), offset);
        // The new home offset adds back the three turns: 12345 + 1573364 = 1585709, the recorded
        // position.
        QCOMPARE(on.value(0x6064), 3 * kTurn + 12345 + 500);
        powerCycle(on.bench, kNode);
        // The page stored the new offset too, so the position holds across the next power cycle.
        QCOMPARE(on.value(0x6064), 3 * kTurn + 12345 + 500);
        QCOMPARE(p.click("btnRead607c"), QStringList());
        QCOMPARE(p.text("txt6Offset"), QString::number(offset));
        // The recorded position stays for another try.
        QCOMPARE(p.text("txtPrePos"), QString::number(3 * kTurn + 12345 + 500));
    }

    // Without a recorded position nothing is read or written; an offset beyond 32 bits is shown
    // as refused and not written.
    void zeroPointRefusesWhatDoesNotFit() {
        OnBench on({"--joints", "0:3"});
        Page p;
        // An empty field, "--" and "1e3" all fail integer conversion and are warned about before
        // any request is sent.
        for (const QString& recorded : {QString(), QString("--"), QString("1e3")}) {
            p.setText("txtPrePos", recorded);
            takeFrames();
            QCOMPARE(p.click("btnResetOriginalPoint"),
                     QStringList("W:断电前位置不是有效的整数,请先记录当前位置!"));
            QCOMPARE(sdoRequests(takeFrames(), kNode), 0);
        }
        // With the shaft at -1000 and home offset 0: 2147483647 - (-1000) + 0 = 2147484647, past
        // the qint32 maximum.
        on.control("shaft -1000");
        p.setText("txtPrePos", "2147483647");
        takeFrames();
        QCOMPARE(p.click("btnResetOriginalPoint"), QStringList("W:计算后的写入值超出范围,未写入!"));
        const QList<CanMsgRecord> frames = takeFrames();
        // The position was read before the calculation, so it is shown; "--" marks the refused
        // result.
        QCOMPARE(p.text("txtAfterPos"), QString("-1000"));
        QCOMPARE(p.text("txtCalcu"), QString("--"));
        // Only writes are checked to be absent; the reads that fed the calculation still happen.
        QCOMPARE(sdoWrites(frames, kNode), QStringList());
        QCOMPARE(on.value(0x607C), 0);
    }

    void dateCodeWrittenAndRead() {
        OnBench on({"--joints", "0:3"});
        Page p;
        // A stale code in the field shows that the button writes the current date's code and not
        // the field's text.
        p.setText("txtCurDate", "1000000");  // a page left open since another day
        // before and after enclose the click, so a change of day during the click still passes.
        const QString before = adminformulas::dateCode(QDate::currentDate());
        QCOMPARE(p.click("btnWriteDate"), QStringList());
        const QString after = adminformulas::dateCode(QDate::currentDate());
        const QString written = p.text("txtCurDate");
        QVERIFY(written == before || written == after);
        // 0x2000 holds the code as a number, so its decimal form equals the written text.
        QCOMPARE(QString::number(on.value(0x2000)), written);
        QCOMPARE(p.click("btnReadDate"), QStringList());
        QCOMPARE(p.text("txtReadDate"), written);
    }

    // The alignment codes: asked first (No writes nothing), the result in lower-case hexadecimal
    // without leading zeros, stored with "保存", cleared with "清空编码器对齐".
    void encoderAlignment() {
        OnBench on({"--joints", "0:3"});
        Page p;
        const QStringList question("I:此操作会改变电机零点,是否继续?");
        // Cleared before the answer is scripted, so events().at(0) below is the question itself.
        scriptedModal().clear();
        scriptedModal().answer(QMessageBox::No);
        takeFrames();
        p.get<QPushButton>("btnAlign")->click();
        QCOMPARE(boxes(), question);
        QCOMPARE(scriptedModal().events().at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(sdoRequests(takeFrames(), kNode), 0);
        // Answering No leaves 0x210D at its initial 0, and no request is sent.
        QCOMPARE(on.value(0x210D), 0);

        QCOMPARE(p.click("btnAlign"), question);  // unscripted: Yes
        // Only the high 16 bits carry the mark; the low 16 bits are left to the joint.
        QCOMPARE(quint32(on.value(0x210D)) & 0xFFFF0000u, jointadmin::kAlignedMark);
        QCOMPARE(p.click("btnReadAlignRes"), QStringList());
        // Shown as "0x" followed by the value in lower-case hexadecimal without leading zeros, so
        // a cleared value reads "0x0".
        QCOMPARE(p.text("txtReadAlignRes"), "0x" + QString::number(quint32(on.value(0x210D)), 16));
        QVERIFY(p.text("txtReadAlignRes").startsWith("0xa5a5"));
        QCOMPARE(p.click("btnSave"), QStringList("I:保存成功!"));
        // The mark outlives the power cycle, which shows the save stored it.
        powerCycle(on.bench, kNode);
        QCOMPARE(quint32(on.value(0x210D)) & 0xFFFF0000u, jointadmin::kAlignedMark);

        // Clearing writes 0 and succeeds without a box.
        QCOMPARE(p.click("btnClear"), QStringList());
        QCOMPARE(on.value(0x210D), 0);
        QCOMPARE(p.click("btnReadAlignRes"), QStringList());
        QCOMPARE(p.text("txtReadAlignRes"), QString("0x0"));
    }

    // Each command stops at the transfer that fails, with its own text; fields it set to "--"
    // keep it.
    void failuresStopWithTheirText_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("failing");  // object the joint aborts
        QTest::addColumn<QStringList>("shown");
        // Fields the failing command sets to "--"; rows whose command leaves the fields as they
        // are pass none.
        QTest::addColumn<QStringList>("placeholders");
        const QStringList encoders = {"txtFirst", "txtSecond", "txtOffset"};
        const QString ask = "I:此操作会改变电机零点,是否继续?";
        const auto row = [](const char* name, const char* button, const char* failing,
                            const QStringList& shown, const QStringList& placeholders = {}) {
            QTest::newRow(name) << QString(button) << QString(failing) << shown << placeholders;
        };
        row("read, first encoder", "btnRead", "0x202A", {"W:读取第一编码器值失败!请重试!"},
            encoders);
        row("read, second encoder", "btnRead", "0x202B", {"W:读取第二编码器值失败!请重试!"},
            encoders);
        row("write offset", "btnWrite", "0x210D", {"W:写入偏移值(0x210d)失败!请重试!"});
        row("write offset, store", "btnWrite", "0x1010", {"W:保存数据失败!请重试!"});
        row("read offset", "btnReadOffset", "0x210D", {"W:读取偏移值(0x210d)失败!请重试!"},
            {"txtROffset"});
        row("record, control word", "btnRecord", "0x6040", {"W:下使能失败!!请重试!"},
            {"txtPrePos"});
        row("record, position", "btnRecord", "0x6064", {"W:读取位置(0x6064)失败!请重试!"},
            {"txtPrePos"});
        row("zero point, home offset", "btnResetOriginalPoint", "0x607C",
            {"W:读取偏移值(0x607c)失败,请重试!"});
        row("zero point, position", "btnResetOriginalPoint", "0x6064",
            {"W:读取位置(0x6064)失败!请重试!"});
        row("zero point, store", "btnResetOriginalPoint", "0x1010", {"W:保存数据失败!请重试!"});
        row("read 0x607c", "btnRead607c", "0x607C", {"W:读取失败,请重试!"}, {"txt6Offset"});
        row("date, unlock", "btnWriteDate", "0x210C", {"W:写入失败,请重试!"});
        row("date, code", "btnWriteDate", "0x2000", {"W:写入失败,请重试!"});
        row("read date", "btnReadDate", "0x2000", {"W:读取失败,请重试!"});
        // The question comes first and is answered Yes by default, then the failed write adds its
        // own box, so two boxes are shown.
        row("align", "btnAlign", "0x210D", {ask, "I:写入失败!"});
        row("read alignment", "btnReadAlignRes", "0x210D", {"I:读取失败!"});
        row("save", "btnSave", "0x1010", {"I:保存失败!"});
        row("clear alignment", "btnClear", "0x210D", {"I:清空失败!"});
        // Verification stops at the first failing read: device name 0x1008, then hardware version
        // 0x1009, then rated torque 0x6076.
        row("verify, device name", "btnVertifyParam", "0x1008", {"I:验证失败!读取设备名称失败!"});
        row("verify, hardware", "btnVertifyParam", "0x1009", {"I:验证失败!读取硬件版本失败!"});
        row("verify, rated torque", "btnVertifyParam", "0x6076", {"W:验证失败!读取额定扭矩失败!"});
    }

    void failuresStopWithTheirText() {
        QFETCH(QString, button);
        QFETCH(QString, failing);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, placeholders);
        OnBench on({"--joints", "0:3"});
        // Every transfer to this object is aborted by the joint, so the command fails exactly at
        // that step.
        on.control("abort " + failing.toStdString());
        Page p;
        // Valid inputs let btnWrite and btnResetOriginalPoint pass their conversion checks and
        // reach the transfer that fails; with empty fields they would stop at the warning.
        p.setText("txtOffset", "123");
        p.setText("txtPrePos", "0");
        QCOMPARE(p.click(button.toLatin1().constData()), shown);
        for (const QString& field : placeholders)
            QCOMPARE(p.text(field.toLatin1().constData()), QString("--"));
        // After a failed position read the drive stays disabled.
        if (button == "btnRecord" && failing == "0x6064") QCOMPARE(on.value(0x6040), 0x06);
    }

    void verification_data() {
        QTest::addColumn<QString>("preset");
        // The hardware override replaces only the preset's hardware version; the other preset
        // values stay.
        QTest::addColumn<QString>("hardware");  // empty: the preset's
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("reference");
        QTest::addColumn<QStringList>("mitCurrent");
        QTest::addColumn<QStringList>("mitReference");
        QStringList mismatchTorque = kTorqueMatch;
        // The mismatch preset differs at rows 0, 1 and 4, and the warning lists exactly these
        // three, one line each.
        mismatchTorque[0] = "1500";
        mismatchTorque[1] = "500";
        mismatchTorque[4] = "150";
        QStringList mitOff = kMitDefaults;
        // A difference of 0.005 (rows 0 and 5) is not reported; 0.02 (rows 1 and 8) is reported.
        mitOff[0] = "-12.495";
        mitOff[1] = "12.52";
        mitOff[5] = "500.005";
        mitOff[8] = "-32.02";
        QTest::newRow("matching, MIT path") << "RJ08M"
                                            << ""
                                            << "I:参数验证成功!"
                                            << "版本:RJ08M 减速比:101" << kTorqueMatch
                                            << kTorqueMatch << kMitDefaults << kMitDefaults;
        QTest::newRow("torque mismatch: the limits are not reached")
            << "RJ08M-mismatch"
            << ""
            << "W:验证失败!额定扭矩默认值:1600,实际值:1500\n"
               "验证失败!扭矩因子默认值:510,实际值:500\n"
               "验证失败!位置环KP默认值:120,实际值:150\n"
            << "版本:RJ08M 减速比:101" << mismatchTorque << kTorqueMatch << kZeros << kZeros;
        QTest::newRow("MIT limits off")
            << "RJ08M-mit-mismatch"
            << ""
            << "W:参数验证成功!验证失败!MIT pMax默认值:12.5,实际值:12.52\n"
               "验证失败!MIT tMin默认值:-32,实际值:-32.02\n"
            << "版本:RJ08M 减速比:101" << kTorqueMatch << kTorqueMatch << mitOff << kMitDefaults;
        QTest::newRow("RJ08D, MIT path") << "RJ08D-101"
                                         << ""
                                         << "I:参数验证成功!"
                                         << "版本:RJ08D 减速比:101" << kTorqueMatch << kTorqueMatch
                                         << kMitDefaults << kMitDefaults;
        const QStringList rj11 = {"6600", "1000", "2000", "1000", "120",
                                  "0",    "800",  "40",   "1500", "300"};
        QTest::newRow("another model") << "RJ11-36"
                                       << ""
                                       << "I:参数验证成功!"
                                       << "版本:RJ11 减速比:36" << rj11 << rj11 << kNoMit << kNoMit;
        // A hardware string that differs only in case or by a trailing blank leaves the MIT path:
        // rows 10 to 19 show "--", while the torque check still passes.
        QTest::newRow("hardware in lower case")
            << "RJ08M"
            << "v2.0canfd"
            << "I:参数验证成功!"
            << "版本:RJ08M 减速比:101" << kTorqueMatch << kTorqueMatch << kNoMit << kNoMit;
        QTest::newRow("hardware with a trailing blank")
            << "RJ08M"
            << "V2.0CANFD "
            << "I:参数验证成功!"
            << "版本:RJ08M 减速比:101" << kTorqueMatch << kTorqueMatch << kNoMit << kNoMit;
    }

    void verification() {
        QFETCH(QString, preset);
        QFETCH(QString, hardware);
        QFETCH(QString, shown);
        QFETCH(QString, version);
        QFETCH(QStringList, current);
        QFETCH(QStringList, reference);
        QFETCH(QStringList, mitCurrent);
        QFETCH(QStringList, mitReference);
        // The bench starts empty and the joint is added with the changed preset; closeAtEnd, made
        // after the bench, is destroyed before it.
        QtTestBench bench({"--no-joints"});
        simjoint::JointConfig config;
        config.nodeId = kNode;
        // An unknown preset name fails here, before anything is added.
        QVERIFY(simjoint::findPreset(preset.toStdString(), config.preset));
        if (!hardware.isEmpty()) config.preset.hardwareVersion = hardware.toStdString();
        bench.sim().addJoint(config);
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        Page p;
        QCOMPARE(p.click("btnVertifyParam"), QStringList(shown));
        QCOMPARE(p.get<QLabel>("lbVersion")->text(), version);
        QCOMPARE(p.column(0, 0, 10), current);
        QCOMPARE(p.column(1, 0, 10), reference);
        QCOMPARE(p.column(0, 10, 10), mitCurrent);
        QCOMPARE(p.column(1, 10, 10), mitReference);
    }

    // Rows 10 to 19 show "--" after a verification off the MIT path, also when an earlier one
    // had filled them.
    void mitRowsGoWithTheLastVerification() {
        // Node 3 has the default preset, node 4 the RJ11-36 preset.
        QtTestBench bench({"--joints", "0:3,4", "--joint-preset", "0:4=RJ11-36"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        Page p;
        QCOMPARE(p.click("btnVertifyParam"), QStringList("I:参数验证成功!"));
        QCOMPARE(p.column(1, 10, 10), kMitDefaults);
        // After readMotorInfo(4) the page verifies joint 4, as the RJ11 rated torque 6600 in row 0
        // confirms.
        ControlManager::getInstance().getMotorMgr()->readMotorInfo(4);
        QCOMPARE(p.click("btnVertifyParam"), QStringList("I:参数验证成功!"));
        // Both columns of rows 10 to 19 go back to "--" and keep nothing from the first
        // verification.
        QCOMPARE(p.column(0, 10, 10), kNoMit);
        QCOMPARE(p.column(1, 10, 10), kNoMit);
        QCOMPARE(p.cell(0, 0), QString("6600"));
    }

    // The page as the main window opens it: the password dialog, accepted with the factory
    // password (kept only as its hash), then the verification of a simulated joint.
    void verifiesAJointBehindThePassword() {
        OnBench on({"--joints", "0:3"});
        // The callback types into txtPswd and submits; its return value becomes exec's result.
        scriptedModal().answerDialog([](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("txtPswd"), "wkzq");
            dialog.findChild<QPushButton*>("btnSubmit")->click();
            return dialog.result();
        });
        AdminVertifyDialog dialog;
        QCOMPARE(IModal::instance().exec(dialog), int(QDialog::Accepted));
        Page p;
        QCOMPARE(p.click("btnVertifyParam"), QStringList("I:参数验证成功!"));
        QCOMPARE(p.column(0, 0, 10), kTorqueMatch);
        QCOMPARE(p.column(0, 10, 10), kMitDefaults);
    }
};

VK_QTEST_MAIN(AdminWidgetTest)
#include "adminwidget_test.moc"

// The SDO command list: one row per command (the cells and roles the page's view reads), editing
// at the list's ends, INI list files ("Info/SDO_CmdCount", "Info/CMD<n>\..."), and sending
// against a simulated joint, where a command the transfer cannot carry (a type outside 2 to 8,
// an index beyond 0xFFFF, a sub-index beyond 0xFF, a value text that does not convert) sends
// nothing. A list file announcing a huge count is refused and the list kept.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "coretestsetup.h"
#include "datatypes.h"
#include "modelforsdodebug.h"
#include "pagetestsupport.h"
#include "qttestbench.h"
#include "sentframes.h"

namespace {

constexpr quint8 kNode = 3;

QStringList texts(const ModelForSDODebug& list) {
    QStringList all;
    for (int r = 0; r < list.rowCount(); ++r) all << commandText(list.sdoData(r));
    return all;
}

// A list file of one command, its keys as given.
QByteArray oneCommandFile(const QByteArray& keys) {
    QByteArray content = "[Info]\nSDO_CmdCount=1\n";
    for (const QByteArray& line : keys.split(';')) content += "CMD0\\" + line.trimmed() + "\n";
    return content;
}

const SDOData kWriteHex = command(SDOData::Write, REVADIDA_INT16, 0x6072, 0, true, "1F4", "max");
const SDOData kWriteDec = command(SDOData::Write, REVADIDA_UINT32, 0x6081, 0, false, "1111");
const SDOData kRead = command(SDOData::Read, REVADIDA_INT32, 0x6064, 0, false, "", "position");

}  // namespace

class SdoCommandListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void init() { scriptedModal().clear(); }

    void cellsOfACommand_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isHex");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hexadecimal") << 1 << 3 << true << "1F4"
                                     << "(16)1F4";
        QTest::newRow("decimal") << 1 << 7 << false << "500"
                                 << "(10)500";
        QTest::newRow("no value, hex flag") << 1 << 5 << true << ""
                                            << "";
        QTest::newRow("read") << 0 << 4 << false << ""
                              << "";
        // Only a list file holds these; they stay as they are.
        QTest::newRow("mode 5, type 9") << 5 << 9 << false << "7"
                                        << "(10)7";
    }

    void cellsOfACommand() {
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(bool, isHex);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        ModelForSDODebug list;
        QCOMPARE(list.columnCount(), 6);
        QStringList headers;
        for (int c = 0; c < 6; ++c) headers << list.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"读/写", "数据类型", "索引", "子索引", "写入值", "备注"}));

        const SDOData c =
            command(SDOData::SDOMode(mode), type, 0x6040, 0x12, isHex, value, "remark");
        list.appendSdo(c);
        QCOMPARE(list.data(list.index(0, 0)).userType(), qMetaTypeId<SDOData::SDOMode>());
        QCOMPARE(list.data(list.index(0, 0)).toInt(), mode);
        QCOMPARE(list.data(list.index(0, 1)).userType(), qMetaTypeId<revadida_DataType>());
        QCOMPARE(list.data(list.index(0, 1)).toInt(), type);
        QCOMPARE(list.data(list.index(0, 2)), QVariant(0x6040u));
        QCOMPARE(list.data(list.index(0, 3)), QVariant(0x12u));
        QCOMPARE(list.data(list.index(0, 4)).toString(), shown);
        QCOMPARE(list.data(list.index(0, 4), Qt::UserRole), QVariant(isHex));
        QCOMPARE(list.data(list.index(0, 4), Qt::UserRole + 1), QVariant(value));
        QCOMPARE(list.data(list.index(0, 5)).toString(), QString("remark"));
        QCOMPARE(commandText(list.sdoData(0)), commandText(c));
    }

    void editingTheList() {
        ModelForSDODebug list;
        list.appendSdo(kWriteHex);
        list.appendSdo(kRead);
        list.insertSdo(0, kWriteDec);
        list.insertSdo(3, kRead);
        QCOMPARE(texts(list), QStringList({commandText(kWriteDec), commandText(kWriteHex),
                                           commandText(kRead), commandText(kRead)}));
        const QStringList before = texts(list);
        // Rows outside the list and moves past its ends change nothing.
        list.updateSdo(-1, kWriteHex);
        list.updateSdo(4, kWriteHex);
        list.removeSdo(-1);
        list.removeSdo(4);
        QVERIFY(!list.moveUp(0));
        QVERIFY(!list.moveUp(4));
        QVERIFY(!list.moveDown(3));
        QVERIFY(!list.moveDown(-1));
        QCOMPARE(texts(list), before);

        QVERIFY(list.moveUp(1));
        QCOMPARE(texts(list).mid(0, 2),
                 QStringList({commandText(kWriteHex), commandText(kWriteDec)}));
        QVERIFY(list.moveDown(0));
        QCOMPARE(texts(list), before);
        list.updateSdo(3, kWriteHex);
        list.removeSdo(0);
        QCOMPARE(texts(list),
                 QStringList({commandText(kWriteHex), commandText(kRead), commandText(kWriteHex)}));
    }

    // A list saved and loaded again: the same rows; the value texts are stored without their
    // base prefix, each command's keys nested under "Info".
    void listFileRoundTrip() {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        ModelForSDODebug list;
        for (const SDOData& c : {kWriteHex, kRead, kWriteDec}) list.appendSdo(c);
        list.saveSdoConfig(path);
        const QByteArray content = fileContent(path);
        for (const char* line :
             {"[Info]", "SDO_CmdCount=3", "CMD0\\SDO_Mode=1", "CMD0\\SDO_Type=3",
              "CMD0\\SDO_Index=24690", "CMD0\\SDO_SubIndex=0", "CMD0\\SDO_IsHex=true",
              "CMD0\\SDO_WriteValue=1F4", "CMD0\\SDO_Remark=max", "CMD1\\SDO_Mode=0",
              "CMD2\\SDO_IsHex=false"})
            QVERIFY2(content.contains(QByteArray(line) + '\n'), line);
        QVERIFY(!content.contains("(16)"));

        ModelForSDODebug loaded;
        loaded.appendSdo(kRead);  // replaced
        loaded.loadSdoConfig(path);
        QCOMPARE(texts(loaded), texts(list));
    }

    void listFileCountsAndDefaults() {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        ModelForSDODebug list;

        // Three announced, five present: three loaded.
        QByteArray five = "[Info]\nSDO_CmdCount=3\n";
        for (int n = 0; n < 5; ++n)
            five += QStringLiteral("CMD%1\\SDO_Index=%2\n").arg(n).arg(0x6000 + n).toLatin1();
        writeFile(path, five);
        list.loadSdoConfig(path);
        QCOMPARE(list.rowCount(), 3);
        // Missing keys: a write of type uint8, index and sub-index 0, no texts.
        QCOMPARE(commandText(list.sdoData(2)),
                 commandText(command(SDOData::Write, 5, 0x6002, 0, false, "")));

        // Two saved over five: the keys of 2 to 4 stay, two are loaded.
        writeFile(path, QByteArray(five).replace("SDO_CmdCount=3", "SDO_CmdCount=5"));
        ModelForSDODebug two;
        two.appendSdo(kRead);
        two.appendSdo(kWriteDec);
        two.saveSdoConfig(path);
        QVERIFY(fileContent(path).contains("CMD4\\SDO_Index=24580\n"));
        list.loadSdoConfig(path);
        QCOMPARE(texts(list), texts(two));

        // One section per command is not the format: defaults only.
        writeFile(path, "[Info]\nSDO_CmdCount=1\n[CMD0]\nSDO_Index=24640\nSDO_Mode=0\n");
        list.loadSdoConfig(path);
        QCOMPARE(texts(list),
                 QStringList(commandText(command(SDOData::Write, 5, 0, 0, false, ""))));

        // Nothing to load: an empty list, without a message.
        for (const QByteArray& content :
             {QByteArray("[Info]\nSDO_CmdCount=0\n"), QByteArray("[Info]\nSDO_CmdCount=-4\n"),
              QByteArray("[Other]\nSDO_CmdCount=2\n")}) {
            list.appendSdo(kRead);
            writeFile(path, content);
            list.loadSdoConfig(path);
            QCOMPARE(list.rowCount(), 0);
        }
        list.appendSdo(kRead);
        list.loadSdoConfig(dir.filePath("missing.ini"));
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(scriptedModal().events().size(), 0);
    }

    // A count beyond the cap would fill the list for ever: refused, the list as it was.
    void hugeCountIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.ini");
        ModelForSDODebug list;
        list.appendSdo(kWriteHex);
        for (const QByteArray& count : {QByteArray("2147483647"), QByteArray("10001")}) {
            scriptedModal().clear();
            writeFile(path, "[Info]\nSDO_CmdCount=" + count + "\n");
            list.loadSdoConfig(path);
            QCOMPARE(texts(list), QStringList(commandText(kWriteHex)));
            const auto boxes = scriptedModal().events(ScriptedModal::Event::Type::Message);
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.at(0).kind, IModal::Kind::Warning);
            QCOMPARE(boxes.at(0).title, QString("提示"));
            QCOMPARE(boxes.at(0).text, QString("列表文件中的SDO命令数量(%1)超过上限10000,未导入!")
                                           .arg(QString::fromLatin1(count)));
        }
    }

    // Commands sent one by one and all together reach the joint; a failed command does not stop
    // the others; a mode other than 0 and 1 reads.
    void sendsToTheJoint() {
        QtTestBench bench({"--joints", "0:3", "--joint-preset", "0:3=RJ08M"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        ModelForSDODebug list;
        list.appendSdo(command(SDOData::Write, REVADIDA_UINT32, 0x6081, 0, false, "4321"));
        // The device type is read-only: aborted.
        list.appendSdo(command(SDOData::Write, REVADIDA_UINT32, 0x1000, 0, true, "1"));
        list.appendSdo(command(SDOData::Write, REVADIDA_INT16, 0x6072, 0, true, "1F4"));
        list.appendSdo(command(SDOData::SDOMode(5), REVADIDA_INT32, 0x6064, 0, false, "9"));

        list.sendSdo(0);
        QCOMPARE(jointValue(bench, kNode, 0x6081, 0), 4321u);

        takeFrames();
        list.sendAll();
        const QList<CanMsgRecord> frames = takeFrames();
        QCOMPARE(jointValue(bench, kNode, 0x6072, 0), 0x1F4u);
        // The first write is the write the joint answered last (sendSdo(0)): a marker goes right
        // before it. Each of the others differs in object from the joint's last answer, and no
        // request is pending: none.
        QCOMPARE(sdoMarkers(frames, kNode), 1);
        QCOMPARE(sdoRequests(frames, kNode), 5);
        QVERIFY(sdoWrites(frames, kNode).contains("1000:0=1"));
        // The last one is an upload request of 0x6064.
        const CanMsgRecord last = sentOnly(frames).last();
        QCOMPARE(last.data.left(4), QByteArray::fromHex("40646000"));
    }

    // Read from a list file, the commands the transfer cannot carry send nothing: neither the
    // object that cutting the index or sub-index would address, nor 0 for a text that does not
    // convert.
    void refusedCommandsSendNothing_data() {
        QTest::addColumn<QByteArray>("keys");
        QTest::newRow("type 1") << QByteArray("SDO_Type=1; SDO_Index=24705; SDO_WriteValue=5");
        QTest::newRow("type 9") << QByteArray("SDO_Type=9; SDO_Index=24705; SDO_WriteValue=5");
        QTest::newRow("read of type 0") << QByteArray("SDO_Mode=0; SDO_Type=0; SDO_Index=24676");
        QTest::newRow("index 0x16040")
            << QByteArray("SDO_Type=6; SDO_Index=90176; SDO_WriteValue=15");
        QTest::newRow("index 0xFFFFFFFF, a read")
            << QByteArray("SDO_Mode=0; SDO_Type=7; SDO_Index=4294967295");
        QTest::newRow("sub-index 0x100")
            << QByteArray("SDO_Type=7; SDO_Index=24705; SDO_SubIndex=256; SDO_WriteValue=5");
        QTest::newRow("text for int32")
            << QByteArray("SDO_Type=4; SDO_Index=24705; SDO_WriteValue=xyz");
        QTest::newRow("hex digits without hex")
            << QByteArray("SDO_Type=3; SDO_Index=24690; SDO_WriteValue=1F4");
        QTest::newRow("placeholder")
            << QByteArray("SDO_Type=7; SDO_Index=24705; SDO_WriteValue=--");
        QTest::newRow("empty value") << QByteArray("SDO_Type=7; SDO_Index=24705");
        QTest::newRow("too wide for uint8")
            << QByteArray("SDO_Type=5; SDO_Index=24672; SDO_IsHex=true; SDO_WriteValue=1FF");
        QTest::newRow("text for real32")
            << QByteArray("SDO_Type=8; SDO_Index=8512; SDO_WriteValue=abc");
    }

    void refusedCommandsSendNothing() {
        QFETCH(QByteArray, keys);
        QtTestBench bench({"--joints", "0:3"});
        CloseDeviceAtEnd closeAtEnd;
        selectJoint(kNode);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.ini");
        writeFile(path, oneCommandFile(keys));
        ModelForSDODebug list;
        list.loadSdoConfig(path);
        QCOMPARE(list.rowCount(), 1);
        const quint32 controlWord = jointValue(bench, kNode, 0x6040, 0);
        takeFrames();
        list.sendSdo(0);
        list.sendAll();
        QCOMPARE(sdoRequests(takeFrames(), kNode), 0);
        QCOMPARE(jointValue(bench, kNode, 0x6040, 0), controlWord);
        // The same path sends a command it can carry.
        list.updateSdo(0, kWriteDec);
        list.sendSdo(0);
        QCOMPARE(sdoRequests(takeFrames(), kNode), 1);
    }
};

VK_QTEST_MAIN(SdoCommandListTest)
#include "sdocommandlist_test.moc"

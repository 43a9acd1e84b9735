// The monitor's pure pieces: frame texts, the driver record <-> CanMessage conversions, the
// receive-rate window, the walk of a send run and the column widths.
#include <QTest>

#include "canmessage.h"
#include "frametext.h"
#include "monitorcolumns.h"
#include "qttestbench.h"
#include "ratewindow.h"
#include "sendwalk.h"

namespace {

// Builds a list entry that sends one frame per send. The interval is stored, but the walk tests
// below compare only the order of identifiers, so it does not change their results.
SendItem entry(uint32_t id, int32_t sendCount, uint32_t intervalMs = 0) {
    SendItem item;
    item.id = id;
    item.sendCount = sendCount;
    item.framesPerSend = 1;
    item.interval = intervalMs;
    return item;
}

// The identifiers in the order a walk sends them.
QList<uint32_t> walkOrder(const SendList& list, int32_t cycles) {
    // Each step calls next() and then sent(). next() keeps returning the same item until sent() is
    // called (see walkAsksAgainWithoutMoving), so leaving out sent() would loop forever. The loop
    // ends when next() returns null.
    SendWalk walk(list, cycles);
    QList<uint32_t> order;
    while (const SendItem* item = walk.next()) {
        order.append(item->id);
        walk.sent();
    }
    return order;
}

}  // namespace

// QTest::addColumn<SendList> and QFETCH need SendList registered as a metatype before walk_data
// can carry it in a row.
Q_DECLARE_METATYPE(SendList)

class FramesTest : public QObject {
    Q_OBJECT

private slots:
    // hex gives lowercase digits padded to at least two, with no padding past the digits needed: 5
    // gives "05", 0x1ABC gives "1abc". prefixedHex puts "0x" in front of the same text.
    void texts_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("prefixed");
        QTest::newRow("one digit") << 5u << "05"
                                   << "0x05";
        QTest::newRow("standard") << 0x7FFu << "7ff"
                                  << "0x7ff";
        QTest::newRow("extended") << 0x1ABCu << "1abc"
                                  << "0x1abc";
        QTest::newRow("zero") << 0u << "00"
                              << "0x00";
    }
    void texts() {
        QFETCH(uint, value);
        QFETCH(QString, hex);
        QFETCH(QString, prefixed);
        QCOMPARE(frametext::hex(value), hex);
        QCOMPARE(frametext::prefixedHex(value), prefixed);
    }

    // Text is split on runs of blanks and each piece is read as hex. Only its low 8 bits are kept,
    // so "123" gives 0x23. A piece that is not hex becomes 0x00 rather than being dropped. There
    // is no cap at 8 bytes: twelve pieces give twelve bytes.
    void parseBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("pieces") << "1 2 3" << QByteArray::fromHex("010203");
        QTest::newRow("low 8 bits") << "123" << QByteArray::fromHex("23");
        QTest::newRow("not hex") << "11 zz 33" << QByteArray::fromHex("110033");
        QTest::newRow("extra blanks") << "  aa   BB " << QByteArray::fromHex("aabb");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("more than 8")
            << "1 2 3 4 5 6 7 8 9 a b c" << QByteArray::fromHex("0102030405060708090a0b0c");
    }
    void parseBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(frametext::parseBytes(text), bytes);
    }

    // bytes writes lowercase two-digit hex joined by single spaces. Reading that back through
    // parseBytes gives the same bytes, including 0x00, 0x7f, 0x80 and 0xfe.
    void bytesText() {
        QCOMPARE(frametext::bytes(QByteArray::fromHex("1122aa")), QString("11 22 aa"));
        QCOMPARE(frametext::bytes(QByteArray()), QString());
        const QByteArray all = QByteArray::fromHex("00017f80fe");
        QCOMPARE(frametext::parseBytes(frametext::bytes(all)), all);
    }

    void frameWords() {
        QCOMPARE(frametext::formatWord(true), QString("远程帧"));
        QCOMPARE(frametext::formatWord(false), QString("数据帧"));
        QCOMPARE(frametext::typeWord(true), QString("扩展帧"));
        QCOMPARE(frametext::typeWord(false), QString("标准帧"));
        QVERIFY(!frametext::isRemoteWord("数据帧"));
        // Each check compares against one fixed word. isRemoteWord is false only for the
        // data-frame word, and isExtendedWord is false only for the standard-frame word, so an
        // empty or unknown word counts as remote or extended.
        QVERIFY(frametext::isRemoteWord(""));  // only the data-frame word reads as data
        QVERIFY(!frametext::isExtendedWord("标准帧"));
        QVERIFY(frametext::isExtendedWord("x"));
    }

    // Extended identifiers are masked to 29 bits (0xFFFFFFFF shows as 0x1FFFFFFF). Standard
    // identifiers pass unchanged, high bits included. Remote frames keep their data bytes, and a
    // driver length of 12 is clamped to a DLC of 8.
    void receivedRecord_data() {
        QTest::addColumn<uint>("id");
        QTest::addColumn<int>("len");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<uint>("shownId");
        QTest::addColumn<int>("dlc");
        QTest::newRow("extended masked") << 0xFFFFFFFFu << 8 << true << false << 0x1FFFFFFFu << 8;
        QTest::newRow("standard unchanged")
            << 0xE00007FFu << 2 << false << false << 0xE00007FFu << 2;
        QTest::newRow("remote keeps bytes") << 0x123u << 4 << false << true << 0x123u << 4;
        QTest::newRow("empty") << 0x10u << 0 << false << false << 0x10u << 0;
        QTest::newRow("length above 8") << 0x10u << 12 << false << false << 0x10u << 8;
    }
    void receivedRecord() {
        QFETCH(uint, id);
        QFETCH(int, len);
        QFETCH(bool, extended);
        QFETCH(bool, remote);
        QFETCH(uint, shownId);
        QFETCH(int, dlc);
        _canable_CanMsg frame{};
        frame.id = id;
        frame.len = static_cast<uint8_t>(len);
        // The data bytes are filled with 0xA0 to 0xA7, so the comparison below shows exactly which
        // of the first dlc bytes were copied.
        for (int i = 0; i < 8; ++i) frame.data[i] = static_cast<uint8_t>(0xA0 + i);
        frame.extended = extended;
        frame.remote = remote;
        const CanMessage msg = receivedMessage(frame);
        // A received record always carries direction 0 and status 1, which the main window shows
        // as "接收" and "成功".
        QCOMPARE(int(msg.direction), 0);
        QCOMPARE(uint(msg.id), shownId);
        QCOMPARE(msg.dlc, dlc);
        QCOMPARE(msg.data, QByteArray(reinterpret_cast<const char*>(frame.data), dlc));
        QCOMPARE(int(msg.extended), int(extended));
        QCOMPARE(int(msg.remote), int(remote));
        QCOMPARE(int(msg.status), 1);
        QVERIFY(msg.time.isValid());
    }

    // The cached zone offset gives the same time of day as asking the zone each time.
    void timeOfDayFollowsTheLocalClock() {
        for (int i = 0; i < 3; ++i) {
            const QTime before = QTime::currentTime();
            const QTime now = timeOfDayNow();
            const QTime after = QTime::currentTime();
            // If the clock passes midnight, before comes out later than after. That attempt proves
            // nothing, so the loop tries again, up to three times.
            if (after < before) continue;  // midnight passed between the calls
            QVERIFY2(
                before <= now && now <= after,
                qPrintable(before.toString("hh:mm:ss.zzz") + " " + now.toString("hh:mm:ss.zzz") +
                           " " + after.toString("hh:mm:ss.zzz")));
        }
    }

    // Ten bytes are given but the driver record holds only the first 8, and len is capped at 8.
    // Both flags are copied through, and empty data gives len 0.
    void sendRecordTakesAtMost8Bytes() {
        const _canable_CanMsg frame =
            frameOf(0x1ABCDEF, QByteArray::fromHex("0102030405060708090a"), true, true);
        QCOMPARE(frame.id, 0x1ABCDEFu);
        QCOMPARE(int(frame.len), 8);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame.data), 8),
                 QByteArray::fromHex("0102030405060708"));
        QCOMPARE(int(frame.extended), 1);
        QCOMPARE(int(frame.remote), 1);
        QCOMPARE(int(frameOf(1, QByteArray(), false, false).len), 0);
    }

    // Times in ms on a monotonic clock; -1: no new rate after that frame.
    void rateWindow_data() {
        QTest::addColumn<QList<int>>("timesMs");
        QTest::addColumn<QList<int>>("rates");
        // A window opens at its first frame and closes with the first frame more than 999 ms after
        // that start. The closing frame is counted in the window it closes: 0, 10, 20, 999 and
        // 1000 give 5.
        QTest::newRow("closes after more than 999 ms")
            << QList<int>{0, 10, 20, 999, 1000} << QList<int>{-1, -1, -1, -1, 5};
        // The next window starts at the closing frame's time but counts from zero. The first
        // window (0, 1000) gives 2. Then 1500, 1999 and 2001 give 3, because 2001 is 1001 ms past
        // 1000.
        QTest::newRow("counts from the closing frame on")
            << QList<int>{0, 1000, 1500, 1999, 2001} << QList<int>{-1, 2, -1, -1, 3};
        // 0, 5 and 2000 close with 3. The window then starts at 2000 and only the 90000 frame
        // closes it, with a rate of 1.
        QTest::newRow("silence keeps the last rate, the next frame closes")
            << QList<int>{0, 5, 2000, 90000} << QList<int>{-1, -1, 3, 1};
        // The times are plain monotonic milliseconds. 86400001 is not wrapped to a time of day, so
        // it closes the window 1001 ms after 86399000.
        QTest::newRow("on past a day (no midnight wrap)")
            << QList<int>{86399000, 86399500, 86400001} << QList<int>{-1, -1, 3};
    }
    void rateWindow() {
        QFETCH(QList<int>, timesMs);
        QFETCH(QList<int>, rates);
        RateWindow window;
        for (int i = 0; i < timesMs.size(); ++i) {
            const auto rate = window.frameAt(timesMs[i]);
            // frameAt returns an empty optional when the frame closes no window, and the table
            // writes that as -1.
            QCOMPARE(rate ? *rate : -1, rates[i]);
        }
    }

    void walk_data() {
        QTest::addColumn<SendList>("list");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<QList<uint32_t>>("order");
        // Each entry is sent sendCount times in a row before the next entry, and the whole list
        // repeats cycles times.
        const SendList ab{entry(0xA, 2, 100), entry(0xB, 1, 50)};
        QTest::newRow("A,A,B twice") << ab << 2 << QList<uint32_t>{0xA, 0xA, 0xB, 0xA, 0xA, 0xB};
        QTest::newRow("cycles 0") << ab << 0 << QList<uint32_t>{};
        QTest::newRow("cycles negative") << ab << -3 << QList<uint32_t>{};
        // Entries whose sendCount is zero or negative are skipped. A list with nothing to send
        // yields nothing and ends even with INT_MAX cycles, so the walk does not step through
        // empty cycles one by one.
        QTest::newRow("skipped entries")
            << SendList{entry(1, 0), entry(2, 1), entry(3, -1)} << 3 << QList<uint32_t>{2, 2, 2};
        QTest::newRow("nothing sendable")
            << SendList{entry(1, 0), entry(2, -5)} << INT_MAX << QList<uint32_t>{};
        QTest::newRow("empty list") << SendList{} << 5 << QList<uint32_t>{};
    }
    void walk() {
        QFETCH(SendList, list);
        QFETCH(int, cycles);
        QFETCH(QList<uint32_t>, order);
        QCOMPARE(walkOrder(list, cycles), order);
    }

    void walkAsksAgainWithoutMoving() {
        SendWalk walk({entry(1, 1), entry(2, 1)}, 1);
        // Asking twice without sent() gives the same item. Once the run is over, next() stays null
        // on every later call.
        QCOMPARE(walk.next()->id, 1u);
        QCOMPARE(walk.next()->id, 1u);
        walk.sent();
        QCOMPARE(walk.next()->id, 2u);
        walk.sent();
        QVERIFY(!walk.next());
        QVERIFY(!walk.next());
    }

    void columnWidths_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QVector<int>>("widths");
        // For 679 the nine widths add up to exactly 679. For 1000 they add up to 994, so the
        // figures do not always fill the width. A width of 0 gives every column 0.
        QTest::newRow("679") << 679 << QVector<int>{57, 46, 205, 45, 67, 42, 105, 56, 56};
        QTest::newRow("1000") << 1000 << QVector<int>{83, 67, 301, 66, 98, 61, 154, 82, 82};
        QTest::newRow("1200") << 1200 << QVector<int>{100, 81, 362, 79, 118, 74, 185, 98, 98};
        QTest::newRow("0") << 0 << QVector<int>(ColumnCount, 0);
    }
    void columnWidths() {
        QFETCH(int, width);
        QFETCH(QVector<int>, widths);
        QCOMPARE(monitorColumnWidths(width), widths);
    }

    void columnNames() {
        QStringList names;
        for (const auto& column : monitorColumns()) names << column.name;
        // This order and these names also make up the table header and the first line of the CSV
        // export in the main window tests.
        QCOMPARE(names.join(','), QString("序号,帧ID,数据,DLC,传输方向,状态,时间标识,格式,类型"));
    }
};

VK_QTEST_MAIN(FramesTest)
#include "frames_test.moc"

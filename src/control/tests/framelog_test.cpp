// The device manager's frame path without a bus: each frame the joint library reports goes to
// the frame handler, then into the SDO-abort log or the general log; at most 8 data bytes are
// kept, each log keeps the newest 20000 frames, draining empties it; dictionary writes reach the
// one PDO handler.
#include "framelog.h"

#include <QTest>
#include <cstring>

#include "idevmanager.h"
#include "qttestbench.h"

namespace {

// Builds a frame as the joint library reports it. msg{} zeroes every field, so remote stays 0 and
// unused data bytes stay 0. len takes the full array size, while the copy is capped at the 8-byte
// data field.
_revadida_CanMsg frame(quint32 id, const QByteArray& data, bool extended = false) {
    _revadida_CanMsg msg{};
    msg.id = id;
    msg.extended = extended ? 1 : 0;
    msg.len = uint8_t(data.size());
    std::memcpy(msg.data, data.constData(), size_t(std::min(data.size(), 8)));
    return msg;
}

// Direction 0 goes through the receive callback and any other value through the send callback. The
// record's direction field then carries the same 0 or 1 back, which sortsEachFrameIntoItsLog
// compares.
void report(quint8 direction, const _revadida_CanMsg& msg) {
    if (direction == 0)
        IDevManager::onReceiveData(0, &msg);
    else
        IDevManager::onSendData(0, &msg);
}

// Drains the general log into a new list. init() calls this and takeAborts() only to empty the
// logs.
QList<CanMsgRecord> takeGeneral() {
    QList<CanMsgRecord> records;
    IDevManager::takeLogFrames(records);
    return records;
}

QList<CanMsgRecord> takeAborts() {
    QList<CanMsgRecord> records;
    IDevManager::takeErrorFrames(records);
    return records;
}

// Keeps a copy of every record it is handed, so a test can compare handled frames with logged
// ones.
struct RecordingHandler : IMsgHandle {
    QList<CanMsgRecord> seen;
    void handleMsg(const CanMsgRecord& msg) override { seen.append(msg); }
};

// Stores each call as the list {index, subIndex, type}, so a whole call sequence compares with one
// QCOMPARE. The value pointer is not part of the call, so values are not recorded.
struct RecordingPdoHandler : IHandlePDOMsg {
    QList<QList<int>> seen;
    void handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType type) override {
        seen.append({index, subIndex, type});
    }
};

}  // namespace

class FrameLogTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The logs are static state in
    // IDevManager, so frames from an earlier test would otherwise be counted again.
    void init() {
        takeGeneral();
        takeAborts();
    }

    void sortsEachFrameIntoItsLog_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<uint>("id");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("abort");

        // Only the first byte differs between the two arrays. The rows show that 0x80 there makes
        // an SDO abort while 0x60 does not, and "one abort byte" shows a single 0x80 byte is
        // enough.
        const QByteArray abort = QByteArray::fromHex("8000200100000206");
        const QByteArray answer = QByteArray::fromHex("6000200100000000");
        QTest::newRow("received abort") << 0 << 0x581u << false << abort << true;
        QTest::newRow("received answer") << 0 << 0x581u << false << answer << false;
        QTest::newRow("no data") << 0 << 0x581u << false << QByteArray() << false;
        QTest::newRow("sent abort") << 1 << 0x601u << false << abort << true;
        // The SDO range is 0x580 to 0x67F inclusive and covers both directions. The next three
        // rows probe both ends and one step past each end.
        QTest::newRow("lowest SDO id") << 0 << 0x580u << false << abort << true;
        QTest::newRow("highest SDO id") << 1 << 0x67Fu << false << abort << true;
        QTest::newRow("below the SDO ids") << 0 << 0x57Fu << false << abort << false;
        QTest::newRow("above the SDO ids") << 0 << 0x680u << false << abort << false;
        QTest::newRow("one abort byte") << 0 << 0x5FFu << false << QByteArray(1, '\x80') << true;
        // A 29-bit identifier is no SDO, whatever its low bits.
        QTest::newRow("29-bit frame") << 0 << 0x10005A0u << true << abort << false;
        // An extended identifier is never an SDO, even when its low 11 bits fall inside the SDO
        // range.
        QTest::newRow("29-bit, SDO-like low bits") << 0 << 0x05A0u << true << abort << false;
    }

    // Each row reports one frame and expects exactly one record, in exactly the log the row
    // predicts. Direction, id, extended flag and data come back unchanged, and remote is false
    // because frame() zeroes it.
    void sortsEachFrameIntoItsLog() {
        QFETCH(int, direction);
        QFETCH(uint, id);
        QFETCH(bool, extended);
        QFETCH(QByteArray, data);
        QFETCH(bool, abort);
        report(quint8(direction), frame(id, data, extended));

        const QList<CanMsgRecord> aborts = takeAborts();
        const QList<CanMsgRecord> general = takeGeneral();
        QCOMPARE(aborts.size(), abort ? 1 : 0);
        QCOMPARE(general.size(), abort ? 0 : 1);
        const CanMsgRecord record = abort ? aborts.first() : general.first();
        QCOMPARE(int(record.direction), direction);
        QCOMPARE(record.id, quint32(id));
        QCOMPARE(record.extended, extended);
        QCOMPARE(record.remote, false);
        QCOMPARE(record.data, data);
        QVERIFY(record.time.isValid());
    }

    // Claims 200 data bytes in an 8-byte field. The record still holds exactly the eight real
    // bytes, so the copy is bounded by 8 and not by len. The remote flag is carried into the
    // record.
    void keepsAtMostEightDataBytes() {
        _revadida_CanMsg msg = frame(0x181, QByteArray::fromHex("0102030405060708"));
        msg.len = 200;
        msg.remote = 1;
        IDevManager::onReceiveData(0, &msg);
        const QList<CanMsgRecord> general = takeGeneral();
        QCOMPARE(general.size(), 1);
        QCOMPARE(general.first().data, QByteArray::fromHex("0102030405060708"));
        QVERIFY(general.first().remote);
    }

    // Reports kCapacity + 3 frames, each carrying its loop index as four bytes. With total =
    // kCapacity + 3, frames 0, 1 and 2 are pushed out, so the drained list starts at 3 and ends at
    // total - 1. Writing and reading the index use the same byte order, so the host's order does
    // not matter.
    void keepsTheNewestFramesUpToTheCapacity() {
        const int total = FrameLog::kCapacity + 3;
        for (int i = 0; i < total; ++i) {
            const quint32 counter = quint32(i);
            report(1, frame(0x200, QByteArray(reinterpret_cast<const char*>(&counter), 4)));
        }
        const QList<CanMsgRecord> general = takeGeneral();
        QCOMPARE(general.size(), FrameLog::kCapacity);
        quint32 first = 0;
        std::memcpy(&first, general.first().data.constData(), 4);
        quint32 last = 0;
        std::memcpy(&last, general.last().data.constData(), 4);
        QCOMPARE(first, 3u);
        QCOMPARE(last, quint32(total - 1));
    }

    void drainingEmptiesTheLogAndReplacesTheList() {
        report(0, frame(0x701, QByteArray(1, '\x05')));
        report(0, frame(0x581, QByteArray::fromHex("80")));
        // out starts with three default records and ends with one. Draining therefore replaces the
        // list's contents instead of appending to them.
        QList<CanMsgRecord> out{CanMsgRecord{}, CanMsgRecord{}, CanMsgRecord{}};
        IDevManager::takeLogFrames(out);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().id, 0x701u);
        // The log is already empty, so a second drain leaves out empty rather than keeping the
        // previous records.
        IDevManager::takeLogFrames(out);
        QVERIFY(out.isEmpty());
        IDevManager::takeErrorFrames(out);
        QCOMPARE(out.size(), 1);
        IDevManager::takeErrorFrames(out);
        QVERIFY(out.isEmpty());
    }

    // 0x581 with 0x80 is an abort, and 0x601 and 0x602 with 0x40 are general frames. That gives 2
    // general and 1 abort record. Only the first two frames reach the handler, because it is
    // removed before the third.
    void framesGoToTheHandlerWhileOneIsInstalled() {
        RecordingHandler handler;
        IDevManager::setMsgHandle(&handler);
        report(0, frame(0x581, QByteArray::fromHex("80")));
        report(1, frame(0x601, QByteArray::fromHex("40")));
        IDevManager::setMsgHandle(nullptr);
        report(1, frame(0x602, QByteArray::fromHex("40")));

        QCOMPARE(handler.seen.size(), 2);
        QCOMPARE(handler.seen[0].id, 0x581u);
        QCOMPARE(int(handler.seen[0].direction), 0);
        QCOMPARE(handler.seen[1].id, 0x601u);
        QCOMPARE(int(handler.seen[1].direction), 1);
        QCOMPARE(takeGeneral().size(), 2);  // handled frames are logged all the same
        QCOMPARE(takeAborts().size(), 1);
    }

    // Notifications reach the handler only while one is set, and in call order. The value pointer
    // is the same int32 for every type, which the recording handler ignores.
    void dictionaryWritesGoToThePdoHandler() {
        RecordingPdoHandler handler;
        int32_t value = 7;
        IDevManager::onReceivePDO(0x6064, 0, REVADIDA_INT32, &value);  // none installed: dropped
        IDevManager::setHandlePDOMsg(&handler);
        IDevManager::onReceivePDO(0x6064, 0, REVADIDA_INT32, &value);
        IDevManager::onReceivePDO(0x2016, 1, REVADIDA_INT8, &value);
        IDevManager::setHandlePDOMsg(nullptr);
        IDevManager::onReceivePDO(0x6041, 0, REVADIDA_UINT16, &value);
        QCOMPARE(handler.seen,
                 (QList<QList<int>>{{0x6064, 0, REVADIDA_INT32}, {0x2016, 1, REVADIDA_INT8}}));
    }
};

VK_QTEST_MAIN(FrameLogTest)
#include "framelog_test.moc"

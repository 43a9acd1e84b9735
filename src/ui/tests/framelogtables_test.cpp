// The debug page's two frame tables without a bus: frames reported to the device manager appear
// as rows of seven texts on the next poll (every 300 ms while started), numbered from 1 and from
// 0 after a clear; received rows of the frame log are coloured; the data cell's tooltip holds the
// whole data; the error table draws the aborts of the joint library's probes in grey with a note;
// the log keeps the newest 20000 rows, trimmed in one removal, the error table grows; the CSV
// export writes what the model held when it began, cells as shown.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <cstring>

#include "idevmanager.h"
#include "modelforerror.h"
#include "modelforlogging.h"
#include "pagetestsupport.h"
#include "qttestbench.h"

namespace {

_revadida_CanMsg frame(quint32 id, const QByteArray& data, bool remote = false,
                       bool extended = false) {
    _revadida_CanMsg msg{};
    msg.id = id;
    msg.remote = remote ? 1 : 0;
    msg.extended = extended ? 1 : 0;
    msg.len = uint8_t(data.size());
    std::memcpy(msg.data, data.constData(), size_t(data.size()));
    return msg;
}

constexpr quint8 kReceived = 0;
constexpr quint8 kSent = 1;

void report(quint8 direction, const _revadida_CanMsg& msg) {
    if (direction == kReceived)
        IDevManager::onReceiveData(0, &msg);
    else
        IDevManager::onSendData(0, &msg);
}

// n sent frames with identifiers from firstId on.
void reportMany(int n, quint32 firstId, const QByteArray& data) {
    for (int i = 0; i < n; ++i) report(kSent, frame(firstId + quint32(i), data));
}

void drainQueues() {
    QList<CanMsgRecord> drained;
    IDevManager::takeLogFrames(drained);
    IDevManager::takeErrorFrames(drained);
}

// One poll, as the model's timer makes it.
void poll(IModelForDebug& model) {
    QTimerEvent tick(0);
    QCoreApplication::sendEvent(&model, &tick);
}

QStringList rowTexts(const QAbstractItemModel& model, int row) {
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.data(model.index(row, c)).toString();
    return texts;
}

QString number(const QAbstractItemModel& model, int row) {
    return model.data(model.index(row, IModelForDebug::No)).toString();
}

const QByteArray kHeaderLine = "No.,Time,TR,rtr,cobid,len,data,\n";
const QByteArray kSdoRead = QByteArray::fromHex("4041600000000000");
const QByteArray kSdoAbort = QByteArray::fromHex("8041600000000206");

}  // namespace

class FrameLogTablesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        drainQueues();
        scriptedModal().clear();
    }

    void headerOfSevenColumns() {
        ModelForLogging log;
        ModelForError errors;
        for (const IModelForDebug* model :
             {static_cast<IModelForDebug*>(&log), static_cast<IModelForDebug*>(&errors)}) {
            QCOMPARE(model->columnCount(), 7);
            QStringList headers;
            for (int c = 0; c < model->columnCount(); ++c)
                headers << model->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(headers, QStringList({"No.", "Time", "TR", "rtr", "cobid", "len", "data"}));
            QCOMPARE(model->rowCount(), 0);
            QVERIFY(!model->isUpdating());
        }
    }

    void cellTexts_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("cells");  // TR, rtr, cobid, len, data
        QTest::newRow("SDO request")
            << 1 << false << false << 0x601u << QByteArray::fromHex("4341600037020000")
            << QStringList{"1", "0", "0x601", "8", "43 41 60 00 37 02 00 00"};
        QTest::newRow("received SYNC") << 0 << false << false << 0x80u << QByteArray()
                                       << QStringList{"0", "0", "0x80", "0", ""};
        QTest::newRow("NMT to all") << 1 << false << false << 0x0u << QByteArray::fromHex("0100")
                                    << QStringList{"1", "0", "0x0", "2", "01 00"};
        QTest::newRow("remote guarding") << 1 << true << false << 0x703u << QByteArray()
                                         << QStringList{"1", "1", "0x703", "0", ""};
        QTest::newRow("largest 29-bit, not marked")
            << 0 << false << true << 0x1FFFFFFFu << QByteArray::fromHex("ff")
            << QStringList{"0", "0", "0x1fffffff", "1", "ff"};
    }

    void cellTexts() {
        QFETCH(int, direction);
        QFETCH(bool, remote);
        QFETCH(bool, extended);
        QFETCH(quint32, id);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, cells);
        ModelForLogging log;
        const QTime before = QTime::currentTime();
        report(quint8(direction), frame(id, data, remote, extended));
        const QTime after = QTime::currentTime();
        poll(log);
        QCOMPARE(log.rowCount(), 1);
        const QStringList texts = rowTexts(log, 0);
        QCOMPARE(texts.at(IModelForDebug::No), QString("1"));
        QCOMPARE(texts.mid(IModelForDebug::TR), cells);
        const QTime logged = QTime::fromString(texts.at(IModelForDebug::Time), "HH:mm:ss:zzz");
        QVERIFY2(logged.isValid(), qPrintable(texts.at(IModelForDebug::Time)));
        QVERIFY(before.msecsTo(logged) >= 0 || before > after);  // midnight in between
        QVERIFY(logged.msecsTo(after) >= 0 || before > after);
        // The data cell is a byte string.
        QCOMPARE(log.data(log.index(0, IModelForDebug::Data)).userType(),
                 int(QMetaType::QByteArray));
        // Its tooltip holds the whole data, however narrow the column; no other cell has one.
        const QVariant tip = log.data(log.index(0, IModelForDebug::Data), Qt::ToolTipRole);
        QCOMPARE(tip.isValid(), !data.isEmpty());
        QCOMPARE(tip.toString(), cells.last());
        for (int c = 0; c < IModelForDebug::Data; ++c)
            QVERIFY(!log.data(log.index(0, c), Qt::ToolTipRole).isValid());
    }

    // Aborts (0x580 to 0x67F, 0x80 first) go to the error table, the rest to the log; only the
    // log colours its received rows.
    void routingNumberingAndColours() {
        ModelForLogging log;
        ModelForError errors;
        QSignalSpy logShown(&log, &IModelForDebug::updateShowData);
        QSignalSpy errorsShown(&errors, &IModelForDebug::updateShowData);
        report(kSent, frame(0x601, kSdoRead));
        report(kReceived, frame(0x581, kSdoAbort));
        report(kReceived, frame(0x581, QByteArray::fromHex("4b41600037020000")));
        report(kSent, frame(0x601, kSdoAbort));
        poll(log);
        poll(errors);
        QCOMPARE(log.rowCount(), 2);
        QCOMPARE(errors.rowCount(), 2);
        QCOMPARE(rowTexts(log, 0).mid(IModelForDebug::TR),
                 QStringList({"1", "0", "0x601", "8", "40 41 60 00 00 00 00 00"}));
        QCOMPARE(rowTexts(log, 1).mid(IModelForDebug::TR),
                 QStringList({"0", "0", "0x581", "8", "4b 41 60 00 37 02 00 00"}));
        QCOMPARE(rowTexts(errors, 0).at(IModelForDebug::TR), QString("0"));
        QCOMPARE(rowTexts(errors, 1).at(IModelForDebug::TR), QString("1"));
        QCOMPARE(number(log, 0), QString("1"));
        QCOMPARE(number(log, 1), QString("2"));
        QCOMPARE(number(errors, 1), QString("2"));
        const QBrush green(QColor(19, 57, 44));
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(log.data(log.index(1, c), Qt::BackgroundRole).value<QBrush>(), green);
            QVERIFY(!log.data(log.index(0, c), Qt::BackgroundRole).isValid());
            QVERIFY(!errors.data(errors.index(0, c), Qt::BackgroundRole).isValid());
        }
        QCOMPARE(logShown.count(), 1);
        QCOMPARE(errorsShown.count(), 1);

        // A poll without frames changes nothing and says nothing.
        poll(log);
        poll(errors);
        QCOMPARE(log.rowCount(), 2);
        QCOMPARE(logShown.count(), 1);
        QCOMPARE(errorsShown.count(), 1);

        // After a clear the numbers start at 0.
        log.clearRows();
        errors.clearRows();
        QCOMPARE(log.rowCount(), 0);
        reportMany(2, 0x181, QByteArray::fromHex("01"));
        report(kSent, frame(0x603, kSdoAbort));
        poll(log);
        poll(errors);
        QCOMPARE(number(log, 0), QString("0"));
        QCOMPARE(number(log, 1), QString("1"));
        QCOMPARE(number(errors, 0), QString("0"));
    }

    // The joint library's probes read an index from 0xC000 on, which the joint aborts: those
    // aborts (received, eight bytes, on 0x581..0x5FF) are grey with the note as every cell's
    // tooltip, the data cell's with the whole data below it. Every other abort keeps its texts,
    // no colour and only the data cell's tooltip of the whole data.
    void errorTableTellsProbeAbortsApart() {
        struct Case {
            const char* name;
            quint8 direction;
            quint32 id;
            bool remote;
            QByteArray data;
            bool probe;
        };
        const QList<Case> cases = {
            {"probe of this program", kReceived, 0x583, false,
             QByteArray::fromHex("8000c00000000206"), true},
            {"refused write", kReceived, 0x581, false, QByteArray::fromHex("8060600030000906"),
             false},
            {"another program's probe, other code", kReceived, 0x5FF, false,
             QByteArray::fromHex("8023e70011000008"), true},
            {"last index", kReceived, 0x581, false, QByteArray::fromHex("80ffff0000000206"), true},
            {"index 0xBFFF", kReceived, 0x581, false, QByteArray::fromHex("80ffbf0000000206"),
             false},
            {"sent by the program", kSent, 0x581, false, QByteArray::fromHex("8000c00000000206"),
             false},
            {"to a joint", kReceived, 0x601, false, QByteArray::fromHex("8000c00000000206"), false},
            {"below the answers", kReceived, 0x580, false, QByteArray::fromHex("8000c00000000206"),
             false},
            {"above the answers", kReceived, 0x600, false, QByteArray::fromHex("8000c00000000206"),
             false},
            {"short frame", kReceived, 0x581, false, QByteArray::fromHex("8000c000000002"), false},
            {"remote frame", kReceived, 0x581, true, QByteArray::fromHex("8000c00000000206"),
             false},
        };
        ModelForError errors;
        for (const Case& c : cases) report(c.direction, frame(c.id, c.data, c.remote));
        poll(errors);
        QCOMPARE(errors.rowCount(), cases.size());

        const QString note = QString::fromUtf8(ModelForError::kProbeNote);
        QVERIFY(!note.isEmpty());
        const QBrush grey(QColor(128, 128, 128));
        for (int r = 0; r < cases.size(); ++r) {
            const Case& c = cases.at(r);
            const QString whole = QString::fromLatin1(c.data.toHex(' '));
            QCOMPARE(rowTexts(errors, r).mid(IModelForDebug::TR),
                     QStringList({QString::number(c.direction), c.remote ? "1" : "0",
                                  "0x" + QString::number(c.id, 16), QString::number(c.data.size()),
                                  whole}));
            const QVariant dataTip =
                errors.data(errors.index(r, IModelForDebug::Data), Qt::ToolTipRole);
            QVERIFY2(dataTip.toString() == (c.probe ? note + '\n' + whole : whole),
                     qPrintable(c.name + QStringLiteral(": ") + dataTip.toString()));
            for (int col = 0; col < IModelForDebug::ColumnCount; ++col) {
                const QModelIndex cell = errors.index(r, col);
                QVERIFY(!errors.data(cell, Qt::BackgroundRole).isValid());
                const QVariant foreground = errors.data(cell, Qt::ForegroundRole);
                QVERIFY2(c.probe ? foreground.value<QBrush>() == grey : !foreground.isValid(),
                         c.name);
                if (col == IModelForDebug::Data) continue;
                const QVariant tip = errors.data(cell, Qt::ToolTipRole);
                QVERIFY2(c.probe ? tip.toString() == note : !tip.isValid(), c.name);
            }
        }
    }

    // Started, a table polls every 300 ms by itself and loses no frame; stopped, the frames wait
    // in the queue and come all at once after a restart.
    void pollsEvery300MsWhileStarted() {
        ModelForLogging log;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> pollTimes;
        connect(&log, &IModelForDebug::updateShowData, this, [&] { pollTimes << clock.elapsed(); });
        int fed = 0;
        QTimer feeder;
        connect(&feeder, &QTimer::timeout, this, [&] {
            report(kSent, frame(0x601, kSdoRead));
            ++fed;
        });
        feeder.start(20);
        log.startUpdate();
        log.startUpdate();  // no second timer
        QVERIFY(log.isUpdating());
        QTRY_VERIFY_WITH_TIMEOUT(pollTimes.size() >= 4, 30000);
        feeder.stop();
        // The polls come one period apart on average (a coarse timer may fire up to 5 % early,
        // and a late poll may be followed by an early one, as the timer keeps its schedule).
        QStringList times;
        for (const qint64 t : pollTimes) times << QString::number(t);
        QVERIFY2(pollTimes.last() >= pollTimes.size() * 285, qPrintable(times.join(' ')));
        poll(log);
        QCOMPARE(log.rowCount(), fed);
        QCOMPARE(number(log, fed - 1), QString::number(fed));

        log.stopUpdate();
        QVERIFY(!log.isUpdating());
        // The error table keeps polling: once it has taken its frame, a period has passed
        // without the log taking its own.
        ModelForError witness;
        witness.startUpdate();
        reportMany(5, 0x181, QByteArray::fromHex("01"));
        report(kSent, frame(0x601, kSdoAbort));
        QTRY_COMPARE_WITH_TIMEOUT(witness.rowCount(), 1, 10000);
        QCOMPARE(log.rowCount(), fed);
        QSignalSpy shown(&log, &IModelForDebug::updateShowData);
        log.startUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(log.rowCount(), fed + 5, 10000);
        QCOMPARE(shown.count(), 1);
    }

    // The frame log keeps its newest 20000 rows, trimmed from the top in one removal per poll,
    // the numbers going on; the error table keeps every row.
    void logKeepsTheNewestRows() {
        ModelForLogging log;
        reportMany(20000, 0x181, QByteArray::fromHex("01"));
        poll(log);
        QCOMPARE(log.rowCount(), 20000);
        QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
        reportMany(3, 0x281, QByteArray::fromHex("02"));
        poll(log);
        QCOMPARE(log.rowCount(), 20000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 2);
        QCOMPARE(number(log, 0), QString("4"));
        QCOMPARE(number(log, 19999), QString("20003"));

        // A whole queue at once: one removal of the 20000 oldest rows.
        removed.clear();
        reportMany(20000, 0x381, QByteArray::fromHex("03"));
        poll(log);
        QCOMPARE(log.rowCount(), 20000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 19999);
        QCOMPARE(number(log, 0), QString("20004"));
        QCOMPARE(rowTexts(log, 0).at(IModelForDebug::CobId), QString("0x381"));

        ModelForError errors;
        for (int batch = 0; batch < 2; ++batch) {
            for (int i = 0; i < (batch == 0 ? 20000 : 3); ++i)
                report(kReceived, frame(0x581, kSdoAbort));
            poll(errors);
        }
        QCOMPARE(errors.rowCount(), 20003);
        QCOMPARE(number(errors, 0), QString("1"));
    }

    // The file holds the header and the rows the model held when the export began, each cell
    // followed by a comma; rows that come or go while the dialog is open change nothing.
    void exportWritesTheTableAsItWas() {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.csv");
        ModelForLogging log;
        report(kSent, frame(0x601, kSdoRead));
        report(kReceived, frame(0x80, QByteArray()));
        poll(log);
        const QStringList first = rowTexts(log, 0);
        const QStringList second = rowTexts(log, 1);
        scriptedModal().answerFile(path, [&] {
            report(kSent, frame(0x602, kSdoRead));
            poll(log);
            log.removeRows(0, 1);  // as a trim would
        });
        IModelForDebug::exportCsv(&log);
        QCOMPARE(fileContent(path), kHeaderLine + (first.join(',') + ",\n").toLatin1() +
                                        (second.join(',') + ",\n").toLatin1());
        QVERIFY(first.join(',').endsWith(",0x601,8,40 41 60 00 00 00 00 00"));
        QVERIFY(second.join(',').endsWith(",0,0,0x80,0,"));

        const auto dialogs = scriptedModal().events(ScriptedModal::Event::Type::SaveFile);
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs.at(0).parent, static_cast<QWidget*>(nullptr));
        QCOMPARE(dialogs.at(0).title, QString("保存表格"));
        QCOMPARE(dialogs.at(0).dir, QDir::currentPath() + "/DebugConfig");
        QCOMPARE(dialogs.at(0).text, QString("csv File(*.csv)"));

        // An empty table: the header line alone, over the earlier content.
        ModelForError errors;
        scriptedModal().answerFile(path);
        IModelForDebug::exportCsv(&errors);
        QCOMPARE(fileContent(path), kHeaderLine);
    }

    // Any model: placeholder and empty cells stay as they are, never 0.
    void exportKeepsCellTextsAsShown() {
        QTemporaryDir dir;
        const QString path = dir.filePath("table.csv");
        QStandardItemModel model(2, 3);
        model.setHorizontalHeaderLabels({"a", "b", "c"});
        const QVariant cells[2][3] = {{"--", "", 7}, {QByteArray("01 02"), QVariant(), "x"}};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) model.setData(model.index(r, c), cells[r][c]);
        }
        scriptedModal().answerFile(path);
        IModelForDebug::exportCsv(&model);
        QCOMPARE(fileContent(path), QByteArray("a,b,c,\n--,,7,\n01 02,,x,\n"));
    }

    void exportThatCannotWriteWritesNothing() {
        QTemporaryDir dir;
        ModelForLogging log;
        const QString cancelled = dir.filePath("cancelled.csv");
        IModelForDebug::exportCsv(&log);  // unscripted: the dialog is cancelled
        QVERIFY(!QFile::exists(cancelled));
        scriptedModal().answerFile(dir.filePath("no/such/dir/log.csv"));
        IModelForDebug::exportCsv(&log);
        QVERIFY(!QFile::exists(dir.filePath("no/such/dir/log.csv")));
        QCOMPARE(scriptedModal().events(ScriptedModal::Event::Type::Message).size(), 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    }
};

VK_QTEST_MAIN(FrameLogTablesTest)
#include "framelogtables_test.moc"

// A recording killed with SIGKILL in the middle of a batch: the file opens, passes SQLite's
// integrity check and holds every batch committed before the kill, whole and in order - the
// batch being written is rolled back as one. The recording runs in a child process
// (recorder_child), killed while a transaction is open (its rollback journal exists) and has
// already written into the file.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "qttestbench.h"
#include "recordingfile.h"

class RecorderKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedMidBatchKeepsEveryCommittedBatch() {
        QTemporaryDir dir;
        const QString dbDir = dir.filePath("db");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(RECORDER_CHILD), {dbDir});
        QVERIFY(child.waitForStarted());

        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(!(file = recordingfile::files(dbDir).value(0)).isEmpty(), 20000);
        const QString journal = file + "-journal";
        // A first batch committed: rows in the file and no transaction open.
        int committed = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFileInfo::exists(journal) && (committed = recordingfile::rowCount(file)) > 0, 30000);
        // A later batch under way, part of it in the file already.
        QElapsedTimer waited;
        waited.start();
        qint64 committedSize = QFileInfo(file).size();
        bool midBatch = false;
        while (!midBatch && waited.elapsed() < 30000) {
            const bool open = QFileInfo::exists(journal);
            const qint64 size = QFileInfo(file).size();
            if (!open)
                committedSize = size;
            else
                midBatch = size > committedSize && QFileInfo::exists(journal);
            if (!midBatch) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        QVERIFY(midBatch);
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(QFileInfo::exists(journal), "the kill came after the batch was committed");

        const QString integrity =
            recordingfile::withDatabase(file, QString(), [](QSqlDatabase& db) {
                QSqlQuery query(db);
                return query.exec("PRAGMA integrity_check") && query.next()
                           ? query.value(0).toString()
                           : QString("not checked");
            });
        QCOMPARE(integrity, QString("ok"));
        const QList<QVariantList> rows = recordingfile::rows(file);
        QVERIFY2(rows.size() >= committed,
                 qPrintable(QString("%1 rows, %2 seen committed").arg(rows.size()).arg(committed)));
        for (int i = 0; i < rows.size(); ++i) {
            const double x = i;
            const QVariantList expected{x, 2 * x, -x, double(i % 100), x};
            if (rows.at(i) != expected)
                QFAIL(qPrintable(QString("row %1 is not sample %1").arg(i)));
        }
        QVERIFY(!QFileInfo::exists(journal));  // rolled back when the file was opened
    }
};

VK_QTEST_MAIN(RecorderKillTest)
#include "recorderkill_test.moc"

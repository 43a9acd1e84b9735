/*
 * Records plot samples into a fresh SQLite file on a worker thread: appendData queues them under
 * mutex_, and run creates a table with one DOUBLE column per entry plus time, then every three
 * seconds, or at once when running_ clears, swaps the queue out and writes it in one transaction.
 * A failure reaches the owner's error signal and clears the state through queued calls.
 */
#include "dbsaveplot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <chrono>

#include "idbmanager.h"
#include "tarvo_log.h"

namespace {

// One fixed name: a single recording holds it at a time, and run removes it before returning so
// the next can add it again.
const QString kConnectionName = QStringLiteral("MyConnection");
constexpr std::chrono::milliseconds kBatchPeriod{3000};

// Quoted because the name starts with a digit: index 0x6064, sub-index 0 gives "0x6064_0x0".
QString columnName(const DictIndex& key) {
    return QStringLiteral("\"0x%1_0x%2\"")
        .arg(QString::number(key.index, 16), QString::number(key.subIndex, 16));
}

const QString kTimeColumn = QStringLiteral("\"time\"");

void logError(const char* what, const QString& detail) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << what << detail.toUtf8().constData();
}

// One transaction: every sample of the batch, or none when a statement fails.
void writeBatch(QSqlDatabase& db, QSqlQuery& insert, const QList<DictIndex>& columns,
                const QList<DBSavePlot::Sample>& batch) {
    // A batch that cannot start a transaction is lost, since it has already left the queue.
    if (!db.transaction()) {
        logError("Start transaction failed:", db.lastError().text());
        return;
    }
    const QVariant null(QVariant::Double);
    for (const DBSavePlot::Sample& sample : batch) {
        for (int c = 0; c < columns.size(); ++c) {
            const auto value = sample.values.constFind(columns.at(c));
            // Positions follow the placeholders built in record: column c at c, the time at
            // columns.size().
            insert.bindValue(c, value == sample.values.constEnd() ? null : QVariant(*value));
        }
        insert.bindValue(columns.size(), sample.time);
        if (!insert.exec()) {
            logError("Insert failed:", insert.lastError().text());
            db.rollback();
            return;
        }
    }
    if (!db.commit()) {
        logError("Commit failed:", db.lastError().text());
        db.rollback();
    }
}

}  // namespace

DBSavePlot::DBSavePlot(IDBManager* owner, const QString& directory)
    : owner_(owner), directory_(directory) {}

DBSavePlot::~DBSavePlot() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared under the lock so that the writer, between its predicate check and its wait,
        // cannot miss the change.
        running_ = false;
    }
    wake_.notify_all();
    wait();
}

void DBSavePlot::startPick(const QList<DictIndex>& columns) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While a recording runs, its queue is kept; new columns reach only the next file, since
        // record copies them once.
        columns_ = columns;
        // A new recording starts empty: nothing of an earlier one leaks into its file.
        if (!isRunning()) queue_.clear();
    }
    setState(true);
    emit owner_->pickStateChanged(true);
    start();
}

void DBSavePlot::stopPick() {
    setState(false);
    {
        // Taken after the flag changed: the writer is either waiting or sees the change.
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
    quit();
    wait();
    emit owner_->pickStateChanged(false);
}

void DBSavePlot::appendData(const QMap<DictIndex, double>& values, double time) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Samples queue even when no recording runs; the next startPick drops them.
    queue_.append(Sample{values, time});
}

int DBSavePlot::queuedSamples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void DBSavePlot::setState(bool state) {
    // Signals only a real change, so a state already cleared by a failure is not announced again.
    if (running_.exchange(state) != state) emit owner_->pickStateChanged(state);
}

void DBSavePlot::run() {
    const char* failure = nullptr;
    {
        // Added, used and closed on the worker thread inside a block, so every handle is gone
        // before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
        failure = record(db);
        db.close();
    }
    // Every handle of the connection is gone: it can go, and the next recording makes its own
    // on its own thread.
    QSqlDatabase::removeDatabase(kConnectionName);
    if (failure) report(failure);
}

const char* DBSavePlot::record(QSqlDatabase& db) {
    if (!QDir().mkpath(directory_)) {
        logError("Failed to create directory:", directory_);
        return QT_TR_NOOP("创建数据库目录失败!,已停止采集");
    }
    db.setDatabaseName(newFilePath());
    if (!db.open()) {
        logError("Failed to open database:", db.lastError().text());
        return QT_TR_NOOP("打开数据库文件失败!,已停止采集");
    }

    QList<DictIndex> columns;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        columns = columns_;
    }
    QStringList definitions, names, placeholders;
    for (const DictIndex& key : columns) {
        definitions << columnName(key) + QStringLiteral(" DOUBLE");
        names << columnName(key);
        placeholders << QStringLiteral("?");
    }
    definitions << kTimeColumn + QStringLiteral(" DOUBLE");
    names << kTimeColumn;
    placeholders << QStringLiteral("?");

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS plot (%1)")
                        .arg(definitions.join(QStringLiteral(", ")))) ||
        !query.prepare(
            QStringLiteral("INSERT INTO plot (%1) VALUES (%2)")
                .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))))) {
        logError("Failed to create table:", query.lastError().text());
        return QT_TR_NOOP("创建数据库表格失败!,已停止采集");
    }

    for (bool last = false; !last;) {
        QList<Sample> batch;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Returns after the period or as soon as running_ is false; the pass that sees it
            // false drains what was queued up to then and ends the loop.
            wake_.wait_for(lock, kBatchPeriod, [this] { return !running_; });
            last = !running_;
            batch.swap(queue_);
        }
        if (!batch.isEmpty()) writeBatch(db, query, columns, batch);
    }
    return nullptr;
}

QString DBSavePlot::newFilePath() const {
    const QString stem =
        directory_ + QLatin1Char('/') +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    QString path = stem + QStringLiteral(".db");
    // Two recordings in the same second get stem.db, then stem_1.db, stem_2.db and so on.
    for (int n = 1; QFileInfo::exists(path); ++n) path = stem + QStringLiteral("_%1.db").arg(n);
    return path;
}

void DBSavePlot::report(const char* text) {
    // Called by name with AutoConnection, so from the worker thread both calls are queued to the
    // objects' own threads.
    QMetaObject::invokeMethod(owner_, "error", Qt::AutoConnection, Q_ARG(QString, tr(text)));
    QMetaObject::invokeMethod(this, "setState", Qt::AutoConnection, Q_ARG(bool, false));
}

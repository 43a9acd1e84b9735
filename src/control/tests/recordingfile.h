// Reading a plot recording the way any SQLite tool would, for the recorder's tests: on the test's
// thread, through a connection of its own that is gone again when the call returns.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace recordingfile {

// fn(db) on the open database at path; fallback when the file is missing or does not open.
template <class Result, class Fn>
Result withDatabase(const QString& path, Result fallback, Fn fn) {
    if (!QFileInfo::exists(path)) return fallback;
    const QString name = QStringLiteral("recording-reader");
    Result result = fallback;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) result = fn(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The column names of table plot, in order.
inline QStringList columns(const QString& path) {
    return withDatabase(path, QStringList(), [](QSqlDatabase& db) {
        QStringList names;
        QSqlQuery query(db);
        query.exec(QStringLiteral("PRAGMA table_info(plot)"));
        while (query.next()) names << query.value(1).toString();
        return names;
    });
}

// Every row of plot in the order written; NULL as an invalid variant.
inline QList<QVariantList> rows(const QString& path) {
    return withDatabase(path, QList<QVariantList>(), [](QSqlDatabase& db) {
        QList<QVariantList> all;
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT * FROM plot ORDER BY rowid"));
        while (query.next()) {
            QVariantList row;
            for (int c = 0; c < query.record().count(); ++c)
                row << (query.isNull(c) ? QVariant() : QVariant(query.value(c).toDouble()));
            all << row;
        }
        return all;
    });
}

// -1 when the table cannot be read.
inline int rowCount(const QString& path) {
    return withDatabase(path, -1, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT COUNT(*) FROM plot")) && query.next()
                   ? query.value(0).toInt()
                   : -1;
    });
}

// The recordings in dir, by name.
inline QStringList files(const QString& dir) {
    QStringList paths;
    for (const QString& name :
         QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        paths << QDir(dir).filePath(name);
    return paths;
}

}  // namespace recordingfile

// IDBManager: the plot page's recorder. startPick and stopPick come from the page's two buttons;
// while a recording is on, the plot's sampling thread hands every sample to appendData, and the
// writer thread (DBSavePlot) stores them in an SQLite file of its own under "db" beside the
// program. The page follows the recording through pickStateChanged.
//
// Threads: GUI thread, except appendData and isPicking (the sampling thread, without waiting).
// uninit (at exit) ends a recording; the destructor would too.
#pragma once

#include <QList>
#include <QMap>

#include "dbsaveplot.h"
#include "dictindex.h"
#include "imanager.h"

class IDBManager : public IManager {
    Q_OBJECT
public:
    // Records into "<program dir>/db".
    explicit IDBManager(QObject* parent = nullptr);
    // Records into directory (tests and benchmarks).
    IDBManager(const QString& directory, QObject* parent);

    // "<program dir>/db"; needs the application object.
    static QString programDirectory();

    bool init() override;
    // Ends a recording in progress.
    void uninit() override;

    void startPick(const QList<DictIndex>& columns) { writer_.startPick(columns); }
    void stopPick() { writer_.stopPick(); }
    void appendData(const QMap<DictIndex, double>& values, double time) {
        writer_.appendData(values, time);
    }
    bool isPicking() const { return writer_.isPicking(); }
    int queuedSamples() const { return writer_.queuedSamples(); }

signals:
    void pickStateChanged(bool on);

private:
    DBSavePlot writer_;
};

// DBSavePlot: the writer thread of the plot recorder. While a recording is on, the plot's
// sampling thread queues its samples here and this thread writes them, all those queued at a
// time, into the recording's own SQLite file every 3 seconds, one transaction per batch; what is
// still queued when the recording stops is written before the thread ends. A program killed in
// the middle of a recording leaves a file with every batch committed so far.
//
// The file: "<directory>/yyyy_MM_dd_hh_mm_ss.db" (local time at the start; "_1", "_2", ... before
// ".db" when that file exists already), one table plot with a DOUBLE column per recorded object,
// named "0x<index>_0x<subindex>" in lower-case hexadecimal, then "time". A sample's objects that
// are not columns are left out; columns the sample does not hold are NULL.
//
// Threads: the object lives on the GUI thread, which starts and stops recordings; appendData and
// isPicking come from the sampling thread; run() is the writer thread, which alone touches the
// database (its connection, "MyConnection", is made and removed there; one recording per process
// at a time). mutex_ guards the queue and the columns and is held only to append one sample or
// to take them all; running_ is atomic. The owner stops the thread before it goes (destructor).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "dictindex.h"

class IDBManager;
class QSqlDatabase;

class DBSavePlot : public QThread {
    Q_OBJECT
public:
    // One instant of the plot: the plotted objects' values and the plot time in seconds.
    struct Sample {
        QMap<DictIndex, double> values;
        double time = 0;
    };

    // owner emits the recording's signals; directory receives the files (made when missing).
    DBSavePlot(IDBManager* owner, const QString& directory);
    ~DBSavePlot() override;

    // GUI thread. Starts a recording of these objects (a new file, an empty queue) or, while one
    // is on, only replaces the column list for the next one; emits pickStateChanged(true).
    void startPick(const QList<DictIndex>& columns);
    // GUI thread. Ends the recording and returns when the queued samples are written and the
    // thread has ended; emits pickStateChanged(false).
    void stopPick();
    // Sampling thread; returns at once.
    void appendData(const QMap<DictIndex, double>& values, double time);
    // Any thread.
    bool isPicking() const { return running_.load(); }
    // Samples waiting for the writer (for the recorder's benchmark).
    int queuedSamples() const;

    // Emits pickStateChanged(state) when the state changes. GUI thread; the writer thread
    // invokes it by name, queued, when a recording cannot go on.
    Q_INVOKABLE void setState(bool state);

protected:
    void run() override;

private:
    // Makes the directory, the file and the table and writes until the recording ends; the
    // failure text to show, or nullptr. The connection's objects live only in here.
    const char* record(QSqlDatabase& db);
    // The file for a recording starting now: a name no file has yet.
    QString newFilePath() const;
    // Shows text through the owner's error signal and turns the recording off.
    void report(const char* text);

    IDBManager* const owner_;
    const QString directory_;
    QList<Sample> queue_;           // oldest first
    mutable std::mutex mutex_;      // guards queue_ and columns_; wake_ waits on it
    std::condition_variable wake_;  // the recording has stopped
    std::atomic<bool> running_{false};
    QList<DictIndex> columns_;
};

// PlotThread: the sampling thread behind the live plot page. Each pass sends a SYNC frame when
// the joint's PDOs are triggered by the plot (trigger way 1), reads each plotted object written
// since the previous pass from the master's own dictionary (never the bus), keeps (plot time,
// value) for it, hands the pass's values to the recorder while a recording is on, advances
// the plot clock and sleeps for the sampling period ("PDO/SamplingPeriod", less 2 ms for the
// pass itself). The plot page owns the one PlotThread of the program, marks objects fresh from
// its PDO handler and takes the samples on a GUI timer.
//
// Bounds: a period that is absent or 0 samples at the working modes' default period, and every
// pass sleeps at least 1 ms, so no setting makes a busy loop or a SYNC flood. Samples older than
// the retention time (setRetentionTime) are dropped from the buffers, and a recorder that has
// fallen a retention time's worth of passes behind is handed nothing more until it catches up,
// so neither a paused or stalled page nor a stalled recorder grows memory without limit.
//
// The plot clock starts at the end of the first pass of the program and is never reset: it runs
// on while the thread is stopped, so the first pass after a restart advances it by the stopped
// interval. All samples and recorded values of one pass carry the plot time at its start.
//
// Threads: setObjects, takeSamples, currentTime, setRetentionTime, startSampling, requestStop and
// wait on the GUI thread; run on the sampling thread; markFresh on any thread that writes the
// master's dictionary, with a lock of the device manager held. mutex_ guards buffers_ and fresh_
// and is always the innermost lock: nothing is called while it is held. The stop flag, the
// clock, the retention time and the pass count are atomic.
#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QThread>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "dictindex.h"

class IDBManager;

// The samples of one object collected since the page last took them, and the object's type code
// (2 to 8), which selects the typed read.
struct SampleBuffer {
    QVector<QCPGraphData> samples;
    int dataType = 0;
};

class PlotThread : public QThread {
    Q_OBJECT
public:
    // An object to sample and its type code.
    using Object = QPair<DictIndex, int>;

    static constexpr int kDefaultRetentionS = 30;

    explicit PlotThread(QObject* parent = nullptr);
    // Stops the thread and waits for it.
    ~PlotThread() override;

    // Only while the thread is not running: one empty buffer per object; the freshness flags
    // stay as they are.
    void setObjects(const QList<Object>& objects);
    // The object was written into the master's dictionary. Any thread.
    void markFresh(const DictIndex& key);
    // The key's samples in collection order, leaving its buffer empty; none for an unknown key.
    QVector<QCPGraphData> takeSamples(const DictIndex& key);
    // The plot time after the last completed pass, in seconds.
    double currentTime() const { return currentTime_.load(); }
    // Samples (and recorder backlog) older than this many seconds are dropped; 0 or less keeps
    // the default of 30 s.
    void setRetentionTime(int seconds);
    // Clears the stop flag and starts the thread.
    void startSampling();
    // The thread ends after its current pass; a sleep in progress is cut short.
    void requestStop();
    // The recorder the passes hand their values to: the program's unless set (tests and
    // benchmarks record on their own). Only while the thread is not running.
    void setRecorder(IDBManager* recorder) { recorder_ = recorder; }
    // Passes completed since construction.
    std::uint64_t passCount() const { return passes_.load(); }

protected:
    void run() override;

    // The objects to sample, in key order, as run takes them once at its start.
    QList<Object> snapshot() const;
    // One pass over objects: SYNC, reads, samples, recorder, clock. No sleep.
    void pass(const QList<Object>& objects, int periodMs);
    // The object's value in the master's dictionary (0 when it cannot be read). Sampling thread.
    virtual double readValue(const DictIndex& key, int dataType) const;

private:
    // Appends a sample to the key's buffer and drops what is older than the retention time.
    // mutex_ held.
    void appendSample(const DictIndex& key, double time, double value);
    // Takes and clears the key's flag (creating it as false). mutex_ held.
    bool takeFresh(const DictIndex& key);
    void handToRecorder(const QMap<DictIndex, double>& values, double time, int periodMs);
    void advanceClock();
    bool stopRequested() const;
    // Sleeps up to ms, returning early on requestStop.
    void sleepUnlessStopped(int ms);

    mutable std::mutex mutex_;  // guards buffers_, fresh_; wake_ waits on it
    std::condition_variable wake_;
    QMap<DictIndex, SampleBuffer> buffers_;
    QMap<DictIndex, bool> fresh_;

    std::atomic<bool> stop_{true};
    std::atomic<double> currentTime_{0};
    std::atomic<int> retentionS_{kDefaultRetentionS};
    std::atomic<std::uint64_t> passes_{0};
    std::atomic<IDBManager*> recorder_{nullptr};
    // The steady clock's time (ns) up to which the plot clock has counted; 0 before the end of
    // the first pass.
    std::atomic<std::int64_t> referenceNs_{0};
    // The recorder was handed nothing for being behind; logged once per backlog.
    std::atomic<bool> recorderBehind_{false};
};

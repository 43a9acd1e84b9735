// HandleThread: the bus monitor's collector. It counts sent and received frames, measures the
// receive rate and keeps the frames not yet shown in a pending list, which the main window takes
// in one swap every 200 ms. It lives in a thread of its own (workerThread), where both slots run
// as queued calls from the listen and the send thread.
//
// The pending list is bounded (kPendingLimit): when the window falls behind, the oldest frames
// not yet shown leave the list and are counted as dropped; the send and receive counters still
// count every frame.
//
// One instance per process (instance()). Threads: the slots run in workerThread; the getters,
// clear() and takeAll() on the GUI thread. mutex guards the counters, the rate window and the
// pending list, and is held only for a counter update and one append, swap or read. The
// destructor quits and joins workerThread before the members go.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QThread>
#include <mutex>

#include "canmessage.h"
#include "ratewindow.h"

class HandleThread : public QObject {
    Q_OBJECT

public:
    // About two seconds of frames of a fully loaded 1000 kbit/s bus.
    static constexpr int kPendingLimit = 20000;

    static HandleThread* instance();
    ~HandleThread() override;

    int getSendCount();
    int getReceiveCount();
    int getReceiveSpeed();
    // Frames that left the full pending list unshown, since the program started.
    qint64 getDroppedCount();
    // Sets the send and receive counters and the rate to 0; the pending list and the rate window
    // stay as they are.
    void clear();
    // The whole pending list, in arrival order; an empty one is left in its place.
    QList<CanMessage> takeAll();

public slots:
    void sendDataSlot(const CanMessage& msg);
    void receiveDataSlot(const CanMessage& msg);

private:
    HandleThread();
    // Caller holds mutex.
    void appendPending(const CanMessage& msg);

    int sendCount = 0;
    int receiveCount = 0;
    int receiveSpeed = 0;
    qint64 droppedCount = 0;
    QThread workerThread;
    QList<CanMessage> pendingMessages;
    RateWindow rateWindow;
    QElapsedTimer clock;  // monotonic: the rate must not follow the time of day
    // A std::mutex rather than a QMutex, so that the thread checker sees every hand-over.
    std::mutex mutex;
};

// ListenThread: the bus monitor's reader. start(kbps) opens CANable adapter 0 at that bit rate
// on its own thread and turns every received frame into a CanMessage (receiveMsgSignal); stop()
// ends the read loop, joins the thread and closes the adapter.
//
// openSuccess and openFailed are emitted on the GUI thread, and only for the run that is still
// current: a run that stop() ended (a second start while the first open was still in the driver)
// announces nothing, so the window's open state follows the last open's result only.
//
// One instance per process (instance()). Threads: start, stop and the destructor are called on
// the GUI thread; run() is the reader thread. mutex guards bitRate and generation (and is held
// while start() starts the thread); running is atomic, read by the loop before every read. The
// thread is joined by stop() and by the destructor, so it never outlives the object.
#pragma once

#include <QThread>
#include <atomic>
#include <mutex>

#include "canmessage.h"

class ListenThread : public QThread {
    Q_OBJECT

public:
    static ListenThread* instance();
    ~ListenThread() override;

    // Ends a read loop in progress (stop()), then opens the adapter at kbps kbit/s and reads.
    void start(int kbps);
    // Ends the read loop and waits for the thread, closes the adapter and emits deviceClosed();
    // all of it also when nothing was started or the open had failed.
    void stop();

signals:
    void openSuccess();
    void openFailed();
    void deviceClosed();
    void receiveMsgSignal(const CanMessage& msg);

protected:
    void run() override;

private:
    ListenThread() = default;
    // Emits openSuccess (opened) or openFailed on the GUI thread unless stop() ended the run of
    // runGeneration meanwhile.
    void announce(int runGeneration, bool opened);
    Q_INVOKABLE void announceIfCurrent(int runGeneration, bool opened);

    int bitRate = 0;
    int generation = 0;  // runs ended by stop() so far
    std::atomic<bool> running{false};
    // A std::mutex rather than a QMutex, so that the thread checker sees every hand-over.
    std::mutex mutex;
};

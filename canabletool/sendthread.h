// SendThread: the bus monitor's sender. setList() hands it a send list and a cycle count and
// starts a run: on its own thread and event loop a timer walks the list (SendWalk), each send
// writes framesPerSend frames to CANable adapter 0, and every frame written, successfully or
// not, goes out as a CanMessage through sendMsgSignal. The spacing between two sends is the
// interval of the entry sent first; the run ends right after its last send (sendFinished).
//
// One instance per process (instance()); its QObject lives in the GUI thread, only run() and
// the timer handler in the send thread. Threads: setList() and stop() on the GUI thread, both
// block until the send thread has ended (a send in progress completes first). mutex guards list
// and cycles between setList() and the start of run(); the run works on its own copy. The
// destructor ends a run and joins the thread.
#pragma once

#include <QThread>
#include <mutex>

#include "canmessage.h"
#include "senditem.h"

class SendThread : public QThread {
    Q_OBJECT

public:
    static SendThread* instance();
    ~SendThread() override;

    // Ends a run in progress silently (no sendFinished), then starts a run over a copy of list.
    void setList(const SendList& list, int32_t cycles);
    // Ends a run in progress and emits sendFinished() on the caller's thread, also when idle.
    void stop();

signals:
    void sendMsgSignal(const CanMessage& msg);
    void sendStarted();
    void sendFinished();

protected:
    void run() override;

private:
    SendThread() = default;
    // framesPerSend frames of one entry, back to back (none when 0 or less); at most 8 bytes.
    void sendOne(uint32_t id, const QByteArray& data, bool extended, bool remote,
                 int32_t framesPerSend);
    // Ends the event loop and joins the thread.
    void halt();

    SendList list;
    int32_t cycles = 0;
    // A std::mutex rather than a QMutex, so that the thread checker sees every hand-over.
    std::mutex mutex;
};

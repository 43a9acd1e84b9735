/*
 * Runs a send list on the thread's own event loop. setList copies the list under the mutex and
 * starts the thread, and run() copies it again. run() drives a precise timer whose handler takes
 * the next entry from SendWalk, writes its frames and sets the timer to that entry's interval. The
 * run ends through quit(), either from the handler after the last send or from halt() on the GUI
 * thread.
 */
#include "sendthread.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "sendwalk.h"

namespace {
constexpr int kDevIndex = 0;
}  // namespace

SendThread* SendThread::instance() {
    // A function-local static, so every caller shares one thread object. Its destructor halts a
    // run at program exit.
    static SendThread sendThread;
    return &sendThread;
}

SendThread::~SendThread() { halt(); }

void SendThread::setList(const SendList& newList, int32_t newCycles) {
    // The previous run must have ended before the new one starts, because QThread::start does
    // nothing while the thread is still running.
    halt();
    {
        std::lock_guard<std::mutex> lock(mutex);
        list = newList;
        cycles = newCycles;
    }
    QThread::start();
}

void SendThread::stop() {
    halt();
    emit sendFinished();
}

void SendThread::halt() {
    // quit ends exec() only after the current timer handler returns, so a send in progress
    // completes. When idle, both calls return at once.
    quit();
    wait();
}

void SendThread::run() {
    SendList runList;
    int32_t runCycles = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        runList = list;
        runCycles = cycles;
    }
    // An empty list ends the thread without emitting sendStarted or sendFinished.
    if (runList.isEmpty()) return;
    emit sendStarted();

    SendWalk walk(runList, runCycles);
    // Precise: the intervals are the user's send rhythm, not a refresh period.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // An interval of 0 makes the first send go out as soon as exec() starts the event loop.
    timer.setInterval(0);
    const auto finish = [&] {
        qDebug() << "执行完毕";
        // Stopping the timer keeps any further timeout from firing before exec() returns.
        // sendFinished is emitted from the send thread.
        timer.stop();
        quit();
        emit sendFinished();
    };
    // The timer is the context object and the connection is direct, so the handler runs on the
    // send thread. It can capture run()'s locals by reference because they live until exec()
    // returns.
    connect(
        &timer, &QTimer::timeout, &timer,
        [&] {
            const SendItem* item = walk.next();
            // If no entry can send, for example with cycles of 0 or less or every sendCount at 0
            // or less, this returns nullptr on the very first tick and the run ends without a
            // send.
            if (!item) return finish();
            sendOne(item->id, item->data, item->extended, item->remote, item->framesPerSend);
            walk.sent();
            // A timer takes at most INT_MAX ms; longer intervals wait that long.
            const int intervalMs = static_cast<int>(std::min<uint32_t>(item->interval, INT_MAX));
            if (timer.interval() != intervalMs) timer.setInterval(intervalMs);
            // Asking again right away ends the run after its last send, instead of waiting one
            // more interval.
            if (!walk.next()) finish();
        },
        Qt::DirectConnection);
    timer.start();
    exec();
}

void SendThread::sendOne(uint32_t id, const QByteArray& data, bool extended, bool remote,
                         int32_t framesPerSend) {
    // The frame is built once and written framesPerSend times. Each reported message gets its own
    // timestamp.
    const _canable_CanMsg frame = frameOf(id, data, extended, remote);
    // The reported data and dlc are cut to kMaxFrameBytes. For example, 9 bytes are reported as 8
    // with a dlc of 8.
    const QByteArray bytes = data.left(kMaxFrameBytes);
    for (int32_t i = 0; i < framesPerSend; ++i) {
        CanMessage msg;
        msg.direction = 1;
        msg.id = id;
        msg.time = timeOfDayNow();
        msg.dlc = bytes.size();
        msg.data = bytes;
        msg.extended = extended ? 1 : 0;
        msg.remote = remote ? 1 : 0;
        // A write that returns 0 sets status to 1, and anything else sets 0. The message is
        // emitted in both cases.
        if (canable_writeMessage(kDevIndex, &frame) == 0) {
            msg.status = 1;
        } else {
            qDebug() << "发送失败";
            msg.status = 0;
        }
        emit sendMsgSignal(msg);
    }
}

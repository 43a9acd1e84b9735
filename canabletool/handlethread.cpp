/*
 * Collects both directions of traffic into counters and one bounded pending list. The listen and
 * send threads' signals arrive as queued calls in workerThread, and the GUI thread drains the list
 * with takeAll. Both sides touch the shared state only under mutex.
 */
#include "handlethread.h"

#include "listenthread.h"
#include "sendthread.h"

HandleThread* HandleThread::instance() {
    static HandleThread handleThread;
    return &handleThread;
}

HandleThread::HandleThread() {
    registerCanMessage();
    // Started before the connections, so the first received frame already has a valid elapsed time
    // for the rate window.
    clock.start();
    connect(ListenThread::instance(), &ListenThread::receiveMsgSignal, this,
            &HandleThread::receiveDataSlot);
    connect(SendThread::instance(), &SendThread::sendMsgSignal, this, &HandleThread::sendDataSlot);
    workerThread.setObjectName(QStringLiteral("HandleThread"));  // the thread's name in tools
    // Moved before the thread starts, so the connected slots run in workerThread from the first
    // signal on.
    moveToThread(&workerThread);
    workerThread.start();
}

HandleThread::~HandleThread() {
    workerThread.quit();
    workerThread.wait();
    // The worker's last appends reach this thread through the lock, like every other hand-over.
    std::lock_guard<std::mutex> lock(mutex);
    pendingMessages.clear();
}

int HandleThread::getSendCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return sendCount;
}

int HandleThread::getReceiveCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return receiveCount;
}

int HandleThread::getReceiveSpeed() {
    std::lock_guard<std::mutex> lock(mutex);
    return receiveSpeed;
}

qint64 HandleThread::getDroppedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return droppedCount;
}

void HandleThread::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    sendCount = 0;
    receiveCount = 0;
    receiveSpeed = 0;
}

QList<CanMessage> HandleThread::takeAll() {
    QList<CanMessage> taken;
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(pendingMessages);
    return taken;
}

void HandleThread::sendDataSlot(const CanMessage& msg) {
    std::lock_guard<std::mutex> lock(mutex);
    ++sendCount;
    appendPending(msg);
}

void HandleThread::receiveDataSlot(const CanMessage& msg) {
    std::lock_guard<std::mutex> lock(mutex);
    // When the window yields no value, the previous rate stays.
    if (const auto rate = rateWindow.frameAt(clock.elapsed())) receiveSpeed = *rate;
    ++receiveCount;
    appendPending(msg);
}

void HandleThread::appendPending(const CanMessage& msg) {
    // At the limit the oldest frame goes first, so the list never exceeds kPendingLimit: the
    // 20001st frame pushes out the first and counts as one dropped.
    if (pendingMessages.size() >= kPendingLimit) {
        pendingMessages.removeFirst();
        ++droppedCount;
    }
    pendingMessages.append(msg);
}

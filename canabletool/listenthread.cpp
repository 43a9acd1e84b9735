#include "listenthread.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kDevIndex = 0;
constexpr unsigned kReadTimeoutMs = 1;
// The driver answers at once, without a frame, while a write holds it and when the adapter is
// gone (and also when it took an echo of our own frame or an error frame); the loop then rests
// this long instead of spinning on the driver's lock. Short, so that a run of echoes after our
// own sends still drains at about the bus's frame rate.
constexpr auto kBusyPause = std::chrono::microseconds(100);

}  // namespace

ListenThread* ListenThread::instance() {
    static ListenThread listenThread;
    return &listenThread;
}

ListenThread::~ListenThread() {
    running = false;
    wait();
}

void ListenThread::start(int kbps) {
    stop();
    std::lock_guard<std::mutex> lock(mutex);
    running = true;
    bitRate = kbps;
    QThread::start();
}

void ListenThread::stop() {
    running = false;
    wait();
    {
        // What the ended run still has queued is stale from here on.
        std::lock_guard<std::mutex> lock(mutex);
        ++generation;
    }
    canable_freeDLL(kDevIndex);
    emit deviceClosed();
}

// The run's generation and result travel as queued arguments, which Qt copies itself, rather
// than in a functor built on this thread: the thread checker cannot see Qt's event queue hand
// such a functor over, and would take its captures for memory the two threads share unguarded.
void ListenThread::announce(int runGeneration, bool opened) {
    QMetaObject::invokeMethod(this, "announceIfCurrent", Qt::QueuedConnection,
                              Q_ARG(int, runGeneration), Q_ARG(bool, opened));
}

void ListenThread::announceIfCurrent(int runGeneration, bool opened) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (runGeneration != generation) return;
    }
    if (opened) {
        emit openSuccess();
    } else {
        emit openFailed();
    }
}

void ListenThread::run() {
    int kbps = 0;
    int runGeneration = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        kbps = bitRate;
        runGeneration = generation;
    }
    if (canable_initDLL(kDevIndex, kbps) != 0) {
        announce(runGeneration, false);
        return;
    }
    announce(runGeneration, true);

    using Clock = std::chrono::steady_clock;
    while (running) {
        _canable_CanMsg frame{};
        const auto before = Clock::now();
        if (canable_readMessage(kDevIndex, &frame, kReadTimeoutMs) == 0) {
            emit receiveMsgSignal(receivedMessage(frame));
        } else if (Clock::now() - before < std::chrono::milliseconds(kReadTimeoutMs)) {
            std::this_thread::sleep_for(kBusyPause);
        }
    }
}

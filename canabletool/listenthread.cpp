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

void ListenThread::announce(int runGeneration, void (ListenThread::*signal)()) {
    QMetaObject::invokeMethod(
        this,
        [this, runGeneration, signal] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (runGeneration != generation) return;
            }
            emit(this->*signal)();
        },
        Qt::QueuedConnection);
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
        announce(runGeneration, &ListenThread::openFailed);
        return;
    }
    announce(runGeneration, &ListenThread::openSuccess);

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

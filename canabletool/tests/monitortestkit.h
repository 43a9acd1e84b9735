// Helpers of the bus monitor's tests: an observer of the listen thread's signals in the GUI
// thread, and a guard that stops the listen thread (closing adapter 0) before the bench goes.
//
// Threads: the test's (GUI) thread; the observer's slots run there as queued calls.
#pragma once

#include <sys/resource.h>

#include <QObject>
#include <QStringList>

#include "canmessage.h"
#include "listenthread.h"

// Generous: the sanitizer passes run on loaded machines.
constexpr int kWaitMs = 20000;

class ListenObserver : public QObject {
public:
    ListenObserver() {
        ListenThread* listen = ListenThread::instance();
        connect(listen, &ListenThread::openSuccess, this, [this] { events << "open"; });
        connect(listen, &ListenThread::openFailed, this, [this] { events << "failed"; });
        connect(listen, &ListenThread::deviceClosed, this, [this] { events << "closed"; });
        connect(listen, &ListenThread::receiveMsgSignal, this,
                [this](const CanMessage& msg) { frames << msg; });
    }

    QStringList events;
    QList<CanMessage> frames;
};

// Declare after the bench: the listen thread stops, and the adapter closes, before it goes.
struct ListenGuard {
    ListenGuard() = default;
    ListenGuard(const ListenGuard&) = delete;
    ListenGuard& operator=(const ListenGuard&) = delete;
    ~ListenGuard() { ListenThread::instance()->stop(); }
};

// User plus system CPU time of the whole process, in seconds.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

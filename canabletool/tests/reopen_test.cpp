// The monitor's window when 打开 is clicked a second time while the first open is still inside
// the driver: the second click waits for the first run, whose open then succeeds, and the second
// open fails. The window must end closed, with one "设备打开失败!" box, whatever the first run
// announced. This program puts its own canable_initDLL in front of the driver's, so that the
// first open is held until the test lets it go on.
#include <dlfcn.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "canable.h"
#include "mainwindow.h"
#include "monitortestkit.h"
#include "qttestbench.h"
#include "threadcpu.h"

namespace {

std::mutex gMutex;
std::condition_variable gChanged;
int gOpens = 0;                           // gMutex: calls of canable_initDLL so far
bool gReleaseFirst = false;               // gMutex
std::function<void()> gBeforeSecondOpen;  // set before the first click, read by the listen thread

}  // namespace

// The first open waits here until the test releases it; the second runs gBeforeSecondOpen first.
extern "C" CANABLE_API int canable_initDLL(int devIndex, int kbps) {
    using Open = int (*)(int, int);
    static const auto driverOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "canable_initDLL"));
    int call = 0;
    {
        std::unique_lock<std::mutex> lock(gMutex);
        call = ++gOpens;
        gChanged.notify_all();
        if (call == 1) gChanged.wait(lock, [] { return gReleaseFirst; });
    }
    if (call == 2 && gBeforeSecondOpen) gBeforeSecondOpen();
    return driverOpen(devIndex, kbps);
}

class ReopenTest : public QObject {
    Q_OBJECT

private slots:
    void secondOpenWhileTheFirstIsInTheDriver() {
        QtTestBench bench({"--no-joints"});
        MainWindow window;
        window.show();
        ListenGuard guard;
        // The second open fails: the adapter is gone by then.
        gBeforeSecondOpen = [&] { bench.sim().control("gsusb bus=0 unplugged on"); };
        auto* open = window.findChild<QPushButton*>("btnOpen");
        auto* close = window.findChild<QPushButton*>("btnClose");
        QVERIFY(open && close);

        open->click();
        {
            std::unique_lock<std::mutex> lock(gMutex);
            QVERIFY(gChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                      [] { return gOpens == 1; }));
        }
        // Lets the first open go on once the second click waits for the first run (this thread
        // asleep in it); the window ends the same whenever it goes on.
        const long guiThread = ::getpid();
        std::thread releaser([guiThread] {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
            while (simkit::threadState(guiThread) != 'S' &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                std::lock_guard<std::mutex> lock(gMutex);
                gReleaseFirst = true;
            }
            gChanged.notify_all();
        });
        open->click();
        releaser.join();

        QTRY_COMPARE_WITH_TIMEOUT(bench.modal().events().size(), 1, kWaitMs);
        QCOMPARE(bench.modal().events().first().text, QString("设备打开失败!"));
        {
            std::lock_guard<std::mutex> lock(gMutex);
            QCOMPARE(gOpens, 2);
        }
        QVERIFY2(open->isEnabled() && !close->isEnabled(),
                 "the window shows the adapter open after its last open failed");
        QCoreApplication::processEvents();
        QVERIFY(open->isEnabled() && !close->isEnabled());
        gBeforeSecondOpen = nullptr;
    }
};

VK_QTEST_MAIN(ReopenTest)
#include "reopen_test.moc"

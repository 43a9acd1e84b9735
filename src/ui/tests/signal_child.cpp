// signal_child SETTINGS NODE CASE: the program's life up to a quit signal, with the program's own
// seams (real dialogs, offscreen) and its answer to SIGTERM, SIGINT and SIGHUP (QuitSignals,
// startup::closeOnSignal, startup::runUntilClosed), against the bench of the test that runs it
// (adapter 0, a CANable adapter at 1000 kbit/s, joint NODE). By CASE:
//   "dialog"    the connection dialog at start, open;
//   "progress"  the main window connecting: a scan finds the joint, and its dictionary is read
//               behind the read's progress display;
//   "motion"    a profile velocity motion started from the control panel, the event loop running;
//   "stopbox"   the same motion, then Stop pressed and its failure's box open;
//   "hold"      the motion, and once the signal has been taken the GUI thread held for good (a
//               closing that hangs).
// In the motion cases the child says "signal_child: running" once the motion runs and waits for
// a line on standard input (the test may change the joint meanwhile) before it goes on. It says
// "signal_child: ready" once the case's situation is in place, with the GUI thread in the event
// loop or the modal loop where the signal is to reach it, and "signal_child: closing" when the
// hold begins. Its exit status is the program's (startup::runUntilClosed), or a step that failed.
#include <unistd.h>

#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "connectdialog.h"
#include "controlmanager.h"
#include "controlpaneltestsupport.h"
#include "controlwidget.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "mainwindow.h"
#include "programseams.h"
#include "qttestbench.h"
#include "quitsignals.h"
#include "sharedtables.h"
#include "startup.h"

namespace {

enum Status { kUsage = 2, kNoStart = 3, kNoAdapter = 4, kNotRunning = 5, kWindow = 6 };

constexpr int kProfileVelocityPage = 1;
constexpr int kPollMs = 10;

void say(const char* line) {
    std::printf("signal_child: %s\n", line);
    std::fflush(stdout);
}

// Waits for the test's line on standard input.
void awaitTest() {
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) qFatal("no line from the test");
}

template <class Widget>
bool modalIs() {
    return qobject_cast<Widget*>(QApplication::activeModalWidget()) != nullptr;
}

// Says "ready" from the GUI thread's loop once inPlace holds.
void announceWhen(std::function<bool()> inPlace) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inPlace = std::move(inPlace)] {
        if (!inPlace()) return;
        say("ready");
        // Stopped first: a nested loop (a progress display's) leaves the deletion for later.
        poll->stop();
        poll->deleteLater();
    });
    poll->start(kPollMs);
}

ControlWidget& panelOf(MainWindow& window) {
    auto* panel = window.findChild<ControlWidget*>();
    if (!panel) qFatal("no control panel");
    return *panel;
}

int runProgram(const QString& settingsPath, int node, const QString& how) {
    ControlManager& control = ControlManager::getInstance();
    std::unique_ptr<ConnectDialog> dialog;
    std::unique_ptr<MainWindow> window;
    if (how == QLatin1String("dialog")) {
        announceWhen(&modalIs<ConnectDialog>);
        if (startup::openWindows([&] { return control.init(settingsPath); }, dialog, window) != 0)
            return kNoStart;
        if (window) return kWindow;
        return startup::runUntilClosed(dialog, window);
    }

    if (!control.init(settingsPath)) return kNoStart;
    const bool progress = how == QLatin1String("progress");
    control.getSettings()->setValue(Keys::SDOParas::IsReadDict, progress);
    window = std::make_unique<MainWindow>();
    window->show();
    if (!control.getDevManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, 1000}))
        return kNoAdapter;
    if (progress) {
        // As on connecting: the scan selects the joint it finds, and the pages read its
        // dictionary then, from the event loop.
        control.getMotorMgr()->startScanning();
        announceWhen(&modalIs<QProgressDialog>);
        return startup::runUntilClosed(dialog, window);
    }
    control.getMotorMgr()->readMotorInfo(node);

    ControlWidget& panel = panelOf(*window);
    choosePage(panel, kProfileVelocityPage);
    QTest::mouseClick(widget<QAbstractButton>(panel, "btnSend"), Qt::LeftButton);
    if (!control.getMotorCtl()->isRunning()) return kNotRunning;
    say("running");
    awaitTest();
    if (how == QLatin1String("stopbox")) {
        // Stop pressed from the event loop, as a user presses it; its failure's box stays open.
        QTimer::singleShot(0, &panel, [&panel] {
            QTest::mouseClick(widget<QAbstractButton>(panel, "btnSend"), Qt::LeftButton);
        });
        announceWhen(&modalIs<QMessageBox>);
    } else {
        announceWhen([] { return QApplication::activeModalWidget() == nullptr; });
    }
    return startup::runUntilClosed(dialog, window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    // The test programs' application (offscreen, the race detector's settings for Qt), with the
    // program's own seams and quit signals over it, as its main has them.
    QtTestApp app(argc, argv);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &startup::closeOnSignal);
    if (QString::fromLatin1(argv[3]) == QLatin1String("hold")) {
        QObject::connect(&quitSignals, &QuitSignals::received, [] {
            say("closing");
            // Held for good, in a wait the race detector knows as blocking: it runs a signal's
            // handler at once only there.
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock<std::mutex> lock(mutex);
            never.wait(lock, [] { return false; });
        });
    }
    ProgramSeams seams;
    return runProgram(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]),
                      QString::fromLatin1(argv[3]));
}

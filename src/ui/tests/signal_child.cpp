// signal_child SETTINGS NODE CASE: the program's life up to a quit signal, with its answer to
// SIGTERM, SIGINT and SIGHUP (QuitSignals, startup::closeOnSignal, startup::runUntilClosed),
// against the bench of the test that runs it (adapter 0, a CANable adapter at 1000 kbit/s, joint
// NODE). By CASE:
//   "dialog"    the connection dialog at start, open;
//   "progress"  connected, the all-parameters page's read pressed: the read of the joint's
//               parameters runs behind its progress display;
//   "motion"    connected, a profile velocity motion started from the control panel, the event
//               loop running;
//   "stopbox"   the same motion, then Stop pressed and its failure's box open;
//   "hold"      the motion, and once the signal has been taken the GUI thread held for good (a
//               closing that hangs).
// But for "dialog" (which has the program's own seams from its start), the child is set up with
// the test programs' seams, so that a failure of the set-up ends it (what was reported goes to
// standard error) instead of waiting in a box; then it takes the program's own seams (real
// dialogs, offscreen), says "signal_child: prepared" and waits for a line on standard input (the
// test may change the joint meanwhile) before it goes on. It says "signal_child: ready" once the
// case's situation is in place, with the GUI thread in the event loop or the modal loop where the
// signal is to reach it, and "signal_child: closing" when the hold begins. Its exit status is the
// program's (startup::runUntilClosed), or a step that failed.
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>

#include "allparaswidget.h"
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

enum Status {
    kUsage = 2,
    kNoStart = 3,
    kNoAdapter = 4,
    kNotConnected = 5,
    kNotRunning = 6,
    kWindow = 7,
    kNoPage = 8,
    kReported = 9
};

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

// The set-up went as asked: the program's own seams in place of the test's from now on, then
// "prepared" and the test's line. A failure of the set-up (reported to the test's recording
// presenter, no box waiting) goes to standard error instead: false.
bool prepared(std::optional<ProgramSeams>& seams) {
    const QStringList texts = recordingPresenter().texts();
    for (const QString& text : texts) std::fprintf(stderr, "set-up: %s\n", qPrintable(text));
    if (!texts.isEmpty()) return false;
    seams.emplace();
    say("prepared");
    awaitTest();
    return true;
}

int runProgram(const QString& settingsPath, int node, const QString& how) {
    ControlManager& control = ControlManager::getInstance();
    std::optional<ProgramSeams> seams;
    std::unique_ptr<ConnectDialog> dialog;
    std::unique_ptr<MainWindow> window;
    if (how == QLatin1String("dialog")) {
        seams.emplace();
        announceWhen(&modalIs<ConnectDialog>);
        if (startup::openWindows([&] { return control.init(settingsPath); }, dialog, window) != 0)
            return kNoStart;
        if (window) return kWindow;
        return startup::runUntilClosed(dialog, window);
    }

    if (!control.init(settingsPath)) return kNoStart;
    control.getSettings()->setValue(Keys::SDOParas::IsReadDict, false);
    window = std::make_unique<MainWindow>();
    window->show();
    if (!control.getDevManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, 1000}))
        return kNoAdapter;
    control.getMotorMgr()->setCurrentId(node);
    if (control.getDevManager()->getDeviceState()->getState() != IDeviceState::Connected)
        return kNotConnected;

    // Pressed from the event loop, as a user presses it.
    const auto pressLater = [](QWidget& within, const char* button) {
        QTimer::singleShot(0, &within, [&within, button] {
            QTest::mouseClick(widget<QAbstractButton>(within, button), Qt::LeftButton);
        });
    };
    if (how == QLatin1String("progress")) {
        auto* page = window->findChild<AllParasWidget*>();
        if (!page) return kNoPage;
        if (!prepared(seams)) return kReported;
        window->changeCurrentOption(MainWindow::AllParas);
        pressLater(*page, "btnUpdate");
        announceWhen(&modalIs<QProgressDialog>);
        return startup::runUntilClosed(dialog, window);
    }

    ControlWidget& panel = panelOf(*window);
    choosePage(panel, kProfileVelocityPage);
    QTest::mouseClick(widget<QAbstractButton>(panel, "btnSend"), Qt::LeftButton);
    if (!control.getMotorCtl()->isRunning()) return kNotRunning;
    if (!prepared(seams)) return kReported;
    if (how == QLatin1String("stopbox")) {
        // Its failure's box stays open.
        pressLater(panel, "btnSend");
        announceWhen(&modalIs<QMessageBox>);
    } else {
        announceWhen([] { return QApplication::activeModalWidget() == nullptr; });
    }
    return startup::runUntilClosed(dialog, window);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    // The test programs' application (offscreen, the race detector's settings for Qt; its seams
    // record and answer while the child is set up), with the program's quit signals, as its main
    // has them.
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
    return runProgram(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]),
                      QString::fromLatin1(argv[3]));
}

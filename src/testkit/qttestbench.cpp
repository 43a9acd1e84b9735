#include "qttestbench.h"

#include <QCoreApplication>
#include <cstdlib>
#include <utility>

ScriptedModal& scriptedModal() {
    static ScriptedModal modal;
    return modal;
}

RecordingPresenter& recordingPresenter() {
    static RecordingPresenter presenter;
    return presenter;
}

QtTestBench::QtTestBench(std::vector<std::string> simArgs)
    : simArgs_(std::move(simArgs)), sim_(std::make_unique<simkit::TestBench>(simArgs_)) {
    // What the steps before left queued for this thread belongs to them (an error a worker
    // reported as its motion was stopped at the end of the test before): delivered before the
    // records of this bench begin, not into them.
    QCoreApplication::sendPostedEvents();
    scriptedModal().clear();
    recordingPresenter().clear();
}

void QtTestBench::restart() {
    sim_->stop();
    sim_ = std::make_unique<simkit::TestBench>(simArgs_);
}

QtTestBench::~QtTestBench() = default;

namespace {
void offscreenUnlessSet() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }
}  // namespace

#if defined(VK_THREAD_SANITIZER)
// Qt, GLib and the C library are not built with ThreadSanitizer: the locks and atomics with which
// Qt hands a queued call or an event to another thread (and wakes that thread's event loop)
// are invisible to it, so memory those libraries touch on both sides looks unsynchronised.
// ThreadSanitizer's own answer is to check interceptors only when called from instrumented code;
// everything of this project, the libraries included, still is. Each thread keeps a longer
// history (1M accesses instead of 128K): on a loaded machine a thread can do that much before
// another reads what it handed over, and a report whose earlier access has left the history
// cannot be matched with the suppression below. TSAN_OPTIONS adds to this.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1:history_size=5";
}
// The copies of queued signal arguments are made by our own (instrumented) copy constructors,
// called by Qt on the emitting thread, and handed to the receiving thread through Qt's event
// queue: the hand-over is as invisible as above, so races on those copies are not reported.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:QtMetaTypePrivate::QMetaTypeFunctionHelper\n";
}
#endif

QtTestApp::QtTestApp(int& argc, char** argv) : argc_(argc), argv_(argv) {
    offscreenUnlessSet();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    IModal::install(&scriptedModal());
    IErrorPresenter::install(&recordingPresenter());
}

QtTestApp::~QtTestApp() {
    IErrorPresenter::install(nullptr);
    IModal::install(nullptr);
}

int QtTestApp::run(QObject& test) { return QTest::qExec(&test, argc_, argv_); }

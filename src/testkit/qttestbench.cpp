#include "qttestbench.h"

#include <cstdlib>

ScriptedModal& scriptedModal() {
    static ScriptedModal modal;
    return modal;
}

RecordingPresenter& recordingPresenter() {
    static RecordingPresenter presenter;
    return presenter;
}

QtTestBench::QtTestBench(const std::vector<std::string>& simArgs)
    : sim_(std::make_unique<simkit::TestBench>(simArgs)) {
    scriptedModal().clear();
    recordingPresenter().clear();
}

QtTestBench::~QtTestBench() = default;

namespace {
void offscreenUnlessSet() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }
}  // namespace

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

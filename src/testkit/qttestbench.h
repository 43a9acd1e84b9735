// The one helper of every Qt test in the suite.
//
// VK_QTEST_MAIN(TestClass) is the test program's main: it puts the platform to "offscreen" unless
// QT_QPA_PLATFORM is already set (the end-to-end tests run on a real X server), creates the
// application object, installs the scripted answerer at the modal seam and the recording error
// presenter (what ControlManager::handleError shows) for the whole run, and runs the QtTest class.
//
// QtTestBench is the bench of one test: a simulated bus (simkit::TestBench, with vk_jointsim's
// options: joints, presets, faults) started for the test and torn down after it, a fresh script
// at the modal seam and an empty error record. Close every adapter of the bench before it goes.
// A test that kills the simulator under an open adapter stops sim() and brings a simulator back
// with restart().
//
//   void PageTest::readsTheJoint() {
//       QtTestBench bench({"--joints", "0:3"});
//       bench.modal().answer(QMessageBox::No);
//       ...
//       QCOMPARE(bench.modal().events().size(), 1);
//       QTRY_COMPARE(bench.presenter().texts(), QStringList{"读取厂家id失败"});
//   }
//
// LogRecorder (logrecorder.h) records the lines of one logger for a test.
//
// In a ThreadSanitizer build every Qt test program also gets the checker's settings for Qt 5 as the
// distribution builds it (qttestbench.cpp): the library's own memory accesses and the copies of
// queued signal arguments are left out; everything built with the checker is still checked.
//
// Threads: the GUI thread (the test's).
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "logrecorder.h"
#include "recordingpresenter.h"
#include "scriptedmodal.h"
#include "testbench.h"

// The answerer and the error presenter installed by VK_QTEST_MAIN.
ScriptedModal& scriptedModal();
RecordingPresenter& recordingPresenter();

class QtTestBench {
public:
    explicit QtTestBench(std::vector<std::string> simArgs = {});
    ~QtTestBench();
    QtTestBench(const QtTestBench&) = delete;
    QtTestBench& operator=(const QtTestBench&) = delete;

    simkit::TestBench& sim() { return *sim_; }
    // A new simulator with the options of the first, in place of the one before (stopped now if
    // it still runs), as a simulator started again after it quit: fresh joints, and a socket of
    // its own that the adapters of this process open from now on. The script at the modal seam
    // and the error record stay.
    void restart();
    ScriptedModal& modal() { return scriptedModal(); }
    RecordingPresenter& presenter() { return recordingPresenter(); }

private:
    const std::vector<std::string> simArgs_;
    std::unique_ptr<simkit::TestBench> sim_;
};

// The application of a Qt test program: the offscreen platform unless one is set, the
// QApplication, the scripted answerer and the recording presenter installed for the whole run.
class QtTestApp {
public:
    QtTestApp(int& argc, char** argv);
    ~QtTestApp();
    // Runs the QtTest class with the program's arguments; the program's exit code.
    int run(QObject& test);

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
};

#define VK_QTEST_MAIN(TestClass)      \
    int main(int argc, char** argv) { \
        QtTestApp app(argc, argv);    \
        TestClass test;               \
        return app.run(test);         \
    }

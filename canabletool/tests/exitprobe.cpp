// Starts the bus monitor on a simulated bus, opens the adapter, starts a long send run and
// leaves main() without closing or stopping anything, as a user closing the program does. The
// test that runs it expects a clean exit.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "handlethread.h"
#include "mainwindow.h"
#include "qttestbench.h"

namespace {

bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 20000) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QtTestBench bench({"--no-joints"});
    QtTestApp app(argc, argv);
    MainWindow window;
    window.show();
    window.findChild<QPushButton*>("btnOpen")->click();
    if (!waitFor([&] { return window.findChild<QPushButton*>("btnClose")->isEnabled(); })) {
        std::puts("the adapter did not open");
        return 1;
    }
    window.findChild<QLineEdit*>("txtSendCount")->setText("1000000");
    window.findChild<QLineEdit*>("txtInvTime")->setText("1");
    window.findChild<QPushButton*>("btnSend")->click();
    if (!waitFor([] { return HandleThread::instance()->getSendCount() > 10; })) {
        std::puts("nothing was sent");
        return 1;
    }
    std::puts("leaving with the adapter open and a run going");
    std::fflush(stdout);
    return 0;
}

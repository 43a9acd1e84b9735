// QuitSignals: SIGTERM, SIGINT (Ctrl-C in the terminal) and SIGHUP (the terminal closed) reach
// VarkonCanOpenTool as received(signalNumber) on the GUI thread, where the program ends the way
// closing its main window does (startup::closeOnSignal), instead of dying with a joint still
// moving under the last set-point.
//
// A signal handler may do next to nothing: it writes the signal's number into a socket pair,
// whose other end a socket notifier reads on the GUI thread. A second signal, while the program
// is closing (a stop may hang on a silent joint), ends it at once, as a bench engineer pressing
// Ctrl-C twice expects: the handler says so on standard error and the signal's default action
// ends the process. A signal ignored when the program started (nohup, a background job of a
// shell) stays ignored.
//
// main creates one after the application object (the notifier needs its event dispatcher) and
// keeps it until it returns; the destructor puts the signals' former actions back. One at a time
// per process: the handler's state is the process's.
//
// Threads: construct, destroy and connect on the GUI thread; received() is emitted there. The
// handler runs on whatever thread the kernel picks and touches only lock-free atomics and the
// socket.
#pragma once

#include <QObject>
#include <QString>
#include <csignal>
#include <memory>
#include <vector>

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP"; the number otherwise.
    static QString name(int signalNumber);

signals:
    // Once, for the first signal.
    void received(int signalNumber);

private:
    void readSignal();

    // The socket pair's end the GUI thread reads; -1 when none could be made (the signals then
    // keep their default actions).
    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // The actions the handler replaced, put back by the destructor.
    struct Former {
        int signalNumber = 0;
        struct sigaction action {};
    };
    std::vector<Former> former_;
};

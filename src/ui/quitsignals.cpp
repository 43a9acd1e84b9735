#include "quitsignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "tarvo_log.h"

namespace {

struct QuitSignal {
    int number;
    const char* name;
};

const QuitSignal kQuitSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// The handler touches nothing but these and the two sockets.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
// The socket pair's end the handler writes; -1 while there is none.
std::atomic<int> writeFd{-1};
// Signals taken since the handler went in.
std::atomic<int> signalCount{0};

constexpr char kEndingAtOnce[] =
    "VarkonCanOpenTool: a second signal while closing: ending at once; a joint still moving is "
    "not stopped\n";

extern "C" void onQuitSignal(int signalNumber) {
    const int savedErrno = errno;
    if (signalCount.fetch_add(1) == 0) {
        const char number = char(signalNumber);
        // Non-blocking; the one byte ever written fits the empty socket.
        [[maybe_unused]] const ssize_t written = ::write(writeFd.load(), &number, 1);
    } else {
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kEndingAtOnce, sizeof kEndingAtOnce - 1);
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signalNumber, &fallback, nullptr);
        // Blocked while this handler runs: the default action ends the process once it returns.
        ::raise(signalNumber);
    }
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "no socket pair for the quit signals (" << std::strerror(errno)
            << "): they end the program without closing it";
        return;
    }
    readFd_ = fds[0];
    writeFd.store(fds[1]);
    signalCount.store(0);
    notifier_ = std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    // Calls of other threads go on rather than fail with EINTR where the kernel allows it.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const QuitSignal& quit : kQuitSignals) sigaddset(&action.sa_mask, quit.number);
    for (const QuitSignal& quit : kQuitSignals) {
        struct sigaction current {};
        if (::sigaction(quit.number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        Former former;
        former.signalNumber = quit.number;
        if (::sigaction(quit.number, &action, &former.action) == 0) former_.push_back(former);
    }
}

QuitSignals::~QuitSignals() {
    for (const Former& former : former_) ::sigaction(former.signalNumber, &former.action, nullptr);
    notifier_.reset();
    const int fd = writeFd.exchange(-1);
    if (fd >= 0) ::close(fd);
    if (readFd_ >= 0) ::close(readFd_);
}

QString QuitSignals::name(int signalNumber) {
    for (const QuitSignal& quit : kQuitSignals) {
        if (quit.number == signalNumber) return QString::fromLatin1(quit.name);
    }
    return QString::number(signalNumber);
}

void QuitSignals::readSignal() {
    char number = 0;
    if (::read(readFd_, &number, 1) != 1) return;
    // The handler writes only for the first signal.
    notifier_->setEnabled(false);
    emit received(int(number));
}

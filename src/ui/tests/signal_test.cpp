// The program's answer to SIGTERM, SIGINT and SIGHUP: a child process (signal_child) brings the
// program up against this test's simulated joint and says when it is in the situation of the row
// (a motion running, a failed stop's box open, the read of the joint's parameters behind its
// progress display, the connection dialog at start); the test then sends the row's signals to that
// child, and only to it. The child must end as closing its window ends it: exit 0 with the joint
// stopped (control word 7 taken, no longer operation enabled), the read abandoned, no window made
// after the connection dialog; a stop that the joint refuses is said on standard error and ends
// with 1; a second signal while it closes ends it at once, by that signal; a signal ignored since
// the start stays ignored.
#include <QDeadlineTimer>
#include <csignal>

#include "buspeer.h"
#include "childprocess.h"
#include "coretestsetup.h"
#include "quitsignals.h"

namespace {

constexpr quint8 kNode = 3;
constexpr int kDeadlineMs = 120000;
constexpr size_t kDictionaryRows = 277;
constexpr uint32_t kSdoAnswer = 0x580;

void fault(QtTestBench& bench, const QString& text) {
    const std::string command = "joint bus=0 node=3 " + text.toStdString();
    QVERIFY2(bench.sim().control(command).rfind("ok", 0) == 0, command.c_str());
}

// What the child wrote, for the message of a failure (its standard error is read up by it): the end
// of its standard output and error.
QByteArray account(QProcess& child, const QByteArray& output) {
    return output.right(3000) + child.readAllStandardError().right(3000);
}

// Reads the child's standard output until it has said line ("signal_child: <line>"); false when
// it ended first or the deadline passed.
bool waitForSaid(QProcess& child, QByteArray& output, const QByteArray& line,
                 const QDeadlineTimer& deadline) {
    const QByteArray said = "signal_child: " + line + "\n";
    for (;;) {
        output += child.readAllStandardOutput();
        if (output.contains(said)) return true;
        if (deadline.hasExpired() || child.state() == QProcess::NotRunning) return false;
        child.waitForReadyRead(int(deadline.remainingTime()));
    }
}

size_t sdoAnswers(const simkit::BusPeer& peer) {
    size_t answers = 0;
    for (const simbus::Frame& frame : peer.arrived()) {
        if (frame.id == kSdoAnswer + kNode) ++answers;
    }
    return answers;
}

// SIGHUP ignored while the child starts, so that it inherits the ignore.
class HangupIgnored {
public:
    explicit HangupIgnored(bool ignore) : ignore_(ignore) {
        if (!ignore_) return;
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, &former_);
    }
    ~HangupIgnored() {
        if (ignore_) sigaction(SIGHUP, &former_, nullptr);
    }
    HangupIgnored(const HangupIgnored&) = delete;
    HangupIgnored& operator=(const HangupIgnored&) = delete;

private:
    const bool ignore_;
    struct sigaction former_ {};
};

}  // namespace

class SignalTest : public QObject {
    Q_OBJECT

private slots:
    void aSignalClosesTheProgram_data() {
        QTest::addColumn<QString>("how");  // the child's case
        QTest::addColumn<QString>(
            "faultWhenPrepared");                 // of the joint, once the child is connected
        QTest::addColumn<bool>("clearAtReady");   // the joint's faults lifted then
        QTest::addColumn<bool>("hangupIgnored");  // SIGHUP ignored from the child's start
        QTest::addColumn<QList<int>>("signalsAtReady");
        QTest::addColumn<int>("signalAtClosing");  // once the child's closing holds; 0: none
        QTest::addColumn<int>("exitCode");         // the signal's number, negated: killed by it
        QTest::addColumn<QString>("joint");        // "stopped", "moving" or "idle"
        QTest::addColumn<QString>("saysOnStderr");

        const QString none;
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            QTest::newRow(qPrintable(QuitSignals::name(signal) + " during a motion"))
                << "motion" << none << false << false << QList<int>{signal} << 0 << 0 << "stopped"
                << none;
        }
        QTest::newRow("SIGTERM while a failed stop's box is open")
            << "stopbox"
            << "abort 0x6040" << true << false << QList<int>{SIGTERM} << 0 << 0 << "stopped"
            << none;
        // Every answer 50 ms late: the whole read would take 14 s and more.
        QTest::newRow("SIGINT during the read of the joint's parameters")
            << "progress"
            << "sdo-delay 50" << false << false << QList<int>{SIGINT} << 0 << 0 << "idle" << none;
        QTest::newRow("SIGHUP in the connection dialog at start")
            << "dialog" << none << false << false << QList<int>{SIGHUP} << 0 << 0 << "idle" << none;
        QTest::newRow("SIGTERM, the stop refused by the joint")
            << "motion"
            << "abort 0x6040" << false << false << QList<int>{SIGTERM} << 0 << 1 << "moving"
            << "closing on SIGTERM: the stop of joint 3 (device 0) was not confirmed";
        QTest::newRow("a second signal while closing ends the program at once")
            << "hold" << none << false << false << QList<int>{SIGTERM} << SIGINT << -SIGINT
            << "moving"
            << "a second signal while closing: ending at once";
        QTest::newRow("SIGHUP ignored since the start, then SIGTERM")
            << "motion" << none << false << true << QList<int>{SIGHUP, SIGTERM} << 0 << 0
            << "stopped" << none;
    }

    void aSignalClosesTheProgram() {
        QFETCH(QString, how);
        QFETCH(QString, faultWhenPrepared);
        QFETCH(bool, clearAtReady);
        QFETCH(bool, hangupIgnored);
        QFETCH(QList<int>, signalsAtReady);
        QFETCH(int, signalAtClosing);
        QFETCH(int, exitCode);
        QFETCH(QString, joint);
        QFETCH(QString, saysOnStderr);

        QtTestBench bench({"--joints", "0:3"});
        simkit::BusPeer peer(bench.sim().bus(0));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        runOffscreenIn(child, dir);
        const QDeadlineTimer deadline(kDeadlineMs);
        {
            const HangupIgnored ignored(hangupIgnored);
            child.start(CHILD_PROGRAM, {dir.filePath("global.ini"), QString::number(kNode), how});
        }
        QVERIFY(child.waitForStarted(int(deadline.remainingTime())));
        QByteArray output;
        if (how != "dialog") {
            if (!waitForSaid(child, output, "prepared", deadline))
                QFAIL(account(child, output).constData());
            if (!faultWhenPrepared.isEmpty()) fault(bench, faultWhenPrepared);
            child.write("go\n");
        }
        if (!waitForSaid(child, output, "ready", deadline))
            QFAIL(account(child, output).constData());
        if (clearAtReady) fault(bench, "clear");
        for (int signal : signalsAtReady) QCOMPARE(::kill(child.processId(), signal), 0);
        if (signalAtClosing != 0) {
            if (!waitForSaid(child, output, "closing", deadline))
                QFAIL(account(child, output).constData());
            QCOMPARE(::kill(child.processId(), signalAtClosing), 0);
        }

        QVERIFY(child.waitForFinished(int(deadline.remainingTime())));
        const QByteArray errors = child.readAllStandardError();
        if (exitCode < 0) {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), -exitCode);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY2(child.exitCode() == exitCode, errors.right(4000).constData());
        }
        QVERIFY2(errors.contains(saysOnStderr.toUtf8()), errors.right(4000).constData());
        if (joint == "stopped") QCOMPARE(jointValue(bench, kNode, 0x6040, 0), 7u);
        QCOMPARE(operationEnabled(bench, kNode), joint == "moving");
        // The read was abandoned: far from every row of the dictionary answered.
        if (how == "progress") QVERIFY(sdoAnswers(peer) < kDictionaryRows);
    }
};

VK_QTEST_MAIN(SignalTest)
#include "signal_test.moc"

// The program's shutdown after each control mode ran: a child process (shutdown_child) brings the
// managers up against this test's simulated joint, starts mode id 0..10 from the control panel
// (or only chooses the looping impedance mode, or asks for a node scan) and quits at once; the
// managers are shut down at its exit. The child must end with 0, and the joint must be stopped:
// control word 7 taken while the adapter was still open, the drive no longer operation enabled.
#include "childprocess.h"
#include "coretestsetup.h"

namespace {

constexpr quint8 kNode = 3;

}  // namespace

class ShutdownTest : public QObject {
    Q_OBJECT

private slots:
    void theProgramEndsWithTheJointStopped_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("how");
        const char* const names[] = {"profile position",
                                     "looping profile position",
                                     "profile velocity",
                                     "looping profile velocity",
                                     "profile torque",
                                     "interpolated position",
                                     "cyclic synchronous position",
                                     "cyclic synchronous velocity",
                                     "cyclic synchronous torque",
                                     "impedance",
                                     "looping impedance"};
        for (int mode = 0; mode <= 10; ++mode)
            QTest::newRow(names[mode]) << mode << QString("start");
        QTest::newRow("looping impedance chosen, never started") << 10 << QString("choose");
        QTest::newRow("a scan asked for at the end") << 0 << QString("scan");
    }

    void theProgramEndsWithTheJointStopped() {
        QFETCH(int, mode);
        QFETCH(QString, how);
        QtTestBench bench({"--joints", "0:3"});
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        runOffscreenIn(child, dir);
        child.start(CHILD_PROGRAM, {dir.filePath("global.ini"), QString::number(kNode),
                                    QString::number(mode), how});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, errors.right(4000).constData());
        if (how == "start") QCOMPARE(jointValue(bench, kNode, 0x6040, 0), 7u);
        QVERIFY(!operationEnabled(bench, kNode));
    }
};

VK_QTEST_MAIN(ShutdownTest)
#include "shutdown_test.moc"

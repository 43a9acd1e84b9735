// shutdown_child SETTINGS NODE MODE HOW: the program's life around one motion, ended as the program
// ends. It brings the managers up over the settings file SETTINGS, opens adapter 0 (a CANable
// adapter at 1000 kbit/s, the bench of the test that runs it) with joint NODE selected, shows the
// main window and then, by HOW: "start" chooses mode id MODE on the control panel (its page and
// loop box) and presses Send; "choose" only makes MODE the motor control's mode; "scan" asks for
// a node scan. Then the event loop is told to quit at once and the program closes down as its main
// does (startup::closeDown); the managers are destroyed at process exit. Exit 0 when all went as
// asked and nothing was reported, else the step that failed (the texts shown go to standard error).
#include <QCheckBox>
#include <QTimer>
#include <cstdio>

#include "connectdialog.h"
#include "controlmanager.h"
#include "controlpaneltestsupport.h"
#include "controlwidget.h"
#include "coretestsetup.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "mainwindow.h"
#include "qttestbench.h"
#include "sharedtables.h"
#include "startup.h"

namespace {

enum Status { kDone = 0, kUsage = 2, kNoStart = 3, kNoAdapter = 4, kNotRunning = 5, kReported = 6 };

int runProgram(const QString& settingsPath, int node, int mode, const QString& how) {
    ControlManager& control = ControlManager::getInstance();
    if (!control.init(settingsPath)) return kNoStart;
    // The joint answers every call: its answer counts however long a loaded machine kept the
    // call waiting for a core (the program's own 100 ms ran out under the sanitizers).
    setDriveTimeoutMs(kAnsweredCallMs);
    control.getSettings()->setValue(Keys::SDOParas::IsReadDict, false);
    if (!control.getDevManager()->open(DeviceParam{0, REVADIDA_DEV_CANABLE, 1000}))
        return kNoAdapter;
    control.getMotorMgr()->readMotorInfo(node);

    std::unique_ptr<ConnectDialog> dialog;
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (how == QLatin1String("start")) {
        auto* panel = window->findChild<ControlWidget*>();
        const ModePage where = pageOf(mode);
        choosePage(*panel, where.page);
        if (where.loopBox) widget<QCheckBox>(*panel, where.loopBox)->setChecked(true);
        QTest::mouseClick(widget<QAbstractButton>(*panel, "btnSend"), Qt::LeftButton);
        if (!control.getMotorCtl()->isRunning()) return kNotRunning;
    } else if (how == QLatin1String("choose")) {
        if (!control.getMotorCtl()->setMode(mode)) return kNotRunning;
    } else {
        control.getMotorMgr()->startScanning();
    }
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    startup::closeDown(dialog, window);
    return kDone;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return kUsage;
    // The application of the test programs: the scripted answerer and the recording presenter
    // installed until it goes, so that what the managers report while they are destroyed at
    // process exit goes to the log, as in the program.
    QtTestApp app(argc, argv);
    int status = runProgram(QString::fromLocal8Bit(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]),
                            QString::fromLatin1(argv[4]));
    const QStringList texts = recordingPresenter().texts();
    for (const QString& text : texts) std::fprintf(stderr, "%s\n", qPrintable(text));
    if (status == kDone && !texts.isEmpty()) status = kReported;
    return status;
}

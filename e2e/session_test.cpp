// End-to-end, in one process: the program's real start-up, main window and managers on the xcb
// platform (an X server of its own under xvfb-run), against vk_jointsim running as its own process
// (a private socket, VK_SIMBUS pointed at it) with joints 1 and 2 on a paced bus. The steps run in
// order, as a bench engineer works: connect through the connection dialog, the scan finding both
// joints, joint 2 selected in the menu bar, every parameter read, one changed and written, a
// profile position move seen reaching its target on the plot, the impedance (MIT) stream for a
// second, the administrator page behind the factory password, stop and close. Each step checks
// the widgets and what the simulated joint holds (asked through the simulator's control socket,
// "joint ... get INDEX:SUB"). Screenshots of the windows go to $E2E_ARTEFACTS.
//
// The control panel is still a placeholder: the motion steps drive the joint through the motion
// control core (IMotorCtl), as the panel's buttons will.
// TODO(control panel): drive profile position and MIT through the panel's widgets once it lands.
#include <sys/prctl.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <cmath>
#include <csignal>
#include <memory>

#include "allparaswidget.h"
#include "connectdialog.h"
#include "icustomplot.h"
#include "imotorctl.h"
#include "mainwindow.h"
#include "paramsmodel.h"
#include "paramsview.h"
#include "plotwidget.h"
#include "simbusclient.h"
#include "startup.h"
#include "windowtestsupport.h"

namespace {

using Event = ScriptedModal::Event;

constexpr int kJoint = 2;
// Generous bounds for a paced bus on a loaded machine.
constexpr int kStepTimeoutMs = 60000;
// How near the target a profile position move ends on the simulated motor, in counts (524288 a
// turn): the drive reports the target reached within its window.
constexpr int kPositionWindow = 500;

IMotorCtl* motorCtl() { return ControlManager::getInstance().getMotorCtl(); }

// The simulator's process, which ends with the test program also when a fatal failure ends that
// half-way.
class SimProcess : public QProcess {
protected:
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        socketPath = dir.filePath(QStringLiteral("sim.sock"));
        sim.setProcessChannelMode(QProcess::MergedChannels);
        sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/vk_jointsim"),
                  {QStringLiteral("--socket"), socketPath, QStringLiteral("--pcap"),
                   dir.filePath(QStringLiteral("bus.pcap")), QStringLiteral("--pacing"),
                   QStringLiteral("--joints"), QStringLiteral("0:1,2")});
        QVERIFY(sim.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += sim.readAllStandardOutput()).contains("listening on"),
                                 kStepTimeoutMs);
        qputenv("VK_SIMBUS", socketPath.toLocal8Bit());
        QVERIFY(control.connect(socketPath.toStdString()));
        artefacts = qEnvironmentVariable("E2E_ARTEFACTS", dir.filePath(QStringLiteral("shots")));
        QVERIFY(QDir().mkpath(artefacts));
    }

    void cleanupTestCase() {
        window.reset();
        dialog.reset();
        control.close();
        sim.terminate();
        sim.waitForFinished();
    }

    void connectsThroughTheDialog() {
        // The real start-up: the services, the connection dialog (confirmed with its defaults by a
        // click on the screen), the main window maximised.
        scriptedModal().answerDialog([this](QDialog& shown) {
            shown.show();
            if (!QTest::qWaitForWindowExposed(&shown)) return int(QDialog::Rejected);
            save(shown, "connect-dialog.png");
            QTest::mouseClick(child<QPushButton>(shown, "btnSubmit"), Qt::LeftButton);
            return shown.result();
        });
        const int started = startup::openWindows(
            [this] {
                ParamsModel::setBaseDirectory(dir.path());
                return ControlManager::getInstance().init(dir.filePath("global.ini"));
            },
            dialog, window);
        QCOMPARE(started, 0);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(devManager()->getDeviceState()->getState() != IDeviceState::Close);
        QCOMPARE(reply("adapter-list"), QString("bus 0 gsusb=in-use"));
    }

    void theScanFindsBothJoints() {
        QTRY_VERIFY_WITH_TIMEOUT(!motorMgr()->isScanning(), kStepTimeoutMs);
        QCOMPARE(motorMgr()->getAvailableMotors(), (QList<int>{1, 2}));
        auto* ids = child<QComboBox>(*window, "cbxID");
        QCOMPARE(ids->count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(devManager()->getDeviceState()->getState(),
                                  IDeviceState::Connected, kStepTimeoutMs);
    }

    void selectsJoint2() {
        auto* ids = child<QComboBox>(*window, "cbxID");
        ids->setFocus();
        QTest::keyClick(ids, Qt::Key_Down);  // the next joint, as the arrow key picks it
        QCOMPARE(ids->currentData().toInt(), kJoint);
        QTRY_COMPARE_WITH_TIMEOUT(motorMgr()->getCurrentId(), kJoint, kStepTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(devManager()->getDeviceState()->getState(),
                                  IDeviceState::Connected, kStepTimeoutMs);
        save(*window, "main-window.png");
    }

    void readsEveryParameter() {
        QTest::mouseClick(child<QToolButton>(*window, "btnLoad"), Qt::LeftButton);
        auto* page = window->findChild<AllParasWidget*>();
        QVERIFY(page && page->isVisible());
        QTest::mouseClick(child<QPushButton>(*page, "btnUpdate"), Qt::LeftButton);
        // The read blocks until every row is done; each row shows what the joint holds.
        for (const DictIndex& key :
             {DictIndex{0x6081, 0}, DictIndex{0x6083, 0}, DictIndex{0x1008, 0}})
            QCOMPARE(cellOf(*page, key, ParamsModel::CurrentColumn).toString(), joint(key));
        save(*window, "parameters.png");
    }

    void changesOneParameterAndWritesIt() {
        auto* page = window->findChild<AllParasWidget*>();
        const DictIndex velocity{0x6081, 0};
        const QString changed = QString::number(joint(velocity).toUInt() + 1234);
        ParamsView* view = page->findChild<ParamsView*>(QStringLiteral("tableView"));
        const QModelIndex cell = indexOf(*page, velocity, ParamsModel::NewValueColumn);
        view->scrollTo(cell);
        view->setCurrentIndex(cell);  // editing starts on the current item's change
        auto* edit = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, changed);
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(cell.data().toString(), changed);
        scriptedModal().clear();
        QTest::mouseClick(child<QPushButton>(*page, "btnWrite"), Qt::LeftButton);
        QCOMPARE(scriptedModal().events(Event::Type::Message).size(), 1);  // the report
        QCOMPARE(joint(velocity), changed);
    }

    void profilePositionReachesItsTargetOnThePlot() {
        QTest::mouseClick(child<QToolButton>(*window, "btnPlot"), Qt::LeftButton);
        auto* plot = window->findChild<PlotWidget*>();
        QVERIFY(plot && plot->isVisible());
        const int target = joint({0x6064, 0}).toInt() + 200000;
        QVERIFY(motorCtl()->setMode(ICtlMode::PP));
        QVERIFY(motorCtl()->start({{Keys::PP::TargetPos, float(target)},
                                   {Keys::PP::Vel, 400000.0f},
                                   {Keys::PP::Acc, 2000000.0f},
                                   {Keys::PP::Dec, 2000000.0f},
                                   {Keys::PP::IsRelative, false},
                                   {Keys::PP::IdImediately, true}}));
        QCOMPARE(joint({0x6061, 0}), QString("1"));
        // The joint reports the target reached (status word bit 10) at the target...
        QTRY_VERIFY_WITH_TIMEOUT(
            joint({0x6041, 0}).toUInt() & 0x400u &&
                std::abs(joint({0x6064, 0}).toInt() - target) <= kPositionWindow,
            kStepTimeoutMs);
        // ...and the plot's actual position arrives there too.
        QCPGraph* position = graph(*plot, QStringLiteral("[实际位置]"));
        QVERIFY(position);
        QTRY_VERIFY_WITH_TIMEOUT(
            !position->data()->isEmpty() &&
                std::abs((position->data()->constEnd() - 1)->value - target) <= kPositionWindow,
            kStepTimeoutMs);
        save(*window, "main-window-plot.png");
        QVERIFY(motorCtl()->stop());
    }

    void impedanceStreamForASecond() {
        const int before = joint({0x6064, 0}).toInt();
        QVERIFY(motorCtl()->setMode(ICtlMode::MIT));
        QVERIFY(motorCtl()->start({{Keys::MIT::Itpv, 2},
                                   {Keys::MIT::TargetPos, 1.0f},
                                   {Keys::MIT::Vel, 2.0f},
                                   {Keys::MIT::Acc, 10.0f},
                                   {Keys::MIT::Dec, 10.0f},
                                   {Keys::MIT::Tor, 0.5f},
                                   {Keys::MIT::KP, 100.0f},
                                   {Keys::MIT::KD, 2.0f}}));
        QCOMPARE(joint({0x6061, 0}), QString("11"));
        // The joint follows the stream: it moves, enabled (operation enabled: 0x27 of 0x6F).
        QElapsedTimer streaming;
        streaming.start();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(joint({0x6064, 0}).toInt() - before) > 1000,
                                 kStepTimeoutMs);
        QCOMPARE(joint({0x6041, 0}).toUInt() & 0x6Fu, 0x27u);
        QTRY_VERIFY_WITH_TIMEOUT(streaming.elapsed() >= 1000, kStepTimeoutMs);
        QVERIFY(motorCtl()->stop());
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        QVERIFY(motorCtl()->setMode(ICtlMode::PP));
    }

    void administratorPageWithTheFactoryPassword() {
        scriptedModal().answerDialog([](QDialog& shown) {
            shown.show();
            QTest::keyClicks(child<QLineEdit>(shown, "txtPswd"), QStringLiteral("wkzq"));
            QTest::mouseClick(child<QPushButton>(shown, "btnSubmit"), Qt::LeftButton);
            return shown.result();
        });
        QTest::mouseClick(child<QToolButton>(*window, "btnAdmin"), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>(*window, "stackedWidget")->currentIndex(),
                 int(MainWindow::Admin));
        save(*window, "admin.png");
    }

    void stopsAndCloses() {
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        click(*window, "btnClose");
        QCOMPARE(devManager()->getDeviceState()->getState(), IDeviceState::Close);
        QTRY_COMPARE_WITH_TIMEOUT(reply("adapter-list"), QString("bus 0 gsusb=free"),
                                  kStepTimeoutMs);
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
    }

private:
    // The joint's present value of an object, as the simulator reports it; "" when it cannot.
    QString joint(const DictIndex& key) {
        const QString text = QStringLiteral("joint bus=0 node=%1 get %2:%3")
                                 .arg(kJoint)
                                 .arg(key.index, 0, 16)
                                 .arg(key.subIndex, 0, 16);
        return reply(text).mid(3);
    }

    // The simulator's reply to a control text; "adapter-list" asks for the state of bus 0's
    // gs_usb adapter instead.
    QString reply(const QString& text) {
        if (text == QLatin1String("adapter-list")) {
            const auto buses = control.list();
            if (!buses || buses->empty()) return {};
            return QStringLiteral("bus 0 gsusb=%1")
                .arg(buses->front().gsUsb == simbus::GsUsbState::InUse  ? "in-use"
                     : buses->front().gsUsb == simbus::GsUsbState::Free ? "free"
                                                                        : "unplugged");
        }
        const auto answer = control.control(text.toStdString());
        return answer ? QString::fromStdString(*answer) : QString();
    }

    static QModelIndex indexOf(QWidget& page, const DictIndex& key, int column) {
        const QAbstractItemModel* shown =
            page.findChild<ParamsView*>(QStringLiteral("tableView"))->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, 0).data(Qt::UserRole).value<DictIndex>() == key)
                return shown->index(row, column);
        }
        return {};
    }
    static QVariant cellOf(QWidget& page, const DictIndex& key, int column) {
        return indexOf(page, key, column).data();
    }

    static QCPGraph* graph(PlotWidget& page, const QString& name) {
        for (int i = 0; i < page.plot()->graphCount(); ++i)
            if (page.plot()->graph(i)->name() == name) return page.plot()->graph(i);
        return nullptr;
    }

    void save(QWidget& shown, const char* name) {
        shown.grab().save(QDir(artefacts).filePath(QString::fromLatin1(name)));
    }

    QTemporaryDir dir;
    QString socketPath;
    QString artefacts;
    SimProcess sim;
    simbus::Client control;
    std::unique_ptr<ConnectDialog> dialog;
    std::unique_ptr<MainWindow> window;
};

VK_QTEST_MAIN(SessionTest)
#include "session_test.moc"

// End-to-end, in one process: the program's real start-up, main window and managers on the xcb
// platform (an X server of its own under xvfb-run), against vk_jointsim running as its own process
// (a private socket, VK_SIMBUS pointed at it) with joints 1 and 2 on a paced bus. The steps run in
// order, as a bench engineer works: connect through the connection dialog, the scan finding both
// joints (and the scripts' widget map, vk_uimap_tool, against the connected window), joint 2
// selected in the menu bar, every parameter read, one changed and written, a profile position
// move seen reaching its target on the plot, the impedance (MIT) stream for a second, the
// administrator page behind the factory password, stop and close. Each step checks
// the widgets and what the simulated joint holds (asked through the simulator's control socket,
// "joint ... get INDEX:SUB"). Screenshots of the windows go to $E2E_ARTEFACTS.
//
// The motion steps drive the joint through the control panel's widgets: its page, editors and
// Send button.
#include <sys/prctl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

#include "allparaswidget.h"
#include "connectdialog.h"
#include "controlwidget.h"
#include "icustomplot.h"
#include "imotorctl.h"
#include "mainwindow.h"
#include "paramsmodel.h"
#include "paramsview.h"
#include "plotwidget.h"
#include "simbusclient.h"
#include "startup.h"
#include "statusbar.h"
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

// The control panel on page (chosen in its combo box) with the editors given their texts, typed.
void fillControlPage(ControlWidget& panel, int page,
                     std::initializer_list<std::pair<const char*, const char*>> texts) {
    child<QComboBox>(panel, "cbxMode")->setCurrentIndex(page);
    for (const auto& text : texts) {
        auto* edit = child<QLineEdit>(panel, text.first);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text.second));
    }
}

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
        // The real start-up: the application style sheet, the services, the connection dialog
        // (confirmed with its defaults by a click on the screen), the main window maximised.
        QFile styleFile(startup::kStyleSheet);
        QVERIFY(startup::applyStyleSheet(*qApp, styleFile));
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

    // The places the shell scripts click (vk_uimap_tool's map of the main window, made at this
    // window's size) are where this connected window has its widgets: a map of a window laid out
    // otherwise puts the clicks beside the buttons.
    void theWidgetMapMatchesTheConnectedWindow() {
        // As the scripts find the window: its live displays show their values (the display
        // refresh runs every 300 ms), the status bar's value labels in their three lines.
        const auto* bar = window->findChild<StatusBar*>();
        QVERIFY(bar);
        QTRY_VERIFY_WITH_TIMEOUT(valuesShown(*bar), kStepTimeoutMs);
        QProcess mapper;
        mapper.setWorkingDirectory(dir.path());
        mapper.start(ownCopyOf(QStringLiteral("vk_uimap_tool")),
                     {QStringLiteral("%1x%2").arg(window->width()).arg(window->height())});
        QVERIFY(mapper.waitForFinished(kStepTimeoutMs));
        QVERIFY2(mapper.exitStatus() == QProcess::NormalExit && mapper.exitCode() == 0,
                 mapper.readAllStandardError().constData());
        QStringList misplaced;
        int compared = 0;
        for (const QString& line : QString::fromLocal8Bit(mapper.readAllStandardOutput())
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char(' '));
            if (fields.size() != 4 || fields[0] != QLatin1String("main")) continue;
            const QWidget* widget = shownNamed(*window, fields[1]);
            const QPoint mapped(fields[2].toInt(), fields[3].toInt());
            const QPoint centre =
                widget ? widget->mapTo(window.get(), widget->rect().center()) : QPoint(-1, -1);
            if (mapped != centre)
                misplaced << QStringLiteral("%1 mapped at (%2, %3), on the window at (%4, %5)")
                                 .arg(fields[1])
                                 .arg(mapped.x())
                                 .arg(mapped.y())
                                 .arg(centre.x())
                                 .arg(centre.y());
            ++compared;
        }
        QVERIFY2(compared > 0, "the map holds no widget of the main window");
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1String("; "))));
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
        auto* panel = window->findChild<ControlWidget*>();
        QVERIFY(panel && panel->isVisible());
        const QByteArray targetText = QByteArray::number(target);
        fillControlPage(*panel, 0,
                        {{"txtPP_pos", targetText.constData()},
                         {"txtPP_vel", "400000"},
                         {"txtPP_accVel", "2000000"},
                         {"txtPP_decVel", "2000000"}});
        QVERIFY(!child<QCheckBox>(*panel, "cbxIsRelativePos")->isChecked());
        QVERIFY(child<QCheckBox>(*panel, "cbxIsImmediately")->isChecked());
        QTest::mouseClick(child<QPushButton>(*panel, "btnSend"), Qt::LeftButton);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        QCOMPARE(child<QPushButton>(*panel, "btnSend")->text(), QString("停止"));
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
        QTest::mouseClick(child<QPushButton>(*panel, "btnSend"), Qt::LeftButton);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
    }

    void impedanceStreamForASecond() {
        const int before = joint({0x6064, 0}).toInt();
        auto* panel = window->findChild<ControlWidget*>();
        QVERIFY(panel);
        // The MIT page puts the working mode to Mit.
        fillControlPage(*panel, 7,
                        {{"txtTP_ipv", "2"},
                         {"txtTP_pos", "1"},
                         {"txtTP_vel", "2"},
                         {"txtTP_acc", "10"},
                         {"txtTP_Dec", "10"},
                         {"txtTP_cur", "0.5"},
                         {"txtTP_kp", "100"},
                         {"txtTP_kd", "2"}});
        QCOMPARE(ControlManager::getInstance().getPDOManager()->getWorkingMode()->getMode(),
                 IWorkingMode::Mit);
        QTest::mouseClick(child<QPushButton>(*panel, "btnSend"), Qt::LeftButton);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Run);
        QCOMPARE(motorCtl()->getMode()->getModeId(), int(ICtlMode::MIT));
        QCOMPARE(joint({0x6061, 0}), QString("11"));
        // The joint follows the stream: it moves, enabled (operation enabled: 0x27 of 0x6F).
        QElapsedTimer streaming;
        streaming.start();
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(joint({0x6064, 0}).toInt() - before) > 1000,
                                 kStepTimeoutMs);
        QCOMPARE(joint({0x6041, 0}).toUInt() & 0x6Fu, 0x27u);
        QTRY_VERIFY_WITH_TIMEOUT(streaming.elapsed() >= 1000, kStepTimeoutMs);
        QTest::mouseClick(child<QPushButton>(*panel, "btnSend"), Qt::LeftButton);
        QCOMPARE(motorCtl()->getState()->getState(), ICtlState::Stop);
        // Back on the first page, in the Master working mode.
        child<QComboBox>(*panel, "cbxMode")->setCurrentIndex(0);
        QCOMPARE(ControlManager::getInstance().getPDOManager()->getWorkingMode()->getMode(),
                 IWorkingMode::Master);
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
                .arg(QLatin1String(simbus::gsUsbStateName(buses->front().gsUsb)));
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

    // The widget of that name that the window shows (a name may also be used on a hidden page);
    // nullptr when there is none.
    static const QWidget* shownNamed(const QWidget& window, const QString& name) {
        for (const QWidget* widget : window.findChildren<QWidget*>(name))
            if (widget->isVisibleTo(&window)) return widget;
        return nullptr;
    }

    // The status bar has value labels beside its four fixed ones, and every label shows its text
    // whole (the bar has been laid out for it).
    static bool valuesShown(const StatusBar& bar) {
        const QList<QLabel*> labels = bar.findChildren<QLabel*>();
        return labels.size() > 4 &&
               std::all_of(labels.begin(), labels.end(), [](const QLabel* label) {
                   return !label->text().isEmpty() &&
                          label->height() >= label->minimumSizeHint().height();
               });
    }

    // A program of this one's directory copied into a directory of its own, with the suite's
    // libraries beside it: a program keeps its files beside itself.
    QString ownCopyOf(const QString& program) {
        const QDir bin(QCoreApplication::applicationDirPath());
        const QDir own(dir.filePath(program));
        if (!own.exists()) {
            QDir().mkpath(own.path());
            QFile::copy(bin.filePath(program), own.filePath(program));
            for (const QFileInfo& library :
                 bin.entryInfoList({QStringLiteral("*.so*")}, QDir::Files))
                QFile::link(library.absoluteFilePath(), own.filePath(library.fileName()));
        }
        return own.filePath(program);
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

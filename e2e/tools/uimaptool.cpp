// vk_uimap_tool [WIDTHxHEIGHT]: the widget map (uimap.h) of VarkonCanOpenTool's connection
// dialog ("connect") and main window ("main"; each page of its page area as "page<N>", N the
// page's index) at that size, built after the program's own start-up: its style sheet, the
// application services, the dialog shown as it is exec'd.
//
// Scripts click the dialog before the program connects and the main window after it has: the
// dialog is mapped unconnected, the main window connected to a joint, as the program is when its
// connection dialog was confirmed with its defaults. The connected window is laid out otherwise:
// its status bar shows a value label of three lines per mapped object, one line more than the
// unconnected bar, so everything anchored to the foot of the page area sits higher. The joint is
// simulated joint 1 on a bench of this process alone (through the simulated-only ZLG adapter
// kind, so neither the bus of the program being operated nor a real adapter is touched), and the
// settings are a fresh file of this run: the program's defaults. No scan is run: the manager is
// handed the outcome of a scan that found the joint, and lists and selects it as after a scan. A
// scan takes only the answers of its fixed window, which a loaded machine can miss, and a map
// without a joint is of no use.
#include <QApplication>
#include <QFile>
#include <QList>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "appmanagers.h"
#include "connectdialog.h"
#include "mainwindow.h"
#include "revadida.h"
#include "startup.h"
#include "tarvo_log.h"
#include "testbench.h"
#include "uimap.h"

namespace {

constexpr int kJoint = 1;
constexpr int kBitRateKbps = 1000;
// The suite's loggers write to standard output, where the map goes: they keep their warnings and
// errors only (a connection that fails still says why, and its map is not used).
constexpr const char* kLoggers[] = {"app", "revadida", "candrv", "canable"};

void quietLoggers() {
    for (const char* name : kLoggers)
        tarvo::LoggerManager::instance()->getLogger(name)->setLevel(tarvo::LogLevel::WARN);
}

// Opens the bench's adapter, as the confirmed dialog does, then the scan's outcome.
bool connect() {
    if (!app::devManager()->open(DeviceParam{0, REVADIDA_DEV_ZLG_CANFD, kBitRateKbps})) {
        qWarning("vk_uimap_tool: the simulated adapter did not open");
        return false;
    }
    emit app::motorMgr()->scanningFinished(QList<int>{kJoint});
    if (app::deviceState() == IDeviceState::Connected) return true;
    qWarning("vk_uimap_tool: the simulated joint was not connected");
    return false;
}

// Each live display shows its value at once, as the next tick of the display refresh would.
void refreshDisplays() {
    for (IShowItemInterface* item : app::showItemManager()->items()) item->refresh();
}

int mapWindows(const QSize& mainSize) {
    {
        ConnectDialog dialog;
        uimap::show(dialog, QSize());
        uimap::print(dialog, QStringLiteral("connect"), dialog);
    }
    MainWindow window;
    if (!connect()) return 1;
    refreshDisplays();
    uimap::show(window, mainSize);
    uimap::print(window, QStringLiteral("main"), window);
    auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (!pages) return 1;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        uimap::print(*pages->widget(page), QStringLiteral("page%1").arg(page), window);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quietLoggers();
    QFile styleFile(startup::kStyleSheet);
    startup::applyStyleSheet(app, styleFile);
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) return 1;
    simkit::TestBench bench({"--joints", "0:1"});
    if (!ControlManager::getInstance().init(settingsDir.filePath(QStringLiteral("global.ini"))))
        return 1;
    const int status = mapWindows(uimap::sizeArgument(argc, argv));
    // The adapter is released before the bench goes.
    ControlManager::getInstance().shutdown();
    return status;
}

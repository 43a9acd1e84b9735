// VarkonCanOpenTool: greets the log, creates the application with the real dialogs at the modal
// seam and the warning box as the error presenter, installs the translation and the style sheet
// when they are there, brings the services up, lets the user connect, shows the main window,
// runs the event loop and then shuts the services down. SIGTERM, SIGINT and SIGHUP end it as
// closing its window does. No options of its own; -1 when the services do not start, 1 when a
// signal ended it and the stop of a motion was not confirmed.
#include <QApplication>
#include <QFile>
#include <QTranslator>
#include <memory>

#include "connectdialog.h"
#include "controlmanager.h"
#include "mainwindow.h"
#include "programseams.h"
#include "quitsignals.h"
#include "startup.h"
#include "tarvo_log.h"

int main(int argc, char* argv[]) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS() << "welcome!";

    QApplication app(argc, argv);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &startup::closeOnSignal);
    ProgramSeams seams;
    QTranslator translator;
    startup::installTranslation(app, translator, QCoreApplication::applicationDirPath());
    QFile styleFile(startup::kStyleSheet);
    startup::applyStyleSheet(app, styleFile);

    std::unique_ptr<ConnectDialog> dialog;
    std::unique_ptr<MainWindow> window;
    const int started =
        startup::openWindows([] { return ControlManager::getInstance().init(); }, dialog, window);
    if (started != 0) return started;
    // The event loop, then the managers shut down while the joint library is whole: a motion
    // still running is stopped on its joint before the adapter is released. What they report goes
    // to the boxes, after a signal to the log and standard error. Then destroyed in reverse
    // order: the seams, the quit signals (their former actions back), style sheet file,
    // translator, application.
    return startup::runUntilClosed(dialog, window);
}

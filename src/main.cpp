// VarkonCanOpenTool: greets the log, creates the application with the real dialogs at the modal
// seam and the warning box as the error presenter, installs the translation and the style sheet
// when they are there, brings the services up, lets the user connect, shows the main window,
// runs the event loop and then shuts the services down. No options of its own; -1 when the
// services do not start.
#include <QApplication>
#include <QFile>
#include <QTranslator>
#include <memory>

#include "connectdialog.h"
#include "controlmanager.h"
#include "mainwindow.h"
#include "modalerrorpresenter.h"
#include "modalforqt.h"
#include "startup.h"
#include "tarvo_log.h"

namespace {

// The real dialogs and the warning box, installed for main's lifetime; the ControlManager
// outlives main, so what it reports while it shuts down goes to the log.
class RealSeams {
public:
    RealSeams() {
        IModal::install(&modal_);
        IErrorPresenter::install(&presenter_);
    }
    ~RealSeams() {
        IErrorPresenter::install(nullptr);
        IModal::install(nullptr);
    }
    RealSeams(const RealSeams&) = delete;
    RealSeams& operator=(const RealSeams&) = delete;

private:
    ModalForQt modal_;
    ModalErrorPresenter presenter_;
};

}  // namespace

int main(int argc, char* argv[]) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS() << "welcome!";

    QApplication app(argc, argv);
    RealSeams seams;
    QTranslator translator;
    startup::installTranslation(app, translator, QCoreApplication::applicationDirPath());
    QFile styleFile(startup::kStyleSheet);
    startup::applyStyleSheet(app, styleFile);

    std::unique_ptr<ConnectDialog> dialog;
    std::unique_ptr<MainWindow> window;
    const int started =
        startup::openWindows([] { return ControlManager::getInstance().init(); }, dialog, window);
    if (started != 0) return started;
    const int status = app.exec();
    // The managers are shut down here, while the joint library is whole: a motion still running
    // is stopped on its joint before the adapter is released. What they report goes to the boxes.
    startup::closeDown(dialog, window);
    // Destroyed in reverse order: style sheet file, translator, application.
    return status;
}

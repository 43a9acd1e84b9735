#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>
#include <cstdio>

#include "connectdialog.h"
#include "controlmanager.h"
#include "imodal.h"
#include "mainwindow.h"
#include "quitsignals.h"
#include "runningmotions.h"
#include "tarvo_log.h"
#include "unattendedmodal.h"

namespace {

// The quit signal closeOnSignal took; 0 while none.
int quitSignal = 0;
// At namespace scope: it outlives the managers, which are destroyed at process exit.
UnattendedModal unattendedModal;

constexpr int kMotionNotStopped = 1;

// The joints whose stop was not confirmed, in the log and on standard error; the exit status.
int reportUnstopped() {
    const QList<Joint> moving = RunningMotions::instance().joints();
    for (const Joint& joint : moving) {
        const QByteArray text =
            QStringLiteral("closing on %1: %2")
                .arg(QuitSignals::name(quitSignal), RunningMotions::unconfirmedStop(joint))
                .toUtf8();
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS() << text.constData();
        std::fprintf(stderr, "VarkonCanOpenTool: %s\n", text.constData());
    }
    return moving.isEmpty() ? 0 : kMotionNotStopped;
}

}  // namespace

namespace startup {

bool installTranslation(QCoreApplication& app, QTranslator& translator, const QString& programDir) {
    if (!translator.load(programDir + kTranslationFile)) return false;
    return app.installTranslator(&translator);
}

bool applyStyleSheet(QApplication& app, QFile& styleFile) {
    if (!styleFile.open(QIODevice::ReadOnly)) return false;
    // A QByteArray always ends in a zero byte: the text stops at the first one.
    app.setStyleSheet(QString::fromUtf8(styleFile.readAll().constData()));
    return true;
}

int openWindows(const std::function<bool()>& initServices, std::unique_ptr<ConnectDialog>& dialog,
                std::unique_ptr<MainWindow>& window) {
    if (!initServices()) {
        IModal::instance().message(
            IModal::Kind::Warning, nullptr, QCoreApplication::translate("main", "提示"),
            QCoreApplication::translate("main", "初始化失败!请重新启动应用程序!"),
            QMessageBox::Yes);
        return -1;
    }
    dialog = std::make_unique<ConnectDialog>();
    IModal::instance().exec(*dialog);
    if (quitSignal != 0) return 0;

    window = std::make_unique<MainWindow>();
    window->showMaximized();
    return 0;
}

void closeOnSignal(int signalNumber) {
    if (quitSignal != 0) return;
    quitSignal = signalNumber;
    LOG_Helper("app", tarvo::LogLevel::INFO, __FILE__, __LINE__).getSS()
        << "closing on " << QuitSignals::name(signalNumber).toStdString();
    IModal::install(&unattendedModal);
    // A window that refuses to close is left open rather than asked again and again.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) break;
    }
    QCoreApplication::exit(0);
}

int runUntilClosed(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window) {
    const int status = quitSignal == 0 ? QApplication::exec() : 0;
    if (quitSignal != 0 && window) window->close();
    closeDown(dialog, window);
    return quitSignal == 0 ? status : reportUnstopped();
}

void closeDown(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window) {
    window.reset();
    dialog.reset();
    ControlManager::getInstance().shutdown();
}

}  // namespace startup

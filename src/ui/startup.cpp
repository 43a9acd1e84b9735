#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include "connectdialog.h"
#include "controlmanager.h"
#include "imodal.h"
#include "mainwindow.h"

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

    window = std::make_unique<MainWindow>();
    window->showMaximized();
    return 0;
}

void closeDown(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window) {
    window.reset();
    dialog.reset();
    ControlManager::getInstance().shutdown();
}

}  // namespace startup

// vk_uimap_tool [WIDTHxHEIGHT]: the widget map (uimap.h) of VarkonCanOpenTool's connection
// dialog ("connect") and main window ("main"; each page of its page area as "page<N>", N the
// page's index) at that size, built after the program's own start-up: its style sheet, the
// application services, the dialog shown as it is exec'd.
#include <QApplication>
#include <QFile>
#include <QStackedWidget>

#include "connectdialog.h"
#include "controlmanager.h"
#include "mainwindow.h"
#include "startup.h"
#include "uimap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFile styleFile(startup::kStyleSheet);
    startup::applyStyleSheet(app, styleFile);
    if (!ControlManager::getInstance().init()) return 1;
    {
        ConnectDialog dialog;
        uimap::show(dialog, QSize());
        uimap::print(dialog, QStringLiteral("connect"), dialog);
    }
    MainWindow window;
    uimap::show(window, uimap::sizeArgument(argc, argv));
    uimap::print(window, QStringLiteral("main"), window);
    auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (!pages) return 1;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        uimap::print(*pages->widget(page), QStringLiteral("page%1").arg(page), window);
    }
    return 0;
}

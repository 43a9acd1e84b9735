// vk_uimap_monitor: the widget map (uimap.h) of VarkonCanableTool's window ("monitor"), built
// as the program's main builds it: its style sheet and its size.
#include <QApplication>
#include <QFile>

#include "mainwindow.h"
#include "uimap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(canabletool);
    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(style.readAll().constData()));
    }
    MainWindow window;
    window.resize(1680, 622);
    uimap::show(window, false);
    uimap::print(window, QStringLiteral("monitor"), window);
    return 0;
}

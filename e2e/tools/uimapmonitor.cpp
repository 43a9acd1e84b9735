// vk_uimap_monitor [WIDTHxHEIGHT]: the widget map (uimap.h) of VarkonCanableTool's window
// ("monitor") at that size (default the program's own), built as the program's main builds it.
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
    const QSize size = uimap::sizeArgument(argc, argv);
    uimap::show(window, size.isValid() ? size : QSize(1680, 622));
    uimap::print(window, QStringLiteral("monitor"), window);
    return 0;
}

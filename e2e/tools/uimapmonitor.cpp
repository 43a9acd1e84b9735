// vk_uimap_monitor [WIDTHxHEIGHT]: the widget map (uimap.h) of VarkonCanableTool's window
// ("monitor") at that size (default the program's own), built as the program's main builds it.
#include <QApplication>

#include "mainwindow.h"
#include "monitorstyle.h"
#include "uimap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    applyMonitorStyle(app);
    MainWindow window;
    const QSize size = uimap::sizeArgument(argc, argv);
    uimap::show(window, size.isValid() ? size : monitorWindowSize());
    uimap::print(window, QStringLiteral("monitor"), window);
    return 0;
}

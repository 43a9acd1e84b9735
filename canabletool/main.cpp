// VarkonCanableTool: the bus monitor program. Applies its style sheet and shows the one window.
#include <QApplication>

#include "mainwindow.h"
#include "monitorstyle.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    applyMonitorStyle(app);
    MainWindow window;
    window.resize(monitorWindowSize());
    window.show();
    return app.exec();
}

// VarkonCanableTool: the bus monitor program. Applies its style sheet and shows the one window.
#include <QApplication>
#include <QFile>

#include "mainwindow.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(canabletool);
    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(style.readAll().constData()));
    }
    MainWindow window;
    window.resize(1680, 622);
    window.show();
    return app.exec();
}

/*
 * Registers the resources, then applies the style sheet; if the sheet cannot be opened, the
 * default look stays.
 */
#include "monitorstyle.h"

#include <QApplication>
#include <QFile>

void applyMonitorStyle(QApplication& app) {
    Q_INIT_RESOURCE(canabletool);
    QFile style(QStringLiteral(":/style.qss"));
    if (style.open(QIODevice::ReadOnly)) {
        app.setStyleSheet(QString::fromUtf8(style.readAll().constData()));
    }
}

#include "uimap.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace uimap {

namespace {

// The kinds of widget a script clicks or types into.
bool operable(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTabBar*>(widget);
}

}  // namespace

void show(QWidget& window, bool maximised) {
    if (maximised) {
        window.showMaximized();
    } else {
        window.show();
    }
    if (!QTest::qWaitForWindowExposed(&window, 20000)) qFatal("the window was not shown");
    // The size the window settles at: a window manager may maximise it after it is shown.
    QSize size;
    do {
        size = window.size();
        QTest::qWait(200);
    } while (window.size() != size);
}

void print(const QWidget& part, const QString& label, const QWidget& window) {
    QCoreApplication::processEvents();
    for (const QWidget* widget : part.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || !operable(widget) || !widget->isVisibleTo(&window))
            continue;
        const QPoint centre = widget->mapTo(&window, widget->rect().center());
        std::printf("%s %s %d %d\n", qPrintable(label), qPrintable(widget->objectName()),
                    centre.x(), centre.y());
    }
    std::fflush(stdout);
}

}  // namespace uimap

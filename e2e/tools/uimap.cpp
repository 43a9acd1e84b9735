/*
 * Helpers that a map program calls in order. sizeArgument reads the requested size, and show puts
 * the window on screen and waits until its size stops changing. print then writes one line per
 * operable, named, visible widget under a part, with the widget's centre given in the window's
 * coordinates and each part's lines flushed together.
 */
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
    // Subclasses count too, so push buttons, check boxes and tool buttons all pass as
    // QAbstractButton.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTabBar*>(widget);
}

}  // namespace

QSize sizeArgument(int argc, char** argv) {
    if (argc < 2) return {};
    // "1280x720" gives QSize(1280, 720); any other count of 'x'-separated parts gives the default,
    // invalid size.
    const QStringList parts = QString::fromLocal8Bit(argv[1]).split(QLatin1Char('x'));
    if (parts.size() != 2) return {};
    return QSize(parts[0].toInt(), parts[1].toInt());
}

void show(QWidget& window, const QSize& size) {
    if (size.isValid()) window.resize(size);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000)) qFatal("the window was not shown");
    // The size the window settles at: a window manager may change it after it is shown.
    QSize settled;
    // Each pass waits 200 ms, and the loop ends only when the size is unchanged across one wait.
    do {
        settled = window.size();
        QTest::qWait(200);
    } while (window.size() != settled);
}

void print(const QWidget& part, const QString& label, const QWidget& window) {
    // Pending events are handled first, so a page just made current is laid out before positions
    // are read.
    QCoreApplication::processEvents();
    for (const QWidget* widget : part.findChildren<QWidget*>()) {
        // Visibility is judged relative to the window, so widgets on pages that are not current
        // are skipped.
        if (widget->objectName().isEmpty() || !operable(widget) || !widget->isVisibleTo(&window))
            continue;
        // A 80x30 widget at (10, 20) in the window has rect centre (39, 14) and prints as 49 34.
        const QPoint centre = widget->mapTo(&window, widget->rect().center());
        std::printf("%s %s %d %d\n", qPrintable(label), qPrintable(widget->objectName()),
                    centre.x(), centre.y());
    }
    std::fflush(stdout);
}

}  // namespace uimap

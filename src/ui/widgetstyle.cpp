/*
 * Re-applies a widget's style sheet, and paints a widget's style-sheet background through its own
 * style.
 */
#include "widgetstyle.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace widgetstyle {

void reapplyStyleSheet(QWidget* widget) {
    // The text is copied before clearing, since the clear discards it.
    const QString sheet = widget->styleSheet();
    widget->setStyleSheet(QString());
    widget->setStyleSheet(sheet);
}

void paintBackground(QWidget* widget) {
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

}  // namespace widgetstyle

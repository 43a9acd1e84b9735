/*
 * Gives the monitor table a right-click menu of checkable column entries, opened from the header
 * and the cells alike, and fits the column widths to each new view width.
 */
#include "mytableview.h"

#include <QAction>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>

#include "imodal.h"
#include "monitorcolumns.h"

MyTableView::MyTableView(QWidget* parent) : QTableView(parent), menu(new QMenu(this)) {
    const auto& columns = monitorColumns();
    for (int i = 0; i < columns.size(); ++i) {
        auto* action = new QAction(columns[i].name, this);
        // The column index travels with the action, so one slot serves every entry; all start
        // checked because every column starts shown.
        action->setProperty("IDX", i);
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::triggered, this, &MyTableView::actionSlot);
        menu->addAction(action);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &MyTableView::menuSlot);
    connect(this, &QWidget::customContextMenuRequested, this, &MyTableView::menuSlot);
}

// The menu opens at the global cursor position; the point the signal passes is not used.
void MyTableView::menuSlot(const QPoint&) { IModal::instance().exec(*menu, QCursor::pos()); }

void MyTableView::actionSlot(bool checked) {
    const QObject* action = sender();
    if (!action) return;
    setColumnHidden(action->property("IDX").toInt(), !checked);
}

void MyTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Widths are set again after every resize, so widths dragged by hand last only until the next
    // one; hidden columns get theirs too.
    const QVector<int> widths = monitorColumnWidths(event->size().width());
    for (int i = 0; i < widths.size(); ++i) setColumnWidth(i, widths[i]);
}

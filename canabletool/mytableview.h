// MyTableView: the bus monitor's table view (tbReceive of the main window's form). It keeps the
// column widths in the fixed proportions of monitorColumns whenever it or its viewport is
// resized, and shows or hides columns through a menu of check items that a right click on the
// header or the body opens at the mouse cursor (through the modal seam).
//
// Threads: the GUI thread.
#pragma once

#include <QTableView>

class QMenu;

class MyTableView : public QTableView {
    Q_OBJECT

public:
    explicit MyTableView(QWidget* parent = nullptr);

public slots:
    // Runs the column menu at the mouse cursor; the request's point is not used.
    void menuSlot(const QPoint& pos);
    // Shows or hides the column of the sending action (its "IDX" property).
    void actionSlot(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QMenu* menu;
};

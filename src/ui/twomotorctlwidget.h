// TwoMotorCtlWidget: the two-motor panel: a tab per joint, each a MotorItemWidget with a motor
// manager and a motor control of its own, so the two tabs drive different node ids (1 and 2 at
// first) with independent control states over the program's open adapter. The main window does
// not show it. Closing the panel stops the motion of each page on its own joint.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;

class TwoMotorCtlWidget : public QWidget {
    Q_OBJECT
public:
    explicit TwoMotorCtlWidget(QWidget* parent = nullptr);

protected:
    // Stops every page's running motion (a failed stop is reported by the page), then closes.
    void closeEvent(QCloseEvent* event) override;

private:
    QHBoxLayout* horizontalLayout = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
};

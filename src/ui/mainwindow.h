// MainWindow: the one top-level window of VarkonCanOpenTool: the menu bar across the top, the
// column of page buttons on the left, the six pages (live plot, basic, all and custom
// parameters, debug, administrator) beside the right-hand column, and the status bar at the
// foot. The current page's button carries the property "selected". The administrator page asks
// for the password once per run; a zero-point button makes the joint's current position its zero
// (disabled while a motion runs).
//
// Closing the window stops every running motion on its own joint (RunningMotions) while the
// adapter is still open; a stop that fails is reported by its mode and the window closes all the
// same. The managers are shut down after the event loop, at process exit (ControlManager).
//
// Created by the start-up after ControlManager::init (the pages reach the managers as they are
// built), without parent.
//
// Threads: GUI thread.
#pragma once

#include <QMainWindow>
#include <memory>

class AdminWidget;
class AllParasWidget;
class BasicParasWidget;
class CustomParasWidget;
class DebugWidget;
class MenuBar;
class PlotWidget;
class QButtonGroup;
class RightWidget;
class StatusBar;

namespace Ui {
class MainWindow;
}

// "VarkonCanOpenTool(RJ)_V<yy><mm><dd>" from a date in the form of the compiler's __DATE__
// ("Nov  6 2025"); "_V000000" when it does not split into three parts, month 00 for a month name
// it does not know, 0 for a number that does not read.
QString buildWindowTitle(const QString& buildDate);
// The title from the program's own build date.
QString buildWindowTitle();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The pages' indexes in the page area, which are their buttons' ids.
    enum Page { Plot, BasicParas, AllParas, CustomParas, Debug, Admin, PageCount };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

public slots:
    // Shows page id and marks its button; the administrator page only once the password has been
    // accepted in this run (a rejected dialog changes nothing).
    void changeCurrentOption(int id);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Reports the outcome in a box; the joint is addressed whatever the device state.
    void on_btnSetOriginalPoint_clicked();
    void updateMotionLock();

private:
    std::unique_ptr<Ui::MainWindow> ui;
    RightWidget* rightWidget = nullptr;
    BasicParasWidget* basicParasWidget = nullptr;
    PlotWidget* plotWidget = nullptr;
    AllParasWidget* allParasWidget = nullptr;
    CustomParasWidget* customParasWidget = nullptr;
    DebugWidget* debugWidget = nullptr;
    AdminWidget* adminWidget = nullptr;
    QButtonGroup* buttonGroup = nullptr;
    MenuBar* menuBar = nullptr;
    StatusBar* statusBar = nullptr;
};

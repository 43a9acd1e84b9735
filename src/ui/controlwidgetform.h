// ControlWidgetForm: the form of the control panel, built in code with the object names and texts
// of its design: the title "基本模式", the mode combo, one page of set-point editors per control
// page (laid out from the field table of modeparamfields.h), the Send and Update buttons and below
// them the line naming the joint that moves, with the panel's style sheet. Texts are translated in
// the context "ControlWidget". Setting the form up ends with page 0 current and the panel's slots
// connected to the widgets by name.
//
// Threads: GUI thread.
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

class ControlWidgetForm {
public:
    // Builds the widgets on panel (which owns them).
    void setupUi(QWidget* panel);

    // The panel's descendant of that name; nullptr when there is none.
    template <class W>
    W* find(const char* name) const {
        return panel_->findChild<W*>(QLatin1String(name));
    }

    QComboBox* cbxMode = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnUpdate = nullptr;
    // Which joint moves while a motion runs; empty otherwise.
    QLabel* lbMotionJoint = nullptr;

private:
    QWidget* panel_ = nullptr;
};

// MotorItemWidgetForm: the form of one page of the two-motor panel, built in code with the object
// names and texts of its design: the node id box, the checkable group "往复运动" with the loop
// count and the message line, the first and second target's editors, the two profile check boxes
// and the Send and Update buttons. Texts are translated in the context "MotorItemWidget".
// Setting the form up ends with the page's slots connected to the widgets by name.
//
// Threads: GUI thread.
#pragma once

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

class MotorItemWidgetForm {
public:
    // Builds the widgets on page (which owns them).
    void setupUi(QWidget* page);

    QSpinBox* spxID = nullptr;
    QGroupBox* gpxLoop = nullptr;
    QSpinBox* spxLoopCnt = nullptr;
    QLabel* lbInfo = nullptr;
    QLineEdit* txtPP_pos = nullptr;
    QLineEdit* txtPP_pos_2 = nullptr;
    QLineEdit* txtPP_accVel = nullptr;
    QLineEdit* txtPP_accVel_2 = nullptr;
    QLineEdit* txtPP_decVel = nullptr;
    QLineEdit* txtPP_decVel_2 = nullptr;
    QLineEdit* txtPP_vel = nullptr;
    QLineEdit* txtPP_vel_2 = nullptr;
    QCheckBox* cbxIsRelativePos = nullptr;
    QCheckBox* cbxIsImmediately = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnUpdate = nullptr;
};

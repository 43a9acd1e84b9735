// AdminWidget: the administrator (factory) page of the main window, shown behind the password
// dialog. One-shot service commands on the current joint of the open adapter, each a short fixed
// sequence of synchronous SDO transfers (100 ms time-out each) run when its button is clicked:
// encoder offset and zero point across a power cycle (firmware up to V141), encoder alignment
// (from V142), the production date code "1yyMMdd", and the verification of the joint's torque
// data, loop gains and (for RJ08 joints of hardware "V2.0CANFD") MIT limits.
//
// A command stops at its first failed transfer with its own message; what it did before stays
// done. Values typed into or left in the fields ("--" after a failed read) are written only when
// they are whole numbers that fit; otherwise a warning says so and nothing is sent. Message boxes
// go through IModal. The page keeps no state but its fields.
//
// Threads: GUI thread; every command blocks it for its transfers (the position record 500 ms
// more).
#pragma once

#include <QWidget>

class AdminWidgetForm;

class AdminWidget : public QWidget {
    Q_OBJECT
public:
    explicit AdminWidget(QWidget* parent = nullptr);
    ~AdminWidget() override;

private slots:
    void on_btnRead_clicked();
    void on_btnWrite_clicked();
    void on_btnReadOffset_clicked();
    void on_btnRecord_clicked();
    void on_btnResetOriginalPoint_clicked();
    void on_btnRead607c_clicked();
    void on_btnWriteDate_clicked();
    void on_btnReadDate_clicked();
    void on_btnAlign_clicked();
    void on_btnReadAlignRes_clicked();
    void on_btnSave_clicked();
    void on_btnClear_clicked();
    void on_btnVertifyParam_clicked();

private:
    // A warning or information box with the translated text and a Yes button.
    void warn(const char* text);
    void inform(const char* text);
    void inform(const QString& text);
    // True, after a warning with failureText, when status is not 0.
    bool failed(int status, const char* failureText);

    AdminWidgetForm* ui;
};

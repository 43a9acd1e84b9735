// AdminVertifyDialog: the password dialog in front of the administrator page. The main window
// runs it modally (through IModal) and shows the page when it ends Accepted; a wrong password
// shows "密码错误!" and leaves the dialog open, Cancel, Escape and the close button end it
// Rejected. The password is checked by adminpassword::verify against the program's settings; the
// typed text is never shown or logged. Widgets built in code, texts translated in the context
// "AdminVertifyDialog".
//
// Threads: GUI thread.
#pragma once

#include <QDialog>

class AdminVertifyDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminVertifyDialog(QWidget* parent = nullptr);
    ~AdminVertifyDialog() override;

private slots:
    void on_btnSubmit_clicked();
    void on_btnCancel_clicked();

private:
    struct Ui;
    Ui* ui;
};

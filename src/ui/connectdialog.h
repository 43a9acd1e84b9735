// ConnectDialog: where the user chooses how the program works with the bus and opens the CAN
// adapter: the PDO working mode, whether the joint's dictionary is read on connecting, the PDO
// sampling period and trigger way, the plot's refresh interval and retention time, the adapter
// kind and the bit rate. It is preset from the managers' current state. Confirming stores the
// choices, switches the working mode (all of which stays when the open fails), opens adapter 0
// and, when it opened, closes the dialog and starts the node scan (not while a motion runs: the
// adapter was opened again after it was lost under the motion, and a scan would choose the
// current joint under it); a failed open is reported and the dialog stays for another try.
// Cancel changes nothing.
//
// Run modally through the modal seam; it never reports acceptance, callers look at the effect.
//
// Threads: GUI thread.
#pragma once

#include <QDialog>
#include <memory>

class QButtonGroup;

namespace Ui {
class ConnectDialog;
}

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectDialog(QWidget* parent = nullptr);
    ~ConnectDialog() override;

public slots:
    // The read-dictionary box follows the working mode: checked for Master, off for Listen.
    void updateCheckboxState(int id);

private slots:
    void on_btnSubmit_clicked();
    void on_btnCancel_clicked();

private:
    void load();

    std::unique_ptr<Ui::ConnectDialog> ui;
    QButtonGroup* workingModeGroup = nullptr;
    QButtonGroup* trigerWayGroup = nullptr;
};

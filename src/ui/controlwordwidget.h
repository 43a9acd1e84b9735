// ControlWordWidget: the right-hand column's panel that steps the selected joint through its
// drive state machine with seven fixed control words (0x6040, written by SDO), and shows the
// joint's status word (0x6041) as a hexadecimal number and as sixteen bit boxes.
//
// A display item for (0x6041, 0): it registers itself with IShowItemManager, which refreshes it
// every 300 ms while the device is Connected and resets it otherwise, and takes itself off the
// list when it goes. The status word is the master's local copy, kept current by received PDOs,
// so a refresh sends nothing.
//
// Threads: GUI thread; each button blocks it for one SDO write (at most 100 ms).
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "ishowiteminterface.h"

class QCheckBox;

namespace Ui {
class ControlWordWidget;
}

class ControlWordWidget : public QWidget, public IShowItemInterface {
    Q_OBJECT
public:
    explicit ControlWordWidget(QWidget* parent = nullptr);
    ~ControlWordWidget() override;

    // "0x<word>" and the boxes of its bits; a word that cannot be read shows as 0.
    void refresh() override;
    // "----" and no box ticked.
    void reset() override;

private slots:
    // Each writes its control word to the current joint; the result is not shown.
    void on_btnShutDown_clicked();
    void on_btnSwitchOn_clicked();
    void on_btnEnableOperation_clicked();
    void on_btnDisableVoltage_clicked();
    void on_btnHalt_clicked();
    void on_btnFaultReset_clicked();
    void on_btnQuickStop_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showBits(quint16 word);

    std::unique_ptr<Ui::ControlWordWidget> ui;
    std::array<QCheckBox*, 16> bitBoxes_{};  // cbx0 .. cbx15 of the form
};

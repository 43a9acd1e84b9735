// StatusBar: the bar along the foot of the main window: the device state (green while
// Connected, red otherwise, through the label property "isConnected"), the PDO working mode, the
// control mode and control state of the selected joint, and one live value label
// (ShowItemForStatusBar) per object mapped into the PDOs of the current working mode, in the
// object's display colour. The value labels are rebuilt whenever the PDO configuration or the
// device state changes; IShowItemManager refreshes them every 300 ms.
//
// Threads: GUI thread.
#pragma once

#include <QList>
#include <QStatusBar>

class IShowItemInterface;
class QLabel;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);
    // Deletes the value labels (which leave the refresh list) before the bar's children go.
    ~StatusBar() override;

public slots:
    // Also runs the three below.
    void updateConnectState();
    void updateWorkingMode();
    void updateCtlState();
    // Rebuilds the value labels from the current PDO mappings.
    void updateShowItem();

private:
    void deleteShowItems();

    QLabel* workingModeLabel;
    QLabel* deviceStateLabel;
    QLabel* motorModeLabel;
    QLabel* motorStateLabel;
    QList<IShowItemInterface*> showItems;  // owned, in creation order
};

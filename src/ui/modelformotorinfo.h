// ModelForMotorInfo: the information panel's table: seven rows of name and value describing the
// selected joint (node id, vendor id, device name, product code, firmware version, serial
// number, gear ratio), as the motor manager read them when the joint was selected. Filled on
// every change of the device state; a value shows only while the device is Connected and the
// joint answers a node-state request, and never in the Listen working mode ("--" otherwise).
//
// Threads: GUI thread; an update blocks it for the node-state request (at most 100 ms).
#pragma once

#include <QStandardItemModel>

class ModelForMotorInfo : public QStandardItemModel {
    Q_OBJECT
public:
    enum Row {
        NodeId,
        VendorId,
        DeviceName,
        ProductCode,
        FirmwareVersion,
        SerialNumber,
        GearRatio,
        RowCount
    };
    enum Column { NameColumn, ValueColumn, ColumnCount };

    explicit ModelForMotorInfo(QObject* parent = nullptr);

public slots:
    void updateParas();

private:
    void showNoValues();
};

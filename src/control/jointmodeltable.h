// The joint model table: per joint model and gear ratio, the torque data a joint of that model
// leaves the factory with. Built into the program; the parameter verification of IMotorDebug
// holds a joint's torque data against it. Built on first use, never changed; any thread.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A joint's torque data, in the order the verification reads them.
struct TorqueParams {
    quint32 ratedTorque = 0;   // 0x6076:0
    quint16 torqueFactor = 0;  // 0x2110:0
    qint16 maxTorque = 0;      // 0x6072:0
    quint16 stallTorque = 0;   // 0x2020:1
};

namespace jointmodels {

// Model name -> gear ratio (0x6091:1 / 65536, fraction dropped) -> torque data.
const QMap<QString, QMap<int, TorqueParams>>& table();
// The model names, those with a suffix letter ahead of their base names, so that the first
// name a device name contains is its model ("RJ08M ..." is an RJ08M, not an RJ08).
const QStringList& searchList();
// The first name of the search list that deviceName contains (case-sensitive); empty if none.
QString modelOf(const QString& deviceName);

}  // namespace jointmodels

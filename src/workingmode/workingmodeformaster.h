// WorkingModeforMaster: the fixed PDOs of the master panel. The joint sends its position and
// velocity (PDO 0), torque, position demand and status word (PDO 1), and bus voltage, motor
// temperature and error code (PDO 2); PDO 3 lists the set-points the control modes write into the
// master's own dictionary (no PDO of the joint). Single PDOs cannot be added or removed.
//
// Threads: as IWorkingMode.
#pragma once

#include "iworkingmode.h"

class WorkingModeforMaster : public IWorkingMode {
    Q_OBJECT
public:
    explicit WorkingModeforMaster(QObject* owner, QObject* parent = nullptr);

    QString name() const override;
    // Sets the three PDOs up through a Custom mode, after making the joint's TPDO4 invalid (one
    // left by the Custom mode would keep writing the master's dictionary).
    bool init() override;
    // False: the set is fixed.
    bool setupPDOs(const QList<PDOMapping>& mappings) override;
    // False, sending nothing.
    bool disablePDO(const int& pdoNo) override;
};

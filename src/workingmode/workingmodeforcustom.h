// WorkingModeForCustom: the PDOs the user builds in the PDO configuration dialog, one at a time,
// on the joint (TPDO) and the master (RPDO). Its (re)configuration drops them all and starts the
// node. The Master mode and the MIT protocol of the PDO layout set their fixed PDOs up through a
// temporary one of these.
//
// Threads: as IWorkingMode.
#pragma once

#include "iworkingmode.h"

class WorkingModeForCustom : public IWorkingMode {
    Q_OBJECT
public:
    explicit WorkingModeForCustom(QObject* owner, QObject* parent = nullptr);

    QString name() const override;
    // Forgets every PDO and starts the node; true.
    bool init() override;
    // For each PDO the joint's TPDO made invalid and given its parameters, then the master's RPDO
    // and the joint's mapping, each made valid again; then the node is reset and started, with a
    // pause after each (also for an empty list). Stops at the first failure, shown through the
    // owner.
    bool setupPDOs(const QList<PDOMapping>& mappings) override;
    bool disablePDO(const int& pdoNo) override;
};

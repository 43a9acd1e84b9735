// WorkingModeForListen: only the master's side of each PDO, for a joint whose TPDOs were set up
// by other means; nothing is written to the joint but the NMT start.
//
// Threads: as IWorkingMode.
#pragma once

#include "iworkingmode.h"

class WorkingModeForListen : public IWorkingMode {
    Q_OBJECT
public:
    explicit WorkingModeForListen(QObject* owner, QObject* parent = nullptr);

    QString name() const override;
    // Starts the node and pauses; the PDOs stay as they were.
    bool init() override;
    // The master's RPDO of each mapping; true.
    bool setupPDOs(const QList<PDOMapping>& mappings) override;
    // False, sending nothing.
    bool disablePDO(const int& pdoNo) override;
};

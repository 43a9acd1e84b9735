// WorkingModeForMit: the PDOs and frames of the MIT panel, delegated to the MIT frame protocol
// that IMitProtocolMgr holds at each call (set-up, invalidating a TPDO, decoding the feedback).
//
// Threads: as IWorkingMode; handleMsg holds its own reference to the protocol while it runs, so
// an exchange of the protocol never frees it underneath.
#pragma once

#include "iworkingmode.h"

class WorkingModeForMit : public IWorkingMode {
    Q_OBJECT
public:
    explicit WorkingModeForMit(QObject* owner, QObject* parent = nullptr);

    QString name() const override;
    void handleMsg(const CanMsgRecord& msg) override;
    // The protocol's set-up of the joint and of this mode's table.
    bool init() override;
    // False: the protocol's set is fixed.
    bool setupPDOs(const QList<PDOMapping>& mappings) override;
    bool disablePDO(const int& pdoNo) override;
};

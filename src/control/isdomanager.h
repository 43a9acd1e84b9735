// ISDOManager: reads and writes objects of the current joint by SDO and of the master's own
// dictionary, with values as QVariant and types as type codes (2 to 8), and runs one command of
// the SDO debug list. The current joint is the device manager's adapter and the motor manager's
// current node id at the moment of each call.
//
// Threads: any (the plot thread reads the master's dictionary); joint accesses block the caller
// for the transfer, up to 100 ms. A type code outside 2 to 8 does nothing: 0 size, no value,
// false, or status 100.
#pragma once

#include <QVariant>

#include "imanager.h"
#include "sdodata.h"

class ISDOManager : public IManager {
    Q_OBJECT
public:
    explicit ISDOManager(QObject* parent = nullptr);

    bool init() override;

    // Width in bytes of the type.
    static int dataTypeSize(int dataType);
    // The value in the master's dictionary, 0 of the type when it cannot be read.
    void readLocal(quint16 index, quint8 subIndex, int dataType, QVariant* value) const;
    // The joint library's local status.
    int writeLocal(quint16 index, quint8 subIndex, int dataType, const QVariant& value) const;
    // On the current joint: true when the transfer succeeded; a value that does not fit the type
    // is not written.
    bool read(quint16 index, quint8 subIndex, int dataType, QVariant* value) const;
    bool write(quint16 index, quint8 subIndex, int dataType, const QVariant& value) const;
    // One command of the debug list. The answer shows in the frame logs only; a type outside 2
    // to 8, an index beyond 0xFFFF, a sub-index beyond 0xFF and a write value that does not
    // parse or fit are logged and not sent.
    void execute(const SDOData& command) const;
};

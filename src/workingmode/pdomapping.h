// The PDO descriptions of the PDO manager: one mapped object (PDOMapEntry) and one PDO
// (PDOMapping). PDO number n (0 to 3) is the joint's TPDO n+1 (objects 0x1800+n, 0x1A00+n) and
// the master's RPDO n+1 (0x1400+n, 0x1600+n), on COB-ID 0x180 + 0x100 n + node id. Plain values.
#pragma once

#include <QList>
#include <QMap>

struct PDOMapEntry {
    int index = 0;
    int subIndex = 0;
    int dataType = 0;  // revadida_DataType code, 2 to 8

    bool operator==(const PDOMapEntry& other) const {
        return index == other.index && subIndex == other.subIndex && dataType == other.dataType;
    }
};

struct PDOMapping {
    int pdoNo = 0;
    QList<PDOMapEntry> entries;  // in mapping order
};

// The PDOs a working mode has set up, by PDO number.
using PDOMappings = QMap<int, QList<PDOMapEntry>>;

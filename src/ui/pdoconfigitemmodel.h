// PDOConfigItemModel: the table of one PDO in the PDO configuration dialog: one row per mapped
// object, in mapping order, with four columns: "Mapped<row>" (not editable; the row number also
// as the user role), the object's index and subindex (unsigned int) and its value type
// (revadida_DataType). The columns hold those exact value types, so the dialog's combo-box
// delegates find their editors. The headers are plain texts.
//
// Threads: GUI thread.
#pragma once

#include <QStandardItemModel>

#include "pdomapping.h"

class PDOConfigItemModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column { NumberColumn, IndexColumn, SubIndexColumn, DataTypeColumn, ColumnCount };

    explicit PDOConfigItemModel(QObject* parent = nullptr);

    // Appends a row for 0x6064, subindex 0, int32.
    void addRow();
    // Removes the last row; nothing on an empty table.
    void removeLastRow();
    // The rows as mapping entries, in row order; 0 for a cell that does not hold its type.
    QList<PDOMapEntry> entries() const;
};

/*
 * Holds one PDO's mapped objects as a standard item model. addRow appends a row of fixed default
 * values stored with their exact types, and entries() reads the rows back in order as PDOMapEntry
 * values for addPDO.
 */
#include "pdoconfigitemmodel.h"

#include "datatypes.h"

namespace {

constexpr unsigned int kNewRowIndex = 0x6064;
constexpr unsigned int kNewRowSubIndex = 0;
constexpr revadida_DataType kNewRowType = REVADIDA_INT32;

}  // namespace

PDOConfigItemModel::PDOConfigItemModel(QObject* parent) : QStandardItemModel(parent) {
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("主索引"),
                               QStringLiteral("子索引"), QStringLiteral("数据类型")});
}

void PDOConfigItemModel::addRow() {
    const int row = rowCount();
    QList<QStandardItem*> items;
    for (int column = 0; column < ColumnCount; ++column) items.append(new QStandardItem);
    // The label and user-role number are the row count at append time: on a table of two rows the
    // new row is "Mapped2" with number 2, and removing the last row frees that number again.
    items[NumberColumn]->setText(QStringLiteral("Mapped%1").arg(row));
    items[NumberColumn]->setData(row, Qt::UserRole);
    items[NumberColumn]->setEditable(false);
    items[IndexColumn]->setData(QVariant::fromValue(kNewRowIndex), Qt::EditRole);
    items[SubIndexColumn]->setData(QVariant::fromValue(kNewRowSubIndex), Qt::EditRole);
    items[DataTypeColumn]->setData(QVariant::fromValue(kNewRowType), Qt::EditRole);
    appendRow(items);
}

void PDOConfigItemModel::removeLastRow() {
    if (rowCount() > 0) removeRow(rowCount() - 1);
}

QList<PDOMapEntry> PDOConfigItemModel::entries() const {
    QList<PDOMapEntry> entries;
    for (int row = 0; row < rowCount(); ++row) {
        // QStandardItem keeps one value for DisplayRole and EditRole, so the typed value stored by
        // addRow or by a delegate is what this reads.
        const auto cell = [&](int column) { return index(row, column).data(Qt::DisplayRole); };
        entries.append({int(cell(IndexColumn).value<unsigned int>()),
                        int(cell(SubIndexColumn).value<unsigned int>()),
                        int(cell(DataTypeColumn).value<revadida_DataType>())});
    }
    return entries;
}

// HexItemDelegrate: shows a cell's value as "0x" and at least four lower-case hexadecimal digits
// (0x6040, 0x0000, 0x1a shown as 0x001a). The debug page's SDO list uses it for the index and
// the sub-index.
//
// Threads: GUI thread.
#pragma once

#include <QStyledItemDelegate>

class HexItemDelegrate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
};

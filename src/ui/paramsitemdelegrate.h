// ParamsItemDelegrate: the delegate of every cell of the parameter table. Option and mode values
// show their texts and are edited with a combo box of their table; unsigned values get a line
// editor for one to ten decimal digits (more than 32 bits are stored as 4294967295); real values
// show and edit with three decimals; everything else is the standard delegate's.
//
// Nothing the user did not choose is committed: a combo box left with no current entry, or an
// unsigned editor left empty, keeps the cell's value.
//
// Threads: GUI thread.
#pragma once

#include <QItemEditorFactory>
#include <QSet>
#include <QStyledItemDelegate>
#include <memory>

class ParamsItemDelegrate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ParamsItemDelegrate(QObject* parent = nullptr);
    ~ParamsItemDelegrate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

    static constexpr quint32 kUnsignedMax = 4294967295u;

private:
    QSet<int> enumTypes;
    std::unique_ptr<QItemEditorFactory> factory_;  // holds one combo creator per option type
};

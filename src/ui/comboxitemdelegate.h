// ComboxItemDelegate<T>: the delegate of a column holding values of type T from a fixed set. A
// cell shows the text of its value (nothing for a value outside the set) and is edited with the
// combo box of ComboxItemEditorCreator<T>. Cells of any other value type get the standard editor.
// The delegate owns its item editor factory (and through it the creator). A combo box left with
// no current entry commits nothing: the cell keeps its value.
//
// T needs a meta type: unsigned int is built in; an enumeration is declared with
// Q_DECLARE_METATYPE under its own name.
//
// Threads: GUI thread.
#pragma once

#include <QItemEditorFactory>
#include <QStyledItemDelegate>
#include <memory>

#include "comboxitemeditorcreator.h"

template <class T>
class ComboxItemDelegate : public QStyledItemDelegate {
public:
    ComboxItemDelegate(const QMap<T, QString>& texts, QObject* parent)
        : QStyledItemDelegate(parent),
          texts_(texts),
          factory_(std::make_unique<QItemEditorFactory>()) {
        factory_->registerEditor(qMetaTypeId<T>(), new ComboxItemEditorCreator<T>(texts_));
        setItemEditorFactory(factory_.get());
    }
    // The base forgets the factory before it goes.
    ~ComboxItemDelegate() override { setItemEditorFactory(nullptr); }

    // The variant's T, or the variant converted to T; 0 when it does not convert.
    QString displayText(const QVariant& value, const QLocale&) const override {
        return texts_.value(value.value<T>());
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        comboxSelect(editor, index.data(Qt::DisplayRole));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QVariant value = comboxValue(editor);
        if (value.isValid()) model->setData(index, value, Qt::EditRole);
    }

private:
    QMap<T, QString> texts_;
    std::unique_ptr<QItemEditorFactory> factory_;
};

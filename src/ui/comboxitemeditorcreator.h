// ComboxItemEditorCreator<T>: the item editor of a column whose values come from a fixed set - a
// combo box listing the text of each value, in ascending value order, with the value itself as
// each entry's user data. Registered in an item editor factory under T's meta-type id (see
// ComboxItemDelegate, and the parameter delegate, which registers one per option type).
//
// comboxValue and comboxSelect are the two halves of editing through such a combo box, shared by
// every delegate that uses one: the value of the current entry (none when no entry is current,
// so that nothing is committed) and the entry of a value (none when no entry holds it).
//
// Threads: GUI thread.
#pragma once

#include <QComboBox>
#include <QItemEditorCreator>
#include <QMap>
#include <QString>
#include <QVariant>

template <class T>
class ComboxItemEditorCreator : public QStandardItemEditorCreator<QComboBox> {
public:
    explicit ComboxItemEditorCreator(const QMap<T, QString>& texts) : texts_(texts) {}

    QWidget* createWidget(QWidget* parent) const override {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        for (auto it = texts_.cbegin(); it != texts_.cend(); ++it)
            combo->addItem(it.value(), QVariant::fromValue(it.key()));
        return combo;
    }

private:
    QMap<T, QString> texts_;
};

// The user data of the combo box's current entry; an invalid variant when editor is not a combo
// box or has no current entry.
inline QVariant comboxValue(const QWidget* editor) {
    const auto* combo = qobject_cast<const QComboBox*>(editor);
    if (!combo || combo->currentIndex() < 0) return QVariant();
    return combo->currentData();
}

// Makes current the first entry whose user data equals value (no entry when none does).
inline void comboxSelect(QWidget* editor, const QVariant& value) {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(combo->findData(value));
}

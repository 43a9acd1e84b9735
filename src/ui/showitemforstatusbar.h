// ShowItemForStatusBar<T>: one live value label of the status bar, for one object mapped into a
// PDO: a fixed caption (name and numbers of the object) and the value as the master's local
// dictionary holds it, kept current by received PDOs, so a refresh sends nothing. T is the value
// type of the mapping entry (one instance per type of datatypes.h); the label's colour is the
// display item's colour, set by the status bar.
//
// The status bar creates and owns the items and appends them to IShowItemManager's list; an item
// takes itself off that list when it goes.
//
// Threads: GUI thread.
#pragma once

#include <QLabel>
#include <QVariant>
#include <type_traits>

#include "appmanagers.h"
#include "datatypes.h"
#include "isdomanager.h"
#include "ishowiteminterface.h"

template <class T>
class ShowItemForStatusBar : public IShowItemInterface, public QLabel {
public:
    ShowItemForStatusBar(int index, int subIndex) : IShowItemInterface(index, subIndex) {}
    ~ShowItemForStatusBar() override { app::unregisterShowItem(this); }

    // The caption, then the value on a line of its own; a value that cannot be read shows 0.
    void refresh() override {
        QVariant value;
        ControlManager::getInstance().getSDOManager()->readLocal(quint16(index), quint8(subIndex),
                                                                 DataTypeOf<T>::code, &value);
        setText(caption + QStringLiteral("\n%1").arg(format(value.value<T>())));
    }
    // "----" alone: without a joint there is neither value nor caption.
    void reset() override { setText(QStringLiteral("----")); }
    QWidget* getWidget() override { return this; }

    static QString format(T value) {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(double(value), 'g', 6);
        else if constexpr (std::is_signed_v<T>)
            return QString::number(qlonglong(value));
        else
            return QString::number(qulonglong(value));
    }

    QString caption;
};

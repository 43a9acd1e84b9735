// PlotItem<T>: the legend row of an object whose value is a T (one of the fixed-width types of
// datatypes.h). Integers show in decimal with their sign, a real32 as the shorter of fixed and
// exponent notation with six significant digits; "----" while there is no value.
//
// Threads: GUI thread.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QVariant>
#include <type_traits>

#include "controlmanager.h"
#include "datatypes.h"
#include "iplotitem.h"
#include "isdomanager.h"
#include "sharedtables.h"

// The check box's text: the object's display name above index:subindex, or 0xindex-0xsubindex
// for an object without one; hexadecimal in lower case without leading zeros.
QString plotItemTitle(int index, int subIndex);
// The style sheets of the check box and the label in the object's colour.
QString plotItemCheckBoxStyle(const QColor& color);
QString plotItemLabelStyle(const QColor& color);

template <class T>
class PlotItem : public IPlotItem {
public:
    static constexpr revadida_DataType kCode = DataTypeOf<T>::code;

    PlotItem(const QPair<int, int>& key, QWidget* parent)
        : IPlotItem(key, parent), checkBox_(new QCheckBox(this)), valueLabel_(new QLabel(this)) {
        checkBox_->setStyleSheet(plotItemCheckBoxStyle(getColor()));
        valueLabel_->setStyleSheet(plotItemLabelStyle(getColor()));
        checkBox_->setText(plotItemTitle(index, subIndex));
    }

    void refresh() override {
        QVariant value;
        ControlManager::getInstance().getSDOManager()->readLocal(quint16(index), quint8(subIndex),
                                                                 kCode, &value);
        // 0 when the variant holds nothing that converts.
        valueLabel_->setText(text(value.value<T>()));
    }
    void reset() override { valueLabel_->setText(QStringLiteral("----")); }
    QWidget* getWidget() override { return this; }
    QCheckBox* getCheckBox() override { return checkBox_; }
    QLabel* getValueLabel() override { return valueLabel_; }

    static QString text(T value) {
        if constexpr (std::is_floating_point_v<T>)
            return QString::number(double(value), 'g', 6);
        else if constexpr (std::is_signed_v<T>)
            return QString::number(qint64(value));
        else
            return QString::number(quint64(value));
    }

private:
    QCheckBox* const checkBox_;
    QLabel* const valueLabel_;
};

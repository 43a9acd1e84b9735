// IShowItemInterface: a widget's live display of one object of the current motor (a value row of
// the plot page, a value label of the status bar, the control word panel, the servo error label).
// IShowItemManager calls refresh while a motor is connected and reset otherwise; the widget
// deriving from it reads and formats the value. Its colour, fixed at construction, follows from
// the object: nine objects have colours of their own, every other index a hue of its own.
//
// Threads: GUI thread. Not owned by the manager: the widget that owns an item removes it from
// the manager before destroying it.
#pragma once

#include <QColor>

class QWidget;

class IShowItemInterface {
public:
    IShowItemInterface(int index, int subIndex);
    virtual ~IShowItemInterface() = default;

    // Shows the object's current value.
    virtual void refresh() = 0;
    // Shows that there is no value ("----").
    virtual void reset() = 0;
    virtual QColor getColor() const;
    // The widget to lay out; none unless the item is one.
    virtual QWidget* getWidget();

    const int index;
    const int subIndex;

private:
    const QColor color_;
};

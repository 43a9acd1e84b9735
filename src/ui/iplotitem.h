// IPlotItem: one row of the legend beside the live plot, for one object (index, subindex): a
// check box naming the object in the object's colour and a label with the object's latest value.
// The plot page makes one row per mapped object (create, by the object's type code), places the
// check box and the label in its grid and registers the row with the display refresh, which
// calls refresh every 300 ms while a joint is Connected and reset otherwise. The value comes
// from the master's own dictionary (what received PDOs keep current), never from the bus.
//
// The row itself is never shown and installs no layout; whoever places its two widgets deletes
// them when it drops the row, before deleting the row.
//
// Threads: GUI thread.
#pragma once

#include <QPair>
#include <QWidget>

#include "ishowiteminterface.h"

class QCheckBox;
class QLabel;

class IPlotItem : public IShowItemInterface, public QWidget {
public:
    // key: (index, subindex).
    IPlotItem(const QPair<int, int>& key, QWidget* parent);

    virtual QCheckBox* getCheckBox() = 0;
    virtual QLabel* getValueLabel() = 0;

    // The row for a value of type code dataType (2 to 8); nullptr for any other code.
    static IPlotItem* create(int dataType, const QPair<int, int>& key, QWidget* parent);
};

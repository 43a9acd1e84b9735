// PlotTextItem: a text item of the plot (QCPItemText) that lays its text out once per replot
// instead of twice. The library lays the text out once to size the box and again to draw it;
// here one line layout does both, placed as the painter's own multi-line text drawing places it,
// so the picture is the same. Text that the painter would treat specially (length variants) is
// drawn by the library.
//
// Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

class PlotTextItem : public QCPItemText {
    Q_OBJECT
public:
    explicit PlotTextItem(QCustomPlot* parentPlot);

protected:
    void draw(QCPPainter* painter) override;
};

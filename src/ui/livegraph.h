// LiveGraph: the graph of the live plot page. It shows exactly what QCPGraph shows; only its
// star scatters are drawn faster. The library draws every star as four separate line calls, which
// at tens of thousands of stars per replot costs far more than the lines themselves; here the
// stars of one replot go to the painter as one batch of the same whole-pixel lines, each line
// once. That is the same picture whenever drawing a line twice or in another order changes no
// pixel: a solid, opaque pen, no antialiasing, plain painting on a raster device. Anything else
// (other shapes, antialiasing, export to vector formats, translucent pens) is drawn by the
// library as before.
//
// Created by ICustomPlot::addLiveGraph. Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QVector>
#include <array>

class LiveGraph : public QCPGraph {
    Q_OBJECT
public:
    LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;

private:
    // A stroke along one pixel row or column, from..to inclusive; empty when from > to.
    struct Run {
        int from = 1;
        int to = 0;
    };
    static constexpr int kSeenDiagonals = 64;

    void emitRun(const Run& run, int at, bool horizontal) const;
    void appendDiagonal(const QLine& line) const;

    // The strokes of one replot and the open runs per row and column, kept to reuse their
    // allocations.
    mutable QVector<QLine> lines_;
    mutable QVector<Run> rows_;
    mutable QVector<Run> columns_;
    mutable std::array<QLine, kSeenDiagonals> seenDiagonals_;
};

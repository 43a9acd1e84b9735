// LiveGraph: the graph of the live plot page. It shows exactly what QCPGraph shows; only its
// star scatters are drawn faster. The library draws every star as four separate line calls, which
// at tens of thousands of stars per replot costs more than everything else on the plot. Here the
// pixels of all stars of one replot are gathered first, each pixel once, and painted as one
// batch of horizontal runs. Each star stroke covers the pixels that the painter itself gives a
// line between the same whole-pixel ends (learned once per stroke shape from the painter), so
// the picture is the same whenever painting a pixel twice or in another order changes nothing:
// a solid, opaque one-pixel pen that draws its end points, no antialiasing, no transformation,
// plain painting on a raster device. Anything else (other shapes, antialiasing, export to vector
// formats, translucent pens) is drawn by the library as before.
//
// Created by ICustomPlot::addLiveGraph. Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QVector>

class LiveGraph : public QCPGraph {
    Q_OBJECT
public:
    LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;

private:
    struct Stroke {
        bool learned = false;
        // All pixels lie in the rectangle of the line's ends, so a star inside the painted area
        // can be gathered.
        bool withinEnds = false;
        QVector<QPoint> pixels;
    };

    // The pixels the painter's pen gives a line from (0, 0) to (dx, dy), learned on first use.
    const Stroke& learnedStroke(const QPen& pen, int dx, int dy) const;
    // Every run of set pixels of the gathered star pixels, as a horizontal line.
    void appendRuns(const QRect& area, int wordsPerRow) const;

    // What the strokes were learned with; a different pen learns them anew.
    // Strokes reach this many pixels at most along either axis: larger stars are left to the
    // library.
    static constexpr int kStrokeReach = 16;
    static constexpr int kStrokeSide = 2 * kStrokeReach + 1;
    mutable QPen learnedPen_;
    // By (dy + kStrokeReach) * kStrokeSide + dx + kStrokeReach.
    mutable QVector<Stroke> strokes_;
    // The star pixels of one replot, one bit per pixel of the plot area, rows of 64-bit words;
    // and the lines to paint. Kept to reuse their allocations.
    mutable QVector<quint64> pixels_;
    mutable QVector<QLine> lines_;
};

// LiveGraph: the graph of the live plot page. It looks as QCPGraph looks, at a cost that follows
// the pixels on the screen rather than the points held.
//
// Where the library would reduce a dense graph (adaptive sampling, at least two points per pixel
// column), the reduction comes from per-pixel-column summaries kept between replots
// (LiveGraphColumns): the line runs through each column's smallest and largest point (as the
// library's own reduction draws it; from and to the first and last point beside a gap), and a
// star is drawn for each star height of value a column reaches (so the stars of a column touch,
// as they overlap where the library draws them), always at the column's smallest and largest
// point. So no spike is lost, and a replot after a scroll costs the points
// that arrived since the last one. A sparse graph, a reversed, vertical or logarithmic axis and
// a graph without adaptive sampling are reduced by the library as before.
//
// Its star scatters are drawn faster too. The library draws every star as four separate line calls,
// which at tens of thousands of stars per replot costs more than everything else on the plot. Here
// the pixels of each star are written straight into the plot's paint buffer when it is an image
// (ICustomPlot's PlotImageBuffer). Each star stroke covers the pixels that the painter itself
// gives a line between the same whole-pixel ends (learned once per stroke shape from the
// painter), so the picture is the same whenever painting a pixel twice or in another order
// changes nothing: a solid, opaque one-pixel pen that draws its end points, no antialiasing, no
// transformation, plain painting into a 32-bit image (RGB or premultiplied ARGB). Anything else
// (other shapes, antialiasing, export to vector formats or pixmaps, translucent pens) is drawn by
// the library as before.
//
// Created by ICustomPlot::addLiveGraph. Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QHash>
#include <QImage>
#include <QVector>
#include <array>
#include <vector>

#include "livegraphcolumns.h"

class LiveGraph : public QCPGraph {
    Q_OBJECT
public:
    LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // Count, smallest, largest and sum of the values of the points from begin to end (a range
    // of this graph's data), from the column summaries where whole columns lie in the range.
    LiveGraphColumns::Summary summarize(QCPGraphDataContainer::const_iterator begin,
                                        QCPGraphDataContainer::const_iterator end) const;

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
    void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                 QCPGraphDataContainer::const_iterator begin,
                                 QCPGraphDataContainer::const_iterator end) const override;
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
    void draw(QCPPainter* painter) override;

public:
    // The pixels of one star relative to its centre, also as offsets in an image's rows of
    // pixels, when it can be written there at all.
    struct StarShape {
        bool gatherable = true;
        QVector<QPoint> pixels;
        std::vector<int> offsets;
    };

private:
    // Whether the points from begin to end are reduced from the column summaries (brought up to
    // date here); false leaves them to the library.
    bool reducedByColumns(QCPGraphDataContainer::const_iterator begin,
                          QCPGraphDataContainer::const_iterator end) const;
    // Brings the column summaries up to date; false when the axes allow none.
    bool syncColumns() const;
    // Draws the graph from the column summaries straight in pixels when it is reduced by them
    // and drawn plainly; false leaves the drawing to the library.
    bool drawnFromColumns(QCPPainter* painter) const;

    mutable LiveGraphColumns columns_;
    // The line and star points of one replot in pixels, kept to reuse their allocations.
    mutable QVector<QPointF> linePixels_;
    mutable QVector<QPointF> scatterPixels_;

    struct Stroke {
        bool learned = false;
        // All pixels lie in the rectangle of the line's ends, so a star inside the painted area
        // can be gathered.
        bool withinEnds = false;
        QVector<QPoint> pixels;
    };

    // The pixels the painter's pen gives a line from (0, 0) to (dx, dy), learned on first use.
    const Stroke& learnedStroke(const QPen& pen, int dx, int dy) const;
    // The four strokes of a star from the ten whole-pixel coordinates they end on (x left,
    // centre, right, diagonal left, diagonal right; y top, centre, bottom, diagonal top,
    // diagonal bottom).
    static QVector<QLine> starStrokes(const std::array<int, 10>& at);
    // The union of the learned strokes of a star with those ends, learned on first use, with
    // offsets for rows of stride pixels.
    const StarShape& learnedStar(const QPen& pen, const std::array<int, 10>& at, int stride) const;
    // Its index in starShapes_, learned there if new; key: the ends relative to the centre.
    int learnStar(const QPen& pen, const std::array<int, 10>& at, int stride, quint64 key) const;
    // The image the painter paints into, when star pixels can be written into it directly:
    // strokes that paint a pixel the same whatever else is painted, an image of 32-bit RGB or
    // premultiplied ARGB pixels.
    static QImage* writableImage(const QCPPainter& painter);

    // What the strokes were learned with; a different pen learns them anew.
    // Strokes reach this many pixels at most along either axis: larger stars are left to the
    // library.
    static constexpr int kStrokeReach = 16;
    static constexpr int kStrokeSide = 2 * kStrokeReach + 1;
    mutable QPen learnedPen_;
    // By (dy + kStrokeReach) * kStrokeSide + dx + kStrokeReach.
    mutable QVector<Stroke> strokes_;
    // The row length in pixels the star shapes were learned for, or -1.
    mutable int learnedStride_ = -1;
    // The star shapes learned, and their places there by the ends of a star's strokes relative
    // to its centre, 6 bits each.
    mutable std::vector<StarShape> starShapes_;
    mutable QHash<quint64, int> stars_;
    // The shapes found last, by a hash of that key.
    struct StarCacheEntry {
        quint64 key = 0;
        int shape = -1;
    };
    static constexpr int kStarCacheBits = 6;
    mutable std::array<StarCacheEntry, 1 << kStarCacheBits> starCache_{};
    // The edge stars' strokes of one replot, kept to reuse the allocation.
    mutable QVector<QLine> lines_;
};

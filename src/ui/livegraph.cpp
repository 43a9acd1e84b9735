#include "livegraph.h"

#include <algorithm>

namespace {

// Beyond this many pixels across, the scatters are drawn without joining strokes (their runs
// are kept per pixel row and column).
constexpr int kMaxJoinSpanPx = 1 << 14;

// Whether drawing the same pixels again, in any order, leaves every pixel as it was, and whether
// a whole-pixel stroke covers exactly its pixels from end to end (the one-pixel cosmetic pen).
bool idempotentStrokes(const QCPPainter& painter) {
    const QPen pen = painter.pen();
    return !painter.antialiasing() && !painter.modes().testFlag(QCPPainter::pmVectorized) &&
           painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.transform().isIdentity() && pen.style() == Qt::SolidLine &&
           pen.capStyle() != Qt::FlatCap && pen.widthF() <= 1.0 &&
           pen.brush().style() == Qt::SolidPattern && pen.brush().isOpaque() &&
           qFuzzyCompare(painter.opacity(), 1.0) &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace

LiveGraph::LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void LiveGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                const QCPScatterStyle& style) const {
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    if (style.shape() != QCPScatterStyle::ssStar || scatters.isEmpty() ||
        !idempotentStrokes(*painter)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    // The library's star: a horizontal, a vertical and two diagonal strokes through the centre,
    // each end rounded to the whole pixel as its unantialiased painter does.
    const double w = style.size() / 2.0;
    const double d = w * 0.707;
    QRect bounds;
    for (const QPointF& p : scatters) {
        bounds |= QRect(QPoint(qRound(p.x() - w), qRound(p.y() - w)),
                        QPoint(qRound(p.x() + w), qRound(p.y() + w)));
    }
    lines_.clear();
    seenDiagonals_.fill(QLine());
    const bool join = bounds.width() <= kMaxJoinSpanPx && bounds.height() <= kMaxJoinSpanPx;
    if (join) {
        rows_.fill(Run(), bounds.height());
        columns_.fill(Run(), bounds.width());
    }
    // Overlapping or touching strokes along one row (column) become one stroke.
    const auto addRun = [this, &bounds](QVector<Run>& runs, int at, int from, int to,
                                        bool horizontal) {
        Run& run = runs[at - (horizontal ? bounds.top() : bounds.left())];
        if (run.from <= run.to && from <= run.to + 1 && to >= run.from - 1) {
            run.from = std::min(run.from, from);
            run.to = std::max(run.to, to);
            return;
        }
        if (run.from <= run.to) emitRun(run, at, horizontal);
        run = Run{from, to};
    };
    for (const QPointF& p : scatters) {
        const double x = p.x();
        const double y = p.y();
        const QLine across = QLineF(x - w, y, x + w, y).toLine();
        const QLine upright = QLineF(x, y + w, x, y - w).toLine();
        if (join) {
            addRun(rows_, across.y1(), across.x1(), across.x2(), true);
            addRun(columns_, upright.x1(), upright.y2(), upright.y1(), false);
        } else {
            lines_.append(across);
            lines_.append(upright);
        }
        appendDiagonal(QLineF(x - d, y - d, x + d, y + d).toLine());
        appendDiagonal(QLineF(x - d, y + d, x + d, y - d).toLine());
    }
    if (join) {
        for (int i = 0; i < rows_.size(); ++i) {
            if (rows_[i].from <= rows_[i].to) emitRun(rows_[i], bounds.top() + i, true);
        }
        for (int i = 0; i < columns_.size(); ++i) {
            if (columns_[i].from <= columns_[i].to) emitRun(columns_[i], bounds.left() + i, false);
        }
    }
    painter->drawLines(lines_);
}

void LiveGraph::emitRun(const Run& run, int at, bool horizontal) const {
    lines_.append(horizontal ? QLine(run.from, at, run.to, at) : QLine(at, run.from, at, run.to));
}

void LiveGraph::appendDiagonal(const QLine& line) const {
    // Neighbouring stars often share a diagonal stroke: a small table of strokes seen, each slot
    // holding the last one hashed there, finds most repeats at a constant cost.
    const uint hash = uint(line.x1()) * 73856093u ^ uint(line.y1()) * 19349663u ^
                      uint(line.x2()) * 83492791u ^ uint(line.y2()) * 2654435761u;
    QLine& seen = seenDiagonals_[hash % kSeenDiagonals];
    if (seen == line) return;
    seen = line;
    lines_.append(line);
}

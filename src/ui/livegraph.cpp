#include "livegraph.h"

#include <QImage>
#include <QPainter>
#include <QtAlgorithms>
#include <algorithm>
#include <array>

namespace {

// Whether painting a pixel again, in any order, leaves it as it was, and whether a line between
// whole-pixel ends covers the same pixels wherever it lies.
bool idempotentStrokes(const QCPPainter& painter) {
    const QPen pen = painter.pen();
    return !painter.antialiasing() && !painter.modes().testFlag(QCPPainter::pmVectorized) &&
           painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster &&
           painter.deviceTransform().isIdentity() && pen.style() == Qt::SolidLine &&
           pen.capStyle() != Qt::FlatCap && pen.widthF() <= 1.0 &&
           pen.brush().style() == Qt::SolidPattern && pen.brush().isOpaque() &&
           qFuzzyCompare(painter.opacity(), 1.0) &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

bool samePen(const QPen& a, const QPen& b) {
    return a.widthF() == b.widthF() && a.isCosmetic() == b.isCosmetic() &&
           a.capStyle() == b.capStyle() && a.joinStyle() == b.joinStyle();
}

}  // namespace

LiveGraph::LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void LiveGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                const QCPScatterStyle& style) const {
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    if (style.shape() != QCPScatterStyle::ssStar || style.size() > kStrokeReach - 1 ||
        scatters.isEmpty() || !idempotentStrokes(*painter)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    const QPen pen = painter->pen();
    if (strokes_.isEmpty() || !samePen(pen, learnedPen_)) {
        strokes_.fill(Stroke(), kStrokeSide * kStrokeSide);
        learnedPen_ = pen;
    }
    // Stars reaching the edge of the painted area go to the painter as strokes, so its clipping
    // decides there; the rest are gathered inside.
    QRect area(0, 0, painter->device()->width(), painter->device()->height());
    if (painter->hasClipping()) area &= painter->clipBoundingRect().toAlignedRect();
    area.adjust(1, 1, -1, -1);
    const int wordsPerRow = area.isEmpty() ? 0 : (area.width() + 63) / 64;
    pixels_.fill(0, area.isEmpty() ? 0 : wordsPerRow * area.height());
    lines_.clear();

    // The library's star: a horizontal, a vertical and two diagonal strokes through the centre,
    // each end rounded to the whole pixel as its unantialiased painter does.
    const double w = style.size() / 2.0;
    const double d = w * 0.707;
    for (const QPointF& p : scatters) {
        const double x = p.x();
        const double y = p.y();
        const std::array<QLine, 4> star{{
            QLineF(x - w, y, x + w, y).toLine(),
            QLineF(x, y + w, x, y - w).toLine(),
            QLineF(x - d, y - d, x + d, y + d).toLine(),
            QLineF(x - d, y + d, x + d, y - d).toLine(),
        }};
        int left = star[0].x1();
        int right = left;
        int top = star[0].y1();
        int bottom = top;
        for (const QLine& stroke : star) {
            left = std::min({left, stroke.x1(), stroke.x2()});
            right = std::max({right, stroke.x1(), stroke.x2()});
            top = std::min({top, stroke.y1(), stroke.y2()});
            bottom = std::max({bottom, stroke.y1(), stroke.y2()});
        }
        const auto gatherable = [&](const QLine& stroke) {
            return qAbs(stroke.dx()) <= kStrokeReach && qAbs(stroke.dy()) <= kStrokeReach &&
                   learnedStroke(pen, stroke.dx(), stroke.dy()).withinEnds;
        };
        if (left < area.left() || right > area.right() || top < area.top() ||
            bottom > area.bottom() || !std::all_of(star.begin(), star.end(), gatherable)) {
            for (const QLine& stroke : star) lines_.append(stroke);
            continue;
        }
        for (const QLine& stroke : star) {
            const QPoint origin = stroke.p1() - area.topLeft();
            for (const QPoint& offset : learnedStroke(pen, stroke.dx(), stroke.dy()).pixels) {
                const QPoint at = origin + offset;
                pixels_[at.y() * wordsPerRow + at.x() / 64] |= quint64(1) << (at.x() % 64);
            }
        }
    }
    appendRuns(area, wordsPerRow);
    painter->drawLines(lines_);
}

const LiveGraph::Stroke& LiveGraph::learnedStroke(const QPen& pen, int dx, int dy) const {
    Stroke& stroke = strokes_[(dy + kStrokeReach) * kStrokeSide + dx + kStrokeReach];
    if (stroke.learned) return stroke;
    // Drawn once into a scratch image by the same kind of painter.
    const int margin = kStrokeReach + 1;
    QImage scratch(2 * margin + 1, 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    QPen black(QBrush(Qt::black), pen.widthF(), Qt::SolidLine, pen.capStyle(), pen.joinStyle());
    black.setCosmetic(pen.isCosmetic());
    painter.setPen(black);
    painter.drawLine(QLine(margin, margin, margin + dx, margin + dy));
    painter.end();
    const QRect ends = QRect(QPoint(0, 0), QPoint(dx, dy)).normalized();
    stroke = Stroke{true, true, {}};
    for (int y = 0; y < scratch.height(); ++y) {
        for (int x = 0; x < scratch.width(); ++x) {
            if (qAlpha(scratch.pixel(x, y)) == 0) continue;
            const QPoint offset(x - margin, y - margin);
            stroke.pixels.append(offset);
            stroke.withinEnds = stroke.withinEnds && ends.contains(offset);
        }
    }
    return stroke;
}

void LiveGraph::appendRuns(const QRect& area, int wordsPerRow) const {
    for (int row = 0; row < area.height(); ++row) {
        const quint64* words = pixels_.constData() + row * wordsPerRow;
        const int y = area.top() + row;
        int runStart = -1;
        for (int i = 0; i < wordsPerRow; ++i) {
            const quint64 bits = words[i];
            if (bits == 0 && runStart < 0) continue;
            int bit = 0;
            while (bit < 64) {
                // Looking for the next set pixel, or for the end of the run in progress.
                const quint64 rest = (runStart < 0 ? bits : ~bits) >> bit;
                if (rest == 0) break;
                bit += int(qCountTrailingZeroBits(rest));
                if (runStart < 0) {
                    runStart = i * 64 + bit;
                } else {
                    lines_.append(
                        QLine(area.left() + runStart, y, area.left() + i * 64 + bit - 1, y));
                    runStart = -1;
                }
            }
        }
        if (runStart >= 0)
            lines_.append(QLine(area.left() + runStart, y, area.left() + wordsPerRow * 64 - 1, y));
    }
}

#include "livegraph.h"

#include <QImage>
#include <QPainter>
#include <QtAlgorithms>
#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Whether painting a pixel again, in any order, leaves it as it was, and whether a line between
// whole-pixel ends covers the same pixels wherever it lies.
bool idempotentStrokes(const QCPPainter& painter) {
    const QPen& pen = painter.pen();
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
    std::array<int, 10> previous{};
    bool hasPrevious = false;
    for (const QPointF& p : scatters) {
        // The ten whole-pixel coordinates the strokes end on.
        const double x = p.x();
        const double y = p.y();
        const std::array<int, 10> at{qRound(x - w), qRound(x),     qRound(x + w), qRound(x - d),
                                     qRound(x + d), qRound(y - w), qRound(y),     qRound(y + w),
                                     qRound(y - d), qRound(y + d)};
        // Neighbouring scatters often land on the same pixels.
        if (hasPrevious && at == previous) continue;
        previous = at;
        hasPrevious = true;
        const auto [xl, xc, xr, xdl, xdr, yt, yc, yb, ydt, ydb] = at;
        const std::array<QLine, 4> star{{
            QLine(xl, yc, xr, yc),
            QLine(xc, yb, xc, yt),
            QLine(xdl, ydt, xdr, ydb),
            QLine(xdl, ydb, xdr, ydt),
        }};
        const bool inside =
            std::min({xl, xc, xdl}) >= area.left() && std::max({xr, xc, xdr}) <= area.right() &&
            std::min({yt, yc, ydt}) >= area.top() && std::max({yb, yc, ydb}) <= area.bottom();
        std::array<const Stroke*, 4> learned{};
        bool gatherable = inside;
        for (size_t i = 0; gatherable && i < star.size(); ++i) {
            const QLine& stroke = star[i];
            gatherable = qAbs(stroke.dx()) <= kStrokeReach && qAbs(stroke.dy()) <= kStrokeReach;
            if (gatherable) {
                learned[i] = &learnedStroke(pen, stroke.dx(), stroke.dy());
                gatherable = learned[i]->withinEnds;
            }
        }
        if (!gatherable) {
            for (const QLine& stroke : star) lines_.append(stroke);
            continue;
        }
        for (size_t i = 0; i < star.size(); ++i) {
            const QPoint origin = star[i].p1() - area.topLeft();
            for (const QPoint& offset : learned[i]->pixels) {
                const QPoint pixel = origin + offset;
                pixels_[pixel.y() * wordsPerRow + pixel.x() / 64] |= quint64(1) << (pixel.x() % 64);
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
        const quint64* words = pixels_.constData() + std::ptrdiff_t(row) * wordsPerRow;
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

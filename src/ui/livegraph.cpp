#include "livegraph.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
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

// Fills a vector kept from one replot to the next without the checks QVector::append makes for
// every point: the vector is used up to its capacity and cut to the points added at the end.
class PointFiller {
public:
    explicit PointFiller(QVector<QPointF>& points) : points_(points) {
        points_.resize(std::max(points_.capacity(), 256));
        at_ = points_.data();
        end_ = at_ + points_.size();
    }
    void add(const QPointF& point) {
        if (at_ == end_) grow();
        *at_++ = point;
    }
    void finish() { points_.resize(int(at_ - points_.data())); }

private:
    void grow() {
        const std::ptrdiff_t filled = at_ - points_.data();
        points_.resize(2 * points_.size());
        at_ = points_.data() + filled;
        end_ = points_.data() + points_.size();
    }

    QVector<QPointF>& points_;
    QPointF* at_;
    QPointF* end_;
};

bool samePen(const QPen& a, const QPen& b) {
    return a.widthF() == b.widthF() && a.isCosmetic() == b.isCosmetic() &&
           a.capStyle() == b.capStyle() && a.joinStyle() == b.joinStyle();
}

}  // namespace

LiveGraph::LiveGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

bool LiveGraph::syncColumns() const {
    const QCPAxis* keyAxis = mKeyAxis.data();
    const QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || keyAxis->orientation() != Qt::Horizontal ||
        keyAxis->scaleType() != QCPAxis::stLinear || valueAxis->scaleType() != QCPAxis::stLinear ||
        keyAxis->rangeReversed() || valueAxis->rangeReversed())
        return false;
    const int width = keyAxis->axisRect()->width();
    const int height = valueAxis->axisRect()->height();
    if (width <= 0 || height <= 0 || keyAxis->range().size() <= 0 || valueAxis->range().size() <= 0)
        return false;
    // One star per star height of value a column reaches: the stars of a column touch.
    const double rowPixels = std::max(1.0, mScatterStyle.size());
    columns_.sync(mDataContainer.data(), keyAxis->range().size() / width,
                  valueAxis->range().size() / height * rowPixels);
    return true;
}

bool LiveGraph::reducedByColumns(QCPGraphDataContainer::const_iterator begin,
                                 QCPGraphDataContainer::const_iterator end) const {
    if (!mAdaptiveSampling || begin == end || !mKeyAxis) return false;
    // As the library decides: at least two points per pixel column on average.
    const double span =
        qAbs(mKeyAxis->coordToPixel(begin->key) - mKeyAxis->coordToPixel((end - 1)->key));
    return double(end - begin) >= 2 * span + 2 && syncColumns();
}

void LiveGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                     const QCPGraphDataContainer::const_iterator& begin,
                                     const QCPGraphDataContainer::const_iterator& end) const {
    if (!reducedByColumns(begin, end)) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    columns_.forLinePoints(begin->key, (end - 1)->key,
                           [lineData](const QCPGraphData& point) { lineData->append(point); });
}

void LiveGraph::getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                                        QCPGraphDataContainer::const_iterator begin,
                                        QCPGraphDataContainer::const_iterator end) const {
    if (!reducedByColumns(begin, end)) {
        QCPGraph::getOptimizedScatterData(scatterData, begin, end);
        return;
    }
    columns_.forScatterPoints(begin->key, (end - 1)->key, [scatterData](const QCPGraphData& point) {
        scatterData->append(point);
    });
}

void LiveGraph::draw(QCPPainter* painter) {
    if (!drawnFromColumns(painter)) QCPGraph::draw(painter);
}

bool LiveGraph::drawnFromColumns(QCPPainter* painter) const {
    // The library's own drawing of an unselected graph with a plain line and no fill, with the
    // points converted to pixels here as its axes convert them.
    const bool filled = mBrush.style() != Qt::NoBrush && mBrush.color().alpha() != 0;
    if (!mKeyAxis || !mValueAxis || mLineStyle != lsLine || filled || !selection().isEmpty() ||
        mDataContainer->isEmpty() || mKeyAxis->range().size() <= 0)
        return false;
    QCPGraphDataContainer::const_iterator begin;
    QCPGraphDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    if (!reducedByColumns(begin, end)) return false;

    // As QCPAxis::coordToPixel computes it for linear, unreversed axes (what the columns need).
    const QCPRange keys = mKeyAxis->range();
    const QCPRange values = mValueAxis->range();
    const double keySize = keys.size();
    const double valueSize = values.size();
    const int left = mKeyAxis->axisRect()->left();
    const int width = mKeyAxis->axisRect()->width();
    const int bottom = mValueAxis->axisRect()->bottom();
    const int height = mValueAxis->axisRect()->height();
    const auto toPixel = [&](const QCPGraphData& point) {
        return QPointF((point.key - keys.lower) / keySize * width + left,
                       bottom - (point.value - values.lower) / valueSize * height);
    };
    const double first = begin->key;
    const double last = (end - 1)->key;
    PointFiller line(linePixels_);
    columns_.forLinePoints(first, last,
                           [&](const QCPGraphData& point) { line.add(toPixel(point)); });
    line.finish();
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    drawLinePlot(painter, linePixels_);
    if (!mScatterStyle.isNone()) {
        PointFiller scatters(scatterPixels_);
        // A value that is not a number has no place on the plot.
        columns_.forScatterPoints(first, last, [&](const QCPGraphData& point) {
            if (!std::isnan(point.value)) scatters.add(toPixel(point));
        });
        scatters.finish();
        drawScatterPlot(painter, scatterPixels_, mScatterStyle);
    }
    if (mSelectionDecorator) mSelectionDecorator->drawDecoration(painter, selection());
    return true;
}

LiveGraphColumns::Summary LiveGraph::summarize(QCPGraphDataContainer::const_iterator begin,
                                               QCPGraphDataContainer::const_iterator end) const {
    if (syncColumns()) return columns_.summarize(begin, end);
    LiveGraphColumns::Summary summary;
    for (QCPGraphDataContainer::const_iterator it = begin; it != end; ++it) summary.add(it->value);
    return summary;
}

// Called for every star drawn: only the lookup is here, the learning in learnStar.
inline const LiveGraph::StarShape& LiveGraph::learnedStar(const QPen& pen,
                                                          const std::array<int, 10>& at,
                                                          int stride) const {
    // A star's pixels follow from where its strokes end relative to its centre: the other eight
    // ends, 6 bits each. Stars of a size drawn here reach less than a stroke's reach.
    const int xc = at[1];
    const int yc = at[6];
    const auto bits = [](int offset) { return quint64(unsigned(offset + kStrokeReach)); };
    const quint64 key = bits(at[0] - xc) | bits(at[2] - xc) << 6 | bits(at[3] - xc) << 12 |
                        bits(at[4] - xc) << 18 | bits(at[5] - yc) << 24 | bits(at[7] - yc) << 30 |
                        bits(at[8] - yc) << 36 | bits(at[9] - yc) << 42;
    // A handful of shapes recur star after star: a small cache in front of the table.
    StarCacheEntry& cached = starCache_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kStarCacheBits)];
    if (cached.shape < 0 || cached.key != key)
        cached = StarCacheEntry{key, learnStar(pen, at, stride, key)};
    return starShapes_[size_t(cached.shape)];
}

int LiveGraph::learnStar(const QPen& pen, const std::array<int, 10>& at, int stride,
                         quint64 key) const {
    const auto known = stars_.constFind(key);
    if (known != stars_.constEnd()) return *known;
    const QPoint centre(at[1], at[6]);
    StarShape shape;
    for (const QLine& stroke : starStrokes(at)) {
        const Stroke& learned = learnedStroke(pen, stroke.dx(), stroke.dy());
        shape.gatherable = shape.gatherable && learned.withinEnds;
        for (const QPoint& offset : learned.pixels) {
            const QPoint pixel = stroke.p1() - centre + offset;
            if (shape.pixels.contains(pixel)) continue;
            shape.pixels.append(pixel);
            shape.offsets.push_back(pixel.y() * stride + pixel.x());
        }
    }
    const int index = int(starShapes_.size());
    starShapes_.push_back(shape);
    stars_.insert(key, index);
    return index;
}

void LiveGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                const QCPScatterStyle& style) const {
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    QImage* image = writableImage(*painter);
    if (style.shape() != QCPScatterStyle::ssStar || style.size() > kStrokeReach - 1 ||
        scatters.isEmpty() || !image) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    const QPen pen = painter->pen();
    const int stride = int(image->bytesPerLine() / int(sizeof(QRgb)));
    if (strokes_.isEmpty() || !samePen(pen, learnedPen_)) {
        strokes_.fill(Stroke(), kStrokeSide * kStrokeSide);
        learnedPen_ = pen;
        learnedStride_ = -1;
    }
    if (stride != learnedStride_) {
        stars_.clear();
        starShapes_.clear();
        starCache_.fill(StarCacheEntry());
        learnedStride_ = stride;
    }
    // The painted area: the image within the painter's clipping. Pixels outside it are left
    // alone, as the painter leaves them.
    QRect area = image->rect();
    if (painter->hasClipping()) area &= painter->clipBoundingRect().toAlignedRect();
    // An opaque colour painted over a pixel replaces it.
    const QRgb colour = qPremultiply(pen.color().rgba());
    auto* const pixels = reinterpret_cast<QRgb*>(image->bits());
    lines_.clear();

    // The library's star: a horizontal, a vertical and two diagonal strokes through the centre,
    // each end rounded to the whole pixel as its unantialiased painter does.
    const double w = style.size() / 2.0;
    const double d = w * 0.707;
    // A star centred here lies wholly in the painted area: no stroke ends further than
    // qRound(x + w) - qRound(x) <= ceil(w) + 1 pixels from its centre, and its pixels lie
    // between its stroke ends.
    const int reach = qCeil(w) + 1;
    const int innerLeft = area.left() + reach;
    const int innerRight = area.right() - reach;
    const int innerTop = area.top() + reach;
    const int innerBottom = area.bottom() - reach;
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
        const int xc = at[1];
        const int yc = at[6];
        const bool inside =
            xc >= innerLeft && xc <= innerRight && yc >= innerTop && yc <= innerBottom;
        const StarShape& shape = learnedStar(pen, at, stride);
        if (!shape.gatherable) {
            lines_ += starStrokes(at);
        } else if (inside) {
            QRgb* const centre = pixels + std::ptrdiff_t(yc) * stride + xc;
            for (const int offset : shape.offsets) centre[offset] = colour;
        } else {
            for (const QPoint& offset : shape.pixels) {
                const QPoint pixel = QPoint(xc, yc) + offset;
                if (area.contains(pixel))
                    pixels[std::ptrdiff_t(pixel.y()) * stride + pixel.x()] = colour;
            }
        }
    }
    painter->drawLines(lines_);
}

QImage* LiveGraph::writableImage(const QCPPainter& painter) {
    // The pixels written are clipped to a rectangle, as the plot clips its graphs.
    if (!idempotentStrokes(painter) || painter.device()->devType() != QInternal::Image ||
        (painter.hasClipping() && painter.clipRegion().rectCount() > 1))
        return nullptr;
    auto* image = static_cast<QImage*>(painter.device());
    const QImage::Format format = image->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32
               ? image
               : nullptr;
}

QVector<QLine> LiveGraph::starStrokes(const std::array<int, 10>& at) {
    const auto [xl, xc, xr, xdl, xdr, yt, yc, yb, ydt, ydb] = at;
    return {QLine(xl, yc, xr, yc), QLine(xc, yb, xc, yt), QLine(xdl, ydt, xdr, ydb),
            QLine(xdl, ydb, xdr, ydt)};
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

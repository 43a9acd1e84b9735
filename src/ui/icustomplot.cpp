/*
 * Sets up a dark QCustomPlot with two draggable vertical cursors and a statistics box, and keeps
 * them in step with the x range. Each cursor keeps its place as a fraction of the visible x span,
 * so placeAll puts it back at the same relative spot after a pan or zoom, while a drag sets the
 * fraction from the mouse. After each placement, every cursor label lists each visible graph's
 * value at its x, and updateStatistics summarizes the samples between the two cursors. Replots go
 * through refresh, which defers them while the widget is hidden and makes them up in showEvent.
 */
#include "icustomplot.h"

#include <algorithm>

#include "livegraph.h"
#include "plotimagebuffer.h"
#include "plottextitem.h"

namespace {

// What tells the two cursors apart.
struct CursorLook {
    // Where the cursor first stands as a fraction of the x span: X1 at a third, X2 at two thirds.
    double startFraction;
    Qt::GlobalColor placed;    // line, label text and arrow
    Qt::GlobalColor dragging;  // arrow while the cursor is dragged
    double labelHeight;        // fraction of the y span below the top
};
// Indexed by cursor id, the same index as cursors_.
constexpr std::array<CursorLook, ICustomPlot::CursorCount> kLooks{{
    {0.333, Qt::yellow, Qt::blue, 0.12},
    {0.666, Qt::white, Qt::red, 0.22},
}};

// Square caps and bevel joins for every pen built here.
QPen pen(const QColor& color, qreal width, Qt::PenStyle style) {
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The font of the labels and the statistics, which are laid out anew at every replot: their
// names and numbers need no text shaping, which otherwise costs more than drawing them.
QFont itemFont(const QString& family, int pointSize) {
    QFont font(family, pointSize);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// For example, fixed(1.23456, 2) gives "1.23".
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// The visible graphs with their names; emptyName names an unnamed one by its position from 1.
template <class Visit>
void forVisibleGraphs(const QCustomPlot& plot, const QString& emptyName, Visit visit) {
    // emptyName holds a %1; with "Graph %1", an unnamed third graph is shown as "Graph 3".
    for (int i = 0; i < plot.graphCount(); ++i) {
        const QCPGraph* graph = plot.graph(i);
        if (!graph->visible()) continue;
        visit(graph, graph->name().isEmpty() ? emptyName.arg(i + 1) : graph->name());
    }
}

}  // namespace

ICustomPlot::ICustomPlot(QWidget* parent) : QCustomPlot(parent) {
    // No element is antialiased.
    setNotAntialiasedElements(QCP::aeAll);
    setBackground(QBrush(QColor(35, 38, 41, 255)));

    QFont tickFont;
    tickFont.setPointSize(12);
    const QColor axisColor(200, 200, 200, 255);
    const QColor gridColor(150, 150, 150, 255);
    // Both axes get the same colors, pens and dotted grids, sub-grid included.
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(tickFont);
        axis->setLabelColor(axisColor);
        axis->setTickLabelColor(axisColor);
        axis->setBasePen(pen(axisColor, 1, Qt::SolidLine));
        axis->setTickPen(pen(axisColor, 1, Qt::SolidLine));
        axis->setSubTickPen(pen(axisColor, 1, Qt::SolidLine));
        axis->grid()->setPen(pen(gridColor, 1, Qt::DotLine));
        axis->grid()->setSubGridPen(pen(QColor(150, 150, 150, 50), 1, Qt::DotLine));
        axis->grid()->setSubGridVisible(true);
        axis->grid()->setZeroLinePen(QPen(QBrush(gridColor), 1, Qt::SolidLine));
    }
    xAxis->setLabel(tr("时间(s)"));
    yAxis->setLabel(tr("测量值"));
    xAxis->ticker()->setTickCount(10);
    // The base class pans and zooms; the move and wheel handlers below place the cursors again
    // afterwards.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // The overlay (the statistics box) shares the plot's one paint buffer: every replot redraws
    // it anyway, and a buffer of its own costs a clear and a blend of the whole plot per replot.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    // That one buffer holds its pixels in an image, which the live graphs' star markers are
    // written into directly, opaque on the plot's opaque background. The library keeps a buffer
    // it finds in place and makes its own again where it drops them (e.g. for OpenGL), which the
    // graphs then paint as before.
    mPaintBuffers.clear();
    // The buffer is given the viewport size, the device pixel ratio and the background color.
    mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(new PlotImageBuffer(
        viewport().size(), bufferDevicePixelRatio(), mBackgroundBrush.color())));

    // Every cursor gets its three items here, but none is positioned until placeAll runs.
    for (Cursor& cursor : cursors_) cursor.line = new QCPItemStraightLine(this);
    for (Cursor& cursor : cursors_) cursor.label = new PlotTextItem(this);
    for (Cursor& cursor : cursors_) cursor.arrow = new QCPItemLine(this);
    for (int id = 0; id < CursorCount; ++id) cursors_[id].fraction = kLooks[id].startFraction;
    statistics_ = new PlotTextItem(this);

    statistics_->setLayer(QStringLiteral("overlay"));
    statistics_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    statistics_->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statistics_->position->setType(QCPItemPosition::ptAxisRectRatio);
    // The box's top right corner stands at 95% across and 65% down the axis rect.
    statistics_->position->setCoords(0.95, 0.65);
    statistics_->setText(QStringLiteral("Statistics will be shown here"));
    statistics_->setFont(itemFont(font().family(), 10));
    statistics_->setBrush(QBrush(QColor(255, 255, 255, 200)));
    statistics_->setPadding(QMargins(5, 5, 5, 5));

    // Cursors and statistics start hidden and unplaced; placing waits for setCursorVisible(true).
    setCursorVisible(false);
    refresh();
}

// Constructing the graph on the axes registers it with the plot, as for any QCPGraph, so
// graphCount() already includes it and the first graph added is named "Graph 0".
QCPGraph* ICustomPlot::addLiveGraph() {
    auto* graph = new LiveGraph(xAxis, yAxis);
    graph->setName(QStringLiteral("Graph %1").arg(graphCount() - 1));
    return graph;
}

// Hidden cursors keep their fractions; showing them places them again from the current x range.
void ICustomPlot::setCursorVisible(bool visible) {
    cursorsVisible_ = visible;
    for (const Cursor& cursor : cursors_) {
        cursor.line->setVisible(visible);
        cursor.label->setVisible(visible);
        cursor.arrow->setVisible(visible);
    }
    statistics_->setVisible(visible);
    if (visible) placeAll();
    refresh();
}

void ICustomPlot::updateCursors() {
    if (cursorsVisible_) placeAll();
    refresh();
}

// Every line is placed before any label is updated, and the statistics come last, because labels
// and statistics read the lines' x. For example, a range of 10 to 40 puts X1 at 10 + 30 × 0.333 =
// 19.99.
void ICustomPlot::placeAll() {
    const QCPRange range = xAxis->range();
    for (int id = 0; id < CursorCount; ++id)
        placeCursor(CursorId(id), range.lower + range.size() * cursors_[id].fraction);
    for (int id = 0; id < CursorCount; ++id) updateCursorLabel(CursorId(id), kLooks[id].placed);
    updateStatistics();
}

// Spans the line over the current y range and resets it to the placed look: dashed pen, label
// color and an arrow without a head.
void ICustomPlot::placeCursor(CursorId id, double x) {
    const Cursor& cursor = cursors_[id];
    const QColor color = kLooks[id].placed;
    cursor.line->setPen(pen(color, 2, Qt::DashLine));
    cursor.line->setSelectable(true);
    cursor.line->point1->setCoords(x, yAxis->range().lower);
    cursor.line->point2->setCoords(x, yAxis->range().upper);
    cursor.label->setColor(color);
    cursor.arrow->setHead(QCPLineEnding(QCPLineEnding::esNone, 8, 10, false));
}

// Reads x back from the line, so the line must be placed first; the text is the time to three
// decimals, then one line per visible graph with its value there.
void ICustomPlot::updateCursorLabel(CursorId id, const QColor& arrowColor) {
    const Cursor& cursor = cursors_[id];
    const double x = cursor.line->point1->key();
    const QCPRange xRange = xAxis->range();
    const double ySpan = yAxis->range().size();
    const double yTop = yAxis->range().upper;

    QString text = QStringLiteral("time(s): %1").arg(fixed(x, 3));
    forVisibleGraphs(*this, QStringLiteral("曲线%1"),
                     [&](const QCPGraph* graph, const QString& name) {
                         text += QStringLiteral("\n%1: %2").arg(name, valueAt(graph, x));
                     });
    QCPItemText* label = cursor.label;
    label->setText(text);
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->position->setType(QCPItemPosition::ptPlotCoords);
    // With a y range of 0 to 100, X1's 0.12 puts its label at 88 and X2's 0.22 puts it at 78, so
    // the two labels stand at different heights.
    const double labelY = yTop - kLooks[id].labelHeight * ySpan;
    // Right of the middle the label stands left of its cursor, so it stays in view.
    if (x > xRange.center()) {
        // The offset is 2% of the x span; for example, a range of 0 to 50 moves the label 1 unit
        // off the line.
        label->position->setCoords(x - 0.02 * xRange.size(), labelY);
        label->setPositionAlignment(Qt::AlignRight | Qt::AlignVCenter);
    } else {
        label->position->setCoords(x + 0.02 * xRange.size(), labelY);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    label->setFont(itemFont(font().family(), 0));
    label->setPadding(QMargins(5, 2, 5, 2));
    label->setPen(Qt::NoPen);

    // The arrow starts at the label's anchor and ends where the cursor meets the top of the y
    // range, linking the text to its line.
    cursor.arrow->start->setParentAnchor(label->position, false);
    cursor.arrow->start->setCoords(0, 0);
    cursor.arrow->end->setType(QCPItemPosition::ptPlotCoords);
    cursor.arrow->end->setCoords(x, yTop);
    cursor.arrow->setPen(pen(arrowColor, 1, Qt::DotLine));
}

// A sample exactly at x, or the first sample when x is before it, is taken as is; past the last
// sample the last value is taken; in between, the value is interpolated linearly. For example,
// samples (1,10) and (3,30) at x=2 give 10 + 20 × 1/2 = 20, shown as "20.00".
QString ICustomPlot::valueAt(const QCPGraph* graph, double x) {
    if (!graph || graph->data()->isEmpty()) return QStringLiteral("--");
    const QCPGraphDataContainer& data = *graph->data();
    // The first sample at or after x.
    const auto at = data.findBegin(x, false);
    double value = 0;
    if (at != data.constEnd() && qFuzzyCompare(at->key, x)) {
        value = at->value;
    } else if (at == data.constBegin()) {
        value = at->value;
    } else if (at == data.constEnd()) {
        value = (data.constEnd() - 1)->value;
    } else {
        const auto before = at - 1;
        value = before->value +
                (at->value - before->value) * (x - before->key) / (at->key - before->key);
    }
    return fixed(value, 2);
}

// Null gives an empty vector; otherwise the values of samplesBetween's range, in key order.
QVector<double> ICustomPlot::valuesBetween(const QCPGraph* graph, double lo, double hi) {
    QVector<double> values;
    if (!graph) return values;
    const SampleRange range = samplesBetween(*graph->data(), lo, hi);
    for (const auto* it = range.first; it != range.second; ++it) values.append(it->value);
    return values;
}

ICustomPlot::SampleRange ICustomPlot::samplesBetween(const QCPGraphDataContainer& data, double lo,
                                                     double hi) {
    // An empty container gives an empty range, so callers loop zero times.
    if (data.isEmpty()) return {data.constEnd(), data.constEnd()};
    // With expandedRange true, findBegin steps one sample back before lo and findEnd one past hi
    // where such samples exist, so the range can hold one sample beyond each cursor.
    return {data.findBegin(lo, true), data.findEnd(hi, true)};
}

// The same sample range is either summarized by the live graph or added up one sample at a time
// below.
LiveGraphColumns::Summary ICustomPlot::summarizeBetween(const QCPGraph* graph, double lo,
                                                        double hi) {
    const auto [begin, end] = samplesBetween(*graph->data(), lo, hi);
    // A live graph sums whole pixel columns up once; this runs on every flush.
    if (const auto* live = qobject_cast<const LiveGraph*>(graph))
        return live->summarize(begin, end);
    LiveGraphColumns::Summary summary;
    for (QCPGraphDataContainer::const_iterator it = begin; it != end; ++it) summary.add(it->value);
    return summary;
}

void ICustomPlot::updateStatistics() {
    const double x1 = cursors_[X1].line->point1->key();
    const double x2 = cursors_[X2].line->point1->key();
    // Ordering the keys keeps the range valid when X2 is dragged left of X1.
    const double lo = std::min(x1, x2);
    const double hi = std::max(x1, x2);

    QString text = tr("Statistics between X1 (%1) and X2 (%2):").arg(fixed(lo, 2), fixed(hi, 2));
    forVisibleGraphs(
        *this, QStringLiteral("Graph %1"), [&](const QCPGraph* graph, const QString& name) {
            const LiveGraphColumns::Summary summary = summarizeBetween(graph, lo, hi);
            if (summary.count == 0) {
                text += QStringLiteral("\n%1: No data").arg(name);
                return;
            }
            const double min = summary.min;
            const double max = summary.max;
            const double average = summary.sum / summary.count;
            // Half the spread over the mean, as a percentage: a min of 90 and a max of 110 give
            // 20/200 × 100 = 10%; a zero sum of min and max gives 0.
            const double fluctuation = max + min == 0 ? 0 : (max - min) / (max + min) * 100;
            text += QStringLiteral("\n%1: Min=%2, Max=%3, Avg=%4, Fluct=%5%")
                        .arg(name, fixed(min, 2), fixed(max, 2), fixed(average, 2),
                             fixed(fluctuation, 2));
        });
    statistics_->setText(text);
}

void ICustomPlot::refresh() {
    // While hidden, only the owed flag is set; a visible plot replots and clears the flag.
    replotOwed_ = !isVisible();
    if (!replotOwed_) replot(QCustomPlot::rpRefreshHint);
}

// Makes up an owed replot as soon as the widget is shown.
void ICustomPlot::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    if (replotOwed_) refresh();
}

// itemAt with onlySelectable finds the lines because placeCursor marks them selectable; a hit
// starts the drag and the press is not passed on, so the plot does not pan as well.
void ICustomPlot::mousePressEvent(QMouseEvent* event) {
    // Hidden cursors cannot be grabbed.
    if (event->button() == Qt::LeftButton && cursorsVisible_) {
        const QCPAbstractItem* item = itemAt(event->localPos(), true);
        for (Cursor& cursor : cursors_) {
            if (item && item == cursor.line) {
                cursor.dragging = true;
                event->accept();
                return;
            }
        }
    }
    QCustomPlot::mousePressEvent(event);
}

// X1 wins if both cursors are flagged; without a drag, the base class pans and the cursors are
// placed again at their fractions.
void ICustomPlot::mouseMoveEvent(QMouseEvent* event) {
    if (cursors_[X1].dragging) {
        moveDragged(X1, event->pos().x());
    } else if (cursors_[X2].dragging) {
        moveDragged(X2, event->pos().x());
    } else {
        QCustomPlot::mouseMoveEvent(event);
        updateCursors();
    }
}

// For example, a range of 0 to 10 with the mouse at key 7.5 stores fraction 0.75, which placeAll
// keeps after later pans; the y coordinates 0 and 1 only give the straight line its direction.
void ICustomPlot::moveDragged(CursorId id, int pixelX) {
    Cursor& cursor = cursors_[id];
    const QCPRange range = xAxis->range();
    const double key = xAxis->pixelToCoord(pixelX);
    cursor.fraction = (key - range.lower) / range.size();
    cursor.line->point1->setCoords(key, 0);
    cursor.line->point2->setCoords(key, 1);
    // While dragged, the arrow takes the dragging color; placeAll restores the placed color.
    updateCursorLabel(id, kLooks[id].dragging);
    updateStatistics();
    refresh();
}

void ICustomPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Any left release ends every drag.
        for (Cursor& cursor : cursors_) cursor.dragging = false;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

// After the base class zooms, the cursors are placed again at their fractions of the new range.
void ICustomPlot::wheelEvent(QWheelEvent* event) {
    QCustomPlot::wheelEvent(event);
    updateCursors();
}

// ICustomPlot: the plot of the live plot page, in the program's dark theme, with two vertical
// measurement cursors X1 and X2 that the user drags with the left mouse button. Beside each
// cursor a label gives the time and the value of every visible graph there (interpolated between
// samples); a box gives minimum, maximum, average and fluctuation of every visible graph between
// the cursors. A cursor keeps its place as a fraction of the visible time range, so it travels
// with the view while the page scrolls; only dragging changes that fraction.
//
// The page owns the graphs and calls updateCursors after every change of range, data or graph
// visibility; the plot only reads the graphs. Every replot is a refresh-hint replot; while the
// plot is not shown (another page of the window in front) it is put off until it is shown.
//
// Threads: GUI thread.
#pragma once

#include <qcustomplot.h>

#include <QVector>
#include <array>
#include <utility>

#include "livegraphcolumns.h"

class ICustomPlot : public QCustomPlot {
    Q_OBJECT
public:
    enum CursorId { X1, X2, CursorCount };

    explicit ICustomPlot(QWidget* parent = nullptr);

    // A new graph on the x and y axes that draws its star scatters faster (LiveGraph), named
    // as addGraph names it; the plot owns it like any graph.
    QCPGraph* addLiveGraph();

    // Shows or hides both cursors, their labels and arrows and the statistics, placing them
    // when shown; replots.
    void setCursorVisible(bool visible);
    bool cursorVisible() const { return cursorsVisible_; }
    // Places the cursors at their fractions of the current x range and rebuilds labels and
    // statistics when they are shown; replots in any case.
    void updateCursors();

    QCPItemStraightLine* cursorLine(CursorId id) const { return cursors_[id].line; }
    QCPItemText* cursorLabel(CursorId id) const { return cursors_[id].label; }
    QCPItemLine* cursorArrow(CursorId id) const { return cursors_[id].arrow; }
    QCPItemText* statisticsText() const { return statistics_; }

    // The graph's value at key x as text with 2 decimals: the sample's value at a sample's key,
    // linear interpolation between two samples, the first (last) value before (after) the data;
    // "--" for no graph or no data.
    static QString valueAt(const QCPGraph* graph, double x);
    // The values of every sample with lo <= key <= hi, plus the nearest sample outside each end,
    // in key order.
    static QVector<double> valuesBetween(const QCPGraph* graph, double lo, double hi);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Draws what was left undrawn while hidden.
    void showEvent(QShowEvent* event) override;

private:
    using SampleRange =
        std::pair<QCPGraphDataContainer::const_iterator, QCPGraphDataContainer::const_iterator>;

    // The samples valuesBetween reads.
    static SampleRange samplesBetween(const QCPGraphDataContainer& data, double lo, double hi);
    // Those samples summed up.
    static LiveGraphColumns::Summary summarizeBetween(const QCPGraph* graph, double lo, double hi);

    struct Cursor {
        QCPItemStraightLine* line = nullptr;
        QCPItemText* label = nullptr;
        QCPItemLine* arrow = nullptr;
        double fraction = 0;
        bool dragging = false;
    };

    void placeCursor(CursorId id, double x);
    void updateCursorLabel(CursorId id, const QColor& arrowColor);
    void updateStatistics();
    // The cursors at their fractions, labels and statistics; no replot.
    void placeAll();
    void moveDragged(CursorId id, int pixelX);
    // Replots, or only notes that a replot is owed while the plot is not shown.
    void refresh();

    std::array<Cursor, CursorCount> cursors_;
    QCPItemText* statistics_ = nullptr;
    bool cursorsVisible_ = false;
    bool replotOwed_ = false;
};

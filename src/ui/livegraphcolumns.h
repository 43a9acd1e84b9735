// LiveGraphColumns: a graph's data summed up per pixel column, kept from one replot to the next,
// so that drawing a graph and the cursor statistics cost what is on the screen, not the points
// held. Columns are fixed in key space (column n holds the keys in [n, n + 1) * key step, the key
// step being the width of one pixel), so scrolling the view reuses them; a change of the key or
// value step (zoom, resize) sums everything up anew.
//
// Each column keeps its first, last, smallest and largest point, its count and sum, and the
// points a star scatter needs: the first point of every value step (the graph's star height)
// the column reaches, and always its smallest and largest point, so no spike is lost.
//
// sync() brings the columns up to date with a data container that grows at its end and loses
// points at its front between calls, as the live plot's graphs do, at the cost of the points
// added. Any other change that shows in the count, the first or last point, or the points where
// kept columns meet summed-up-anew ones (a container set anew) sums everything up anew; a change
// of points in the middle of a container that leaves all of these alone is not seen.
//
// Threads: GUI thread (the graph's).
#pragma once

#include <qcustomplot.h>

#include <QVector>
#include <cstdint>
#include <deque>

class LiveGraphColumns {
public:
    // What a stretch of points adds up to.
    struct Summary {
        int count = 0;
        double min = 0;
        double max = 0;
        double sum = 0;
        void add(double value);
        void add(const Summary& other);
    };

    // Brings the columns up to date with data at these steps (both positive).
    void sync(const QCPGraphDataContainer* data, double keyStep, double valueStep);
    // Hands each point of the reduced line (forLinePoints) or each star scatter point
    // (forScatterPoints) of the columns that hold any key from first to last to visit, in key
    // order (scatter points in key order within a column only).
    template <class Visit>
    void forLinePoints(double first, double last, Visit visit) const;
    template <class Visit>
    void forScatterPoints(double first, double last, Visit visit) const;
    // The points from begin to end (a range of the synced container) summed up.
    Summary summarize(QCPGraphDataContainer::const_iterator begin,
                      QCPGraphDataContainer::const_iterator end) const;
    int columnCount() const { return int(columns_.size()); }

private:
    struct Column {
        std::int64_t index = 0;
        QCPGraphData first, last, lowest, highest;
        Summary summary;
        QVector<QCPGraphData> stars;
    };

    std::int64_t columnOf(double key) const;
    static bool samePoint(const QCPGraphData& a, const QCPGraphData& b) {
        return a.key == b.key && a.value == b.value;
    }
    bool sameSteps(double keyStep, double valueStep) const;
    void rebuild(const QCPGraphDataContainer& data);
    // Appends the columns of the points from begin to end, which follow every column held.
    void append(QCPGraphDataContainer::const_iterator begin,
                QCPGraphDataContainer::const_iterator end);
    Column makeColumn(QCPGraphDataContainer::const_iterator begin,
                      QCPGraphDataContainer::const_iterator end) const;
    // The first column holding keys at or after column index.
    std::deque<Column>::const_iterator columnAtOrAfter(std::int64_t index) const;
    bool matches(const QCPGraphDataContainer& data) const;

    const QCPGraphDataContainer* data_ = nullptr;
    double keyStep_ = 0;
    double valueStep_ = 0;
    std::deque<Column> columns_;
    int count_ = 0;
};

template <class Visit>
void LiveGraphColumns::forLinePoints(double first, double last, Visit visit) const {
    const std::int64_t lastIndex = columnOf(last);
    const auto from = columnAtOrAfter(columnOf(first));
    for (auto it = from; it != columns_.cend() && it->index <= lastIndex; ++it) {
        const Column& column = *it;
        if (column.summary.count == 1) {
            visit(column.first);
            continue;
        }
        // Between neighbouring columns the line runs from extreme to extreme, as the library's
        // own reduction draws it; a column without a neighbour on one side starts (ends) at its
        // first (last) sample there, so a gap is bridged between real samples.
        const auto next = it + 1;
        const bool joinedBefore = it != from && (it - 1)->index == column.index - 1;
        const bool joinedAfter =
            next != columns_.cend() && next->index == column.index + 1 && next->index <= lastIndex;
        // The column's extremes in the order they came, so the line passes through both.
        const bool lowestFirst = column.lowest.key <= column.highest.key;
        const QCPGraphData& early = lowestFirst ? column.lowest : column.highest;
        const QCPGraphData& late = lowestFirst ? column.highest : column.lowest;
        if (!joinedBefore && !samePoint(column.first, early)) visit(column.first);
        visit(early);
        if (!samePoint(late, early)) visit(late);
        if (!joinedAfter && !samePoint(column.last, late)) visit(column.last);
    }
}

template <class Visit>
void LiveGraphColumns::forScatterPoints(double first, double last, Visit visit) const {
    const std::int64_t lastIndex = columnOf(last);
    for (auto it = columnAtOrAfter(columnOf(first)); it != columns_.cend(); ++it) {
        if (it->index > lastIndex) break;
        for (const QCPGraphData& star : it->stars) visit(star);
    }
}

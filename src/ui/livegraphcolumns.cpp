#include "livegraphcolumns.h"

#include <algorithm>
#include <cmath>

namespace {

using Point = QCPGraphDataContainer::const_iterator;

// Steps that differ by no more than this share their columns: a view scrolled by setting
// [now - width, now] has a width that differs from the last in its lowest bits.
constexpr double kStepTolerance = 1e-9;

bool closeTo(double a, double b) { return std::abs(a - b) <= kStepTolerance * std::abs(b); }

}  // namespace

void LiveGraphColumns::Summary::add(double value) {
    min = count == 0 ? value : std::min(min, value);
    max = count == 0 ? value : std::max(max, value);
    sum += value;
    ++count;
}

void LiveGraphColumns::Summary::add(const Summary& other) {
    if (other.count == 0) return;
    min = count == 0 ? other.min : std::min(min, other.min);
    max = count == 0 ? other.max : std::max(max, other.max);
    sum += other.sum;
    count += other.count;
}

std::int64_t LiveGraphColumns::columnOf(double key) const {
    return std::int64_t(std::floor(key / keyStep_));
}

bool LiveGraphColumns::sameSteps(double keyStep, double valueStep) const {
    return closeTo(keyStep, keyStep_) && closeTo(valueStep, valueStep_);
}

void LiveGraphColumns::sync(const QCPGraphDataContainer* data, double keyStep, double valueStep) {
    if (data != data_ || !sameSteps(keyStep, valueStep)) {
        data_ = data;
        keyStep_ = keyStep;
        valueStep_ = valueStep;
        rebuild(*data);
        return;
    }
    if (data->isEmpty()) {
        columns_.clear();
        count_ = 0;
        return;
    }
    // Points dropped at the front: whole columns go, a column that lost some is summed anew.
    const double firstKey = data->constBegin()->key;
    while (!columns_.empty() && columns_.front().last.key < firstKey) {
        count_ -= columns_.front().summary.count;
        columns_.pop_front();
    }
    if (!columns_.empty() && columns_.front().first.key < firstKey) {
        const int before = columns_.front().summary.count;
        Point stop = data->constBegin();
        while (stop != data->constEnd() && columnOf(stop->key) == columns_.front().index) ++stop;
        columns_.front() = makeColumn(data->constBegin(), stop);
        count_ += columns_.front().summary.count - before;
        // The next column must still begin where the data goes on.
        if (columns_.size() > 1 &&
            (stop == data->constEnd() || !samePoint(*stop, columns_[1].first))) {
            rebuild(*data);
            return;
        }
    }
    // Points added at the end: the last column is summed anew with them.
    if (!columns_.empty() && (data->constEnd() - 1)->key > columns_.back().last.key) {
        const Column back = columns_.back();
        columns_.pop_back();
        count_ -= back.summary.count;
        const Point from = data->findBegin(back.first.key, false);
        // The column before must still end where the new points begin.
        if (!columns_.empty() &&
            (from == data->constBegin() || !samePoint(*(from - 1), columns_.back().last))) {
            rebuild(*data);
            return;
        }
        append(from, data->constEnd());
    }
    if (!matches(*data)) rebuild(*data);
}

bool LiveGraphColumns::matches(const QCPGraphDataContainer& data) const {
    if (data.isEmpty()) return columns_.empty();
    return !columns_.empty() && count_ == data.size() &&
           samePoint(columns_.front().first, *data.constBegin()) &&
           samePoint(columns_.back().last, *(data.constEnd() - 1));
}

void LiveGraphColumns::rebuild(const QCPGraphDataContainer& data) {
    columns_.clear();
    count_ = 0;
    append(data.constBegin(), data.constEnd());
}

void LiveGraphColumns::append(QCPGraphDataContainer::const_iterator begin,
                              QCPGraphDataContainer::const_iterator end) {
    Point it = begin;
    while (it != end) {
        const std::int64_t index = columnOf(it->key);
        Point stop = it + 1;
        while (stop != end && columnOf(stop->key) == index) ++stop;
        columns_.push_back(makeColumn(it, stop));
        count_ += columns_.back().summary.count;
        it = stop;
    }
}

LiveGraphColumns::Column LiveGraphColumns::makeColumn(
    QCPGraphDataContainer::const_iterator begin, QCPGraphDataContainer::const_iterator end) const {
    Column column;
    column.index = columnOf(begin->key);
    column.first = *begin;
    column.last = *(end - 1);
    column.lowest = *begin;
    column.highest = *begin;
    // The value steps (pixel rows) seen, each with its first point as the star drawn there.
    QVector<std::int64_t> rows;
    for (Point it = begin; it != end; ++it) {
        column.summary.add(it->value);
        if (it->value < column.lowest.value) column.lowest = *it;
        if (it->value > column.highest.value) column.highest = *it;
        const auto row = std::int64_t(std::floor(it->value / valueStep_));
        if (rows.contains(row)) continue;
        rows.append(row);
        column.stars.append(*it);
    }
    for (const QCPGraphData& extreme : {column.lowest, column.highest}) {
        const bool kept = std::any_of(column.stars.cbegin(), column.stars.cend(),
                                      [&](const QCPGraphData& p) { return samePoint(p, extreme); });
        if (!kept) column.stars.append(extreme);
    }
    return column;
}

std::deque<LiveGraphColumns::Column>::const_iterator LiveGraphColumns::columnAtOrAfter(
    std::int64_t index) const {
    return std::lower_bound(columns_.cbegin(), columns_.cend(), index,
                            [](const Column& column, std::int64_t i) { return column.index < i; });
}

LiveGraphColumns::Summary LiveGraphColumns::summarize(
    QCPGraphDataContainer::const_iterator begin, QCPGraphDataContainer::const_iterator end) const {
    Summary summary;
    if (begin == end) return summary;
    const std::int64_t firstIndex = columnOf(begin->key);
    const std::int64_t lastIndex = columnOf((end - 1)->key);
    // The two end columns point by point (they may be partly in the range), whole columns
    // between them from their sums.
    Point it = begin;
    for (; it != end && columnOf(it->key) == firstIndex; ++it) summary.add(it->value);
    if (it == end) return summary;
    Point tail = end;
    while (tail != it && columnOf((tail - 1)->key) == lastIndex) --tail;
    for (auto column = columnAtOrAfter(firstIndex + 1);
         column != columns_.cend() && column->index < lastIndex; ++column)
        summary.add(column->summary);
    for (; tail != end; ++tail) summary.add(tail->value);
    return summary;
}

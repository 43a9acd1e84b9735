/*
 * Keeps the table's column names and width weights in one array, held to MonitorColumn's length by
 * the static_assert, and derives the header list and pixel widths from it.
 */
#include "monitorcolumns.h"

#include <iterator>

namespace {

struct ColumnEntry {
    const char* name;  // UTF-8
    int weight;
};

constexpr ColumnEntry kColumns[] = {
    {"序号", 57}, {"帧ID", 46},      {"数据", 205}, {"DLC", 45},  {"传输方向", 67},
    {"状态", 42}, {"时间标识", 105}, {"格式", 56},  {"类型", 56},
};
static_assert(std::size(kColumns) == ColumnCount, "one entry per monitor column");

}  // namespace

const QVector<MonitorColumnInfo>& monitorColumns() {
    static const QVector<MonitorColumnInfo> columns = [] {
        QVector<MonitorColumnInfo> list;
        for (const ColumnEntry& entry : kColumns) {
            list.append({QString::fromUtf8(entry.name), entry.weight});
        }
        return list;
    }();
    return columns;
}

QVector<int> monitorColumnWidths(int width) {
    int sum = 0;
    for (const ColumnEntry& entry : kColumns) sum += entry.weight;
    QVector<int> widths;
    // The weights sum to 679, so a width of 1358 gives the data column 205 × 1358 ÷ 679 = 410;
    // truncation keeps the total at or below the width.
    for (const ColumnEntry& entry : kColumns) widths.append(entry.weight * width / sum);
    return widths;
}

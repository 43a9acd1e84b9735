// The nine columns of the bus monitor's table: their header names and the width weights by
// which the view shares its width among them. Read by the view (menu entries, widths) and by the
// main window (model columns and headers); fixed for the life of the program.
//
// Threads: the GUI thread.
#pragma once

#include <QString>
#include <QVector>

enum MonitorColumn {
    SequenceColumn,
    IdColumn,
    DataColumn,
    DlcColumn,
    DirectionColumn,
    StatusColumn,
    TimeColumn,
    FormatColumn,
    TypeColumn,
    ColumnCount
};

struct MonitorColumnInfo {
    QString name;
    int weight;
};

// In column order; built on first use.
const QVector<MonitorColumnInfo>& monitorColumns();

// Every column's width for a view width: weight × width ÷ sum of the weights, truncated.
QVector<int> monitorColumnWidths(int width);

/*
 * Keeps the debug tables' rows as frame records and builds each cell's text only when a view asks
 * for it. The polls that a timer started by startUpdate drives go through poll, which appends a
 * batch of rows, then trims the oldest ones, then signals once. Numbering lives in rowCounter_,
 * which clearTable sets back to 0. tableTexts and exportCsv read any model through its display
 * texts, so a proxy's filtering and order come out as shown.
 */
#include "imodelfordebug.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include "imodal.h"

namespace {

constexpr int kPollMs = 300;
const QColor kReceivedBackground(19, 57, 44);

const char* const kHeaders[IModelForDebug::ColumnCount] = {"No.",   "Time", "TR",  "rtr",
                                                           "cobid", "len",  "data"};

// The display texts of a model: its header, then its rows.
QVector<QStringList> tableTexts(const QAbstractItemModel& model) {
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    QVector<QStringList> lines;
    // One line for the header and one per row.
    lines.reserve(rows + 1);
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    lines.append(header);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells << model.data(model.index(r, c)).toString();
        lines.append(cells);
    }
    return lines;
}

}  // namespace

IModelForDebug::IModelForDebug(QObject* parent) : QAbstractTableModel(parent) {}

int IModelForDebug::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int IModelForDebug::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant IModelForDebug::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& row = rows_[size_t(index.row())];
    // Answered before the role filter below, so every cell of a received row gets the green brush,
    // not only one column.
    if (role == Qt::BackgroundRole)
        return row.coloured ? QVariant(QBrush(kReceivedBackground)) : QVariant();
    const CanMsgRecord& frame = row.frame;
    if (role == Qt::ToolTipRole) {
        // Only the data cell of a frame with bytes has a tooltip; the other cells and empty frames
        // return no tooltip.
        if (index.column() != Data || frame.data.isEmpty()) return {};
        return QString::fromLatin1(frame.data.toHex(' '));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
        case No:
            return QString::number(row.number);
        case Time:
            return frame.time.toString(QStringLiteral("HH:mm:ss:zzz"));
        case TR:
            return QString::number(frame.direction);
        case Rtr:
            return QString::number(frame.remote ? 1 : 0);
        case CobId:
            // Lower-case hex without padding: an id of 0x181 shows as "0x181".
            return QString(QStringLiteral("0x") + QString::number(frame.id, 16));
        case Len:
            return QString::number(frame.data.size());
        case Data:
            return frame.data.toHex(' ');
        default:
            return {};
    }
}

QVariant IModelForDebug::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) &&
        section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags IModelForDebug::flags(const QModelIndex& index) const {
    // Cells can be selected but not edited, although data answers EditRole.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void IModelForDebug::startUpdate() {
    // timerId_ is 0 exactly when no timer runs, so a second start keeps the running timer.
    if (timerId_ == 0) timerId_ = startTimer(kPollMs, Qt::CoarseTimer);
}

void IModelForDebug::stopUpdate() {
    if (timerId_ == 0) return;
    killTimer(timerId_);
    timerId_ = 0;
}

void IModelForDebug::clearTable() {
    beginResetModel();
    rows_.clear();
    endResetModel();
    // Set after the reset, so the next row appended is numbered 0 rather than 1.
    rowCounter_ = 0;
}

void IModelForDebug::poll(TakeFrames take, bool colourReceived, bool bounded) {
    QList<CanMsgRecord> frames;
    take(frames);
    // An empty batch changes nothing and emits no updateShowData.
    if (frames.isEmpty()) return;

    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + frames.size() - 1);
    for (const CanMsgRecord& frame : frames)
        rows_.push_back({rowCounter_++, colourReceived && frame.direction == 0, frame});
    endInsertRows();

    // The trim comes after the insert, so a batch larger than the limit still keeps its newest
    // rows: at 19,950 rows plus 200 new ones, excess is 150, and rows 0 to 149 are removed.
    if (bounded && rowCount() > kMaxRows) {
        const int excess = rowCount() - kMaxRows;
        beginRemoveRows(QModelIndex(), 0, excess - 1);
        rows_.erase(rows_.begin(), rows_.begin() + excess);
        endRemoveRows();
    }
    emit updateShowData();
}

void IModelForDebug::exportCsv(const QAbstractItemModel* model) {
    // Taken before the dialog: the polls that run meanwhile add and trim rows.
    const QVector<QStringList> lines = tableTexts(*model);
    const QString fileName = IModal::instance().saveFileName(
        nullptr, tr("保存表格"), QDir::currentPath() + QStringLiteral("/DebugConfig"),
        tr("csv File(*.csv)"));
    if (fileName.isEmpty()) return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return;
    QTextStream out(&file);
    for (const QStringList& cells : lines) {
        // Skips a line with no cells, such as the header of a model without columns.
        if (cells.isEmpty()) continue;
        // Every cell, the last one included, is followed by a comma, and the cells are written as
        // they are.
        for (const QString& cell : cells) out << cell << ',';
        out << '\n';
    }
}

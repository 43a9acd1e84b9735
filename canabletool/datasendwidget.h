// DataSendWidget: the bus monitor's send panel. An editor for one frame entry, sent at once by
// btnSend, and a send list of entries in a ten-column table, edited, reordered, saved to and
// loaded from INI files and sent as a whole a given number of times by btnSendList. The sending
// itself is SendThread's; the panel shows idle, single-send or list-send in its widgets and goes
// back to idle on sendFinished.
//
// The list rows hold display texts only; an entry is parsed from them when the list is sent or
// a row is clicked. Entries with more than 8 data bytes are refused with a message.
//
// Threads: the GUI thread.
#pragma once

#include <QWidget>

#include "senditem.h"

class QStandardItemModel;

namespace Ui {
class DataSendWidget;
}

class DataSendWidget : public QWidget {
    Q_OBJECT

public:
    enum Column {
        NumberColumn,
        NameColumn,
        IdColumn,
        DataColumn,
        DlcColumn,
        FramesColumn,
        SendCountColumn,
        FormatColumn,
        TypeColumn,
        IntervalColumn,
        ColumnCount
    };

    explicit DataSendWidget(QWidget* parent = nullptr);
    ~DataSendWidget() override;

    // The editors' entry.
    SendItem editorSendItem() const;
    // The entry of a list row, parsed from its texts.
    SendItem rowSendItem(int row) const;
    // Writes the ten texts of an existing row: its position, txtName's text and the entry.
    void setRowSendItem(int row, const SendItem& item);

private slots:
    void on_btnSend_clicked();
    void on_btnAddToList_clicked();
    void on_btnUpdateList_clicked();
    void on_btnUp_clicked();
    void on_btnDown_clicked();
    void on_btnSave_clicked();
    void on_btnLoad_clicked();
    void on_btnDelete_clicked();
    void on_btnSendList_clicked();
    void on_tableView_clicked(const QModelIndex& index);
    void sendFinishedSlot();
    void on_txtData_textChanged(const QString& text);

private:
    enum class SendState { Idle, Single, List };
    void setSendState(SendState state);
    // False, after telling the user, when the entry has more than 8 data bytes.
    bool acceptEntry(const SendItem& item, int row = -1);
    void renumberFrom(int row);
    void moveRow(int from, int to);

    Ui::DataSendWidget* ui;
    QStandardItemModel* model;
};

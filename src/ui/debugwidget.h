// DebugWidget: the main window's debug page. Left: the frame log (every frame the program sent
// or received but SDO aborts, behind a filter that can hide the PDO, SYNC and emergency frames)
// and the error table (the SDO aborts), with export, clear, live refresh and scrolling. Right:
// an editor for one SDO command, sent at once or put into the process-wide SDO list
// (ModelForSDODebug), which is imported, exported, edited, sent, and two buttons that make the
// joint store its parameters or restore its factory parameters.
//
// Transfers go to the current joint of the open adapter, synchronously; their results are not
// reported (the answers show in the frame log, aborts in the error table). The confirmations
// ("是否全部发送?", the factory reset) and the file dialogs go through IModal.
//
// Threads: GUI thread.
#pragma once

#include <QWidget>

#include "sdodata.h"

class DebugWidgetForm;
class ModelForError;
class ModelForLogging;
class QModelIndex;
class QSortFilterProxyModel;

class DebugWidget : public QWidget {
    Q_OBJECT
public:
    explicit DebugWidget(QWidget* parent = nullptr);
    ~DebugWidget() override;

    // The command the editor describes; 0 for a combo box without a current entry.
    SDOData editorSdoData() const;

private slots:
    void on_btnExport_clicked();
    void on_btnClearLog_clicked();
    void on_btnClearError_clicked();
    void on_btnImportSDO_clicked();
    void on_btnExportSDO_clicked();
    void on_btnRemoveSDO_clicked();
    void on_btnUpMoveSDO_clicked();
    void on_btnDownMoveSDO_clicked();
    void on_btnSendSDO_clicked();
    void on_btnSave_clicked();
    void on_tbSDO_clicked(const QModelIndex& index);
    void on_tbSDO_doubleClicked(const QModelIndex& index);
    void on_btnSend_clicked();
    void on_btnAdd_clicked();
    void on_btnUpdate_clicked();
    void on_cbxReadWrite_currentIndexChanged(int index);
    void on_cbxType_currentIndexChanged(int index);
    void on_cbxUpdate_stateChanged(int state);
    void on_cbxPdo_stateChanged(int state);
    void on_cbxScroll_stateChanged(int state);
    void on_btnReset_clicked();

private:
    void connectSlots();
    // The row of the list view's current index, -1 without one.
    int currentSdoRow() const;
    void selectSdoRow(int row);

    DebugWidgetForm* ui;
    ModelForLogging* logModel_ = nullptr;
    ModelForError* errorModel_ = nullptr;
    QSortFilterProxyModel* pdoFilter_ = nullptr;
};

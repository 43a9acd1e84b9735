// PlotWidget: the live plot page (page 0 of the main window). One graph and one legend row
// (check box and current value) per object the current working mode maps into PDOs, rebuilt on
// every PDO configuration; the samples of its sampling thread (PlotThread) moved into the graphs
// on a coarse flush timer ("Plot/FlushInterval" ms), points older than "Plot/RetentionTime"
// seconds dropped and the time axis scrolled; a flush redraws the plot only once the clock has
// moved on by a pixel column of the view (and not at all while the page is hidden). Pause and
// resume (samples of the pause kept and merged on resume), zoom sliders, the two measurement
// cursors of ICustomPlot, recording through the recorder, the PDO configuration dialog in the
// Custom and Listen modes, and six NMT buttons for the current joint.
//
// The page is the program's one handler of writes into the master's dictionary (IHandlePDOMsg):
// from its constructor to its destructor it marks each written object fresh for the sampling
// thread. A flush interval or retention time that is absent or 0 takes the defaults (50 ms,
// 30 s), so the page never spins on a zero timer nor plots nothing.
//
// Invariant after each rebuild: series i (in key order), graph i and row i belong to the same
// object, and row i's check box has the property "id" = i.
//
// Threads: GUI thread, except handlePDOMsg (any thread writing the master's dictionary; it only
// marks the object fresh under the sampling thread's lock).
#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QWidget>

#include "dictindex.h"
#include "idevicestate.h"
#include "ihandlepdomsg.h"
#include "plotthread.h"

class ICustomPlot;
class IPlotItem;
class PDOConfigDialog;
class PlotWidgetForm;
class QGridLayout;

// One plotted object: its graph's data, what arrived while the page was paused, its type code.
struct PlotSeries {
    QSharedPointer<QCPGraphDataContainer> pauseData;
    QSharedPointer<QCPGraphDataContainer> graphData;
    int dataType = 0;
};

class PlotWidget : public QWidget, public IHandlePDOMsg {
    Q_OBJECT
public:
    static constexpr int kDefaultFlushIntervalMs = 50;

    explicit PlotWidget(QWidget* parent = nullptr);
    // Stops the sampling thread, then unregisters the page as the PDO handler.
    ~PlotWidget() override;

    void handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType type) override;

    ICustomPlot* plot() const { return plot_; }
    // The PDO configuration dialog; none in the Master and Mit modes.
    PDOConfigDialog* configDialog() const { return dialog_; }
    const PlotThread& samplingThread() const { return thread_; }

protected:
    // The flush.
    void timerEvent(QTimerEvent* event) override;

private slots:
    void on_cbxStateChanged(int state);
    void on_sldHorical_valueChanged(int value);
    void on_sldVertical_valueChanged(int value);
    void on_btnReset_clicked();
    void on_btnPause_clicked();
    void on_btnOperational_clicked();
    void on_btnStopped_clicked();
    void on_btnPreOperational_clicked();
    void on_btnResetNode_clicked();
    void on_btnResetComm_clicked();
    void on_btnGetNmtState_clicked();
    void on_btnPDOConfig_clicked();
    void on_sldHorical_sliderPressed();
    void on_sldVertical_sliderPressed();
    void updateWorkingMode();
    void updatePlot();
    void updatePickState(bool on);
    void updateDeviceState(IDeviceState::State state);
    void on_btnPick_clicked();
    void on_btnStopPick_clicked();
    void on_cbxCheckAll_stateChanged(int state);
    void on_cbxUncheckAll_stateChanged(int state);
    void on_cbxCursor_stateChanged(int state);

private:
    void connectForm();
    void updatePauseButtonText();
    void flush();
    // Takes every row off the display refresh and deletes it with its two widgets.
    void dropRows();
    void sendNmt(revadida_NMTState command);
    void checkAllRows(bool checked);

    PlotWidgetForm* ui_;
    ICustomPlot* plot_;
    QGridLayout* rowGrid_;
    PDOConfigDialog* dialog_ = nullptr;
    QMap<DictIndex, PlotSeries> series_;
    QList<IPlotItem*> rows_;
    bool paused_ = false;
    double yZoomBase_ = 65536.0;
    double xZoomBase_ = 30.0;
    PlotThread thread_;
    int flushTimerId_ = 0;
    int retentionS_ = PlotThread::kDefaultRetentionS;
    // The plot time of the last flush that redrew the plot.
    double drawnAt_ = -1;
};

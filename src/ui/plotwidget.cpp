/*
 * Drives the live plot page. updatePlot rebuilds one series, one legend row and one graph per
 * PDO-mapped object, in key order, and hands the object list to the sampling thread. A timer
 * started by updateDeviceState calls flush, which moves each object's samples into its graph data
 * or its pause data, trims them to the retention time and scrolls the time axis. The constructor
 * subscribes to device state, PDO configuration, working mode and pick state, and registers the
 * page for PDO writes, which handlePDOMsg passes on as fresh marks. Sliders, buttons and check
 * boxes zoom, pause, show or hide graphs, record and send NMT commands to the current joint.
 */
#include "plotwidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimerEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "controlmanager.h"
#include "currentjoint.h"
#include "datatypefactory.h"
#include "icustomplot.h"
#include "idbmanager.h"
#include "idevmanager.h"
#include "imodal.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "iplotitem.h"
#include "isettings.h"
#include "ishowitemmanager.h"
#include "iworkingmode.h"
#include "pdoconfigdialog.h"
#include "plotwidgetform.h"
#include "revadida.h"
#include "sharedtables.h"
#include "tarvo_log.h"

namespace {

// Half-heights of the y range by working mode, applied as ±value, and the starting width of the
// time axis in seconds. updateWorkingMode applies them and also makes them the zoom bases.
constexpr double kMasterYRange = 65536.0;
constexpr double kMitYRange = 10.0;
constexpr double kXRangeS = 30.0;

ControlManager& control() { return ControlManager::getInstance(); }
ISettings* settings() { return control().getSettings(); }

// "PLOT/<index>_<subindex>", both in decimal: whether the object's graph is shown.
QString visibilityKey(int index, int subIndex) {
    return QStringLiteral("PLOT/%1_%2").arg(index).arg(subIndex);
}

// Legend name of a graph: the object's name from objectNames in brackets when it has one,
// otherwise index and subindex in hex. For example, index 0x6041 with subindex 2 gives "[6041:2]".
QString graphName(const DictIndex& key) {
    const auto name = objectNames.constFind(qMakePair(int(key.index), int(key.subIndex)));
    if (name != objectNames.constEnd()) return QStringLiteral("[%1]").arg(*name);
    return QStringLiteral("[%1:%2]").arg(QString::number(key.index, 16),
                                         QString::number(key.subIndex, 16));
}

}  // namespace

PlotWidget::PlotWidget(QWidget* parent)
    : QWidget(parent), ui_(new PlotWidgetForm), plot_(nullptr), rowGrid_(new QGridLayout) {
    ui_->setupUi(this);
    plot_ = new ICustomPlot(this);
    // The plot fills the left area and the value-row grid goes at the top of dataListLayout, above
    // the form's own controls.
    ui_->hPlotLayout->insertWidget(0, plot_);
    auto* rowBox = new QHBoxLayout;
    rowBox->addLayout(rowGrid_);
    ui_->dataListLayout->insertLayout(0, rowBox);
    connectForm();

    connect(control().getDevManager(), &IDevManager::stateChanged, this,
            &PlotWidget::updateDeviceState);
    connect(control().getPDOManager(), &IPDOManager::pdoConfigUpdated, this,
            &PlotWidget::updatePlot);
    connect(control().getPDOManager(), &IPDOManager::workModeChanged, this,
            &PlotWidget::updateWorkingMode);
    connect(control().getDBManager(), &IDBManager::pickStateChanged, this,
            &PlotWidget::updatePickState);
    IDevManager::setHandlePDOMsg(this);

    // updateWorkingMode sets the first axis ranges and the PDO dialog before any PDO configuration
    // arrives.
    updatePauseButtonText();
    updateWorkingMode();
    // The form leaves the cursor box unchecked and connectForm has already run, so checking it
    // here reaches on_cbxCursor_stateChanged, which stores the setting and shows the cursors. An
    // absent setting counts as true.
    if (settings()->value(Keys::Plot::Cursor, true).toBool()) ui_->cbxCursor->setChecked(true);
}

PlotWidget::~PlotWidget() {
    delete ui_;
    thread_.requestStop();
    thread_.wait();
    IDevManager::setHandlePDOMsg(nullptr);
    dropRows();
    delete dialog_;
}

void PlotWidget::connectForm() {
    PlotWidgetForm& f = *ui_;
    connect(f.sldHorical, &QSlider::valueChanged, this, &PlotWidget::on_sldHorical_valueChanged);
    connect(f.sldVertical, &QSlider::valueChanged, this, &PlotWidget::on_sldVertical_valueChanged);
    connect(f.sldHorical, &QSlider::sliderPressed, this, &PlotWidget::on_sldHorical_sliderPressed);
    connect(f.sldVertical, &QSlider::sliderPressed, this,
            &PlotWidget::on_sldVertical_sliderPressed);
    connect(f.btnReset, &QToolButton::clicked, this, &PlotWidget::on_btnReset_clicked);
    connect(f.btnPause, &QToolButton::clicked, this, &PlotWidget::on_btnPause_clicked);
    connect(f.btnPick, &QToolButton::clicked, this, &PlotWidget::on_btnPick_clicked);
    connect(f.btnStopPick, &QToolButton::clicked, this, &PlotWidget::on_btnStopPick_clicked);
    connect(f.btnOperational, &QPushButton::clicked, this, &PlotWidget::on_btnOperational_clicked);
    connect(f.btnStopped, &QPushButton::clicked, this, &PlotWidget::on_btnStopped_clicked);
    connect(f.btnPreOperational, &QPushButton::clicked, this,
            &PlotWidget::on_btnPreOperational_clicked);
    connect(f.btnResetNode, &QPushButton::clicked, this, &PlotWidget::on_btnResetNode_clicked);
    connect(f.btnResetComm, &QPushButton::clicked, this, &PlotWidget::on_btnResetComm_clicked);
    connect(f.btnGetNmtState, &QPushButton::clicked, this, &PlotWidget::on_btnGetNmtState_clicked);
    connect(f.btnPDOConfig, &QPushButton::clicked, this, &PlotWidget::on_btnPDOConfig_clicked);
    connect(f.cbxCheckAll, &QCheckBox::stateChanged, this,
            &PlotWidget::on_cbxCheckAll_stateChanged);
    connect(f.cbxUncheckAll, &QCheckBox::stateChanged, this,
            &PlotWidget::on_cbxUncheckAll_stateChanged);
    connect(f.cbxCursor, &QCheckBox::stateChanged, this, &PlotWidget::on_cbxCursor_stateChanged);
}

// The type argument is not used: each series keeps the type it was given at the last rebuild, and
// the call only marks the object fresh.
void PlotWidget::handlePDOMsg(quint16 index, quint8 subIndex, revadida_DataType) {
    thread_.markFresh(DictIndex{index, subIndex});
}

// Stop is requested first so the sampling thread winds down while graphs and rows are rebuilt.
// wait() near the end joins it before it gets the new objects and restarts.
void PlotWidget::updatePlot() {
    thread_.requestStop();
    plot_->clearGraphs();
    series_.clear();
    dropRows();

    const PDOMappings mappings = control().getPDOManager()->getPDOMappings();
    for (const QList<PDOMapEntry>& entries : mappings) {
        for (const PDOMapEntry& entry : entries) {
            // Objects whose type code DataTypeFactory does not know are logged and left out, so
            // they get no series, row or graph.
            if (!DataTypeFactory::getType(entry.dataType)) {
                LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
                    << "not plotted: " << std::hex << entry.index << ":" << entry.subIndex
                    << " has no value type " << std::dec << entry.dataType;
                continue;
            }
            // Keyed by object: an object mapped more than once overwrites its entry and so still
            // gets exactly one series.
            series_[DictIndex{quint32(entry.index), quint32(entry.subIndex)}] = PlotSeries{
                QSharedPointer<QCPGraphDataContainer>(new QCPGraphDataContainer),
                QSharedPointer<QCPGraphDataContainer>(new QCPGraphDataContainer), entry.dataType};
        }
    }

    IShowItemManager* showItems = control().getShowItemManager();
    QList<PlotThread::Object> objects;
    int i = 0;
    // series_ is a QMap, so this walks keys in ascending order; i is the shared position of the
    // series, row and graph made in this pass.
    for (auto it = series_.cbegin(); it != series_.cend(); ++it, ++i) {
        const DictIndex& key = it.key();
        const int index = int(key.index);
        const int subIndex = int(key.subIndex);
        IPlotItem* row = IPlotItem::create(it->dataType, qMakePair(index, subIndex), nullptr);
        showItems->addItem(row);

        QCheckBox* box = row->getCheckBox();
        // Visibility comes from the stored setting and is shown when none is stored. The "id"
        // property lets on_cbxStateChanged find the row and graph again.
        box->setChecked(settings()->value(visibilityKey(index, subIndex), true).toBool());
        box->setProperty("id", i);
        rows_.append(row);
        rowGrid_->addWidget(box, i, 0);
        rowGrid_->addWidget(row->getValueLabel(), i, 1);

        QCPGraph* graph = plot_->addLiveGraph();
        graph->setName(graphName(key));
        QColor color = row->getColor();
        // The pen is made opaque whatever alpha the row colour has.
        color.setAlpha(255);
        graph->setPen(QPen(QBrush(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The graph draws from the series' graphData container itself, so data added by flush and
        // on resume shows without another setData.
        graph->setData(it->graphData);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, 3.0));
        graph->setVisible(box->isChecked());
        // Connected after the box's initial state is loaded, so loading neither rewrites the
        // setting nor calls the slot.
        connect(box, &QCheckBox::stateChanged, this, &PlotWidget::on_cbxStateChanged);
        objects.append({key, it->dataType});
    }

    thread_.wait();
    thread_.setObjects(objects);
    thread_.setRetentionTime(retentionS_);
    thread_.startSampling();
}

void PlotWidget::dropRows() {
    IShowItemManager* showItems = control().getShowItemManager();
    for (IPlotItem* row : qAsConst(rows_)) {
        showItems->removeItem(row);
        delete row->getCheckBox();
        delete row->getValueLabel();
        delete row;
    }
    rows_.clear();
}

void PlotWidget::timerEvent(QTimerEvent* event) {
    // Only the flush timer is handled here; any other timer goes to QWidget.
    if (event->timerId() != flushTimerId_) {
        QWidget::timerEvent(event);
        return;
    }
    flush();
}

void PlotWidget::flush() {
    const double now = thread_.currentTime();
    for (auto it = series_.begin(); it != series_.end(); ++it) {
        // While paused, samples go to pauseData so the shown graphs stay frozen. Both containers
        // are trimmed to the retention window: with 30 s retention at time 100, points from 70 on
        // are kept.
        QCPGraphDataContainer& data = paused_ ? *it->pauseData : *it->graphData;
        data.add(thread_.takeSamples(it.key()), false);
        data.removeBefore(now - retentionS_);
    }
    // While paused, the axis stays where the user left it and nothing is redrawn.
    if (paused_) return;
    const double width = plot_->xAxis->range().size();
    // The view keeps its width, stays anchored at 0 until the clock passes that width, and then
    // ends at the current time. With width 30: now 10 gives [0, 30] and now 45 gives [15, 45].
    plot_->xAxis->setRange(std::max(now - width, 0.0), std::max(now, width));
    // Redrawn once the clock has moved on by a pixel column of the view: before that the view
    // has scrolled by less than a pixel and the new samples fall into the last column drawn.
    const int columns = std::max(plot_->axisRect()->width(), 1);
    if (std::abs(now - drawnAt_) < width / columns) return;
    drawnAt_ = now;
    plot_->updateCursors();
}

void PlotWidget::on_btnPause_clicked() {
    // On resume, the samples kept while paused are appended to the graphs and the pause buffers
    // are emptied. This happens before paused_ flips, so the next flush writes to graphData again.
    if (paused_) {
        for (const PlotSeries& series : qAsConst(series_)) {
            series.graphData->add(*series.pauseData);
            series.pauseData->clear();
        }
    }
    paused_ = !paused_;
    updatePauseButtonText();
}

void PlotWidget::updatePauseButtonText() {
    ui_->btnPause->setText(paused_ ? tr("继续") : tr("暂停"));
}

void PlotWidget::updateDeviceState(IDeviceState::State state) {
    // Closing the device leaves the timer and retention as they are. Any other state rereads both
    // settings and restarts the flush timer.
    if (state == IDeviceState::Close) return;
    int intervalMs = settings()->value(Keys::Plot::FlushInterval).toInt();
    // An absent or non-positive interval falls back to kDefaultFlushIntervalMs, which is 50 ms.
    if (intervalMs <= 0) intervalMs = kDefaultFlushIntervalMs;
    const int retentionS = settings()->value(Keys::Plot::RetentionTime).toInt();
    retentionS_ = retentionS > 0 ? retentionS : PlotThread::kDefaultRetentionS;
    // The previous flush timer is killed so that repeated state changes never leave two timers
    // flushing.
    if (flushTimerId_ != 0) killTimer(flushTimerId_);
    flushTimerId_ = startTimer(intervalMs, Qt::CoarseTimer);
    thread_.setRetentionTime(retentionS_);
}

void PlotWidget::updateWorkingMode() {
    const std::shared_ptr<IWorkingMode> current = control().getPDOManager()->getWorkingMode();
    // No working mode at all counts as Master.
    const IWorkingMode::Mode mode = current ? current->getMode() : IWorkingMode::Master;
    // The dialog is rebuilt on every mode change and exists only in modes other than Master and
    // Mit; the PDO button's visibility follows it.
    delete dialog_;
    dialog_ = nullptr;
    double yRange = kMasterYRange;
    if (mode == IWorkingMode::Mit) {
        yRange = kMitYRange;
    } else if (mode != IWorkingMode::Master) {
        dialog_ = new PDOConfigDialog(this);
    }
    ui_->btnPDOConfig->setVisible(dialog_ != nullptr);
    plot_->yAxis->setRange(-yRange, yRange);
    // The zoom bases are reset to the new full ranges, so the sliders zoom relative to them until
    // a slider is next pressed.
    yZoomBase_ = yRange;
    xZoomBase_ = kXRangeS;
    plot_->xAxis->setRange(0, kXRangeS);
}

// Pressing a slider takes the current axis width as the zoom base, which the slider value (1 to
// 100 in the form) then divides.
void PlotWidget::on_sldHorical_sliderPressed() { xZoomBase_ = plot_->xAxis->range().size(); }

void PlotWidget::on_sldVertical_sliderPressed() { yZoomBase_ = plot_->yAxis->range().size(); }

void PlotWidget::on_sldHorical_valueChanged(int value) {
    const double centre = plot_->xAxis->range().center();
    // The range stays centred and is 2·base/value wide. With a base of 30 s, value 2 gives 30 s
    // and value 10 gives 6 s.
    plot_->xAxis->setRange(centre - xZoomBase_ / value, centre + xZoomBase_ / value);
    plot_->updateCursors();
}

void PlotWidget::on_sldVertical_valueChanged(int value) {
    const double centre = plot_->yAxis->range().center();
    plot_->yAxis->setRange(centre - yZoomBase_ / value, centre + yZoomBase_ / value);
    plot_->updateCursors();
}

void PlotWidget::on_btnReset_clicked() {
    // rescaleAxes(true) fits the axes to the visible graphs only.
    plot_->rescaleAxes(true);
    plot_->updateCursors();
}

void PlotWidget::on_cbxStateChanged(int state) {
    const auto* box = qobject_cast<const QCheckBox*>(sender());
    if (!box) return;
    const int i = box->property("id").toInt();
    // Ids outside the current rows are ignored.
    if (i < 0 || i >= rows_.size()) return;
    const bool visible = state != 0;
    // Stored under the row's index and subindex, the key updatePlot reads at the next rebuild.
    settings()->setValue(visibilityKey(rows_.at(i)->index, rows_.at(i)->subIndex), visible);
    plot_->graph(i)->setVisible(visible);
    plot_->updateCursors();
}

void PlotWidget::checkAllRows(bool checked) {
    // Each changed box emits stateChanged, so on_cbxStateChanged stores and applies the visibility
    // row by row.
    for (IPlotItem* row : qAsConst(rows_)) row->getCheckBox()->setChecked(checked);
}

void PlotWidget::on_cbxCheckAll_stateChanged(int state) {
    // Only checking acts: clearing this box changes no row. Checking it clears the opposite box,
    // whose own slot then returns at state 0.
    if (state == 0) return;
    checkAllRows(true);
    ui_->cbxUncheckAll->setChecked(false);
}

void PlotWidget::on_cbxUncheckAll_stateChanged(int state) {
    if (state == 0) return;
    checkAllRows(false);
    ui_->cbxCheckAll->setChecked(false);
}

void PlotWidget::on_cbxCursor_stateChanged(int state) {
    // The choice is both stored and applied at once.
    settings()->setValue(Keys::Plot::Cursor, state != 0);
    plot_->setCursorVisible(state != 0);
}

void PlotWidget::updatePickState(bool on) {
    // The two pick buttons are enabled in turn, so only one of start and stop can be pressed.
    ui_->btnPick->setEnabled(!on);
    ui_->btnStopPick->setEnabled(on);
}

// Recording covers every plotted object, in key order.
void PlotWidget::on_btnPick_clicked() { control().getDBManager()->startPick(series_.keys()); }

void PlotWidget::on_btnStopPick_clicked() { control().getDBManager()->stopPick(); }

void PlotWidget::on_btnPDOConfig_clicked() {
    if (dialog_) IModal::instance().exec(*dialog_);
}

void PlotWidget::sendNmt(revadida_NMTState command) {
    // Sent through the device of getDevIndex to the node with the current joint's id, both
    // narrowed to 8 bits.
    revadida_setNodeState(quint8(control().getDevManager()->getDevIndex()),
                          quint8(control().getMotorMgr()->getCurrentId()), command);
}

void PlotWidget::on_btnOperational_clicked() { sendNmt(REVADIDA_NMT_START); }

void PlotWidget::on_btnStopped_clicked() { sendNmt(REVADIDA_NMT_STOP); }

void PlotWidget::on_btnPreOperational_clicked() { sendNmt(REVADIDA_NMT_ENTER_PRE_OPERATIONAL); }

void PlotWidget::on_btnResetNode_clicked() { sendNmt(REVADIDA_NMT_RESET_NODE); }

void PlotWidget::on_btnResetComm_clicked() { sendNmt(REVADIDA_NMT_RESET_COMMUNICATION); }

void PlotWidget::on_btnGetNmtState_clicked() {
    // Without a joint the request would go to a node id no joint can have.
    if (!control().getMotorMgr()->hasJoint()) {
        LOG_Helper("app", tarvo::LogLevel::INFO, __FILE__, __LINE__).getSS()
            << "no joint selected: no node state asked for";
        return;
    }
    const quint8 node = quint8(control().getMotorMgr()->getCurrentId());
    // Starts as unknown so the log always has a defined value to show.
    revadida_NodeState state = REVADIDA_NODE_UNKNOWN;
    const int result = revadida_getNodeState(quint8(control().getDevManager()->getDevIndex()), node,
                                             &state, driveTimeoutMs());
    // Shown only in the log: the answer itself is on the bus and in the frame log.
    LOG_Helper("app", tarvo::LogLevel::INFO, __FILE__, __LINE__).getSS()
        << "node " << int(node) << " state 0x" << std::hex << int(state) << " (result " << std::dec
        << result << ")";
}

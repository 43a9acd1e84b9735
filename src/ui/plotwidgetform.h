// PlotWidgetForm: the form of the live plot page, built in code with the object names, texts,
// sizes and styles of its design: the plot area on the left (the page inserts its plot into
// hPlotLayout) and the side column (the page inserts its value rows at the top of
// dataListLayout): select-all pair, PDO configuration, cursors, recording, pause and reset, the
// two zoom sliders and the NMT buttons. Texts are translated in the context "PlotWidget".
//
// Threads: GUI thread.
#pragma once

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

class PlotWidgetForm {
public:
    // Builds the widgets on page (which owns them).
    void setupUi(QWidget* page);

    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* widget2 = nullptr;
    QHBoxLayout* hPlotLayout = nullptr;
    QWidget* widget3 = nullptr;
    QVBoxLayout* dataListLayout = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QCheckBox* cbxCheckAll = nullptr;
    QCheckBox* cbxUncheckAll = nullptr;
    QPushButton* btnPDOConfig = nullptr;
    QCheckBox* cbxCursor = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* btnPick = nullptr;
    QToolButton* btnStopPick = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QToolButton* btnPause = nullptr;
    QToolButton* btnReset = nullptr;
    QLabel* label_3 = nullptr;
    QSlider* sldHorical = nullptr;
    QLabel* label_4 = nullptr;
    QSlider* sldVertical = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QPushButton* btnOperational = nullptr;
    QPushButton* btnStopped = nullptr;
    QPushButton* btnPreOperational = nullptr;
    QPushButton* btnResetNode = nullptr;
    QPushButton* btnResetComm = nullptr;
    QPushButton* btnGetNmtState = nullptr;
};

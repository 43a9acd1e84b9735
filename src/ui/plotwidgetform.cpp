/*
 * Builds the plot page's widget tree in code. A margin-free horizontal split holds the plot host
 * widget2, at least 700 px wide, on the left and the fixed 230 px side column widget3 on the
 * right. Top to bottom, the column stacks the select-all pair, a stretching spacer, the PDO
 * button, the cursor box, the pick and pause rows, the two labelled zoom sliders and the NMT
 * group. Widgets are named through the uiform helpers, and texts are given in the context
 * kPlotContext.
 */
#include "plotwidgetform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "uiform.h"

namespace {

const char* const kPlotContext = "PlotWidget";

// Zoom sliders run from 1 to 100 and start at 1, the widest view. The minimum of 1 keeps the
// page's division by the slider value away from zero.
QSlider* zoomSlider(QWidget* parent, const char* name) {
    auto* slider = uiform::named(new QSlider(Qt::Horizontal, parent), name);
    slider->setMinimum(1);
    slider->setMaximum(100);
    slider->setPageStep(10);
    slider->setValue(1);
    return slider;
}

const char* const kLabelStyle = "QLabel{\n\tcolor:rgb(255,255,255);\n}";
const char* const kNmtStyle =
    "QPushButton:pressed,QPushButton:focus{\n\tborder:1px solid rgb(0,0,255);\n}";

}  // namespace

void PlotWidgetForm::setupUi(QWidget* page) {
    // A name the caller has already given is kept.
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("PlotWidget"));
    page->resize(1089, 817);
    page->setWindowTitle(uiform::tr(kPlotContext, "Form"));
    horizontalLayout = uiform::named(new QHBoxLayout(page), "horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    widget2 = uiform::named(new QWidget(page), "widget2");
    widget2->setMinimumWidth(700);
    hPlotLayout = uiform::named(new QHBoxLayout(widget2), "hPlotLayout");
    hPlotLayout->setSpacing(0);
    hPlotLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(widget2);

    widget3 = uiform::named(new QWidget(page), "widget3");
    widget3->setMinimumWidth(230);
    widget3->setMaximumWidth(230);
    // Sets an 18 px font for every widget in the side column through its style sheet.
    widget3->setStyleSheet(QStringLiteral("QWidget{font-size:18px;}"));
    dataListLayout = uiform::named(new QVBoxLayout(widget3), "dataListLayout");
    dataListLayout->setSpacing(3);
    dataListLayout->setContentsMargins(10, 3, 10, 3);
    horizontalLayout->addWidget(widget3);

    // Created without a parent; adding it to dataListLayout puts it into the column.
    horizontalLayout_4 = uiform::named(new QHBoxLayout(), "horizontalLayout_4");
    cbxCheckAll = uiform::withText(new QCheckBox(widget3), "cbxCheckAll", kPlotContext, "全选");
    // Select-all starts checked, in line with rows being shown by default.
    cbxCheckAll->setChecked(true);
    cbxUncheckAll = uiform::withText(new QCheckBox(widget3), "cbxUncheckAll", kPlotContext, "反选");
    horizontalLayout_4->addWidget(cbxCheckAll);
    horizontalLayout_4->addWidget(cbxUncheckAll);
    dataListLayout->addLayout(horizontalLayout_4);
    // The expanding spacer keeps the select-all pair at the top and pushes the controls below it
    // down. The page inserts its value rows above all of these.
    dataListLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    btnPDOConfig =
        uiform::withText(new QPushButton(widget3), "btnPDOConfig", kPlotContext, "PDO配置");
    dataListLayout->addWidget(btnPDOConfig);
    cbxCursor = uiform::withText(new QCheckBox(widget3), "cbxCursor", kPlotContext, "游标");
    dataListLayout->addWidget(cbxCursor);

    horizontalLayout_3 = uiform::named(new QHBoxLayout(), "horizontalLayout_3");
    btnPick = uiform::withText(new QToolButton(widget3), "btnPick", kPlotContext, "开始采集");
    btnStopPick =
        uiform::withText(new QToolButton(widget3), "btnStopPick", kPlotContext, "停止采集");
    for (QToolButton* button : {btnPick, btnStopPick}) {
        // The two pick buttons expand to share the row's width.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        horizontalLayout_3->addWidget(button);
    }
    dataListLayout->addLayout(horizontalLayout_3);

    horizontalLayout_2 = uiform::named(new QHBoxLayout(), "horizontalLayout_2");
    btnPause = uiform::withText(new QToolButton(widget3), "btnPause", kPlotContext, "暂停刷新");
    btnReset = uiform::withText(new QToolButton(widget3), "btnReset", kPlotContext, "恢复");
    horizontalLayout_2->addWidget(btnPause);
    horizontalLayout_2->addWidget(btnReset);
    dataListLayout->addLayout(horizontalLayout_2);

    label_3 = uiform::withText(new QLabel(widget3), "label_3", kPlotContext, "水平缩放");
    sldHorical = zoomSlider(widget3, "sldHorical");
    label_4 = uiform::withText(new QLabel(widget3), "label_4", kPlotContext, "垂直缩放");
    sldVertical = zoomSlider(widget3, "sldVertical");
    // Both zoom labels get white text.
    for (QLabel* label : {label_3, label_4}) label->setStyleSheet(QLatin1String(kLabelStyle));
    for (QWidget* widget : {static_cast<QWidget*>(label_3), static_cast<QWidget*>(sldHorical),
                            static_cast<QWidget*>(label_4), static_cast<QWidget*>(sldVertical)})
        dataListLayout->addWidget(widget);

    groupBox = uiform::named(new QGroupBox(widget3), "groupBox");
    groupBox->setTitle(uiform::tr(kPlotContext, "NMT指令"));
    // A pressed or focused NMT button gets a blue border.
    groupBox->setStyleSheet(QLatin1String(kNmtStyle));
    verticalLayout = uiform::named(new QVBoxLayout(groupBox), "verticalLayout");
    btnOperational =
        uiform::withText(new QPushButton(groupBox), "btnOperational", kPlotContext, "operational");
    btnStopped = uiform::withText(new QPushButton(groupBox), "btnStopped", kPlotContext, "stopped");
    btnPreOperational = uiform::withText(new QPushButton(groupBox), "btnPreOperational",
                                         kPlotContext, "preOperational");
    btnResetNode =
        uiform::withText(new QPushButton(groupBox), "btnResetNode", kPlotContext, "reset node");
    btnResetComm =
        uiform::withText(new QPushButton(groupBox), "btnResetComm", kPlotContext, "reset comm");
    btnGetNmtState = uiform::withText(new QPushButton(groupBox), "btnGetNmtState", kPlotContext,
                                      "get nmt state");
    for (QPushButton* button : {btnOperational, btnStopped, btnPreOperational, btnResetNode,
                                btnResetComm, btnGetNmtState})
        verticalLayout->addWidget(button);
    dataListLayout->addWidget(groupBox);
}

#include "plotwidgetform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString plotTr(const char* text) { return QCoreApplication::translate("PlotWidget", text); }

template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

template <class W>
W* plotText(W* widget, const char* name, const char* text) {
    named(widget, name)->setText(plotTr(text));
    return widget;
}

QSlider* zoomSlider(QWidget* parent, const char* name) {
    auto* slider = named(new QSlider(Qt::Horizontal, parent), name);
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
    if (page->objectName().isEmpty()) page->setObjectName(QStringLiteral("PlotWidget"));
    page->resize(1089, 817);
    page->setWindowTitle(plotTr("Form"));
    horizontalLayout = named(new QHBoxLayout(page), "horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    widget2 = named(new QWidget(page), "widget2");
    widget2->setMinimumWidth(700);
    hPlotLayout = named(new QHBoxLayout(widget2), "hPlotLayout");
    hPlotLayout->setSpacing(0);
    hPlotLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addWidget(widget2);

    widget3 = named(new QWidget(page), "widget3");
    widget3->setMinimumWidth(230);
    widget3->setMaximumWidth(230);
    widget3->setStyleSheet(QStringLiteral("QWidget{font-size:18px;}"));
    dataListLayout = named(new QVBoxLayout(widget3), "dataListLayout");
    dataListLayout->setSpacing(3);
    dataListLayout->setContentsMargins(10, 3, 10, 3);
    horizontalLayout->addWidget(widget3);

    horizontalLayout_4 = named(new QHBoxLayout(), "horizontalLayout_4");
    cbxCheckAll = plotText(new QCheckBox(widget3), "cbxCheckAll", "全选");
    cbxCheckAll->setChecked(true);
    cbxUncheckAll = plotText(new QCheckBox(widget3), "cbxUncheckAll", "反选");
    horizontalLayout_4->addWidget(cbxCheckAll);
    horizontalLayout_4->addWidget(cbxUncheckAll);
    dataListLayout->addLayout(horizontalLayout_4);
    dataListLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    btnPDOConfig = plotText(new QPushButton(widget3), "btnPDOConfig", "PDO配置");
    dataListLayout->addWidget(btnPDOConfig);
    cbxCursor = plotText(new QCheckBox(widget3), "cbxCursor", "游标");
    dataListLayout->addWidget(cbxCursor);

    horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    btnPick = plotText(new QToolButton(widget3), "btnPick", "开始采集");
    btnStopPick = plotText(new QToolButton(widget3), "btnStopPick", "停止采集");
    for (QToolButton* button : {btnPick, btnStopPick}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        horizontalLayout_3->addWidget(button);
    }
    dataListLayout->addLayout(horizontalLayout_3);

    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    btnPause = plotText(new QToolButton(widget3), "btnPause", "暂停刷新");
    btnReset = plotText(new QToolButton(widget3), "btnReset", "恢复");
    horizontalLayout_2->addWidget(btnPause);
    horizontalLayout_2->addWidget(btnReset);
    dataListLayout->addLayout(horizontalLayout_2);

    label_3 = plotText(new QLabel(widget3), "label_3", "水平缩放");
    sldHorical = zoomSlider(widget3, "sldHorical");
    label_4 = plotText(new QLabel(widget3), "label_4", "垂直缩放");
    sldVertical = zoomSlider(widget3, "sldVertical");
    for (QLabel* label : {label_3, label_4}) label->setStyleSheet(QLatin1String(kLabelStyle));
    for (QWidget* widget : {static_cast<QWidget*>(label_3), static_cast<QWidget*>(sldHorical),
                            static_cast<QWidget*>(label_4), static_cast<QWidget*>(sldVertical)})
        dataListLayout->addWidget(widget);

    groupBox = named(new QGroupBox(widget3), "groupBox");
    groupBox->setTitle(plotTr("NMT指令"));
    groupBox->setStyleSheet(QLatin1String(kNmtStyle));
    verticalLayout = named(new QVBoxLayout(groupBox), "verticalLayout");
    btnOperational = plotText(new QPushButton(groupBox), "btnOperational", "operational");
    btnStopped = plotText(new QPushButton(groupBox), "btnStopped", "stopped");
    btnPreOperational = plotText(new QPushButton(groupBox), "btnPreOperational", "preOperational");
    btnResetNode = plotText(new QPushButton(groupBox), "btnResetNode", "reset node");
    btnResetComm = plotText(new QPushButton(groupBox), "btnResetComm", "reset comm");
    btnGetNmtState = plotText(new QPushButton(groupBox), "btnGetNmtState", "get nmt state");
    for (QPushButton* button : {btnOperational, btnStopped, btnPreOperational, btnResetNode,
                                btnResetComm, btnGetNmtState})
        verticalLayout->addWidget(button);
    dataListLayout->addWidget(groupBox);
}

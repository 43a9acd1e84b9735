/*
 * Builds the two-motor panel in code as a designer form would. The tab widget sits in a vertical
 * layout with a spacer below it, and a second spacer sits to its right. Closing the panel stops
 * each page's motion first.
 */
#include "twomotorctlwidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "imotorctl.h"
#include "motoritemwidget.h"
#include "uiform.h"

namespace {
const char* const kTwoMotorContext = "TwoMotorCtlWidget";
}

TwoMotorCtlWidget::TwoMotorCtlWidget(QWidget* parent) : QWidget(parent) {
    setWindowTitle(uiform::tr(kTwoMotorContext, "Form"));
    horizontalLayout = uiform::named(new QHBoxLayout(this), "horizontalLayout");
    verticalLayout = uiform::named(new QVBoxLayout(), "verticalLayout");
    tabWidget = uiform::named(new QTabWidget(this), "tabWidget");
    verticalLayout->addWidget(tabWidget);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(verticalLayout);
    horizontalLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    for (int tab = 0; tab < 2; ++tab) {
        // Tabs 0 and 1 get pages for joints 1 and 2, while each label shows the tab index, 0 or 1.
        tabWidget->addTab(new MotorItemWidget(tab + 1, this), tr("控制%1").arg(tab));
    }
}

void TwoMotorCtlWidget::closeEvent(QCloseEvent* event) {
    // findChildren searches recursively, so each MotorItemWidget below the panel is found wherever
    // it sits.
    for (MotorItemWidget* page : findChildren<MotorItemWidget*>()) {
        IMotorCtl* ctl = page->motorCtl();
        if (ctl->isRunning()) ctl->stop();
    }
    event->accept();
}

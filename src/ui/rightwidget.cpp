/*
 * Fills the right-hand column: a vertical splitter holding three panels is added to the layout of
 * the designer form.
 */
#include "rightwidget.h"

#include <QSplitter>

#include "controlwidget.h"
#include "controlwordwidget.h"
#include "infowidget.h"
#include "ui_rightwidget.h"

RightWidget::RightWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::RightWidget>()) {
    ui->setupUi(this);
    splitter = new QSplitter(Qt::Vertical, this);
    // Indices 0 to 2 place the panels top to bottom.
    splitter->insertWidget(0, new InfoWidget(this));
    splitter->insertWidget(1, new ControlWordWidget(this));
    splitter->insertWidget(2, new ControlWidget(this));
    ui->rLayout->addWidget(splitter);
}

RightWidget::~RightWidget() = default;

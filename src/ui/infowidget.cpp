/*
 * Sets up the information panel's table: it shows a ModelForMotorInfo owned by the widget, with
 * stretched columns, fixed-height rows, and no headers, grid or selection.
 */
#include "infowidget.h"

#include <QHeaderView>

#include "modelformotorinfo.h"
#include "ui_infowidget.h"
#include "widgetstyle.h"

namespace {

constexpr int kRowHeight = 25;

}  // namespace

InfoWidget::InfoWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::infoWidget>()) {
    ui->setupUi(this);

    QTableView* table = ui->tableView;
    table->setModel(new ModelForMotorInfo(this));
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Minimum and default both set, so rows stay 25 pixels high.
    table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
}

InfoWidget::~InfoWidget() = default;

void InfoWidget::paintEvent(QPaintEvent*) { widgetstyle::paintBackground(this); }

/*
 * Shows every parameter unfiltered, since showModel gets no proxy, and hides both default-value
 * columns. Its context action adds the row's parameter to the custom list.
 */
#include "allparaswidget.h"

#include "paramsmodel.h"
#include "paramsview.h"

AllParasWidget::AllParasWidget(QWidget* parent)
    : ParamsPage(ParamsPageForm::Kind::All, tr("添加到自定义参数列表"), parent) {
    showModel(nullptr);
    ui->tableView->hideColumn(ParamsModel::Default1Column);
    ui->tableView->hideColumn(ParamsModel::Default2Column);
}

AllParasWidget::~AllParasWidget() = default;

void AllParasWidget::act(const DictIndex& key) { model.addCustomPara(key); }

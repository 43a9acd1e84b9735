/*
 * Shows only the parameters whose index text matches the filter below and hides both default-value
 * columns. Its context action adds the row's parameter to the custom list.
 */
#include "basicparaswidget.h"

#include <QRegExp>
#include <QSortFilterProxyModel>

#include "paramsmodel.h"
#include "paramsview.h"

BasicParasWidget::BasicParasWidget(QWidget* parent)
    : ParamsPage(ParamsPageForm::Kind::Basic, tr("添加到自定义参数列表"), parent) {
    auto* filter = new QSortFilterProxyModel(this);
    filter->setFilterKeyColumn(ParamsModel::IndexColumn);
    // The pattern is not anchored and each dot matches any character. A row therefore passes when
    // its index text contains "0x2" or "0x6" followed by two characters, as "0x6064" does.
    filter->setFilterRegExp(
        QRegExp(QStringLiteral("0x2..|0x6.."), Qt::CaseSensitive, QRegExp::RegExp));
    showModel(filter);
    ui->tableView->hideColumn(ParamsModel::Default1Column);
    ui->tableView->hideColumn(ParamsModel::Default2Column);
}

BasicParasWidget::~BasicParasWidget() = default;

void BasicParasWidget::act(const DictIndex& key) { model.addCustomPara(key); }

/*
 * Shows only the parameters the model keeps as custom. A proxy filters the model's rows by a
 * regular expression built from the custom keys, rebuilt each time the model emits
 * customParaUpdate. The four buttons hand their work to the model, and the page's row action
 * removes the row's key.
 */
#include "customparaswidget.h"

#include <QPushButton>
#include <QRegExp>

#include "paramsmodel.h"
#include "paramsview.h"

MySortFilterProxyModel::MySortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

MySortFilterProxyModel::~MySortFilterProxyModel() = default;

bool MySortFilterProxyModel::filterAcceptsRow(int sourceRow,
                                              const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    // Joins the index and subindex cells' display text and accepts the row when the pattern is
    // found anywhere in it.
    const QString text =
        source->index(sourceRow, ParamsModel::IndexColumn, sourceParent).data().toString() +
        source->index(sourceRow, ParamsModel::SubIndexColumn, sourceParent).data().toString();
    return filterRegExp().indexIn(text) != -1;
}

CustomParasWidget::CustomParasWidget(QWidget* parent)
    : ParamsPage(ParamsPageForm::Kind::Custom, tr("移除"), parent) {
    connect(ui->btnParas1, &QPushButton::clicked, this, &CustomParasWidget::on_btnParas1_clicked);
    connect(ui->btnParas2, &QPushButton::clicked, this, &CustomParasWidget::on_btnParas2_clicked);
    connect(ui->btnImport, &QPushButton::clicked, this, &CustomParasWidget::on_btnImport_clicked);
    connect(ui->btnExport, &QPushButton::clicked, this, &CustomParasWidget::on_btnExport_clicked);
    auto* filter = new MySortFilterProxyModel(this);
    filter->setFilterKeyColumn(ParamsModel::IndexColumn);
    showModel(filter);
    // The description column is hidden from this page's table.
    ui->tableView->hideColumn(ParamsModel::DescriptionColumn);
    connect(&model, &ParamsModel::customParaUpdate, this, &CustomParasWidget::updateCustomParas);
    // Builds the filter once for the keys present at construction.
    updateCustomParas();
}

CustomParasWidget::~CustomParasWidget() = default;

void CustomParasWidget::on_btnParas1_clicked() { model.applyDefaults1(); }

void CustomParasWidget::on_btnParas2_clicked() { model.applyDefaults2(); }

void CustomParasWidget::on_btnImport_clicked() { model.importCustomParas(); }

void CustomParasWidget::on_btnExport_clicked() { model.exportCustomParas(); }

void CustomParasWidget::updateCustomParas() {
    // With no custom keys, the pattern holds this single alternative.
    QStringList alternatives{QStringLiteral("0x0000000")};
    for (const DictIndex& key : model.getCustomParas()) {
        // Lower-case hexadecimal without padding: index 0x6040 with subindex 1 gives 0x60400x1.
        alternatives << "0x" + QString::number(key.index, 16) + "0x" +
                            QString::number(key.subIndex, 16);
    }
    proxy->setFilterRegExp(QRegExp(alternatives.join('|'), Qt::CaseSensitive, QRegExp::RegExp));
}

void CustomParasWidget::act(const DictIndex& key) { model.removeCustomPara(key); }

/*
 * Configures the parameter table whenever it is given a model: fixed column widths, stretched
 * value columns, the parameter delegate and editing on any trigger.
 */
#include "paramsview.h"

#include <QHeaderView>

#include "paramsitemdelegrate.h"
#include "paramsmodel.h"

ParamsView::ParamsView(QWidget* parent) : QTableView(parent) {}

ParamsView::~ParamsView() = default;

void ParamsView::setParamsModel(QAbstractItemModel* model) {
    setModel(model);
    setColumnWidth(ParamsModel::IndexColumn, 80);
    setColumnWidth(ParamsModel::SubIndexColumn, 100);
    setColumnWidth(ParamsModel::NameColumn, 280);
    setColumnWidth(ParamsModel::DescriptionColumn, 100);
    horizontalHeader()->setSectionResizeMode(ParamsModel::CurrentColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(ParamsModel::NewValueColumn, QHeaderView::Stretch);
    // A new delegate, owned by the view, is created on every call.
    setItemDelegate(new ParamsItemDelegrate(this));
    setEditTriggers(QAbstractItemView::AllEditTriggers);
}

/*
 * Wires each parameter page's form to the shared ParamsModel: the constructor builds the form for
 * its kind and connects the three buttons and the table's context menu, and the table receives its
 * model only through showModel. Refresh and write go to the model, while save calls the drive
 * library directly for the current joint. The context action maps the view's current row back
 * through the proxy, when there is one, and hands that row's key to the page's act.
 */
#include "paramspage.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imodal.h"
#include "paraaccessors.h"
#include "paramsmodel.h"
#include "paramsview.h"
#include "revadida.h"

ParamsPage::ParamsPage(ParamsPageForm::Kind kind, const QString& actionText, QWidget* parent)
    : QWidget(parent), model(ParamsModel::getInstance()), ui(std::make_unique<ParamsPageForm>()) {
    ui->setupUi(this, kind);
    connect(ui->btnUpdate, &QPushButton::clicked, this, &ParamsPage::on_btnUpdate_clicked);
    connect(ui->btnWrite, &QPushButton::clicked, this, &ParamsPage::on_btnWrite_clicked);
    connect(ui->btnSave, &QPushButton::clicked, this, &ParamsPage::on_btnSave_clicked);

    ui->tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    menu = new QMenu(this);
    auto* action = new QAction(actionText, this);
    connect(action, &QAction::triggered, this, &ParamsPage::actionSlot);
    menu->addAction(action);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &ParamsPage::menuSlot);
}

ParamsPage::~ParamsPage() = default;

void ParamsPage::showModel(QSortFilterProxyModel* filter) {
    proxy = filter;
    // The proxy gets the model as its source before the view sees it, so the view shows the
    // model's rows through the proxy.
    if (proxy) proxy->setSourceModel(&model);
    ui->tableView->setParamsModel(proxy ? static_cast<QAbstractItemModel*>(proxy) : &model);
}

void ParamsPage::on_btnUpdate_clicked() { model.readAllParams(); }

void ParamsPage::on_btnWrite_clicked() { model.writeChangedParams(); }

void ParamsPage::on_btnSave_clicked() {
    const paraaccess::JointAddress joint = paraaccess::currentJoint();
    // The signature is written to 0x1010:1 of the current joint; any nonzero return counts as a
    // failed store and brings up the warning.
    if (revadida_setStoreParameters(joint.devIndex, joint.nodeId, kSaveSignature,
                                    driveTimeoutMs()) != 0) {
        IModal::instance().message(IModal::Kind::Warning, this, tr("提示"),
                                   tr("保存失败，请确认联机状态!"), QMessageBox::Yes);
    }
}

void ParamsPage::menuSlot(const QPoint& pos) {
    // A click over empty table space, where indexAt gives an invalid index, opens no menu.
    if (ui->tableView->indexAt(pos).isValid()) IModal::instance().exec(*menu, QCursor::pos());
}

void ParamsPage::actionSlot(bool) {
    QModelIndex current = ui->tableView->currentIndex();
    // Translates a sorted or filtered proxy row back to the model's row; without it act would
    // receive the key of a different parameter.
    if (proxy) current = proxy->mapToSource(current);
    act(model.dictIndex(current.row()));
}

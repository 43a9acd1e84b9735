/*
 * Builds the editor of one PDO: a group box titled with its number holds the add, remove and
 * enable controls above a table view of its own PDOConfigItemModel. The index, subindex and type
 * columns are edited through combo-box delegates. The index choices come from pdoIndexList, which
 * expands a table of inclusive ranges, and the subindex choices run from 0 to 127. The enable box
 * drives the PDO manager, and the manager's pdoInitialized signal unchecks the box without running
 * the toggle handler.
 */
#include "pdoconfigitem.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

#include "comboxitemdelegate.h"
#include "controlmanager.h"
#include "datatypes.h"
#include "imodal.h"
#include "ipdomanager.h"
#include "pdoconfigitemmodel.h"
#include "sharedtables.h"

namespace {

// Inclusive ranges of the indexes offered.
struct IndexRange {
    unsigned int first;
    unsigned int last;
};
// The ranges are ascending and do not overlap, so the expanded list is ascending without
// duplicates; for example {0x1005, 0x100A} contributes six indexes.
constexpr IndexRange kPdoIndexRanges[] = {
    {0x1000, 0x1000}, {0x1003, 0x1003}, {0x1005, 0x100A}, {0x100C, 0x100D}, {0x1010, 0x1011},
    {0x1014, 0x1019}, {0x1200, 0x1200}, {0x1400, 0x1400}, {0x1600, 0x1600}, {0x1800, 0x1800},
    {0x1A00, 0x1A00}, {0x2001, 0x2001}, {0x2003, 0x2004}, {0x2010, 0x2010}, {0x2012, 0x2014},
    {0x2016, 0x2017}, {0x2020, 0x2021}, {0x2023, 0x2026}, {0x2028, 0x202D}, {0x2101, 0x2102},
    {0x2105, 0x2108}, {0x210F, 0x2110}, {0x2130, 0x2133}, {0x2140, 0x2149}, {0x603F, 0x6041},
    {0x605A, 0x605E}, {0x6060, 0x6062}, {0x6064, 0x6065}, {0x6067, 0x6068}, {0x606B, 0x6072},
    {0x6074, 0x607A}, {0x607C, 0x607D}, {0x607F, 0x607F}, {0x6081, 0x6081}, {0x6083, 0x6085},
    {0x6087, 0x6087}, {0x6091, 0x6091}, {0x60C1, 0x60C2}, {0x60F4, 0x60F4}, {0x60FF, 0x60FF},
    {0x6502, 0x6502},
};
constexpr unsigned int kSubIndexCount = 128;

// Lower-case hex without padding: 0x6064 gives "0x6064" and 10 gives "0xa".
QString hexText(unsigned int value) { return QStringLiteral("0x%1").arg(value, 0, 16); }

// Keyed by the value a cell stores, so the delegate offers the entries in ascending order.
QMap<unsigned int, QString> indexTexts() {
    QMap<unsigned int, QString> texts;
    for (unsigned int index : pdoIndexList()) texts.insert(index, hexText(index));
    return texts;
}

QMap<unsigned int, QString> subIndexTexts() {
    QMap<unsigned int, QString> texts;
    for (unsigned int subIndex = 0; subIndex < kSubIndexCount; ++subIndex)
        texts.insert(subIndex, hexText(subIndex));
    return texts;
}

IPDOManager* pdoManager() { return ControlManager::getInstance().getPDOManager(); }

}  // namespace

const QList<unsigned int>& pdoIndexList() {
    // The list is built on the first call only; every later call returns the same list.
    static const QList<unsigned int> list = [] {
        QList<unsigned int> indexes;
        for (const IndexRange& range : kPdoIndexRanges) {
            // Both ends are included, so a range whose first equals its last yields one index.
            for (unsigned int index = range.first; index <= range.last; ++index)
                indexes.append(index);
        }
        return indexes;
    }();
    return list;
}

// The designed form, built in code with the design's object names.
struct PDOConfigItem::Form {
    void setupUi(QWidget* item) {
        // A name already set on the widget is kept.
        if (item->objectName().isEmpty()) item->setObjectName(QStringLiteral("PDOConfigItem"));
        item->resize(375, 480);
        auto* layout = new QVBoxLayout(item);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        gpbName = new QGroupBox(item);
        gpbName->setObjectName(QStringLiteral("gpbName"));
        layout->addWidget(gpbName);

        auto* groupLayout = new QVBoxLayout(gpbName);
        groupLayout->setContentsMargins(1, 1, 1, 1);
        auto* buttons = new QGroupBox(gpbName);
        auto* buttonLayout = new QHBoxLayout(buttons);
        buttonLayout->setContentsMargins(0, 0, 0, 0);
        // The expanding spacer pushes the two buttons and the check box to the right end of the
        // row.
        buttonLayout->addItem(
            new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        btnAdd = new QPushButton(tr("增加"), buttons);
        btnAdd->setObjectName(QStringLiteral("btnAdd"));
        btnRemove = new QPushButton(tr("减少"), buttons);
        btnRemove->setObjectName(QStringLiteral("btnRemove"));
        cbxEnable = new QCheckBox(tr("启用"), buttons);
        cbxEnable->setObjectName(QStringLiteral("cbxEnable"));
        buttonLayout->addWidget(btnAdd);
        buttonLayout->addWidget(btnRemove);
        buttonLayout->addWidget(cbxEnable);
        groupLayout->addWidget(buttons);
        tableView = new QTableView(gpbName);
        tableView->setObjectName(QStringLiteral("tableView"));
        groupLayout->addWidget(tableView);
    }

    QGroupBox* gpbName = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QCheckBox* cbxEnable = nullptr;
    QTableView* tableView = nullptr;
};

PDOConfigItem::PDOConfigItem(int pdoNumber, QWidget* parent)
    : QWidget(parent), ui_(new Form), pdoNumber_(pdoNumber), model_(nullptr) {
    ui_->setupUi(this);
    connect(ui_->btnAdd, &QPushButton::clicked, this, &PDOConfigItem::on_btnAdd_clicked);
    connect(ui_->btnRemove, &QPushButton::clicked, this, &PDOConfigItem::on_btnRemove_clicked);
    connect(ui_->cbxEnable, &QCheckBox::toggled, this, &PDOConfigItem::on_cbxEnable_toggled);
    ui_->gpbName->setTitle(QStringLiteral("PDO%1").arg(pdoNumber));

    // Parented to this widget, so the model lives exactly as long as the editor.
    model_ = new PDOConfigItemModel(this);
    QTableView* view = ui_->tableView;
    view->setModel(model_);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(25);
    // The template types match what the model stores in each column (unsigned int for index and
    // subindex, revadida_DataType for the type), so each delegate finds its editor.
    view->setItemDelegateForColumn(PDOConfigItemModel::IndexColumn,
                                   new ComboxItemDelegate<unsigned int>(indexTexts(), this));
    view->setItemDelegateForColumn(PDOConfigItemModel::SubIndexColumn,
                                   new ComboxItemDelegate<unsigned int>(subIndexTexts(), this));
    view->setItemDelegateForColumn(PDOConfigItemModel::DataTypeColumn,
                                   new ComboxItemDelegate<revadida_DataType>(dataTypeTexts, this));
    // With every trigger enabled, a single click or a change of the current cell opens the combo
    // editor.
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);

    // Each of the dialog's four editors connects separately, so a reload unchecks all four boxes.
    connect(pdoManager(), &IPDOManager::pdoInitialized, this, &PDOConfigItem::clearAll);
}

// Form is a plain struct and only it is deleted here; its widgets are children of this widget, and
// Qt deletes them with it.
PDOConfigItem::~PDOConfigItem() { delete ui_; }

void PDOConfigItem::on_btnAdd_clicked() {
    // Adding rows is refused while the PDO is enabled, so the table the manager was given on
    // enabling cannot grow under it.
    if (ui_->cbxEnable->isChecked()) {
        IModal::instance().message(IModal::Kind::Information, this, tr("提示"),
                                   tr("请先取消pdo使能,再进行配置"), QMessageBox::Yes);
        return;
    }
    model_->addRow();
}

// Unlike adding, this is not gated on the enable box.
void PDOConfigItem::on_btnRemove_clicked() { model_->removeLastRow(); }

// toggled fires for user clicks and for setChecked alike, so the unchecking below also lands here
// and calls removePDO.
void PDOConfigItem::on_cbxEnable_toggled(bool checked) {
    if (!checked) {
        pdoManager()->removePDO(pdoNumber_);
        return;
    }
    // The PDO number and the table's current rows go to the manager; on success the box stays
    // checked and nothing else happens.
    if (pdoManager()->addPDO(PDOMapping{pdoNumber_, model_->entries()})) return;
    IModal::instance().message(IModal::Kind::Warning, this, QStringLiteral("提示"),
                               QStringLiteral("pdo配置失败，请确认映射字节总数不超过8字节!"),
                               QMessageBox::Yes);
    // Unchecked with its signal: the PDO is removed, so nothing of an earlier set-up stays on.
    ui_->cbxEnable->setChecked(false);
}

void PDOConfigItem::clearAll() {
    // blockSignals returns the previous state; restoring that state, rather than always
    // unblocking, keeps a block set by a caller.
    const bool blocked = ui_->cbxEnable->blockSignals(true);
    // With signals blocked, on_cbxEnable_toggled does not run, so no removePDO is sent for the
    // reload.
    ui_->cbxEnable->setChecked(false);
    ui_->cbxEnable->blockSignals(blocked);
}

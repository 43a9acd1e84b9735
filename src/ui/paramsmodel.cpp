/*
 * Builds the parameter table from the fixed dictionary, one row per record keyed by DictIndex, and
 * keeps the records in paras and the items in step. A read fills both the record's current value
 * and columns 3 and 4. A write goes through the record's setter and is checked by reading the
 * value back. Construction builds the rows, loads the custom list and reads every parameter once.
 * After that, device-state and joint changes trigger updateParas, and edits to the default columns
 * reach the records through the dataChanged connection.
 */
#include "paramsmodel.h"

#include <QCoreApplication>

#include "controlmanager.h"
#include "idevmanager.h"
#include "imodal.h"
#include "imotormgr.h"
#include "isettings.h"
#include "optiontexts.h"
#include "paraaccessors.h"
#include "paravalues.h"
#include "revadida.h"
#include "sharedtables.h"

const QString ParamsModel::kNoValue = QStringLiteral("--");

namespace {

// A function-local static, so setBaseDirectory can set it before any model exists and each
// constructor reads it; empty means the program's directory.
QString& baseDirectory() {
    static QString directory;
    return directory;
}

// The store and restore signatures read back as what the joint can do, not as what was written:
// their write's own status says whether it took.
bool isSignatureObject(const DictIndex& key) {
    // Only subindex 1 of 0x1010 or 0x1011 counts, so {0x1010, 2} is compared by read-back like any
    // other object.
    return key.subIndex == 1 && (key.index == 0x1010 || key.index == 0x1011);
}

QString hex(quint32 value) { return QString::number(value, 16); }

}  // namespace

void ParamsModel::warn(const QString& text) {
    IModal::instance().message(IModal::Kind::Warning, nullptr, tr("提示"), text, QMessageBox::Yes);
}

ParamsModel::ParamsModel(QObject* parent) : QStandardItemModel(parent) {
    optiontexts::registerOptionTypes();
    qRegisterMetaType<DictIndex>("DictIndex");

    const QStringList headers{tr("参数索引"), tr("参数子索引"), tr("参数名称"),  tr("当前值"),
                              tr("修改值"),   tr("参数描述"),   tr("默认参数1"), tr("默认参数2")};
    static_assert(ColumnCount == 8, "one header per column");
    setColumnCount(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column)
        setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));

    buildDictionary();
    // Rows are created in the iteration order of paras, which QMap sorts by key, so row numbers
    // follow the keys; rows maps each key back to its row.
    for (const ParaData& para : qAsConst(paras)) {
        QList<QStandardItem*> items;
        for (int column = 0; column < ColumnCount; ++column) items << new QStandardItem;
        items[IndexColumn]->setText("0x" + hex(para.index));
        // The key lives in the index cell's UserRole, and dictIndex reads it from there, so every
        // row-to-record lookup depends on it.
        items[IndexColumn]->setData(QVariant::fromValue(para.key()), Qt::UserRole);
        items[SubIndexColumn]->setText("0x" + hex(para.subIndex));
        items[NameColumn]->setText(para.name);
        for (int column :
             {IndexColumn, SubIndexColumn, NameColumn, CurrentColumn, DescriptionColumn})
            items[column]->setEditable(false);
        // Only rows whose record has a setter can take a new value; writeChangedParams and
        // applyDefaults also skip read-only rows.
        items[NewValueColumn]->setEditable(bool(para.setter));
        rows.insert(para.key(), rowCount());
        appendRow(items);
    }

    const QString base =
        baseDirectory().isEmpty() ? QCoreApplication::applicationDirPath() : baseDirectory();
    // The settings object is parented to the model and written after every change to the custom
    // list.
    customSettings = new QSettings(base + "/config/custom_paras.ini", QSettings::IniFormat, this);
    loadCustomParas(customSettings);

    readAllParams();

    const ControlManager& control = ControlManager::getInstance();
    connect(control.getDevManager(), &IDevManager::stateChanged, this, &ParamsModel::updateParas);
    connect(control.getMotorMgr(), &IMotorMgr::currentIdChanged, this, &ParamsModel::updateParas);
    // Only the top-left index is passed on, so onDataChanged looks at a single cell.
    connect(
        this, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft) { onDataChanged(topLeft); }, Qt::DirectConnection);
}

ParamsModel::~ParamsModel() = default;

void ParamsModel::setBaseDirectory(const QString& directory) { baseDirectory() = directory; }

DictIndex ParamsModel::dictIndex(int row) const {
    const QStandardItem* cell = item(row, IndexColumn);
    if (!cell) return DictIndex{};
    const QVariant key = cell->data(Qt::UserRole);
    // A cell without a DictIndex in UserRole yields {0, 0}, the same as a missing row.
    return key.userType() == qMetaTypeId<DictIndex>() ? key.value<DictIndex>() : DictIndex{};
}

int ParamsModel::rowOf(const DictIndex& key) const { return rows.value(key, -1); }

const ParaData* ParamsModel::para(const DictIndex& key) const {
    const auto it = paras.constFind(key);
    return it == paras.constEnd() ? nullptr : &it.value();
}

bool ParamsModel::linkReady() const {
    const ControlManager& control = ControlManager::getInstance();
    const IDeviceState* state = control.getDevManager()->getDeviceState();
    // Two checks: the adapter must report Connected, then the joint must answer a node-state
    // request within the time-out. The call's return code is ignored; only the state written into
    // node counts.
    if (!state || state->getState() != IDeviceState::Connected) return false;
    const paraaccess::JointAddress joint = paraaccess::currentJoint();
    revadida_NodeState node = REVADIDA_NODE_UNKNOWN;
    revadida_getNodeState(joint.devIndex, joint.nodeId, &node, driveTimeoutMs());
    return node != REVADIDA_NODE_UNKNOWN;
}

void ParamsModel::showCurrent(int row, const QVariant& value) {
    item(row, CurrentColumn)->setData(value, Qt::EditRole);
    item(row, NewValueColumn)->setData(value, Qt::EditRole);
}

void ParamsModel::setRowEnabled(int row, bool enabled) {
    for (int column = IndexColumn; column <= NewValueColumn; ++column)
        item(row, column)->setEnabled(enabled);
}

void ParamsModel::showNoValues() {
    for (int row = 0; row < rowCount(); ++row) {
        // Each row's key came from paras, so this finds the record that already exists.
        paras[dictIndex(row)].current = kNoValue;
        showCurrent(row, kNoValue);
    }
}

void ParamsModel::readAllParams() {
    if (!linkReady()) {
        showNoValues();
        return;
    }
    ProgressSpec spec;
    spec.windowTitle = tr("正在读取控制器数据，请稍后。。。");
    spec.maximum = rowCount();
    spec.minimumWidth = 300;
    spec.minimumDurationMs = 20;
    const std::unique_ptr<IProgress> progress = IModal::instance().progress(spec);
    for (int row = 0; row < rowCount(); ++row) {
        // On cancel, rows not yet read keep their previous values and enabled state.
        if (progress->wasCanceled()) return;
        progress->setValue(row + 1);
        ParaData& para = paras[dictIndex(row)];
        QVariant value;
        if (para.getter(value)) {
            para.current = value;
            showCurrent(row, value);
            // A row disabled by an earlier failed read is enabled again once it reads.
            if (!item(row, IndexColumn)->isEnabled()) setRowEnabled(row, true);
        } else {
            para.current = kNoValue;
            showCurrent(row, kNoValue);
            // A failed read greys the row out until a later read of it succeeds.
            setRowEnabled(row, false);
        }
    }
    progress->setValue(rowCount());
}

void ParamsModel::updateParas() {
    const ISettings* settings = ControlManager::getInstance().getSettings();
    // When IsReadDict is off, a link or joint change only blanks every value to "--" instead of
    // reading them.
    if (settings->value(Keys::SDOParas::IsReadDict).toBool()) {
        readAllParams();
    } else {
        showNoValues();
    }
}

void ParamsModel::writeChangedParams() {
    if (!linkReady()) {
        warn(tr("写入失败，请确认联机状态!"));
        return;
    }
    QList<int> changed;
    QString report;
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant current = item(row, CurrentColumn)->data(Qt::DisplayRole);
        const QVariant wanted = item(row, NewValueColumn)->data(Qt::DisplayRole);
        const DictIndex key = dictIndex(row);
        // Rows whose two values are the same by paravalues::sameValue, and read-only rows, are
        // skipped; the remaining rows are listed in the confirmation and written below.
        if (paravalues::sameValue(current, wanted) || !paras.value(key).setter) continue;
        changed << row;
        // Numbers show up to six significant digits, so 1234567 appears as 1.23457e+06.
        report += tr("索引:0x%1 子索引:0x%2 当前值:%3 写入值:%4;\n")
                      .arg(hex(key.index), hex(key.subIndex))
                      .arg(paravalues::toNumber(paras.value(key).current), 0, 'g', 6)
                      .arg(paravalues::toNumber(wanted), 0, 'g', 6);
    }
    if (report.isEmpty()) return;
    if (IModal::instance().message(IModal::Kind::Information, nullptr, tr("提示"), report,
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    QString failures;
    for (int row : qAsConst(changed)) {
        const DictIndex key = dictIndex(row);
        ParaData& para = paras[key];
        const QVariant wanted = item(row, NewValueColumn)->data(Qt::DisplayRole);
        // Each row is read back even when the setter refused, so column 3 shows what the joint now
        // holds (or "--"), while column 4 keeps the wanted value.
        const bool taken = para.setter(wanted);
        QVariant readBack;
        const bool read = para.getter(readBack);
        para.current = read ? readBack : kNoValue;
        item(row, CurrentColumn)->setData(para.current, Qt::EditRole);
        // For a signature object, a successful write status is enough; any other row counts as
        // written only when the read-back equals the wanted value.
        const bool written =
            taken && (isSignatureObject(key) || (read && paravalues::sameValue(readBack, wanted)));
        if (!written)
            failures +=
                tr("索引:0x%1 子索引:0x%2 写入失败;\n").arg(hex(key.index), hex(key.subIndex));
    }
    if (!failures.isEmpty()) warn(failures);
}

void ParamsModel::applyDefaults(int column) {
    for (int row = 0; row < rowCount(); ++row) {
        QStandardItem* target = item(row, NewValueColumn);
        // Only rows on the custom list whose new-value cell is editable take the default; other
        // rows keep what they show.
        if (!customParas.contains(dictIndex(row)) || !target->isEditable()) continue;
        target->setData(item(row, column)->data(Qt::EditRole), Qt::EditRole);
    }
}

void ParamsModel::applyDefaults1() { applyDefaults(Default1Column); }

void ParamsModel::applyDefaults2() { applyDefaults(Default2Column); }

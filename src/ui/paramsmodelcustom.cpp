// The custom parameter list of ParamsModel: the keys in their order, the two default sets of
// each (the records' default1 and default2, shown in columns 6 and 7), and the file that keeps
// them: group "Info" with "ParasCount", then groups "Para0", "Para1", ... with "Index",
// "SubIndex", "Default1" and "Default2".
#include <QFileInfo>

#include "imodal.h"
#include "paramsmodel.h"
#include "paravalues.h"

namespace {

const QString kCountKey = QStringLiteral("Info/ParasCount");

QString entryGroup(int i) { return QStringLiteral("Para%1").arg(i); }

// A number of the file: 0 when the key is absent; false when it is no decimal number in
// 0..max.
bool readNumber(const QSettings& settings, const QString& key, qlonglong max, qlonglong* out) {
    // An absent key reads as 0 and counts as valid, so a file with no count holds an empty list.
    const QVariant value = settings.value(key);
    *out = 0;
    if (!value.isValid()) return true;
    bool ok = false;
    *out = value.toString().trimmed().toLongLong(&ok, 10);
    return ok && *out >= 0 && *out <= max;
}

// One entry as read from the file, before anything in the model changes.
struct CustomEntry {
    DictIndex key;
    QString default1;
    QString default2;
};

// The list a file holds; false when it holds none that can be right.
bool readCustomList(QSettings& settings, QList<CustomEntry>* entries) {
    // A file with a read or format error gives no list at all.
    if (settings.status() != QSettings::NoError) return false;
    qlonglong count = 0;
    // The count is capped at kMaxCustomParas, so an oversized count is refused before the loop
    // starts.
    if (!readNumber(settings, kCountKey, ParamsModel::kMaxCustomParas, &count)) return false;
    for (int i = 0; i < count; ++i) {
        settings.beginGroup(entryGroup(i));
        qlonglong index = 0;
        qlonglong subIndex = 0;
        const bool ok = readNumber(settings, QStringLiteral("Index"), 0xFFFF, &index) &&
                        readNumber(settings, QStringLiteral("SubIndex"), 0xFF, &subIndex);
        CustomEntry entry{DictIndex{quint32(index), quint32(subIndex)},
                          settings.value(QStringLiteral("Default1")).toString(),
                          settings.value(QStringLiteral("Default2")).toString()};
        // endGroup runs before the check, so a failed entry still leaves settings at its top
        // level.
        settings.endGroup();
        // One bad entry refuses the whole file; entries read before it are dropped too, since the
        // model has not been touched yet.
        if (!ok) return false;
        entries->append(entry);
    }
    return true;
}

}  // namespace

void ParamsModel::saveCustomParas(QSettings* settings) {
    // The count is written first. Old groups beyond the new count stay in the file but are never
    // read, because reading stops at the count.
    settings->setValue(kCountKey, customParas.size());
    for (int i = 0; i < customParas.size(); ++i) {
        const DictIndex key = customParas.at(i);
        // value() gives a default-constructed record, with defaults of 0, when the key has none.
        const ParaData record = paras.value(key);
        settings->beginGroup(entryGroup(i));
        settings->setValue(QStringLiteral("Index"), key.index);
        settings->setValue(QStringLiteral("SubIndex"), key.subIndex);
        settings->setValue(QStringLiteral("Default1"), paravalues::toText(record.default1));
        settings->setValue(QStringLiteral("Default2"), paravalues::toText(record.default2));
        settings->endGroup();
    }
    // sync writes to disk now, so the status is meaningful when exportCustomParas checks it.
    settings->sync();
}

bool ParamsModel::loadCustomParas(QSettings* settings) {
    QList<CustomEntry> entries;
    if (!readCustomList(*settings, &entries)) {
        warn(tr("自定义参数列表无效，未载入: %1").arg(settings->fileName()));
        return false;
    }
    // The old list is dropped only after the whole file has been read successfully.
    customParas.clear();
    for (const CustomEntry& entry : qAsConst(entries)) {
        ParaData& record = paras[entry.key];  // a key without a row gets a record of its own
        record.index = entry.key.index;
        record.subIndex = entry.key.subIndex;
        // The defaults are kept as the text read from the file, not converted to the row's type.
        record.default1 = entry.default1;
        record.default2 = entry.default2;
        customParas.append(entry.key);
    }
    for (const DictIndex& key : qAsConst(customParas)) {
        const int row = rowOf(key);
        if (row < 0) continue;
        const ParaData& record = paras[key];
        // Signals are blocked so these writes do not reach onDataChanged, which would save the
        // list while it is being loaded; views get no dataChanged for these cells either.
        const bool blocked = blockSignals(true);
        for (int column : {Default1Column, Default2Column}) {
            QStandardItem* cell = item(row, column);
            // A read-only row shows "--" in both default cells and cannot be edited there, while
            // its record keeps the file's defaults.
            if (record.setter) {
                cell->setData(column == Default1Column ? record.default1 : record.default2,
                              Qt::DisplayRole);
            } else {
                cell->setData(kNoValue, Qt::DisplayRole);
                cell->setEditable(false);
            }
        }
        blockSignals(blocked);
    }
    // The loaded list is written back to the model's own file at once, including after an import.
    saveCustomList();
    emit customParaUpdate();
    return true;
}

void ParamsModel::addCustomPara(const DictIndex& key) {
    const auto it = paras.find(key);
    const int row = rowOf(key);
    // Refused when the key is already on the list or has no row.
    if (containsCustomPara(key) || it == paras.end() || row < 0) return;
    const bool noValue =
        it->current.userType() == QMetaType::QString && it->current.toString() == kNoValue;
    // A row that could not be read shows its type prototype in the default cells instead of "--".
    const QVariant shown = noValue ? it->value : it->current;
    const bool blocked = blockSignals(true);
    item(row, Default1Column)->setData(shown, Qt::EditRole);
    item(row, Default2Column)->setData(shown, Qt::EditRole);
    blockSignals(blocked);
    // The record's defaults come from the current column, which may hold "--", not from the
    // prototype shown in the default cells.
    it->default1 = item(row, CurrentColumn)->data(Qt::DisplayRole);
    it->default2 = it->default1;
    customParas.append(key);
    saveCustomList();
    emit customParaUpdate();
}

void ParamsModel::removeCustomPara(const DictIndex& key) {
    const int at = customParas.indexOf(key);
    if (at < 0) return;
    customParas.removeAt(at);
    saveCustomList();
    emit customParaUpdate();
}

bool ParamsModel::containsCustomPara(const DictIndex& key) const {
    return customParas.contains(key);
}

void ParamsModel::onDataChanged(const QModelIndex& topLeft) {
    // Only the top-left cell of a change is examined; both defaults of its row are copied into the
    // record and the list is saved.
    if (topLeft.column() != Default1Column && topLeft.column() != Default2Column) return;
    const int row = topLeft.row();
    const auto it = paras.find(dictIndex(row));
    if (it == paras.end()) return;
    it->default1 = item(row, Default1Column)->data(Qt::DisplayRole);
    it->default2 = item(row, Default2Column)->data(Qt::DisplayRole);
    saveCustomList();
}

void ParamsModel::importCustomParas() {
    const QString path = IModal::instance().openFileName(nullptr, tr("导入"), QStringLiteral("./"),
                                                         QStringLiteral("*.ini"));
    if (path.isEmpty()) return;
    // A missing file would otherwise load as an empty list, since an absent count reads as 0.
    if (!QFileInfo(path).isReadable()) {
        warn(tr("自定义参数列表无效，未载入: %1").arg(path));
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    loadCustomParas(&file);
}

void ParamsModel::exportCustomParas() {
    const QString path = IModal::instance().saveFileName(nullptr, tr("导出"), QStringLiteral("./"),
                                                         QStringLiteral("*.ini"));
    if (path.isEmpty()) return;
    QSettings file(path, QSettings::IniFormat);
    saveCustomParas(&file);
    // Checked after the sync in saveCustomParas, so a file that could not be written is reported.
    if (file.status() != QSettings::NoError) warn(tr("导出失败: %1").arg(path));
}

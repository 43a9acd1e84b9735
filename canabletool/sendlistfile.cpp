/*
 * Stores a send list as a row count plus one INI group per row, with one key per column. load
 * reads back exactly the number of columns the caller asks for, whatever the file holds.
 */
#include "sendlistfile.h"

#include <QSettings>

namespace sendlistfile {

namespace {
QString group(int row) { return QStringLiteral("CMD%1").arg(row); }
const QString kCountKey = QStringLiteral("INFO/Count");
}  // namespace

void save(const QString& path, const Rows& rows) {
    QSettings settings(path, QSettings::IniFormat);
    // save never removes groups beyond the new count, so when a longer list is overwritten its
    // extra CMD groups stay in the file. Count is what limits load to the rows just written.
    settings.setValue(kCountKey, rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        settings.beginGroup(group(r));
        for (int c = 0; c < rows[r].size(); ++c) settings.setValue(QString::number(c), rows[r][c]);
        settings.endGroup();
    }
    settings.sync();
}

Loaded load(const QString& path, int columns) {
    QSettings settings(path, QSettings::IniFormat);
    // The value is read as qlonglong so that a count above the int range is reported as written
    // rather than wrapped. A non-numeric count reads as 0, which gives an empty list with no
    // error.
    const qlonglong count = settings.value(kCountKey, 0).toLongLong();
    Loaded loaded;
    if (count > kMaxRows) {
        loaded.error =
            QStringLiteral("列表文件有%1条,超过上限%2条,未加载!").arg(count).arg(kMaxRows);
        return loaded;
    }
    // A negative count runs no rows. Missing groups or keys read as invalid values whose text is
    // empty.
    for (int r = 0; r < count; ++r) {
        settings.beginGroup(group(r));
        QStringList texts;
        for (int c = 0; c < columns; ++c)
            texts.append(settings.value(QString::number(c)).toString());
        settings.endGroup();
        loaded.rows.append(texts);
    }
    return loaded;
}

}  // namespace sendlistfile

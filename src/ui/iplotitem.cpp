/*
 * Builds the legend rows of the live plot, one concrete PlotItem<T> for each value type, and gives
 * them their titles and colour styles.
 */
#include "iplotitem.h"

#include "datatypefactory.h"
#include "itype.h"
#include "plotitem.h"

IPlotItem::IPlotItem(const QPair<int, int>& key, QWidget* parent)
    : IShowItemInterface(key.first, key.second), QWidget(parent) {}

IPlotItem* IPlotItem::create(int dataType, const QPair<int, int>& key, QWidget* parent) {
    const IType* type = DataTypeFactory::getType(dataType);
    if (!type) return nullptr;
    switch (type->getDataType()) {
// VK_DATA_TYPES expands this once per type code into a case that builds the row for that code's
// type.
#define VK_PLOT_ITEM(code, T, name) \
    case code:                      \
        return new PlotItem<T>(key, parent);
        VK_DATA_TYPES(VK_PLOT_ITEM)
#undef VK_PLOT_ITEM
    }
    return nullptr;
}

QString plotItemTitle(int index, int subIndex) {
    const QString hexIndex = QString::number(index, 16);
    const QString hexSubIndex = QString::number(subIndex, 16);
    const auto name = objectNames.constFind(qMakePair(index, subIndex));
    // Known objects get their name over "index:subindex" in bare hex; unknown ones get
    // "0x6064-0x0" for (0x6064, 0).
    if (name != objectNames.constEnd())
        return QStringLiteral("%1\n%2:%3").arg(*name, hexIndex, hexSubIndex);
    return QStringLiteral("0x%1-0x%2").arg(hexIndex, hexSubIndex);
}

namespace {

// Fills the pattern's %1 to %3 with the colour's red, green and blue; alpha is dropped.
QString styled(const char* pattern, const QColor& color) {
    return QString::fromLatin1(pattern).arg(QString::number(color.red()),
                                            QString::number(color.green()),
                                            QString::number(color.blue()));
}

}  // namespace

QString plotItemCheckBoxStyle(const QColor& color) {
    return styled("QCheckBox{color:rgb(%1,%2,%3);font-size:15px}", color);
}

QString plotItemLabelStyle(const QColor& color) {
    return styled("QLabel{color:rgb(%1,%2,%3);font-size:17px}", color);
}

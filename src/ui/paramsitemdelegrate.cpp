/*
 * Chooses the editor and the display text of each parameter cell by the type of its display value.
 * The constructor fills a private editor factory with one combo box creator per option type and
 * records those type ids in enumTypes. setEditorData, setModelData and displayText test those ids
 * to send option values through the combo helpers. Unsigned values get a digit-only line editor
 * whose text is parsed and clamped on commit, doubles get three decimals, and other types fall
 * through to the base delegate.
 */
#include "paramsitemdelegrate.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "comboxitemeditorcreator.h"
#include "optiontexts.h"

ParamsItemDelegrate::ParamsItemDelegrate(QObject* parent)
    : QStyledItemDelegate(parent), factory_(std::make_unique<QItemEditorFactory>()) {
    // The option types must be registered before qMetaTypeId is asked for their ids below.
    optiontexts::registerOptionTypes();
// Expanded once per entry of VK_OPTION_TYPES: each option type's id goes into enumTypes and gets a
// combo creator built from its text table, and the factory owns the creators once they are
// registered.
#define VK_OPTION_CREATOR(Type, texts)     \
    enumTypes.insert(qMetaTypeId<Type>()); \
    factory_->registerEditor(qMetaTypeId<Type>(), new ComboxItemEditorCreator<Type>(texts));
    VK_OPTION_TYPES(VK_OPTION_CREATOR)
#undef VK_OPTION_CREATOR
    setItemEditorFactory(factory_.get());
}

// Detaches the factory before factory_ destroys it, so the base delegate is never left holding a
// pointer to a deleted factory.
ParamsItemDelegrate::~ParamsItemDelegrate() { setItemEditorFactory(nullptr); }

QWidget* ParamsItemDelegrate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    // The editor is chosen by the display value's type, so a row that reads "--" (a QString) gets
    // the default editor instead.
    if (index.data(Qt::DisplayRole).userType() == QMetaType::UInt) {
        auto* edit = new QLineEdit(parent);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("^(?:[0-9]{1,10})$")), edit));
        return edit;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ParamsItemDelegrate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (enumTypes.contains(value.userType())) {
        comboxSelect(editor, value);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor);
               spin && value.userType() == QMetaType::Double) {
        spin->setDecimals(3);
        spin->setValue(value.toDouble());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor);
               edit && value.userType() == QMetaType::UInt) {
        edit->setText(QString::number(value.toUInt()));
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void ParamsItemDelegrate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    if (enumTypes.contains(value.userType())) {
        const QVariant chosen = comboxValue(editor);
        // An invalid variant, meaning no entry was chosen, leaves the cell unchanged.
        if (chosen.isValid()) model->setData(index, chosen, Qt::EditRole);
    } else if (value.userType() == QMetaType::UInt) {
        const auto* edit = qobject_cast<QLineEdit*>(editor);
        bool ok = false;
        // The text is parsed as 64-bit so that ten digits above 32 bits still parse, and
        // 9999999999 is stored as 4294967295. An empty text fails to parse and nothing is written.
        const qulonglong number = edit ? edit->text().toULongLong(&ok, 10) : 0;
        if (!ok) return;
        const uint stored = uint(qMin<qulonglong>(number, kUnsignedMax));
        model->setData(index, stored, Qt::EditRole);
        model->setData(index, stored, Qt::DisplayRole);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

QString ParamsItemDelegrate::displayText(const QVariant& value, const QLocale& locale) const {
    // Doubles always show three decimals in the view's locale, for example 1.5 as 1.500.
    if (value.userType() == QMetaType::Double) return locale.toString(value.toDouble(), 'f', 3);
    if (enumTypes.contains(value.userType())) return optiontexts::optionText(value);
    return QStyledItemDelegate::displayText(value, locale);
}

/*
 * Builds the dialog as a horizontal row of four PDO editors, numbered 0 to 3 in layout order and
 * kept in items_ for item().
 */
#include "pdoconfigdialog.h"

#include <QHBoxLayout>

#include "pdoconfigitem.h"

PDOConfigDialog::PDOConfigDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("PDOConfigDialog"));
    resize(1507, 434);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(3);
    layout->setContentsMargins(1, 1, 1, 1);
    setWindowTitle(tr("PDO配置"));
    for (int pdoNumber = 0; pdoNumber < kPdoCount; ++pdoNumber) {
        // Made without a parent; adding it to the layout on the next line makes the dialog its
        // parent and owner.
        items_[size_t(pdoNumber)] = new PDOConfigItem(pdoNumber);
        layout->addWidget(items_[size_t(pdoNumber)]);
    }
}

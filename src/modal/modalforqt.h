// The real modal dialogs of the programs: QMessageBox, QFileDialog, QProgressDialog, QMenu::exec
// and QDialog::exec, exactly as the widgets would call them themselves.
#pragma once

#include "imodal.h"

class ModalForQt : public IModal {
public:
    QMessageBox::StandardButton message(Kind kind, QWidget* parent, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    int exec(QDialog& dialog) override;
    QAction* exec(QMenu& menu, const QPoint& globalPos) override;
    std::unique_ptr<IProgress> progress(const ProgressSpec& spec) override;
};

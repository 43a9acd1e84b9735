// UnattendedModal: the modal seam once nobody may be there to answer, while VarkonCanOpenTool
// ends on a signal (a supervisor's SIGTERM, a closed terminal, Ctrl-C). Nothing is shown and
// nothing waits: the text of a message box goes to the "app" log and to standard error, and the
// box counts as closed without an answer (NoButton), so that nothing which asked a question goes
// on; a dialog is rejected, a file dialog cancelled, a menu closed without an action, a progress
// display cancelled from its start.
//
// Installed at the seam by the program's reaction to a quit signal (startup::closeOnSignal).
//
// Threads: GUI thread, like the seam itself.
#pragma once

#include "imodal.h"

class UnattendedModal : public IModal {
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

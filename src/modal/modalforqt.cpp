/*
 * Forwards each call of the seam to the matching static Qt dialog function or exec call and
 * returns its result unchanged. A progress display is a QProgressDialog paired with a
 * BlockedCloseWatch whose callback cancels the dialog. A window the user closes while the display
 * blocks it therefore makes wasCanceled true at the next poll. That window is closed after the
 * display is destroyed.
 */
#include "modalforqt.h"

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>

#include "blockedclosewatch.h"

namespace {

// A window closed by the user while the display blocks it cancels the display (the work behind it
// is abandoned) and closes once the display has gone.
class ProgressForQt : public IProgress {
public:
    explicit ProgressForQt(const ProgressSpec& spec)
        : dialog_(spec.parent), closeWatch_([this] { dialog_.cancel(); }) {
        dialog_.setWindowTitle(spec.windowTitle);
        dialog_.setLabelText(spec.labelText);
        if (!spec.cancelButton) dialog_.setCancelButton(nullptr);
        if (!spec.closeButton) {
            dialog_.setWindowFlags(dialog_.windowFlags() & ~Qt::WindowCloseButtonHint &
                                   ~Qt::WindowContextHelpButtonHint);
        }
        dialog_.setRange(spec.minimum, spec.maximum);
        dialog_.setMinimumWidth(spec.minimumWidth);
        // QProgressDialog stays hidden until the work looks like it will take longer than this
        // many milliseconds, so short work shows nothing.
        dialog_.setMinimumDuration(spec.minimumDurationMs);
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setValue(spec.minimum);
    }
    void setValue(int value) override { dialog_.setValue(value); }
    bool wasCanceled() const override { return dialog_.wasCanceled(); }

private:
    // Built before the watch, whose callback uses it.
    QProgressDialog dialog_;
    // Goes first; the closes it posts run once the display has gone too.
    BlockedCloseWatch closeWatch_;
};

}  // namespace

QMessageBox::StandardButton ModalForQt::message(Kind kind, QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) {
    // Each kind maps to the static QMessageBox function with the same icon; the return after the
    // switch only covers a value outside the enum.
    switch (kind) {
        case Kind::Information:
            return QMessageBox::information(parent, title, text, buttons, defaultButton);
        case Kind::Warning:
            return QMessageBox::warning(parent, title, text, buttons, defaultButton);
        case Kind::Question:
            return QMessageBox::question(parent, title, text, buttons, defaultButton);
        case Kind::Critical:
            return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    }
    return QMessageBox::NoButton;
}

QString ModalForQt::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString ModalForQt::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

int ModalForQt::exec(QDialog& dialog) { return dialog.exec(); }

QAction* ModalForQt::exec(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

// The caller owns the display. Destroying it tears down the watch first, which queues its closes,
// and then the dialog, so those closes run with no modal dialog left.
std::unique_ptr<IProgress> ModalForQt::progress(const ProgressSpec& spec) {
    return std::make_unique<ProgressForQt>(spec);
}

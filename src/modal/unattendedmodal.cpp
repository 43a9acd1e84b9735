/*
 * Answers every call of the seam at once without showing anything. A message goes to the log and
 * standard error and counts as unanswered. The other dialogs return their cancelled or rejected
 * results, and a progress display reports cancelled from the start.
 */
#include "unattendedmodal.h"

#include <QDialog>
#include <cstdio>

#include "tarvo_log.h"

namespace {

class CanceledProgress : public IProgress {
public:
    // Values are ignored; a caller polling wasCanceled stops at its first check.
    void setValue(int) override {}
    bool wasCanceled() const override { return true; }
};

}  // namespace

QMessageBox::StandardButton UnattendedModal::message(Kind, QWidget*, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton) {
    // Title and text become one UTF-8 line, written to both outputs.
    const QByteArray line = (title + QStringLiteral(": ") + text).toUtf8();
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << "not shown, nobody to answer: " << line.constData();
    std::fprintf(stderr, "VarkonCanOpenTool: %s\n", line.constData());
    return QMessageBox::NoButton;
}

QString UnattendedModal::openFileName(QWidget*, const QString&, const QString&, const QString&) {
    return {};
}

QString UnattendedModal::saveFileName(QWidget*, const QString&, const QString&, const QString&) {
    return {};
}

int UnattendedModal::exec(QDialog&) { return QDialog::Rejected; }

QAction* UnattendedModal::exec(QMenu&, const QPoint&) { return nullptr; }

std::unique_ptr<IProgress> UnattendedModal::progress(const ProgressSpec&) {
    return std::make_unique<CanceledProgress>();
}

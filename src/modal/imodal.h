// The one seam through which the programs' widgets and models hold a modal conversation with the
// user: message boxes, file dialogs, progress dialogs, context menus and the modal run of a
// dialog. The programs use the real Qt dialogs (ModalForQt); tests install a scripted answerer
// (src/testkit), so that nothing ever waits for a click that cannot come.
//
// Threads: GUI thread only, like the dialogs themselves.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

class QDialog;
class QAction;
class QMenu;
class QPoint;
class QWidget;

// A progress display that the caller drives value by value; setValue lets the GUI handle
// events, as a modal QProgressDialog does. Closed when destroyed.
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void setValue(int value) = 0;
    virtual bool wasCanceled() const = 0;
};

struct ProgressSpec {
    QWidget* parent = nullptr;
    QString windowTitle;
    QString labelText;
    bool cancelButton = true;  // the standard cancel button, or none
    bool closeButton = true;   // false: no close or context-help button in the title bar
    int minimum = 0;
    int maximum = 100;
    int minimumWidth = 0;
    int minimumDurationMs = 4000;
};

class IModal {
public:
    enum class Kind { Information, Warning, Question, Critical };

    virtual ~IModal() = default;

    // The seam in use: the one installed, else the real dialogs.
    static IModal& instance();
    // Not owned; nullptr goes back to the real dialogs.
    static void install(IModal* modal);

    // The button that closed the box (NoButton when none did).
    virtual QMessageBox::StandardButton message(
        Kind kind, QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // The chosen path, or an empty string when the dialog was cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // The dialog's result (QDialog::Accepted or Rejected), as QDialog::exec returns it.
    virtual int exec(QDialog& dialog) = 0;
    // The chosen action, or nullptr.
    virtual QAction* exec(QMenu& menu, const QPoint& globalPos) = 0;
    virtual std::unique_ptr<IProgress> progress(const ProgressSpec& spec) = 0;
};

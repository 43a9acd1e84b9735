// The tests' answerer at the modal seam: records every conversation the code under test starts
// and answers it from a script, so a test asserts what the user would have seen and chooses what
// the user does, without any window waiting for input.
//
// Unscripted answers: a message box closes with Yes (else Ok, else its first button), a file
// dialog is cancelled (""), a dialog is rejected, a menu closes without an action, a progress
// display is never cancelled. Scripted answers of each sort are taken in the order given.
//
// Threads: the GUI thread, as the seam itself; events()/clear() from the test's thread (the same).
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <deque>
#include <functional>

#include "imodal.h"

class ScriptedModal : public IModal {
public:
    struct Event {
        enum class Type { Message, OpenFile, SaveFile, Dialog, Menu, Progress };
        Type type = Type::Message;
        Kind kind = Kind::Information;  // message boxes
        QWidget* parent = nullptr;
        QString title;  // box title, file dialog caption, dialog window title, progress title
        QString text;   // box text, file dialog filter
        QString dir;    // file dialogs
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QString className;   // dialogs and menus
        QString objectName;  // dialogs and menus
        QPoint globalPos;    // menus: where on the screen it opened
        ProgressSpec progress;
        QList<int> values;  // every value a progress display was given
        bool canceled = false;
        bool closed = false;  // the progress display has been closed (destroyed)
    };
    using DialogScript = std::function<int(QDialog&)>;
    using MenuScript = std::function<QAction*(QMenu&)>;

    void answer(QMessageBox::StandardButton button) { buttons_.push_back(button); }
    // whileOpen, when given, runs before the dialog returns path: what happens while it is open.
    void answerFile(const QString& path, std::function<void()> whileOpen = {}) {
        files_.push_back({path, std::move(whileOpen)});
    }
    // The script may fill the dialog's fields and click its buttons; it returns the result.
    void answerDialog(DialogScript script) { dialogs_.push_back(std::move(script)); }
    void answerMenu(MenuScript script) { menus_.push_back(std::move(script)); }
    // The next progress display reports itself cancelled once it is given value (or more).
    void cancelProgressAt(int value) { cancelAt_.push_back(value); }

    const QList<Event>& events() const { return events_; }
    QList<Event> events(Event::Type type) const;
    // Forgets events and unused answers.
    void clear();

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

private:
    QString fileAnswer(Event::Type type, QWidget* parent, const QString& caption,
                       const QString& dir, const QString& filter);

    QList<Event> events_;
    std::deque<QMessageBox::StandardButton> buttons_;
    struct FileAnswer {
        QString path;
        std::function<void()> whileOpen;
    };
    std::deque<FileAnswer> files_;
    std::deque<DialogScript> dialogs_;
    std::deque<MenuScript> menus_;
    std::deque<int> cancelAt_;
};

/*
 * Answers each modal request from a queue of scripted answers for its sort and appends one Event
 * per request to a shared list, in request order. Each request records its event before it takes
 * its answer. So when an answer opens another conversation, that conversation is recorded after it
 * and takes the next answer of its sort. Progress displays hold a reference to the list and an
 * index into it, so their values, cancellation and closing land in their recorded event.
 */
#include "scriptedmodal.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMenu>

namespace {

// Picks the unscripted answer: Yes, else Ok, else the lowest set bit of buttons. For example,
// Cancel alone gives Cancel, and NoButton has no bits, so it falls through to NoButton.
QMessageBox::StandardButton unscriptedButton(QMessageBox::StandardButtons buttons) {
    if (buttons & QMessageBox::Yes) return QMessageBox::Yes;
    if (buttons & QMessageBox::Ok) return QMessageBox::Ok;
    for (unsigned bit = 1; bit; bit <<= 1)
        if (buttons & bit) return QMessageBox::StandardButton(bit);
    return QMessageBox::NoButton;
}

// Records the values it is given into its event, and its closing; cancelled once a value
// reaches cancelAt.
class ScriptedProgress : public IProgress {
public:
    ScriptedProgress(QList<ScriptedModal::Event>& events, int index, int cancelAt)
        : events_(events), index_(index), cancelAt_(cancelAt) {}
    ~ScriptedProgress() override {
        if (index_ < events_.size()) events_[index_].closed = true;
    }
    void setValue(int value) override {
        // An index past the end means clear() emptied the list after this display was made; from
        // then on the display records nothing.
        if (index_ >= events_.size()) return;  // the test cleared the events meanwhile
        auto& event = events_[index_];
        event.values.append(value);
        // With cancelAt_ 10, values 1 to 9 leave the display running and 10 cancels it; a
        // cancelAt_ of -1 never cancels.
        if (cancelAt_ >= 0 && value >= cancelAt_) event.canceled = true;
        // Delivers pending events on each step, so queued work runs while a loop drives the
        // display.
        QCoreApplication::processEvents();
    }
    bool wasCanceled() const override {
        return index_ < events_.size() && events_[index_].canceled;
    }

private:
    QList<ScriptedModal::Event>& events_;
    const int index_;
    const int cancelAt_;
};

}  // namespace

QList<ScriptedModal::Event> ScriptedModal::events(Event::Type type) const {
    QList<Event> matching;
    for (const auto& event : events_)
        if (event.type == type) matching.append(event);
    return matching;
}

void ScriptedModal::clear() {
    events_.clear();
    buttons_.clear();
    files_.clear();
    dialogs_.clear();
    menus_.clear();
    cancelAt_.clear();
}

QMessageBox::StandardButton ScriptedModal::message(Kind kind, QWidget* parent, const QString& title,
                                                   const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton) {
    Event event;
    event.type = Event::Type::Message;
    event.kind = kind;
    event.parent = parent;
    event.title = title;
    event.text = text;
    event.buttons = buttons;
    if (buttons_.empty()) {
        event.answer = unscriptedButton(buttons);
    } else {
        // A scripted button is returned as given, whether or not it is among buttons.
        event.answer = buttons_.front();
        buttons_.pop_front();
    }
    events_.append(event);
    return event.answer;
}

QString ScriptedModal::fileAnswer(Event::Type type, QWidget* parent, const QString& caption,
                                  const QString& dir, const QString& filter) {
    Event event;
    event.type = type;
    event.parent = parent;
    event.title = caption;
    event.dir = dir;
    // The filter is kept in text, which is where tests read it.
    event.text = filter;
    events_.append(event);
    if (files_.empty()) return QString();
    const FileAnswer answer = files_.front();
    // The answer leaves the queue before whileOpen runs, so a file dialog opened inside whileOpen
    // takes the next answer.
    files_.pop_front();
    if (answer.whileOpen) answer.whileOpen();
    return answer.path;
}

QString ScriptedModal::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
    return fileAnswer(Event::Type::OpenFile, parent, caption, dir, filter);
}

QString ScriptedModal::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
    return fileAnswer(Event::Type::SaveFile, parent, caption, dir, filter);
}

int ScriptedModal::exec(QDialog& dialog) {
    Event event;
    event.type = Event::Type::Dialog;
    event.parent = dialog.parentWidget();
    event.title = dialog.windowTitle();
    event.className = dialog.metaObject()->className();
    event.objectName = dialog.objectName();
    events_.append(event);
    if (dialogs_.empty()) return QDialog::Rejected;
    // The script is moved out and popped before it runs, so a dialog the script itself opens takes
    // the next script.
    DialogScript script = std::move(dialogs_.front());
    dialogs_.pop_front();
    // The dialog is visible while the script runs. The script's return value is what is returned,
    // not the dialog's own result.
    dialog.show();
    const int result = script(dialog);
    dialog.hide();
    return result;
}

QAction* ScriptedModal::exec(QMenu& menu, const QPoint& globalPos) {
    Event event;
    event.type = Event::Type::Menu;
    event.parent = menu.parentWidget();
    event.className = menu.metaObject()->className();
    event.objectName = menu.objectName();
    event.globalPos = globalPos;
    events_.append(event);
    if (menus_.empty()) return nullptr;
    MenuScript script = std::move(menus_.front());
    menus_.pop_front();
    return script(menu);
}

std::unique_ptr<IProgress> ScriptedModal::progress(const ProgressSpec& spec) {
    Event event;
    event.type = Event::Type::Progress;
    event.parent = spec.parent;
    event.title = spec.windowTitle;
    event.text = spec.labelText;
    event.progress = spec;
    events_.append(event);
    int cancelAt = -1;
    if (!cancelAt_.empty()) {
        cancelAt = cancelAt_.front();
        cancelAt_.pop_front();
    }
    // This is the index of the event just appended. It stays valid as later events are appended,
    // until clear().
    return std::make_unique<ScriptedProgress>(events_, int(events_.size()) - 1, cancelAt);
}

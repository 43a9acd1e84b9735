/*
 * Records each warning with whether it came in on the application's thread. Readers copy the list
 * under the mutex, so a test on the GUI thread can read while workers still present.
 */
#include "recordingpresenter.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

void RecordingPresenter::present(const QString& title, const QString& text) {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object, nothing counts as the GUI thread, so onGuiThread is false.
    const bool onGuiThread = app && QThread::currentThread() == app->thread();
    std::lock_guard<std::mutex> lock(mutex_);
    presented_.append({title, text, onGuiThread});
}

QList<RecordingPresenter::Presented> RecordingPresenter::presented() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presented_;
}

QStringList RecordingPresenter::texts() const {
    QStringList texts;
    for (const Presented& p : presented()) texts.append(p.text);
    return texts;
}

void RecordingPresenter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    presented_.clear();
}

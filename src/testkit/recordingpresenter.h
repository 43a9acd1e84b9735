// The tests' error presenter: records every warning ControlManager::handleError shows - title,
// text and whether it was shown on the GUI thread, as it must be also for errors raised on a
// worker thread - instead of opening a box.
//
// Threads: present() from any thread (a misplaced call is recorded, not lost); the mutex guards
// the records.
#pragma once

#include <QList>
#include <QString>
#include <mutex>

#include "ierrorpresenter.h"

class RecordingPresenter : public IErrorPresenter {
public:
    struct Presented {
        QString title;
        QString text;
        bool onGuiThread = false;
    };

    void present(const QString& title, const QString& text) override;

    QList<Presented> presented() const;
    // The texts alone, in the order shown.
    QStringList texts() const;
    void clear();

private:
    mutable std::mutex mutex_;  // guards presented_
    QList<Presented> presented_;
};

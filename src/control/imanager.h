// IManager: the QObject base of ControlManager, of every manager it owns and of the motor
// control. A manager reports a failure the user must see through error(QString) (Chinese text,
// shown as one warning box by ControlManager::handleError) and other news through info(QString).
//
// Threads: a manager lives on the GUI thread; error and info may be emitted from any thread (the
// connection to ControlManager delivers them queued on the GUI thread).
#pragma once

#include <QObject>
#include <QString>

class IManager : public QObject {
    Q_OBJECT
public:
    explicit IManager(QObject* parent = nullptr);

    // Start-up of the manager; false fails the program's start-up.
    virtual bool init() = 0;
    // Shut-down at process exit; nothing unless a manager needs it.
    virtual void uninit();

signals:
    void error(const QString& message);
    void info(const QString& message);
};

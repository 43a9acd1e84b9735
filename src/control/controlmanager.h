// ControlManager: the one object through which every part of the program reaches its managers
// (there is no other registry), and the one place that shows their errors: each manager's
// error(QString) becomes one warning box, titled "提示", through the installed IErrorPresenter.
//
// Start-up creates the ten managers as children in a fixed order (a constructor may use the
// managers made before it: the MIT protocol manager reads the settings), then connects each
// one's error and runs its init, in the same order, stopping at the first init that fails.
//
// The shut-down (shutdown) stops what uses the adapter before the adapter goes: the motion
// control first (a running motion is stopped on its own joint while the adapter is still open),
// then the motor manager (its scanner thread ends), the display refresh, the database, the SDO
// and PDO managers, and the device manager last, which releases the adapter. main calls it once
// the event loop has ended and the windows have gone, while the joint library and the adapter's
// driver are still whole (their own objects go at process exit, before this one); the destructor
// calls it too (it runs once), also after a start-up that failed half-way. Then the managers are
// destroyed: the motion control first (its streams use the MIT protocol manager), the others in
// the reverse order of their creation, so that no destructor, nor a thread it ends, reaches a
// manager that has gone.
//
// Threads: getInstance() from any thread. init() runs once on the GUI thread before any window
// exists; it sets every manager pointer before any manager starts a thread and they never change
// afterwards, so the getters may be called from any thread without a lock. handleError runs on
// the GUI thread: errors emitted on other threads arrive queued, one box after the other.
#pragma once

#include <QList>
#include <QString>

#include "imanager.h"
#include "singleton.h"

class ISettings;
class IDBManager;
class IDevManager;
class ISDOManager;
class IPDOManager;
class IMotorMgr;
class IMotorCtl;
class IMotorDebug;
class IShowItemManager;
class IMitProtocolMgr;

class ControlManager : public IManager, public Singleton<ControlManager> {
    Q_OBJECT
public:
    explicit ControlManager(QObject* parent = nullptr);
    ~ControlManager() override;

    // Creates, connects and initialises the managers; false at the first init that fails (the
    // managers after it stay unconnected and uninitialised) and when they exist already.
    // Settings at ISettings::programPath().
    bool init() override;
    // The same with the settings file at settingsPath.
    bool init(const QString& settingsPath);

    ISettings* getSettings() const { return settings_; }
    IDevManager* getDevManager() const { return devManager_; }
    IDBManager* getDBManager() const { return dbManager_; }
    ISDOManager* getSDOManager() const { return sdoManager_; }
    IPDOManager* getPDOManager() const { return pdoManager_; }
    IMotorMgr* getMotorMgr() const { return motorMgr_; }
    IMotorCtl* getMotorCtl() const { return motorCtl_; }
    IShowItemManager* getShowItemManager() const { return showItemManager_; }
    IMotorDebug* getMotorDebug() const { return motorDebug_; }
    IMitProtocolMgr* getMitProtocolMgr() const { return mitProtocolMgr_; }

    // uninit of the managers in shut-down order; only the first call does anything.
    void shutdown();

    // The managers in start-up order, those that are shut down at exit in shut-down order, and
    // all of them in the order they are destroyed; null entries before init.
    QList<IManager*> startOrder() const;
    QList<IManager*> shutdownOrder() const;
    QList<IManager*> destructionOrder() const;

public slots:
    // Shows message in a warning box and returns when the user has closed it.
    void handleError(const QString& message);

protected:
    // For each manager in order: its error connected to handleError, then its init; false at the
    // first init that fails, leaving the managers after it alone.
    bool startManagers(const QList<IManager*>& managers);
    // uninit of each manager in order, null entries skipped.
    static void stopManagers(const QList<IManager*>& managers);

private:
    ISettings* settings_ = nullptr;
    IDevManager* devManager_ = nullptr;
    IDBManager* dbManager_ = nullptr;
    ISDOManager* sdoManager_ = nullptr;
    IPDOManager* pdoManager_ = nullptr;
    IMotorMgr* motorMgr_ = nullptr;
    IMotorCtl* motorCtl_ = nullptr;
    IShowItemManager* showItemManager_ = nullptr;
    IMotorDebug* motorDebug_ = nullptr;
    IMitProtocolMgr* mitProtocolMgr_ = nullptr;
    bool shutDown_ = false;
};

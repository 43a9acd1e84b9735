// ControlManager: the one object through which every part of the program reaches its managers
// (there is no other registry), and the one place that shows their errors: each manager's
// error(QString) becomes one warning box, titled "提示", through the installed IErrorPresenter.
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
class IDevManager;
class ISDOManager;
class IPDOManager;
class IMotorMgr;
class IMotorCtl;

class ControlManager : public IManager, public Singleton<ControlManager> {
    Q_OBJECT
public:
    explicit ControlManager(QObject* parent = nullptr);
    // At process exit: uninit of the device, SDO, PDO and motor-control managers, in this
    // order; then the managers go with their parent.
    ~ControlManager() override;

    // Creates the managers as children in their fixed order, then connects each one's error to
    // handleError and runs its init, in the same order; false at the first init that fails (the
    // managers after it stay unconnected and uninitialised). Settings at ISettings::programPath().
    bool init() override;
    // The same with the settings file at settingsPath.
    bool init(const QString& settingsPath);

    ISettings* getSettings() const { return settings_; }
    IDevManager* getDevManager() const { return devManager_; }
    ISDOManager* getSDOManager() const { return sdoManager_; }
    IPDOManager* getPDOManager() const { return pdoManager_; }
    IMotorMgr* getMotorMgr() const { return motorMgr_; }
    IMotorCtl* getMotorCtl() const { return motorCtl_; }

public slots:
    // Shows message in a warning box and returns when the user has closed it.
    void handleError(const QString& message);

private:
    ISettings* settings_ = nullptr;
    IDevManager* devManager_ = nullptr;
    ISDOManager* sdoManager_ = nullptr;
    IPDOManager* pdoManager_ = nullptr;
    IMotorMgr* motorMgr_ = nullptr;
    IMotorCtl* motorCtl_ = nullptr;
};

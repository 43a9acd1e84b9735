/*
 * Builds the program's managers as children of this object, starts them in order with each one's
 * error routed to a warning box, and takes them down in two separate passes: uninit in shut-down
 * order, then delete in destruction order. Each pass has its own guard, so main's shutdown and the
 * destructor's do not repeat it.
 */
#include "controlmanager.h"

#include "idbmanager.h"
#include "idevmanager.h"
#include "ierrorpresenter.h"
#include "imitprotocolmgr.h"
#include "imotorctl.h"
#include "imotordebug.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "ishowitemmanager.h"
#include "tarvo_log.h"

ControlManager::ControlManager(QObject* parent) : IManager(parent) {}

ControlManager::~ControlManager() {
    // Does nothing when main has already shut down; before any init every entry is null and
    // nothing is stopped.
    shutdown();
    // Before the QObject base would delete them in the order of their creation.
    for (IManager* manager : destructionOrder()) delete manager;
}

bool ControlManager::init() { return init(ISettings::programPath()); }

// settings_ is the first pointer set, so it marks that an init has run, even one that failed
// part-way; a second call creates nothing.
bool ControlManager::init(const QString& settingsPath) {
    if (settings_) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "the managers exist already";
        return false;
    }
    // Each pointer is set as soon as its manager exists: later constructors reach the earlier
    // managers through the getters.
    settings_ = new ISettings(settingsPath, this);
    dbManager_ = new IDBManager(this);
    devManager_ = new IDevManager(this);
    sdoManager_ = new ISDOManager(this);
    pdoManager_ = new IPDOManager(this);
    motorMgr_ = new IMotorMgr(this);
    motorCtl_ = new IMotorCtl(motorMgr_, this);
    motorDebug_ = new IMotorDebug(this);
    showItemManager_ = new IShowItemManager(this);
    mitProtocolMgr_ = new IMitProtocolMgr(this);
    return startManagers(startOrder());
}

void ControlManager::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Settings, motor debug and the MIT protocol manager are not in this list: they get no uninit,
    // only deletion.
    stopManagers(shutdownOrder());
}

QList<IManager*> ControlManager::startOrder() const {
    return {settings_, dbManager_, devManager_, sdoManager_,      pdoManager_,
            motorMgr_, motorCtl_,  motorDebug_, showItemManager_, mitProtocolMgr_};
}

QList<IManager*> ControlManager::shutdownOrder() const {
    return {motorCtl_,   motorMgr_,   showItemManager_, dbManager_,
            sdoManager_, pdoManager_, devManager_};
}

// Reverse creation order with the motion control moved first, e.g. settings_, made first, is
// deleted last.
QList<IManager*> ControlManager::destructionOrder() const {
    return {motorCtl_,   mitProtocolMgr_, showItemManager_, motorDebug_, motorMgr_,
            pdoManager_, sdoManager_,     devManager_,      dbManager_,  settings_};
}

bool ControlManager::startManagers(const QList<IManager*>& managers) {
    for (IManager* manager : managers) {
        // Connected before its init, so that what the init reports is shown.
        connect(manager, &IManager::error, this, &ControlManager::handleError);
        if (!manager->init()) {
            LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
                << "start-up stopped: " << manager->metaObject()->className() << " failed";
            return false;
        }
    }
    return true;
}

void ControlManager::stopManagers(const QList<IManager*>& managers) {
    for (IManager* manager : managers) {
        if (manager) manager->uninit();
    }
}

void ControlManager::handleError(const QString& message) {
    IErrorPresenter::instance().present(tr("提示"), message);
}

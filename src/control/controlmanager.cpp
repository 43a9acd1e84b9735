#include "controlmanager.h"

#include "idevmanager.h"
#include "ierrorpresenter.h"
#include "imotorctl.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isdomanager.h"
#include "isettings.h"
#include "tarvo_log.h"

ControlManager::ControlManager(QObject* parent) : IManager(parent) {}

ControlManager::~ControlManager() {
    for (IManager* manager : QList<IManager*>{devManager_, sdoManager_, pdoManager_, motorCtl_}) {
        if (manager) manager->uninit();
    }
}

bool ControlManager::init() { return init(ISettings::programPath()); }

bool ControlManager::init(const QString& settingsPath) {
    if (settings_) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "the managers exist already";
        return false;
    }
    settings_ = new ISettings(settingsPath, this);
    devManager_ = new IDevManager(this);
    sdoManager_ = new ISDOManager(this);
    pdoManager_ = new IPDOManager(this);
    motorMgr_ = new IMotorMgr(this);
    motorCtl_ = new IMotorCtl(motorMgr_, this);

    const QList<IManager*> inOrder{settings_,   devManager_, sdoManager_,
                                   pdoManager_, motorMgr_,   motorCtl_};
    for (IManager* manager : inOrder) {
        connect(manager, &IManager::error, this, &ControlManager::handleError);
        if (!manager->init()) return false;
    }
    return true;
}

void ControlManager::handleError(const QString& message) {
    IErrorPresenter::instance().present(tr("提示"), message);
}

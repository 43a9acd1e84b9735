/*
 * Keeps the MIT frame protocol in one shared pointer guarded by mutex_. The constructor builds it
 * from the stored setting and falls back to type 0. setProtocol builds a replacement, swaps it in
 * under the handler lock and then mutex_, stores the type and has the PDO manager reload the Mit
 * mode, which sets the new protocol up. getProtocol copies the pointer, so a caller keeps its
 * protocol alive across a swap.
 */
#include "imitprotocolmgr.h"

#include "controlmanager.h"
#include "idevmanager.h"
#include "ipdomanager.h"
#include "isettings.h"
#include "sharedtables.h"
#include "tarvo_log.h"

IMitProtocolMgr::IMitProtocolMgr(QObject* parent) : IManager(parent) {
    const int stored =
        ControlManager::getInstance().getSettings()->value(Keys::Mit::Protocol, 0).toInt();
    protocol_ = IMitProtocol::create(stored);
    if (!protocol_) {
        LOG_Helper("app", tarvo::LogLevel::WARN, __FILE__, __LINE__).getSS()
            << "unknown MIT protocol " << stored << " in the settings, using 0";
        protocol_ = IMitProtocol::create(IMitProtocol::Canopen);
    }
}

bool IMitProtocolMgr::init() { return true; }

std::shared_ptr<IMitProtocol> IMitProtocolMgr::getProtocol() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return protocol_;
}

bool IMitProtocolMgr::setProtocol(int type) {
    // Built before any lock is taken, so an unknown type returns false with the current protocol,
    // the setting and the PDO configuration untouched.
    std::shared_ptr<IMitProtocol> next = IMitProtocol::create(type);
    if (!next) {
        LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
            << "unknown MIT protocol " << type;
        return false;
    }
    IDevManager::withHandlerLock([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        protocol_.swap(next);
    });
    // The old protocol goes here, unless a streaming thread still holds it.
    next.reset();

    // The reload runs after the swap, so the Mit mode's set-up asks the manager for the new
    // protocol.
    const ControlManager& control = ControlManager::getInstance();
    control.getSettings()->setValue(Keys::Mit::Protocol, type);
    IPDOManager* pdo = control.getPDOManager();
    pdo->setWorkingMode(IWorkingMode::Mit);
    return pdo->reloadPDOConfig();
}

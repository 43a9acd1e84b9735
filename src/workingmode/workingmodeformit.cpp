/*
 * Forwards each call of the MIT working mode to the protocol that the control manager's MIT
 * protocol manager holds at the moment of the call. With no manager or no protocol, messages are
 * dropped and init and disablePDO return false.
 */
#include "workingmodeformit.h"

#include <memory>

#include "controlmanager.h"
#include "imitprotocol.h"
#include "imitprotocolmgr.h"

namespace {

// The protocol is looked up anew on every call, so a replaced protocol takes effect at the next
// call. The returned shared_ptr keeps the protocol alive while the caller uses it; it is null when
// the manager is null.
std::shared_ptr<IMitProtocol> protocol() {
    const IMitProtocolMgr* manager = ControlManager::getInstance().getMitProtocolMgr();
    return manager ? manager->getProtocol() : nullptr;
}

}  // namespace

WorkingModeForMit::WorkingModeForMit(QObject* owner, QObject* parent)
    : IWorkingMode(owner, Mit, parent) {}

QString WorkingModeForMit::name() const { return tr("主站模式(Mit)"); }

void WorkingModeForMit::handleMsg(const CanMsgRecord& msg) {
    if (const std::shared_ptr<IMitProtocol> current = protocol()) current->handleMsg(msg);
}

bool WorkingModeForMit::init() {
    const std::shared_ptr<IMitProtocol> current = protocol();
    return current && current->init(this);
}

bool WorkingModeForMit::setupPDOs(const QList<PDOMapping>&) { return false; }

bool WorkingModeForMit::disablePDO(const int& pdoNo) {
    const std::shared_ptr<IMitProtocol> current = protocol();
    return current && current->disablePDO(pdoNo);
}

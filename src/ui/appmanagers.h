// How the main window and its panels reach the application's managers: through the one
// ControlManager at each use, keeping no pointer of their own (the managers exist from the end of
// ControlManager::init until process exit). And the display items' way off the refresh list.
//
// Threads: GUI thread.
#pragma once

#include "controlmanager.h"
#include "idevmanager.h"
#include "imotormgr.h"
#include "ipdomanager.h"
#include "isettings.h"
#include "ishowitemmanager.h"

namespace app {

inline IDevManager* devManager() { return ControlManager::getInstance().getDevManager(); }
inline IMotorMgr* motorMgr() { return ControlManager::getInstance().getMotorMgr(); }
inline IPDOManager* pdoManager() { return ControlManager::getInstance().getPDOManager(); }
inline ISettings* settings() { return ControlManager::getInstance().getSettings(); }
inline IShowItemManager* showItemManager() {
    return ControlManager::getInstance().getShowItemManager();
}

inline IDeviceState::State deviceState() { return devManager()->getDeviceState()->getState(); }

// For a display item's destructor: the refresh timer must never reach a destroyed item.
inline void unregisterShowItem(IShowItemInterface* item) {
    if (IShowItemManager* manager = showItemManager()) manager->removeItem(item);
}

}  // namespace app

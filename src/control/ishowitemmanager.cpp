/*
 * Keeps the live displays current from one coarse 300 ms timer. init starts the timer once, and
 * addItem and removeItem maintain a list of items the manager does not own. On each tick every
 * item is refreshed while the device manager reports Connected and reset otherwise. findItem looks
 * an item up by its index and subindex.
 */
#include "ishowitemmanager.h"

#include <QTimerEvent>

#include "controlmanager.h"
#include "idevmanager.h"

namespace {

constexpr int kRefreshPeriodMs = 300;

// A missing device manager or device state counts as not connected, so items show their no-value
// state until the devices exist.
bool connected() {
    const IDevManager* dev = ControlManager::getInstance().getDevManager();
    const IDeviceState* state = dev ? dev->getDeviceState() : nullptr;
    return state && state->getState() == IDeviceState::Connected;
}

}  // namespace

IShowItemManager::IShowItemManager(QObject* parent) : IManager(parent) {}

bool IShowItemManager::init() {
    // timerId_ stays 0 until a timer is started, so a second init does not start a second timer.
    if (timerId_ == 0) timerId_ = startTimer(kRefreshPeriodMs, Qt::CoarseTimer);
    return true;
}

void IShowItemManager::addItem(IShowItemInterface* item) {
    if (!items_.contains(item)) items_.append(item);
}

void IShowItemManager::removeItem(IShowItemInterface* item) { items_.removeAll(item); }

IShowItemInterface* IShowItemManager::findItem(const DictIndex& key) const {
    for (IShowItemInterface* item : items_) {
        if (quint32(item->index) == key.index && quint32(item->subIndex) == key.subIndex)
            return item;
    }
    return nullptr;
}

void IShowItemManager::timerEvent(QTimerEvent* event) {
    // Events of any other timer go on to the base class untouched.
    if (event->timerId() != timerId_) {
        IManager::timerEvent(event);
        return;
    }
    // An item may change the device state or the list: both are looked at again for each item.
    for (int i = 0; i < items_.size(); ++i) {
        if (connected())
            items_.at(i)->refresh();
        else
            items_.at(i)->reset();
    }
}

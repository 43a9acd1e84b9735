// IShowItemManager: keeps the program's live displays (IShowItemInterface) up to date. Every
// 300 ms it visits the items in list order: each one shows its value while the device is
// Connected and its no-value state otherwise, the state being read afresh for every item.
//
// Threads: GUI thread only (the manager, its timer and the widgets that add and remove items).
// The list does not own its items; an owner removes its item before destroying it.
#pragma once

#include <QList>

#include "dictindex.h"
#include "imanager.h"
#include "ishowiteminterface.h"

class IShowItemManager : public IManager {
    Q_OBJECT
public:
    explicit IShowItemManager(QObject* parent = nullptr);

    // Starts the 300 ms timer (coarse); it runs until the manager goes.
    bool init() override;

    // Appends item unless the list holds it already.
    void addItem(IShowItemInterface* item);
    // Takes every occurrence of item off the list (some owners append directly, possibly twice);
    // the item itself stays.
    void removeItem(IShowItemInterface* item);
    // The first item of the object, in list order; nullptr when there is none.
    IShowItemInterface* findItem(const DictIndex& key) const;
    // The list itself, for owners that append their items directly.
    QList<IShowItemInterface*>& items() { return items_; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QList<IShowItemInterface*> items_;
    int timerId_ = 0;
};

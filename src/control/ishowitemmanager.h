// IShowItemManager: the manager of the display refresh of the shown objects. Its services come with
// their own work; so far it takes its place among ControlManager's managers.
//
// Threads: GUI thread.
#pragma once

#include "imanager.h"

class IShowItemManager : public IManager {
    Q_OBJECT
public:
    explicit IShowItemManager(QObject* parent = nullptr);

    bool init() override;
    void uninit() override;
};

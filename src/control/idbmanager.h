// IDBManager: the manager of the plot recording database. Its services come with their own work; so
// far it takes its place among ControlManager's managers.
//
// Threads: GUI thread.
#pragma once

#include "imanager.h"

class IDBManager : public IManager {
    Q_OBJECT
public:
    explicit IDBManager(QObject* parent = nullptr);

    bool init() override;
    void uninit() override;
};

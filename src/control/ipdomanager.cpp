#include "ipdomanager.h"

IPDOManager::IPDOManager(QObject* parent) : IManager(parent) {}

bool IPDOManager::init() { return true; }

bool IPDOManager::reloadPDOConfig() {
    emit pdoConfigUpdated();
    emit pdoInitialized();
    return true;
}

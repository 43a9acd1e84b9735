#include "idbmanager.h"

IDBManager::IDBManager(QObject* parent) : IManager(parent) {}

bool IDBManager::init() { return true; }

void IDBManager::uninit() {}

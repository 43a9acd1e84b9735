#include "ishowitemmanager.h"

IShowItemManager::IShowItemManager(QObject* parent) : IManager(parent) {}

bool IShowItemManager::init() { return true; }

void IShowItemManager::uninit() {}

/*
 * Base manager: a QObject whose default shut-down does nothing.
 */
#include "imanager.h"

IManager::IManager(QObject* parent) : QObject(parent) {}

void IManager::uninit() {}

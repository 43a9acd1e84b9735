/*
 * Recorder manager: builds its writer on the program's db directory or on a given one. Start-up
 * has nothing to do, and shut-down stops any recording.
 */
#include "idbmanager.h"

#include <QCoreApplication>

IDBManager::IDBManager(QObject* parent) : IDBManager(programDirectory(), parent) {}

IDBManager::IDBManager(const QString& directory, QObject* parent)
    : IManager(parent), writer_(this, directory) {}

QString IDBManager::programDirectory() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/db");
}

bool IDBManager::init() { return true; }

void IDBManager::uninit() { stopPick(); }

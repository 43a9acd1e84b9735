/*
 * Wraps one INI-format QSettings object behind a mutex so that any thread can read, write and
 * remove keys. Every access, including the final write-back in the destructor, takes the same
 * lock.
 */
#include "isettings.h"

#include <QCoreApplication>

ISettings::ISettings(const QString& path, QObject* parent)
    : IManager(parent), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

// Written back here, not only at some later point: values set just before the program ends
// must reach the file.
ISettings::~ISettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->sync();
}

// The settings file lives in the config folder beside the executable.
QString ISettings::programPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/config/global.ini");
}

bool ISettings::init() { return true; }

QVariant ISettings::value(const QString& key, const QVariant& defaultValue) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_->value(key, defaultValue);
}

void ISettings::setValue(const QString& key, const QVariant& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->setValue(key, value);
}

void ISettings::remove(const QString& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->remove(key);
}

// Forces pending changes to the file now, under the same lock as every other access.
void ISettings::sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_->sync();
}

// ISettings: the program's settings file, an INI file read and written through QSettings. The
// program keeps it at programPath() (config/global.ini beside the executable); tests give a path
// of their own. The first manager ControlManager creates; every other part of the program reads
// and writes settings through it, with the keys of sharedtables.h and its own default at each
// read.
//
// Threads: value() and setValue() may be called from any thread (the plot thread reads the
// sampling period); the mutex serialises them around the one QSettings object, which is not
// thread-safe itself. Values are written back to the file by QSettings later, and at the latest
// when the store is destroyed.
#pragma once

#include <QSettings>
#include <QVariant>
#include <memory>
#include <mutex>

#include "imanager.h"

class ISettings : public IManager {
    Q_OBJECT
public:
    // A missing or unreadable file behaves as an empty one.
    explicit ISettings(const QString& path, QObject* parent = nullptr);
    ~ISettings() override;

    // "<program dir>/config/global.ini"; needs the application object.
    static QString programPath();

    bool init() override;

    // The stored value, or defaultValue when the key is absent (an invalid variant without one,
    // which converts to 0 or false).
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // Read back at once by value(); on disk later.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes what was changed to the file now (for values that must not linger there).
    void sync();

private:
    mutable std::mutex mutex_;  // guards settings_
    std::unique_ptr<QSettings> settings_;
};

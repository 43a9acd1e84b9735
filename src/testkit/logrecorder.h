// Records what one logger of the logging library writes while the recorder lives, so that a test
// can check the log lines the code under test produces ("Failed to requestNodeState!").
//
//   LogRecorder log("app");
//   ...
//   QCOMPARE(log.count("Failed to requestNodeState!"), 1);
//
// Threads: lines arrive on whichever thread logs; the mutex guards them.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "tarvo_log.h"

class LogRecorder {
public:
    explicit LogRecorder(const std::string& loggerName);
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // The messages logged so far, oldest first.
    QStringList messages() const;
    // How many messages contain text.
    int count(const QString& text) const;

private:
    class Appender;
    std::shared_ptr<tarvo::Logger> logger_;
    std::shared_ptr<Appender> appender_;
};

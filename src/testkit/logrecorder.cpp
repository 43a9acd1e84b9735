/*
 * Records the text of every event sent to one named logger while a recorder lives. The constructor
 * attaches the appender and the destructor detaches it. Lines are stored under a mutex because
 * events may arrive from other threads.
 */
#include "logrecorder.h"

class LogRecorder::Appender : public tarvo::LogAppender {
public:
    Appender() : tarvo::LogAppender(nullptr) {}

    void log(tarvo::LogLevel::Level, std::shared_ptr<tarvo::LogEvent> event) override {
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.append(QString::fromStdString(event->getContent()));
    }

    QStringList lines() const {
        std::lock_guard<std::mutex> lock(linesMutex_);
        return lines_;
    }

private:
    mutable std::mutex linesMutex_;  // guards lines_
    QStringList lines_;
};

LogRecorder::LogRecorder(const std::string& loggerName)
    : logger_(tarvo::LoggerManager::instance()->getLogger(loggerName)),
      appender_(std::make_shared<Appender>()) {
    logger_->addAppender(appender_);
}

LogRecorder::~LogRecorder() { logger_->delAppender(appender_); }

QStringList LogRecorder::messages() const { return appender_->lines(); }

int LogRecorder::count(const QString& text) const {
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const QString& line : messages()) n += line.contains(text) ? 1 : 0;
    return n;
}

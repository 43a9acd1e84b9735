// Logger: routes events to its appenders under its mutex.
#include <algorithm>

#include "tarvo_log.h"

namespace tarvo {

// The exported signature stays as published.
// NOLINTNEXTLINE(modernize-pass-by-value)
Logger::Logger(const std::string& name) : m_name(name), m_level(LogLevel::DEBUG) {}

// Events below the logger's level return before the lock. With the default DEBUG level, 0 (UNKNOW)
// and negative values are dropped, while values past FATAL still go through.
void Logger::log(LogLevel::Level level, std::shared_ptr<LogEvent>& event) {
    if (static_cast<int>(level) < static_cast<int>(getLevel())) {
        return;
    }
    // Held across the whole loop so addAppender and delAppender cannot change the appender list
    // while an event is being delivered.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<LogAppender>& appender : m_appenders) {
        appender->log(level, event);
    }
}

void Logger::debug(std::shared_ptr<LogEvent> event) { log(LogLevel::DEBUG, event); }
void Logger::info(std::shared_ptr<LogEvent> event) { log(LogLevel::INFO, event); }
void Logger::warn(std::shared_ptr<LogEvent> event) { log(LogLevel::WARN, event); }
void Logger::error(std::shared_ptr<LogEvent> event) { log(LogLevel::ERROR, event); }
void Logger::fatal(std::shared_ptr<LogEvent> event) { log(LogLevel::FATAL, event); }

void Logger::addAppender(std::shared_ptr<LogAppender> appender) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_appenders.push_back(std::move(appender));
}

// The exported signature stays as published.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void Logger::delAppender(std::shared_ptr<LogAppender> appender) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Matches by shared pointer, so only entries pointing at this very appender object are
    // removed.
    m_appenders.remove(appender);
}

}  // namespace tarvo

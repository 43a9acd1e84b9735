// LOG_Helper: one statement, written when destroyed.
#include <chrono>
#include <cstdio>

#include "tarvo_log.h"

// The exported signature stays as published.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
LOG_Helper::LOG_Helper(std::string loggerName, int level, const std::string& file, uint32_t line)
    : m_logger(tarvo::LoggerManager::instance()->getLogger(loggerName)), m_level(level) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    m_event = std::make_shared<tarvo::LogEvent>(
        m_logger, file, line, 0u, std::this_thread::get_id(), static_cast<uint64_t>(seconds));
}

LOG_Helper::~LOG_Helper() {
    // A destructor must not throw: a failure of the output services (memory, locking) loses this
    // one line instead of terminating the caller.
    try {
        m_logger->log(static_cast<tarvo::LogLevel::Level>(m_level), m_event);
    } catch (...) {
        std::fputs("tarvo_log: a log line was lost\n", stderr);
    }
}

std::stringstream& LOG_Helper::getSS() { return m_event->getSS(); }

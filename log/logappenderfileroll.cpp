// LogAppenderFileRoll: its own time-stamped files, a new one once the current is past the size.
#include <chrono>
#include <iostream>

#include "consolelock.h"
#include "localtime.h"
#include "tarvo_log.h"

namespace tarvo {

LogAppenderFileRoll::LogAppenderFileRoll(std::shared_ptr<LogFormatter> formatter,
                                         const std::string& baseName)
    : LogAppenderFileRoll(std::move(formatter), baseName, kRollSizeBytes) {}

// The exported signature stays as published.
// NOLINTBEGIN(modernize-pass-by-value)
LogAppenderFileRoll::LogAppenderFileRoll(std::shared_ptr<LogFormatter> formatter,
                                         const std::string& baseName, int64_t rollSizeBytes)
    // NOLINTEND(modernize-pass-by-value)
    : LogAppender(std::move(formatter)), m_baseName(baseName), m_rollSizeBytes(rollSizeBytes) {}

LogAppenderFileRoll::~LogAppenderFileRoll() = default;

void LogAppenderFileRoll::log(LogLevel::Level level, std::shared_ptr<LogEvent> event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed stream reports position -1, which begins no new file; a file that failed to open
    // is not open, so the next event tries a new one.
    if (!m_stream.is_open() || static_cast<int64_t>(m_stream.tellp()) > m_rollSizeBytes) {
        const std::string fileName = generateFileName(m_baseName);
        {
            std::lock_guard<std::mutex> consoleLock(consoleMutex());
            std::cout << fileName << std::endl;
        }
        reopenFileLocked(fileName);
    }
    m_formatter->format(m_stream, level, std::move(event));
    if (m_stream.fail()) {
        std::lock_guard<std::mutex> consoleLock(consoleMutex());
        std::cout << "error" << std::endl;
    }
}

std::string LogAppenderFileRoll::generateFileName(const std::string& baseName) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    std::tm calendar{};
    char stamp[32] = "";
    if (toLocalCalendarTime(static_cast<uint64_t>(seconds), &calendar)) {
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &calendar);
    }
    return baseName + "_" + stamp + ".log";
}

void LogAppenderFileRoll::reopenFile(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    reopenFileLocked(fileName);
}

void LogAppenderFileRoll::reopenFileLocked(const std::string& fileName) {
    // A failed close sets the fail flag; a successful open clears every flag. An existing file of
    // the same name (a roll within the same second) is continued.
    if (!m_stream.fail()) {
        m_stream.close();
    }
    m_stream.open(fileName, std::ios::out | std::ios::app);
}

}  // namespace tarvo

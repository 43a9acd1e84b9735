// LogAppenderConsole: formats straight into standard output.
#include <iostream>

#include "consolelock.h"
#include "tarvo_log.h"

namespace tarvo {

LogAppenderConsole::LogAppenderConsole(std::shared_ptr<LogFormatter> formatter)
    : LogAppender(std::move(formatter)) {}

void LogAppenderConsole::log(LogLevel::Level level, std::shared_ptr<LogEvent> event) {
    // Lock order: this appender's mutex, then the console mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> consoleLock(consoleMutex());
    m_formatter->format(std::cout, level, std::move(event));
}

}  // namespace tarvo

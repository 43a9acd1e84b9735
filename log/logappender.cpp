// LogAppender: the formatter share and the mutex that serialises one appender's output.
#include "tarvo_log.h"

namespace tarvo {

LogAppender::LogAppender(std::shared_ptr<LogFormatter> formatter)
    : m_formatter(std::move(formatter)) {}

LogAppender::~LogAppender() = default;

std::shared_ptr<LogFormatter> LogAppender::getFormatter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formatter;
}

void LogAppender::setFormatter(std::shared_ptr<LogFormatter> formatter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formatter = std::move(formatter);
}

}  // namespace tarvo

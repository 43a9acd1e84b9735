// LogAppenderFile: all file appenders of the process share one file; m_fileMutex guards its name
// and stream against concurrent writes and redirections.
#include <iostream>

#include "consolelock.h"
#include "tarvo_log.h"

namespace tarvo {

std::string LogAppenderFile::m_fileName;
std::ofstream LogAppenderFile::m_filestream;
std::mutex LogAppenderFile::m_fileMutex;

LogAppenderFile::LogAppenderFile(std::shared_ptr<LogFormatter> formatter,
                                 const std::string& fileName)
    : LogAppender(std::move(formatter)) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (!m_filestream.fail() && m_fileName == fileName && m_filestream.is_open()) {
        return;
    }
    // A failed close (also of a stream with no file) sets the fail flag; a successful open
    // clears every flag.
    if (!m_filestream.fail()) {
        m_filestream.close();
    }
    m_fileName = fileName;
    m_filestream.open(fileName, std::ios::out | std::ios::trunc);
}

void LogAppenderFile::log(LogLevel::Level level, std::shared_ptr<LogEvent> event) {
    // Lock order: this appender's mutex, then the shared file mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> fileLock(m_fileMutex);
    m_formatter->format(m_filestream, level, std::move(event));
    if (m_filestream.fail()) {
        std::lock_guard<std::mutex> consoleLock(consoleMutex());
        std::cout << "error" << std::endl;
    }
}

}  // namespace tarvo

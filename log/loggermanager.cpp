// LoggerManager: the process-wide registry of named loggers.
#include "tarvo_log.h"

namespace tarvo {
namespace {
constexpr const char* kDefaultPattern = "%d{%Y-%m-%d %H:%M:%S}%T%t%T[%c]%T[%p]%T%f:%l%T%m%n";
constexpr const char* kRootName = "root";
}  // namespace

LoggerManager* LoggerManager::instance() {
    // Deliberately never destroyed: threads still running and static destructors of any library
    // may log while the process exits, after function-local statics would have been torn down.
    static LoggerManager* const registry = new LoggerManager();
    return registry;
}

LoggerManager::LoggerManager() : m_root(createLogger(kRootName)) { m_loggers[kRootName] = m_root; }

std::shared_ptr<Logger> LoggerManager::getLogger(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_loggers.find(name);
    if (it != m_loggers.end()) {
        return it->second;
    }
    std::shared_ptr<Logger> logger = createLogger(name);
    m_loggers.emplace(name, logger);
    return logger;
}

std::shared_ptr<Logger> LoggerManager::createLogger(const std::string& name) {
    auto logger = std::make_shared<Logger>(name);
    auto formatter = std::make_shared<LogFormatter>(kDefaultPattern);
    logger->addAppender(std::make_shared<LogAppenderConsole>(formatter));
    return logger;
}

}  // namespace tarvo

/*
 * Each `LogLine` builds an event stamped with file, line, thread and whole seconds since the
 * epoch, gathers the streamed text into it, and hands it to the "canable" logger when the
 * temporary is destroyed.
 */
#include "canablelog.h"

#include <chrono>
#include <thread>

namespace canable {

LogLine::LogLine(tarvo::LogLevel::Level level, const char* file, uint32_t line)
    : level_(level), logger_(tarvo::LoggerManager::instance()->getLogger("canable")) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    event_ = std::make_shared<tarvo::LogEvent>(logger_, file, line, 0, std::this_thread::get_id(),
                                               static_cast<uint64_t>(seconds.count()));
}

LogLine::~LogLine() { logger_->log(level_, event_); }

}  // namespace canable

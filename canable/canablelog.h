// Log lines of vk_canable under the logger "canable", built through the class interface of
// tarvo_log. Any thread; the line is written when the temporary LogLine is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>

#include "tarvo_log.h"

namespace canable {

class LogLine {
public:
    LogLine(tarvo::LogLevel::Level level, const char* file, uint32_t line);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    std::stringstream& stream() { return event_->getSS(); }

private:
    tarvo::LogLevel::Level level_;
    std::shared_ptr<tarvo::Logger> logger_;
    std::shared_ptr<tarvo::LogEvent> event_;
};

}  // namespace canable

#define CANABLE_LOG(level) canable::LogLine(tarvo::LogLevel::level, __FILE__, __LINE__).stream()

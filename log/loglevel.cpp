// Level names, both ways, from one table.
#include <cstddef>
#include <iterator>

#include "tarvo_log.h"

namespace tarvo {
namespace {

struct LevelName {
    LogLevel::Level level;
    const char* printed;  // what a log line shows
    const char* parsed;   // what fromString accepts
};

constexpr LevelName kLevelNames[] = {
    {LogLevel::UNKNOW, "LEVEL_UNKNOW", nullptr}, {LogLevel::DEBUG, "LEVEL_DEBUG", "DEBUG"},
    {LogLevel::INFO, "LEVEL_INFO", "INFO"},      {LogLevel::WARN, "LEVEL_WARN", "WARN"},
    {LogLevel::ERROR, "LEVEL_ERROR", "ERROR"},   {LogLevel::FATAL, "LEVEL_FATAL", "FATAL"},
};
static_assert(std::size(kLevelNames) == LogLevel::FATAL + 1, "one row per level, in order");

}  // namespace

std::string LogLevel::toString(LogLevel::Level level) {
    // Tested as unsigned so that a negative value counts as out of range.
    const auto index = static_cast<unsigned>(level);
    return index < std::size(kLevelNames) ? kLevelNames[index].printed : "UNKNOW";
}

LogLevel::Level LogLevel::fromString(const std::string& text) {
    for (const LevelName& row : kLevelNames) {
        if (row.parsed != nullptr && text == row.parsed) {
            return row.level;
        }
    }
    return LogLevel::UNKNOW;
}

}  // namespace tarvo

/*
 * Each item writes one field of a log event into the stream it is handed, and LogFormatter runs
 * its items in pattern order to build a line. Most items read one getter of the event or the
 * level, while the fiber-id and thread-name items write the fixed values 0 and "unknown". The date
 * item converts the time stamp under the local-time mutex, then formats it after releasing the
 * lock.
 */
#include "formatitems.h"

#include <ctime>
#include <utility>

#include "localtime.h"

namespace tarvo {

LogFormatter::FormatItem::~FormatItem() = default;

void MessageFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent> event) {
    os << event->getContent();
}

void LevelFormatItem::format(std::ostream& os, LogLevel::Level level, std::shared_ptr<LogEvent>) {
    os << LogLevel::toString(level);
}

void ElapseFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent> event) {
    os << event->getElapse();
}

void NameFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent> event) {
    os << event->getLogger()->getName();
}

void ThreadIdFormatItem::format(std::ostream& os, LogLevel::Level,
                                std::shared_ptr<LogEvent> event) {
    const std::thread::id id = event->getThreadId();
    // A default-constructed id belongs to no thread; it is written as words instead of the
    // library's own text for it.
    if (id == std::thread::id()) {
        os << "thread::id of a non-executing thread";
    } else {
        os << id;
    }
}

void NewLineFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent>) {
    // std::endl also flushes, so a pattern's newline item is what flushes the appender's stream.
    os << std::endl;
}

void FilenameFormatItem::format(std::ostream& os, LogLevel::Level,
                                std::shared_ptr<LogEvent> event) {
    os << event->getFileName();
}

void LineFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent> event) {
    os << event->getLine();
}

void TabFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent>) {
    os << '\t';
}

void FiberIdFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent>) {
    os << 0;
}

void ThreadNameFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent>) {
    os << "unknown";
}

// An empty format falls back to the default, which yields 19 characters such as a full date, a
// space and a 24-hour time.
DateTimeFormatItem::DateTimeFormatItem(const std::string& format)
    : m_format(format.empty() ? "%Y-%m-%d %H:%M:%S" : format) {}

void DateTimeFormatItem::format(std::ostream& os, LogLevel::Level,
                                std::shared_ptr<LogEvent> event) {
    std::tm calendar{};
    {
        // The lock covers only the conversion. When it fails, "InvalidTime" is written in place of
        // the date.
        std::lock_guard<std::mutex> lock(localtimeMutex());
        if (!toLocalCalendarTime(event->getTimeStamp(), &calendar)) {
            os << "InvalidTime";
            return;
        }
    }
    char text[64];
    // strftime returns 0 and leaves the buffer indeterminate when the text does not fit: only
    // the length it reports is written.
    const size_t length = std::strftime(text, sizeof text, m_format.c_str(), &calendar);
    // A length of 0, either from an overlong text or an empty result, writes nothing.
    os.write(text, static_cast<std::streamsize>(length));
}

StringFormatItem::StringFormatItem(std::string text) : m_text(std::move(text)) {}

void StringFormatItem::format(std::ostream& os, LogLevel::Level, std::shared_ptr<LogEvent>) {
    os << m_text;
}

}  // namespace tarvo

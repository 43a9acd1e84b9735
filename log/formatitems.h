// The format items a pattern compiles into, one per pattern letter, plus the literal item.
// Built by LogFormatter's constructor; immutable afterwards, called on the logging thread under
// the appender's mutex. Only the date item takes a lock (the local-time mutex).
#pragma once

#include <string>

#include "tarvo_log.h"

namespace tarvo {

using FormatItemBase = LogFormatter::FormatItem;

#define TARVO_STATELESS_ITEM(Name)                             \
    class Name : public FormatItemBase {                       \
    public:                                                    \
        void format(std::ostream& os, LogLevel::Level level,   \
                    std::shared_ptr<LogEvent> event) override; \
    };

TARVO_STATELESS_ITEM(MessageFormatItem)
TARVO_STATELESS_ITEM(LevelFormatItem)
TARVO_STATELESS_ITEM(ElapseFormatItem)
TARVO_STATELESS_ITEM(NameFormatItem)
TARVO_STATELESS_ITEM(ThreadIdFormatItem)
TARVO_STATELESS_ITEM(NewLineFormatItem)
TARVO_STATELESS_ITEM(FilenameFormatItem)
TARVO_STATELESS_ITEM(LineFormatItem)
TARVO_STATELESS_ITEM(TabFormatItem)
TARVO_STATELESS_ITEM(FiberIdFormatItem)
TARVO_STATELESS_ITEM(ThreadNameFormatItem)

#undef TARVO_STATELESS_ITEM

// Local date and time of the event's time stamp, strftime form (default when empty:
// "%Y-%m-%d %H:%M:%S"); at most 63 characters, nothing when the text would not fit.
class DateTimeFormatItem : public FormatItemBase {
public:
    explicit DateTimeFormatItem(const std::string& format);
    void format(std::ostream& os, LogLevel::Level level, std::shared_ptr<LogEvent> event) override;

private:
    std::string m_format;
};

// Literal text between items, and the error markers.
class StringFormatItem : public FormatItemBase {
public:
    explicit StringFormatItem(std::string text);
    void format(std::ostream& os, LogLevel::Level level, std::shared_ptr<LogEvent> event) override;

private:
    std::string m_text;
};

}  // namespace tarvo

// LogFormatter: compiles a pattern into format items once, then runs them per event.
#include <functional>
#include <iostream>

#include "consolelock.h"
#include "formatitems.h"

namespace tarvo {
namespace {

using ItemPtr = std::shared_ptr<LogFormatter::FormatItem>;
using ItemFactory = std::function<ItemPtr(const std::string& argument)>;

// Wraps an item type that needs no argument in a factory; the argument is discarded, so
// "%p{ignored}" formats exactly as "%p" does.
template <typename Item>
ItemFactory statelessItem() {
    return [](const std::string&) { return std::make_shared<Item>(); };
}

// Built once, on the first formatter; never destroyed, so a logger created during process exit
// still compiles its pattern.
const std::map<std::string, ItemFactory>& letterTable() {
    // Function-local static initialisation runs once, even when several threads build their first
    // formatters at the same time.
    static const auto* const table = new std::map<std::string, ItemFactory>{
        {"m", statelessItem<MessageFormatItem>()},
        {"p", statelessItem<LevelFormatItem>()},
        {"r", statelessItem<ElapseFormatItem>()},
        {"c", statelessItem<NameFormatItem>()},
        {"t", statelessItem<ThreadIdFormatItem>()},
        {"n", statelessItem<NewLineFormatItem>()},
        {"d", [](const std::string& arg) { return std::make_shared<DateTimeFormatItem>(arg); }},
        {"f", statelessItem<FilenameFormatItem>()},
        {"l", statelessItem<LineFormatItem>()},
        {"T", statelessItem<TabFormatItem>()},
        {"F", statelessItem<FiberIdFormatItem>()},
        {"N", statelessItem<ThreadNameFormatItem>()},
    };
    return *table;
}

// One parsed piece of a pattern: either a literal to copy as is, or a directive whose name and
// brace argument the constructor resolves.
struct PatternEntry {
    bool directive;
    std::string text;  // literal text, or the directive's name
    std::string argument;
};

// Compares byte ranges, so under any locale a byte outside A-Z and a-z, such as one from a UTF-8
// sequence, ends a directive name.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::vector<PatternEntry> parsePattern(const std::string& pattern) {
    std::vector<PatternEntry> entries;
    std::string literal;
    const size_t size = pattern.size();
    size_t i = 0;
    while (i < size) {
        if (pattern[i] != '%') {
            literal += pattern[i++];
            continue;
        }
        // A doubled percent becomes one literal percent joined to the surrounding text, so "a%%m"
        // yields the literal "a%m".
        if (i + 1 < size && pattern[i + 1] == '%') {
            literal += '%';
            i += 2;
            continue;
        }
        std::string name;
        std::string argument;
        bool inBraces = false;
        size_t j = i + 1;
        // Letters and '}' extend the name greedily, so "%mp" is the single unknown name "mp". A
        // '{' starts the argument. Any other byte ends the directive and is read again as text.
        while (j < size) {
            const char c = pattern[j];
            if (inBraces) {
                ++j;
                if (c == '}') {
                    inBraces = false;
                    break;
                }
                // Inside braces every byte except '}' is kept, including '{' and '%', so
                // "%d{a{b%%}" hands the date item the argument "a{b%%".
                argument += c;
            } else if (isAsciiLetter(c) || c == '}') {
                name += c;
                ++j;
            } else if (c == '{') {
                inBraces = true;
                ++j;
            } else {
                break;
            }
        }
        // Example: "x%d{%H" flags the error at the percent. It then reads "d{" as text after the
        // pending "x", and "%H" as an unknown directive, giving
        // "<<pattern_error>>xd{<<error_format %H>>".
        if (inBraces) {
            // The brace never closed: report it, mark the spot and read the rest of the broken
            // directive again as pattern text. The pending literal stays pending.
            std::lock_guard<std::mutex> consoleLock(consoleMutex());
            std::cout << "pattern parse error: " << pattern << " - " << pattern.substr(i)
                      << std::endl;
            entries.push_back({false, "<<pattern_error>>", {}});
            ++i;
            continue;
        }
        // Flushing the literal first keeps the output in pattern order. The name may be empty, as
        // for a trailing "%", which the constructor turns into "<<error_format %>>".
        if (!literal.empty()) {
            entries.push_back({false, literal, {}});
            literal.clear();
        }
        entries.push_back({true, name, argument});
        i = j;
    }
    if (!literal.empty()) {
        entries.push_back({false, literal, {}});
    }
    return entries;
}

}  // namespace

// All parsing, and any parse error message, happens here once; format only walks the prebuilt
// items.
LogFormatter::LogFormatter(const std::string& pattern) : m_pattern(pattern) {
    const auto& letters = letterTable();
    for (const PatternEntry& entry : parsePattern(pattern)) {
        if (!entry.directive) {
            m_items.push_back(std::make_shared<StringFormatItem>(entry.text));
            continue;
        }
        // Names are matched whole and case-sensitively, so "t" and "T" are different items, and
        // any unmatched name prints as error text.
        auto it = letters.find(entry.text);
        if (it != letters.end()) {
            m_items.push_back(it->second(entry.argument));
        } else {
            m_items.push_back(
                std::make_shared<StringFormatItem>("<<error_format %" + entry.text + ">>"));
        }
    }
}

// The exported signature stays as published.
// NOLINTBEGIN(performance-unnecessary-value-param)
std::ostream& LogFormatter::format(std::ostream& os, LogLevel::Level level,
                                   std::shared_ptr<LogEvent> event) {
    // NOLINTEND(performance-unnecessary-value-param)
    for (const ItemPtr& item : m_items) {
        item->format(os, level, event);
    }
    return os;
}

std::string LogFormatter::format(LogLevel::Level level, std::shared_ptr<LogEvent> event) {
    std::stringstream ss;
    // Writes into a local string stream through the stream overload and returns the text gathered
    // there.
    format(ss, level, std::move(event));
    return ss.str();
}

}  // namespace tarvo

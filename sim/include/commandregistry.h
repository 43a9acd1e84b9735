// The words of the CONTROL texts (fault injection and queries, docs/simbus-protocol.md "Control
// commands"). The simulator registers its own words ("adapter", "bus", "faults",
// "participants", "help"); modules add theirs ("joint", "gsusb", ...).
//
// Threads: add() and execute() may be called from any thread; mutex_ guards the word table and
// is not held while a handler runs, so a handler may execute other commands.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One parsed text: `word key=value ... arg ...` (tokens separated by spaces, keys before or
// among the plain arguments, in any order).
struct Command {
    std::string word;
    std::map<std::string, std::string> options;
    std::vector<std::string> args;

    bool has(const std::string& key) const { return options.count(key) != 0; }
    // Decimal or 0x-hex value of key; nullopt when missing or not a number.
    std::optional<long long> number(const std::string& key) const;
    // Plain argument i, or "" when absent.
    std::string arg(size_t i) const { return i < args.size() ? args[i] : std::string(); }
};

// Reply texts.
std::string commandOk(const std::string& data = std::string());
std::string commandError(const std::string& why);
// "on"/"off" (also "1"/"0"); nullopt otherwise.
std::optional<bool> parseOnOff(const std::string& text);
// Decimal or 0x-hex, whole text; nullopt otherwise.
std::optional<long long> parseNumber(const std::string& text);

class CommandRegistry {
public:
    // handler returns the reply text (commandOk / commandError). usage: one line for "help".
    using Handler = std::function<std::string(const Command&)>;

    // False when the word is already taken.
    bool add(const std::string& word, const std::string& usage, Handler handler);
    // Parses and runs one text; unknown words and parse errors give an "error: ..." reply.
    std::string execute(const std::string& text) const;
    // "word usage" lines, sorted by word.
    std::vector<std::string> usage() const;

    static std::optional<Command> parse(const std::string& text, std::string& error);

private:
    struct Word {
        std::string usage;
        Handler handler;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Word> words_;
};

}  // namespace sim

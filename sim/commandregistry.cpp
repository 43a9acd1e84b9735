/*
 * Splits a CONTROL text into a command word, positional arguments and name=value options, then
 * runs the handler registered for that word. parse builds the Command. execute looks the word up
 * under the mutex and calls a copy of its handler outside the lock, turning a thrown exception
 * into an error reply. commandOk and commandError give every reply its "ok" or "error: " form.
 */
#include "commandregistry.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sim {

std::optional<long long> parseNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x10" gives 16 and "010" gives 8.
    // The end check rejects trailing text such as "12ms", and errno catches values out of range.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> parseOnOff(const std::string& text) {
    if (text == "on" || text == "1") return true;
    if (text == "off" || text == "0") return false;
    return std::nullopt;
}

std::optional<long long> Command::number(const std::string& key) const {
    auto it = options.find(key);
    if (it == options.end()) return std::nullopt;
    return parseNumber(it->second);
}

std::string commandOk(const std::string& data) { return data.empty() ? "ok" : "ok " + data; }

std::string commandError(const std::string& why) { return "error: " + why; }

std::optional<Command> CommandRegistry::parse(const std::string& text, std::string& error) {
    std::istringstream in(text);
    Command command;
    std::string token;
    if (!(in >> command.word)) {
        error = "empty command";
        return std::nullopt;
    }
    while (in >> token) {
        const auto eq = token.find('=');
        if (eq == std::string::npos) {
            command.args.push_back(token);
            continue;
        }
        if (eq == 0) {
            error = "option without a name: " + token;
            return std::nullopt;
        }
        // A repeated name fails the whole command instead of overwriting the first value, so "a=1
        // a=2" is an error; a token such as "x=" keeps an empty value.
        if (!command.options.emplace(token.substr(0, eq), token.substr(eq + 1)).second) {
            error = "option given twice: " + token.substr(0, eq);
            return std::nullopt;
        }
    }
    return command;
}

bool CommandRegistry::add(const std::string& word, const std::string& usage, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    return words_.emplace(word, Word{usage, std::move(handler)}).second;
}

std::string CommandRegistry::execute(const std::string& text) const {
    std::string error;
    auto command = parse(text, error);
    if (!command) return commandError(error);
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = words_.find(command->word);
        if (it == words_.end()) return commandError("unknown command " + command->word);
        // The handler is copied so it runs without the mutex held; a handler that adds words or
        // asks for usage would otherwise lock the same mutex twice.
        handler = it->second.handler;
    }
    try {
        return handler(*command);
    } catch (const std::exception& e) {
        return commandError(e.what());
    }
}

std::vector<std::string> CommandRegistry::usage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [word, entry] : words_) out.push_back(word + " " + entry.usage);
    return out;
}

}  // namespace sim

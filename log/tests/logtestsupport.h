// Helpers shared by the logging tests: a fixed event, UTC time, captured standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo_log.h"

namespace tarvo_test {

// 2023-11-14 22:13:20 UTC.
constexpr uint64_t kFixedTimeStamp = 1700000000;

// Sets the process time zone to UTC and reloads it, so tests expecting fixed clock text from
// kFixedTimeStamp match whatever zone the machine uses.
inline void useUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
}

inline std::shared_ptr<tarvo::LogEvent> makeEvent(const std::string& loggerName,
                                                  const std::string& message,
                                                  std::thread::id threadId = std::thread::id(),
                                                  uint64_t timeStamp = kFixedTimeStamp) {
    auto logger = std::make_shared<tarvo::Logger>(loggerName);
    auto event =
        std::make_shared<tarvo::LogEvent>(logger, "src/f.cpp", 7u, 3u, threadId, timeStamp);
    event->getSS() << message;
    return event;
}

// The final line end produces no empty trailing entry, and empty text gives no lines.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Uses Google Test's stdout capture, which allows only one capturer at a time, so body must not
// call captureStdout itself.
inline std::string captureStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

}  // namespace tarvo_test

namespace tarvo_test {

// A fresh directory for one test's files.
inline std::string makeTempDir() {
    std::string pattern = testing::TempDir() + "tarvo_log_XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs this writable, NUL-terminated
    // copy of the template.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* dir = mkdtemp(buffer.data());
    return dir != nullptr ? std::string(dir) : std::string();
}

// A missing or unreadable file yields an empty string.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tarvo_test

namespace tarvo_test {

// True when text has the shape given, '#' standing for any decimal digit.
inline bool hasShape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '#' position accepts only a digit, and any other position needs the same byte; for
        // example "a1" fits "a#" but "ab" does not.
        if (shape[i] == '#' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace tarvo_test

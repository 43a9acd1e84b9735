// tarvo_log: the logging library of the suite.
//
// Two interfaces from one build:
//  - the statement object LOG_Helper (outside any namespace): construct it with a logger name,
//    a level, the caller's source path and line, stream the message into getSS(); the destructor
//    writes the line before it returns;
//  - the class interface in namespace tarvo (LoggerManager, Logger, LogEvent, LogFormatter, the
//    appenders), for callers that build and hand over events themselves.
//
// Threads: any thread may log at any time, also from another thread or a static destructor while
// the process exits: the registry is never destroyed. Locks, always taken in this order:
// registry mutex -> mutex of a logger being created (-> console mutex, for a pattern error); or
// logger mutex -> appender mutex -> shared file-appender mutex -> console mutex -> local-time
// mutex. The registry mutex is never taken while one of the others is held. Console lines never
// interleave, also not between different loggers.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#define TARVO_API __attribute__((visibility("default")))
// Private helpers of exported classes stay out of the library's dynamic symbol table.
#define TARVO_INTERNAL __attribute__((visibility("hidden")))

namespace tarvo {

class Logger;
class LogAppender;

class TARVO_API LogLevel {
public:
    enum Level : int {
        UNKNOW = 0,
        DEBUG = 1,
        INFO = 2,
        WARN = 3,
        ERROR = 4,
        FATAL = 5,
    };

    // "LEVEL_DEBUG" .. ; "UNKNOW" for a value outside 0..5.
    static std::string toString(LogLevel::Level level);
    // Exact, case-sensitive "DEBUG" .. "FATAL"; anything else is UNKNOW.
    static LogLevel::Level fromString(const std::string& text);
};

// One log statement's record. Created and filled by one thread, then handed to Logger::log.
class TARVO_API LogEvent {
public:
    // timeStamp: seconds since 1970-01-01 00:00 UTC.
    LogEvent(std::shared_ptr<Logger> logger, const std::string& file, unsigned line,
             unsigned elapse, std::thread::id threadId, unsigned long long timeStamp);

    std::string getFileName() const { return m_file; }
    uint32_t getLine() const { return m_line; }
    uint32_t getElapse() const { return m_elapse; }
    std::thread::id getThreadId() const { return m_threadId; }
    uint64_t getTimeStamp() const { return m_timeStamp; }
    std::string getContent() const { return m_ss.str(); }
    std::shared_ptr<Logger> getLogger() const { return m_logger; }
    // Defined in the library and exported, as the constructor is.
    std::stringstream& getSS();

private:
    std::string m_file;
    uint32_t m_line = 0;
    uint32_t m_elapse = 0;
    std::thread::id m_threadId;
    uint64_t m_timeStamp = 0;
    std::stringstream m_ss;
    std::shared_ptr<Logger> m_logger;
};

// A pattern compiled once into format items; immutable afterwards, so several threads may use it
// at once on different streams.
class TARVO_API LogFormatter {
public:
    class TARVO_API FormatItem {
    public:
        virtual ~FormatItem();
        virtual void format(std::ostream& os, LogLevel::Level level,
                            std::shared_ptr<LogEvent> event) = 0;
    };

    // A faulty pattern never fails: its markers show in every line (an unclosed brace also
    // prints "pattern parse error: ..." on standard output once, here).
    explicit LogFormatter(const std::string& pattern);

    std::ostream& format(std::ostream& os, LogLevel::Level level, std::shared_ptr<LogEvent> event);
    std::string format(LogLevel::Level level, std::shared_ptr<LogEvent> event);

private:
    std::string m_pattern;
    std::vector<std::shared_ptr<FormatItem>> m_items;
};

// Base of the appenders: its mutex guards the formatter and is held for one event's output.
class TARVO_API LogAppender {
public:
    explicit LogAppender(std::shared_ptr<LogFormatter> formatter);
    virtual ~LogAppender();
    virtual void log(LogLevel::Level level, std::shared_ptr<LogEvent> event) = 0;

    std::shared_ptr<LogFormatter> getFormatter();
    // Waits for an event being written to finish.
    void setFormatter(std::shared_ptr<LogFormatter> formatter);

protected:
    std::shared_ptr<LogFormatter> m_formatter;
    std::mutex m_mutex;
};

// Writes to the process's standard output; flushed where the pattern asks (letter n).
class TARVO_API LogAppenderConsole : public LogAppender {
public:
    explicit LogAppenderConsole(std::shared_ptr<LogFormatter> formatter);
    void log(LogLevel::Level level, std::shared_ptr<LogEvent> event) override;
};

// Writes to the one file that every file appender of the process shares. Constructing one with a
// new name empties that file and moves all file appenders' output there. m_fileMutex guards the
// shared name and stream (taken inside an appender's own mutex). A failed stream prints "error"
// on standard output for each event.
class TARVO_API LogAppenderFile : public LogAppender {
public:
    LogAppenderFile(std::shared_ptr<LogFormatter> formatter, const std::string& fileName);
    void log(LogLevel::Level level, std::shared_ptr<LogEvent> event) override;

private:
    static std::string m_fileName;
    static std::ofstream m_filestream;
    TARVO_INTERNAL static std::mutex m_fileMutex;
};

// Writes to files of its own, "<base>_YYYYmmddHHMMSS.log", beginning a new one (and printing its
// name on standard output) before an event once the current file is past rollSizeBytes.
class TARVO_API LogAppenderFileRoll : public LogAppender {
public:
    static constexpr int64_t kRollSizeBytes = 104857600;

    LogAppenderFileRoll(std::shared_ptr<LogFormatter> formatter, const std::string& baseName);
    // rollSizeBytes: tests pass a small size; the suite keeps kRollSizeBytes.
    LogAppenderFileRoll(std::shared_ptr<LogFormatter> formatter, const std::string& baseName,
                        int64_t rollSizeBytes);
    ~LogAppenderFileRoll() override;
    void log(LogLevel::Level level, std::shared_ptr<LogEvent> event) override;

    static std::string generateFileName(const std::string& baseName);
    // Closes the current file and continues (appends to) the named one, under the mutex.
    void reopenFile(const std::string& fileName);

private:
    TARVO_INTERNAL void reopenFileLocked(const std::string& fileName);

    std::string m_baseName;
    std::ofstream m_stream;
    int64_t m_rollSizeBytes;
};

// A named logger: its mutex guards the appender list and is held while the appenders write; the
// level is atomic and tested before any lock.
class TARVO_API Logger {
public:
    explicit Logger(const std::string& name);

    // Drops the event when level < the logger's level; the caller's pointer is left as it was.
    void log(LogLevel::Level level, std::shared_ptr<LogEvent>& event);
    void debug(std::shared_ptr<LogEvent> event);
    void info(std::shared_ptr<LogEvent> event);
    void warn(std::shared_ptr<LogEvent> event);
    void error(std::shared_ptr<LogEvent> event);
    void fatal(std::shared_ptr<LogEvent> event);

    void addAppender(std::shared_ptr<LogAppender> appender);
    // Removes every entry that is this appender (by pointer).
    void delAppender(std::shared_ptr<LogAppender> appender);

    LogLevel::Level getLevel() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(LogLevel::Level level) { m_level.store(level, std::memory_order_relaxed); }
    std::string getName() const { return m_name; }

private:
    const std::string m_name;
    std::atomic<LogLevel::Level> m_level;
    std::list<std::shared_ptr<LogAppender>> m_appenders;
    std::mutex m_mutex;
};

// The one registry of the process. Created on the first instance() call and never destroyed, so
// late statements (other threads, static destructors at exit) still find it.
class TARVO_API LoggerManager {
public:
    static LoggerManager* instance();

    // Creates the logger (level DEBUG, one console appender, default pattern) on first request.
    std::shared_ptr<Logger> getLogger(const std::string& name);
    std::shared_ptr<Logger> getRoot() const { return m_root; }

private:
    TARVO_INTERNAL LoggerManager();
    TARVO_INTERNAL std::shared_ptr<Logger> createLogger(const std::string& name);

    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Logger>> m_loggers;
    std::shared_ptr<Logger> m_root;
};

}  // namespace tarvo

// One log statement; use it as a temporary:
//   LOG_Helper("revadida", 4, __FILE__, __LINE__).getSS() << "text";
// The line is formatted, written and flushed on the destroying thread before the destructor
// returns. Level 0 and below are dropped. No exception leaves the destructor.
class TARVO_API LOG_Helper {
public:
    LOG_Helper(std::string loggerName, int level, const std::string& file, uint32_t line);
    ~LOG_Helper();
    LOG_Helper(const LOG_Helper&) = delete;
    LOG_Helper& operator=(const LOG_Helper&) = delete;

    std::stringstream& getSS();

private:
    std::shared_ptr<tarvo::Logger> m_logger;
    int m_level;
    std::shared_ptr<tarvo::LogEvent> m_event;
};

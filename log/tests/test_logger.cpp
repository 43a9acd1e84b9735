// Levels, the registry, statements written through LOG_Helper to standard output, and the
// library's dynamic symbol table.
#include <dlfcn.h>

#include <chrono>

#include "logtestsupport.h"

namespace {

using tarvo::LoggerManager;
using tarvo::LogLevel;
using namespace tarvo_test;

// toString indexes its table through an unsigned cast, so both 6 and -1 fall outside it and print
// "UNKNOW". fromString accepts only the exact upper-case names, with no trimming and no LEVEL_
// prefix.
TEST(LogLevelText, BothWays) {
    const struct {
        int level;
        const char* printed;
    } toStringCases[] = {{0, "LEVEL_UNKNOW"}, {1, "LEVEL_DEBUG"}, {2, "LEVEL_INFO"},
                         {3, "LEVEL_WARN"},   {4, "LEVEL_ERROR"}, {5, "LEVEL_FATAL"},
                         {6, "UNKNOW"},       {-1, "UNKNOW"}};
    for (const auto& c : toStringCases) {
        EXPECT_EQ(LogLevel::toString(static_cast<LogLevel::Level>(c.level)), c.printed) << c.level;
    }
    const struct {
        const char* text;
        LogLevel::Level level;
    } fromStringCases[] = {
        {"DEBUG", LogLevel::DEBUG},   {"INFO", LogLevel::INFO},         {"WARN", LogLevel::WARN},
        {"ERROR", LogLevel::ERROR},   {"FATAL", LogLevel::FATAL},       {"debug", LogLevel::UNKNOW},
        {"ERROR ", LogLevel::UNKNOW}, {"LEVEL_INFO", LogLevel::UNKNOW}, {"", LogLevel::UNKNOW}};
    for (const auto& c : fromStringCases) {
        EXPECT_EQ(LogLevel::fromString(c.text), c.level) << c.text;
    }
}

// instance() always hands out the same registry. getLogger creates a logger on the first request
// for a name and returns that same logger afterwards. "root" is the logger made when the registry
// was built.
TEST(Registry, OneLoggerPerName) {
    LoggerManager* registry = LoggerManager::instance();
    EXPECT_EQ(registry, LoggerManager::instance());
    EXPECT_EQ(registry->getLogger("canable"), registry->getLogger("canable"));
    EXPECT_NE(registry->getLogger("canable"), registry->getLogger("candrv"));
    EXPECT_EQ(registry->getLogger("root"), registry->getRoot());
    EXPECT_EQ(registry->getLogger("candrv")->getName(), "candrv");
    // New loggers start at DEBUG, which is why the statement test sees DEBUG lines.
    EXPECT_EQ(registry->getLogger("candrv")->getLevel(), LogLevel::DEBUG);
}

// Logger::log drops levels below DEBUG, so -1 and 0 print nothing, while 7 passes the check and
// toString prints it as UNKNOW.
TEST(Statement, LevelDecidesWhetherAndHowItIsWritten) {
    const struct {
        int level;
        const char* levelField;  // nullptr: no line at all
    } cases[] = {
        {-1, nullptr}, {0, nullptr}, {1, "[LEVEL_DEBUG]"}, {4, "[LEVEL_ERROR]"}, {7, "[UNKNOW]"}};
    for (const auto& c : cases) {
        const std::string out = captureStdout(
            [&] { LOG_Helper("app", c.level, "src/main.cpp", 12).getSS() << "hello " << 5; });
        if (c.levelField == nullptr) {
            EXPECT_EQ(out, "") << c.level;
            continue;
        }
        const auto lines = splitLines(out);
        ASSERT_EQ(lines.size(), 1u) << out;
        EXPECT_NE(
            lines[0].find("\t[app]\t" + std::string(c.levelField) + "\tsrc/main.cpp:12\thello 5"),
            std::string::npos)
            << lines[0];
    }
}

// A statement with nothing streamed still logs; its line ends with the tab before the empty
// message, then the line end.
TEST(Statement, EmptyMessageStillWritesItsLine) {
    const std::string out = captureStdout([] { LOG_Helper("app", 2, "a.cpp", 1); });
    const std::string tail = "]\ta.cpp:1\t\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The date must come from the clock read in the constructor, because the statement is only written
// at its destruction, more than a second later.
TEST(Statement, TimeIsTakenAtConstructionNotAtDestruction) {
    useUtc();
    using Clock = std::chrono::system_clock;
    const auto wholeSeconds = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    std::string out;
    // Zero means "no usable reading yet" and ends the retries once it is set.
    long long constructedAt = 0;
    // Retried when a second boundary falls between the two clock reads around the constructor.
    for (int attempt = 0; attempt < 3 && constructedAt == 0; ++attempt) {
        out = captureStdout([&] {
            const auto before = Clock::now();
            LOG_Helper statement("app", 2, "t.cpp", 3);
            const auto after = Clock::now();
            // Equal whole seconds before and after the constructor pin down the second it read;
            // otherwise this attempt is discarded.
            if (wholeSeconds(before) == wholeSeconds(after)) {
                constructedAt = wholeSeconds(before);
            }
            // Sleeping until 1.1 s past the start of after's second puts destruction in a later
            // second, so a date taken at that point would differ.
            std::this_thread::sleep_until(std::chrono::floor<std::chrono::seconds>(after) +
                                          std::chrono::milliseconds(1100));
            statement.getSS() << "late";
        });
    }
    ASSERT_NE(constructedAt, 0);
    // Renders the expected date with gmtime_r, matching the UTC zone set above, plus the tab the
    // default pattern puts after it; rfind from 0 checks that it is the prefix.
    const auto stamp = static_cast<std::time_t>(constructedAt);
    std::tm calendar{};
    ASSERT_NE(gmtime_r(&stamp, &calendar), nullptr);
    char expected[32];
    ASSERT_GT(std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S\t", &calendar), 0u);
    EXPECT_EQ(out.rfind(expected, 0), 0u) << out;
}

// The statement object and the class interface are exported; the library's internals are not.
TEST(Exports, ClassInterfaceAndStatementObjectOnly) {
    // Each row pairs a mangled name with whether the dynamic linker should find it.
    const struct {
        const char* symbol;
        bool exported;
    } cases[] = {
        {"_ZN10LOG_HelperC1ENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEiRKS5_j", true},
        {"_ZN10LOG_Helper5getSSB5cxx11Ev", true},
        {"_ZN10LOG_HelperD1Ev", true},
        {"_ZN5tarvo13LoggerManager8instanceEv", true},
        {"_ZN5tarvo13LoggerManager9getLoggerERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIc"
         "EEE",
         true},
        {"_ZN5tarvo6Logger3logENS_8LogLevel5LevelERSt10shared_ptrINS_8LogEventEE", true},
        // Time stamp as unsigned long long.
        {"_ZN5tarvo8LogEventC1ESt10shared_ptrINS_6LoggerEERKNSt7__cxx1112basic_stringIcSt11char_"
         "traitsIcESaIcEEEjjNSt6thread2idEy",
         true},
        {"_ZN5tarvo8LogEvent5getSSB5cxx11Ev", true},
        {"_ZN5tarvo8LogLevel8toStringB5cxx11ENS0_5LevelE", true},
        {"_ZN5tarvo19LogAppenderFileRollC1ESt10shared_ptrINS_12LogFormatterEERKNSt7__cxx1112basic_"
         "stringIcSt11char_traitsIcESaIcEEE",
         true},
        {"_ZN5tarvo15LogAppenderFile10m_fileNameB5cxx11E", true},
        {"_ZTVN5tarvo18LogAppenderConsoleE", true},
        {"_ZN5tarvo12consoleMutexEv", false},
        {"_ZN5tarvo14localtimeMutexEv", false},
        {"_ZN5tarvo19toLocalCalendarTimeEmP2tm", false},
        {"_ZTVN5tarvo17MessageFormatItemE", false},
        {"_ZN5tarvo13LoggerManagerC1Ev", false},
        {"_ZN5tarvo13LoggerManager12createLoggerERKNSt7__cxx1112basic_stringIcSt11char_traitsIc"
         "ESaIcEEE",
         false},
        {"_ZN5tarvo15LogAppenderFile11m_fileMutexE", false},
    };
    // Make sure the library is loaded before looking its symbols up.
    ASSERT_NE(LoggerManager::instance(), nullptr);
    // RTLD_DEFAULT searches the global symbol scope, where an exported symbol of the loaded
    // library is found and a hidden one is not.
    for (const auto& c : cases) {
        EXPECT_EQ(dlsym(RTLD_DEFAULT, c.symbol) != nullptr, c.exported) << c.symbol;
    }
}

// Logging through Logger directly reaches the same console appender the registry gave "canable".
TEST(Statement, ClassInterfaceWritesThroughTheSameLogger) {
    auto logger = LoggerManager::instance()->getLogger("canable");
    auto event = std::make_shared<tarvo::LogEvent>(logger, "gsusb.cpp", 9u, 0u,
                                                   std::this_thread::get_id(), kFixedTimeStamp);
    event->getSS() << "bulk write failed";
    const std::string out = captureStdout([&] { logger->log(LogLevel::ERROR, event); });
    EXPECT_NE(out.find("\t[canable]\t[LEVEL_ERROR]\tgsusb.cpp:9\tbulk write failed\n"),
              std::string::npos)
        << out;
    // The caller's pointer is the only owner left once log returns, so no appender kept a copy of
    // the event.
    EXPECT_EQ(event.use_count(), 1) << "appenders keep no share after log returns";
}

}  // namespace

// Levels, the registry and statements written through LOG_Helper to standard output.
#include "logtestsupport.h"

namespace {

using tarvo::LoggerManager;
using tarvo::LogLevel;
using namespace tarvo_test;

TEST(LogLevelText, BothWays) {
    const struct {
        int level;
        const char* printed;
    } toStringCases[] = {{0, "LEVEL_UNKNOW"}, {1, "LEVEL_DEBUG"}, {2, "LEVEL_INFO"},
                         {3, "LEVEL_WARN"},   {4, "LEVEL_ERROR"}, {5, "LEVEL_FATAL"},
                         {6, "UNKNOW"},       {-1, "UNKNOW"}};
    for (const auto& c : toStringCases) {
        EXPECT_STREQ(LogLevel::toString(static_cast<LogLevel::Level>(c.level)), c.printed)
            << c.level;
    }
    const struct {
        const char* text;
        LogLevel::Level level;
    } fromStringCases[] = {{"DEBUG", LogLevel::DEBUG},  {"INFO", LogLevel::INFO},
                           {"WARN", LogLevel::WARN},    {"ERROR", LogLevel::ERROR},
                           {"FATAL", LogLevel::FATAL},  {"debug", LogLevel::UNKNOW},
                           {"ERROR ", LogLevel::UNKNOW}, {"LEVEL_INFO", LogLevel::UNKNOW},
                           {"", LogLevel::UNKNOW}};
    for (const auto& c : fromStringCases) {
        EXPECT_EQ(LogLevel::fromString(c.text), c.level) << c.text;
    }
}

TEST(Registry, OneLoggerPerName) {
    LoggerManager* registry = LoggerManager::instance();
    EXPECT_EQ(registry, LoggerManager::instance());
    EXPECT_EQ(registry->getLogger("canable"), registry->getLogger("canable"));
    EXPECT_NE(registry->getLogger("canable"), registry->getLogger("candrv"));
    EXPECT_EQ(registry->getLogger("root"), registry->getRoot());
    EXPECT_EQ(registry->getLogger("candrv")->getName(), "candrv");
    EXPECT_EQ(registry->getLogger("candrv")->getLevel(), LogLevel::DEBUG);
}

TEST(Statement, LevelDecidesWhetherAndHowItIsWritten) {
    const struct {
        int level;
        const char* levelField;  // nullptr: no line at all
    } cases[] = {{-1, nullptr}, {0, nullptr}, {1, "[LEVEL_DEBUG]"}, {4, "[LEVEL_ERROR]"},
                 {7, "[UNKNOW]"}};
    for (const auto& c : cases) {
        const std::string out = captureStdout(
            [&] { LOG_Helper("app", c.level, "src/main.cpp", 12).getSS() << "hello " << 5; });
        if (c.levelField == nullptr) {
            EXPECT_EQ(out, "") << c.level;
            continue;
        }
        const auto lines = splitLines(out);
        ASSERT_EQ(lines.size(), 1u) << out;
        EXPECT_NE(lines[0].find("\t[app]\t" + std::string(c.levelField) +
                                "\tsrc/main.cpp:12\thello 5"),
                  std::string::npos)
            << lines[0];
    }
}

TEST(Statement, EmptyMessageStillWritesItsLine) {
    const std::string out = captureStdout([] { LOG_Helper("app", 2, "a.cpp", 1); });
    const std::string tail = "]\ta.cpp:1\t\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Statement, ClassInterfaceWritesThroughTheSameLogger) {
    auto logger = LoggerManager::instance()->getLogger("canable");
    auto event = std::make_shared<tarvo::LogEvent>(logger, "gsusb.cpp", 9u, 0u,
                                                   std::this_thread::get_id(), kFixedTimeStamp);
    event->getSS() << "bulk write failed";
    const std::string out = captureStdout([&] { logger->log(LogLevel::ERROR, event); });
    EXPECT_NE(out.find("\t[canable]\t[LEVEL_ERROR]\tgsusb.cpp:9\tbulk write failed\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(event.use_count(), 1) << "appenders keep no share after log returns";
}

}  // namespace

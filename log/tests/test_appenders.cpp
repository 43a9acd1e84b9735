// The shared file appender and the rolling appender.
#include <dirent.h>

#include <chrono>

#include "logtestsupport.h"

namespace {

using tarvo::LogAppenderFile;
using tarvo::LogAppenderFileRoll;
using tarvo::LogFormatter;
using tarvo::LogLevel;
using namespace tarvo_test;

std::shared_ptr<LogFormatter> messageLines() { return std::make_shared<LogFormatter>("%m%n"); }

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileAppender, SameNameSharesTheFileAndANewNameMovesAllOutput) {
    const std::string dir = makeTempDir();
    const std::string first = dir + "/first.log";
    const std::string second = dir + "/second.log";

    LogAppenderFile a(messageLines(), first);
    a.log(LogLevel::INFO, makeEvent("app", "one"));
    LogAppenderFile b(messageLines(), first);  // same name: not emptied
    b.log(LogLevel::INFO, makeEvent("app", "two"));
    {
        std::ofstream stale(second);
        stale << "stale\n";
    }
    LogAppenderFile c(messageLines(), second);  // new name: emptied, takes everyone's output
    a.log(LogLevel::INFO, makeEvent("app", "three"));
    c.log(LogLevel::INFO, makeEvent("app", "four"));
    b.log(LogLevel::INFO, makeEvent("app", "five"));
    LogAppenderFile flush(messageLines(), dir + "/third.log");  // closes second.log

    EXPECT_EQ(readFile(first), "one\ntwo\n");
    EXPECT_EQ(readFile(second), "three\nfour\nfive\n");
}

TEST(FileAppender, UnopenableFileReportsErrorForEveryEvent) {
    const std::string out = captureStdout([] {
        LogAppenderFile broken(messageLines(), makeTempDir() + "/no/such/dir/x.log");
        broken.log(LogLevel::INFO, makeEvent("app", "lost"));
        broken.log(LogLevel::INFO, makeEvent("app", "lost"));
    });
    EXPECT_EQ(out, "error\nerror\n");
}

TEST(RollingAppender, BeginsNewFileOncePastTheSize) {
    const std::string dir = makeTempDir();
    const std::string base = dir + "/joint";
    const std::string record(40, 'r');  // 41 bytes a line with its line end
    const int64_t rollSizeBytes = 100;

    std::string out = captureStdout([&] {
        LogAppenderFileRoll roll(messageLines(), base, rollSizeBytes);
        EXPECT_TRUE(filesIn(dir).empty()) << "no file before the first event";
        // 41, 82, 123: the third line takes the file past 100 bytes and still lands in it.
        for (int i = 0; i < 3; ++i) {
            roll.log(LogLevel::INFO, makeEvent("app", record));
        }
        // A roll within the same second would continue the same file: wait for the next one.
        const auto start = std::chrono::system_clock::now();
        const auto startSecond = std::chrono::floor<std::chrono::seconds>(start);
        std::this_thread::sleep_until(startSecond + std::chrono::milliseconds(1050));
        roll.log(LogLevel::INFO, makeEvent("app", "next file"));
    });

    const auto printed = splitLines(out);
    ASSERT_EQ(printed.size(), 2u) << out;
    for (const std::string& name : printed) {
        EXPECT_TRUE(hasShape(name, base + "_##############.log")) << name;
    }
    ASSERT_NE(printed[0], printed[1]);
    EXPECT_EQ(readFile(printed[0]), record + "\n" + record + "\n" + record + "\n");
    EXPECT_EQ(readFile(printed[1]), "next file\n");
    EXPECT_EQ(filesIn(dir).size(), 2u);
}

// A roll prints the new name even when it falls in the same second as the last one (and so
// continues the same file): the printed names count the rolls without waiting for the clock.
TEST(RollingAppender, RollsOnlyOncePositionIsPastTheSize) {
    const struct {
        int64_t rollSizeBytes;
        int events;  // of 41 bytes each
        size_t namesPrinted;
    } cases[] = {
        {100, 3, 1},  // 41, 82: at or below the size, no roll; the third passes it and stays
        {100, 4, 2},  // the fourth begins a new file
        {82, 3, 1},   // position exactly at the size stays
        {81, 3, 2},   // 82 > 81 rolls before the third
        {41, 2, 1},  {40, 2, 2},
    };
    for (const auto& c : cases) {
        const std::string base = makeTempDir() + "/joint";
        const std::string out = captureStdout([&] {
            LogAppenderFileRoll roll(messageLines(), base, c.rollSizeBytes);
            for (int i = 0; i < c.events; ++i) {
                roll.log(LogLevel::INFO, makeEvent("app", std::string(40, 'r')));
            }
        });
        const auto printed = splitLines(out);
        EXPECT_EQ(printed.size(), c.namesPrinted) << c.rollSizeBytes << "/" << c.events << "\n"
                                                  << out;
        for (const std::string& name : printed) {
            EXPECT_TRUE(hasShape(name, base + "_##############.log")) << name;
        }
    }
}

TEST(RollingAppender, DefaultSizeIsOneHundredMebibytes) {
    EXPECT_EQ(LogAppenderFileRoll::kRollSizeBytes, 104857600);
    const std::string base = makeTempDir() + "/joint";
    const std::string out = captureStdout([&] {
        LogAppenderFileRoll roll(messageLines(), base);
        for (int i = 0; i < 100; ++i) {
            roll.log(LogLevel::INFO, makeEvent("app", std::string(1000, 'r')));
        }
    });
    EXPECT_EQ(splitLines(out).size(), 1u) << out;
}

TEST(RollingAppender, UnopenableFileIsTriedAgainAtEachEvent) {
    const std::string base = makeTempDir() + "/no/such/dir/joint";
    const std::string out = captureStdout([&] {
        LogAppenderFileRoll roll(messageLines(), base, 100);
        roll.log(LogLevel::INFO, makeEvent("app", "lost"));
        roll.log(LogLevel::INFO, makeEvent("app", "lost"));
    });
    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0].rfind(base + "_", 0), 0u);
    EXPECT_EQ(lines[1], "error");
    EXPECT_EQ(lines[2].rfind(base + "_", 0), 0u);
    EXPECT_EQ(lines[3], "error");
}

}  // namespace

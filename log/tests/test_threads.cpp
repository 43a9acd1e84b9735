// Several threads logging at once: every line whole, none lost.
#include <cstdio>

#include "logtestsupport.h"

namespace {

using namespace tarvo_test;

// Eight threads of 300 lines each: every test expects exactly 2400 lines.
constexpr int kThreads = 8;
constexpr int kLinesPerThread = 300;

// Starts all threads, each calling logOne(t, i) for i rising from 0, then joins them all. One
// logOne object is called from every thread at once.
template <typename LogOne>
void runThreads(LogOne logOne) {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value so each thread keeps its own index. Capturing logOne by reference
        // holds because every thread is joined before runThreads returns.
        threads.emplace_back([t, &logOne] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                logOne(t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Each line must be "<prefix>worker T line I" with a prefix that checkPrefix accepts, and each
// (thread, index) pair must appear exactly once.
template <typename CheckPrefix>
void expectWholeLines(const std::string& text, CheckPrefix checkPrefix) {
    // Counts each (thread, index) pair; a lost line leaves a 0 and a duplicated one makes a 2.
    std::vector<std::vector<int>> seen(kThreads, std::vector<int>(kLinesPerThread, 0));
    int count = 0;
    for (const std::string& l : splitLines(text)) {
        const size_t message = l.find("worker ");
        ASSERT_NE(message, std::string::npos) << "broken line: " << l;
        ASSERT_TRUE(checkPrefix(l.substr(0, message))) << "broken line: " << l;
        int t = -1;
        int i = -1;
        int consumed = 0;
        // %n records how far the scan got, so the next check can reject anything after the index,
        // such as a second message run into this line.
        ASSERT_EQ(std::sscanf(l.c_str() + message, "worker %d line %d%n", &t, &i, &consumed), 2);
        ASSERT_EQ(message + consumed, l.size()) << "broken line: " << l;
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kLinesPerThread) << l;
        ++seen[t][i];
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLinesPerThread);
    for (const auto& perThread : seen) {
        for (int n : perThread) {
            ASSERT_EQ(n, 1);
        }
    }
}

TEST(ThreadedLogging, ManyThreadsThroughTwoLoggersWriteWholeLines) {
    const std::string out = captureStdout([] {
        runThreads([](int t, int i) {
            // Odd threads log through "revadida" and even threads through "candrv", so two loggers
            // write at once.
            LOG_Helper(t % 2 ? "revadida" : "candrv", 2, "src/director.cpp", 40).getSS()
                << "worker " << t << " line " << i;
        });
    });
    expectWholeLines(out, [](const std::string& prefix) {
        const std::string tail = "]\t[LEVEL_INFO]\tsrc/director.cpp:40\t";
        // The first 20 characters are the date, time and a tab. The thread field runs from there
        // to the next tab and must not be empty, which threadEnd == 20 rejects.
        const size_t threadEnd = prefix.find('\t', 20);
        if (prefix.size() <= 20 || !hasShape(prefix.substr(0, 20), "####-##-## ##:##:##\t") ||
            threadEnd == std::string::npos || threadEnd == 20) {
            return false;
        }
        const std::string rest = prefix.substr(threadEnd);
        return rest == "\t[revadida" + tail || rest == "\t[candrv" + tail;
    });
}

TEST(ThreadedLogging, FileAppendersSharingOneFileWriteWholeLines) {
    const std::string path = makeTempDir() + "/shared.log";
    auto formatter = std::make_shared<tarvo::LogFormatter>("%d{%H:%M:%S} %m%n");
    std::vector<std::shared_ptr<tarvo::LogAppenderFile>> appenders;
    appenders.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        appenders.push_back(std::make_shared<tarvo::LogAppenderFile>(formatter, path));
    }
    // Each thread writes only through its own appender, so eight separately opened appenders write
    // one file at the same time.
    runThreads([&](int t, int i) {
        auto event = makeEvent("app", "worker " + std::to_string(t) + " line " + std::to_string(i));
        appenders[t]->log(tarvo::LogLevel::INFO, event);
    });
    {
        // Opening another file closes and flushes the shared one.
        const tarvo::LogAppenderFile next(formatter, path + ".next");
    }
    expectWholeLines(readFile(path),
                     [](const std::string& prefix) { return hasShape(prefix, "##:##:## "); });
}

}  // namespace

// librarylog.h - what the joint library logs (its logger "revadida") while the recorder lives, for
// tests that check the lines it writes ("does not answer probes as CiA 301 asks").
//
//   LibraryLog log;
//   ... calls ...
//   EXPECT_EQ(1u, log.count("does not answer probes"));
//
// Threads: construct and destroy on the test's thread; lines arrive on whichever thread logs; the
// appender's mutex guards them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
class Logger;
}

namespace revadidatest {

class LibraryLog {
public:
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // The messages logged so far, oldest first.
    std::vector<std::string> messages() const;
    // How many messages contain text.
    size_t count(const std::string& text) const;

private:
    class Appender;
    std::shared_ptr<tarvo::Logger> logger_;
    std::shared_ptr<Appender> appender_;
};

}  // namespace revadidatest

/*
 * Attaches an in-memory appender to the logger "revadida" for as long as a LibraryLog lives, and
 * keeps the text of each event that logger hands it. messages() copies those lines out, and
 * count() scans them.
 */
#include "librarylog.h"

#include <mutex>

#include "tarvo_log.h"

namespace revadidatest {

class LibraryLog::Appender : public tarvo::LogAppender {
public:
    Appender() : tarvo::LogAppender(nullptr) {}

    void log(tarvo::LogLevel::Level, std::shared_ptr<tarvo::LogEvent> event) override {
        // Lines arrive on whichever thread logs, so the push here and the copy in lines() share
        // one mutex.
        std::lock_guard<std::mutex> lock(linesMutex_);
        lines_.push_back(event->getContent());
    }

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(linesMutex_);
        return lines_;
    }

private:
    mutable std::mutex linesMutex_;  // guards lines_
    std::vector<std::string> lines_;
};

LibraryLog::LibraryLog()
    : logger_(tarvo::LoggerManager::instance()->getLogger("revadida")),
      appender_(std::make_shared<Appender>()) {
    logger_->addAppender(appender_);
}

LibraryLog::~LibraryLog() { logger_->delAppender(appender_); }

std::vector<std::string> LibraryLog::messages() const { return appender_->lines(); }

size_t LibraryLog::count(const std::string& text) const {
    size_t n = 0;
    // Counts lines, not occurrences: a line that holds text twice still adds 1.
    for (const std::string& line : messages()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace revadidatest

// LogEvent: a plain record; the content stream starts empty.
#include "tarvo_log.h"

namespace tarvo {

// The exported signature stays as published.
// NOLINTNEXTLINE(modernize-pass-by-value)
LogEvent::LogEvent(std::shared_ptr<Logger> logger, const std::string& file, unsigned line,
                   unsigned elapse, std::thread::id threadId, unsigned long long timeStamp)
    : m_file(file),
      m_line(line),
      m_elapse(elapse),
      m_threadId(threadId),
      m_timeStamp(timeStamp),
      m_logger(std::move(logger)) {}

std::stringstream& LogEvent::getSS() { return m_ss; }

}  // namespace tarvo

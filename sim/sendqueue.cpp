#include "sendqueue.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

// A queue that grew for a burst gives its memory back once it is empty again.
constexpr size_t kKeptCapacity = size_t{64} * 1024;

void trim(std::vector<uint8_t>& buffer) {
    if (buffer.empty() && buffer.capacity() > kKeptCapacity) std::vector<uint8_t>().swap(buffer);
}

// Bytes the non-blocking socket took, 0 when it takes none now; -1 when the peer is gone.
ssize_t sendSome(int fd, const uint8_t* data, size_t n) {
    for (;;) {
        const ssize_t done = ::send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done >= 0) return done;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

}  // namespace

bool SendQueue::appendLocked(simbus::MsgType type, const uint8_t* payload, size_t n) {
    const bool wasEmpty = bytes_ == 0;
    const size_t before = queued_.size();
    if (!simbus::appendMessage(queued_, type, payload, n)) return false;
    if (wasEmpty && fd_ >= 0) {
        // Nothing is waiting to be written (queued_ held nothing before), so nothing can be
        // overtaken. A peer that is gone is left to flush() to find out.
        const ssize_t done = sendSome(fd_, queued_.data(), queued_.size());
        if (done > 0) queued_.erase(queued_.begin(), queued_.begin() + done);
    }
    bytes_ += queued_.size() - before;
    return wasEmpty && !queued_.empty();
}

bool SendQueue::push(simbus::MsgType type, const uint8_t* payload, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    return appendLocked(type, payload, n);
}

bool SendQueue::pushFrame(simbus::MsgType type, const uint8_t* payload, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (overrunning_ || bytes_ >= kLimitBytes) {
        overrunning_ = true;
        ++lost_;
        return false;
    }
    return appendLocked(type, payload, n);
}

void SendQueue::appendOverrunLocked() {
    simbus::Writer w;
    w.u32(static_cast<uint32_t>(std::min<uint64_t>(lost_, UINT32_MAX)));
    appendLocked(simbus::MsgType::Overrun, w.data().data(), w.data().size());
    lost_ = 0;
    overrunning_ = false;
}

SendQueue::Flush SendQueue::flush() {
    for (;;) {
        if (sent_ == sending_.size()) {
            std::lock_guard<std::mutex> lock(mutex_);
            sending_.clear();
            sent_ = 0;
            sending_.swap(queued_);
            if (sending_.empty()) {
                trim(sending_);
                trim(queued_);
                return Flush::Empty;
            }
        }
        const ssize_t done = sendSome(fd_, sending_.data() + sent_, sending_.size() - sent_);
        if (done <= 0) return done == 0 ? Flush::Blocked : Flush::Failed;
        sent_ += static_cast<size_t>(done);
        std::lock_guard<std::mutex> lock(mutex_);
        bytes_ -= static_cast<size_t>(done);
        if (overrunning_ && bytes_ <= kLimitBytes / 2) appendOverrunLocked();
    }
}

bool SendQueue::full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_ >= kLimitBytes;
}

bool SendQueue::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_ == 0;
}

}  // namespace sim

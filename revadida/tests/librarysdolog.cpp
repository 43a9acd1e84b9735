/*
 * Records the SDO requests the library sends to one node and the answers it gets back, each
 * stamped with Clock::now(). Static send and receive callbacks route every frame to the one active
 * instance. Each request carries the call number last given to setCall; each answer carries -1.
 * Abort commands are never recorded.
 */
#include "librarysdolog.h"

namespace revadidatest {

// Only one instance at a time: constructing a second redirects the callbacks to it, and destroying
// either one clears both callbacks and active.
LibrarySdoLog* LibrarySdoLog::active = nullptr;

LibrarySdoLog::LibrarySdoLog(uint8_t nodeId) : nodeId_(nodeId) {
    active = this;
    revadida_setSendDataCallBack(onSent);
    revadida_setReceiveDataCallBack(onReceived);
}

LibrarySdoLog::~LibrarySdoLog() {
    revadida_setSendDataCallBack(nullptr);
    revadida_setReceiveDataCallBack(nullptr);
    active = nullptr;
}

void LibrarySdoLog::setCall(int call) {
    std::lock_guard<std::mutex> lock(mutex_);
    call_ = call;
}

std::vector<LibrarySdoLog::Entry> LibrarySdoLog::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<LibrarySdoLog::Entry> LibrarySdoLog::answers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
}

void LibrarySdoLog::onSent(uint8_t, const _revadida_CanMsg* frame) {
    if (frame->id != kSdoRequestBase + active->nodeId_ || frame->data[0] == kAbortCommand) return;
    std::lock_guard<std::mutex> lock(active->mutex_);
    active->requests_.push_back({Clock::now(), *frame, active->call_});
}

void LibrarySdoLog::onReceived(uint8_t, const _revadida_CanMsg* frame) {
    if (frame->id != kSdoAnswerBase + active->nodeId_) return;
    std::lock_guard<std::mutex> lock(active->mutex_);
    active->answers_.push_back({Clock::now(), *frame, -1});
}

}  // namespace revadidatest

/*
 * Pairs SDO requests to the watched joint with the joint's answers, object by object, to count the
 * library's marker reads and how many the joint aborted. sent and received are frame hooks
 * serialised by one mutex on the single file-level Tally. watch resets that tally for a new joint
 * and call object, so frames before it are forgotten. Requests other clients put on the joint's
 * request identifier join the same per-object queues, and waitHeardFromOthers blocks until enough
 * of them are heard.
 */
#include "revadida_markeraborts.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace markeraborts {
namespace {

constexpr uint32_t kRequestIds = 0x600;
constexpr uint32_t kAnswerIds = 0x580;

// Command specifiers of the frames that name an object.
constexpr uint8_t kInitiateDownload = 1;  // a request
constexpr uint8_t kInitiateUpload = 2;    // a request, or the answer to one
constexpr uint8_t kDownloadAnswer = 3;
constexpr uint8_t kAbort = 4;

using Object = std::pair<uint16_t, uint8_t>;
// Marker and Probe both count as markers and their aborts as aborted, Probe also separately; Call
// and AnotherClient requests are paired but never counted.
enum class Asker { Marker, Probe, Call, AnotherClient };

// Of one object: requests not yet answered, or answers not yet paired (aborts: true); one of the
// two is empty.
struct Unpaired {
    std::deque<Asker> requests;
    std::deque<bool> answers;
};

struct Tally {
    std::mutex mutex;
    std::condition_variable heard;
    uint8_t joint = 0;
    Object callObject;
    std::map<Object, Unpaired> objects;
    Counts counts;
    long fromOthers = 0;  // requests of other clients heard

    void paired(Asker asker, bool abort) {
        if (!abort) return;
        counts.aborted += asker == Asker::Marker || asker == Asker::Probe ? 1 : 0;
        counts.abortedProbes += asker == Asker::Probe ? 1 : 0;
    }
    void request(const Object& object, Asker asker) {
        Unpaired& u = objects[object];
        counts.markers += asker == Asker::Marker || asker == Asker::Probe ? 1 : 0;
        counts.probes += asker == Asker::Probe ? 1 : 0;
        // An answer already waiting for this object pairs with this request, first in first out;
        // otherwise the request waits for the next answer.
        if (u.answers.empty()) {
            u.requests.push_back(asker);
            return;
        }
        paired(asker, u.answers.front());
        u.answers.pop_front();
    }
    void answer(const Object& object, bool abort) {
        Unpaired& u = objects[object];
        if (u.requests.empty()) {
            u.answers.push_back(abort);
            return;
        }
        paired(u.requests.front(), abort);
        u.requests.pop_front();
    }
};

Tally tally;

Object objectOf(const _revadida_CanMsg* frame) {
    // The index is little-endian in bytes 1 and 2 and the sub-index is byte 3, so bytes 40 60 60
    // 00 give 0x6060:0.
    return {uint16_t(frame->data[1] | frame->data[2] << 8), frame->data[3]};
}

// The command specifier is the top three bits of byte 0: 0x40 gives 2, an upload request, and 0x80
// gives 4, an abort.
uint8_t specifier(const _revadida_CanMsg* frame) { return uint8_t(frame->data[0] >> 5); }

bool isProbeObject(const Object& object) {
    return object.first >= kProbeIndexFirst && object.second == 0;
}

// Only standard, non-remote, 8-byte frames on the joint's own identifier are considered.
bool sdoFrame(const _revadida_CanMsg* frame, uint32_t idBase, uint8_t joint) {
    return !frame->extended && !frame->remote && frame->len == 8 && frame->id == idBase + joint;
}

}  // namespace

void watch(uint8_t joint, uint16_t index, uint8_t subIndex) {
    std::lock_guard<std::mutex> lock(tally.mutex);
    tally.joint = joint;
    tally.callObject = {index, subIndex};
    tally.objects.clear();
    tally.counts = Counts{};
    tally.fromOthers = 0;
}

Counts counts() {
    std::lock_guard<std::mutex> lock(tally.mutex);
    return tally.counts;
}

bool waitHeardFromOthers(long n, std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(tally.mutex);
    return tally.heard.wait_for(lock, most, [n] { return tally.fromOthers >= n; });
}

void sent(uint8_t, const _revadida_CanMsg* frame) {
    std::lock_guard<std::mutex> lock(tally.mutex);
    if (!sdoFrame(frame, kRequestIds, tally.joint)) return;
    const uint8_t command = specifier(frame);
    if (command != kInitiateDownload && command != kInitiateUpload) return;
    const Object object = objectOf(frame);
    // Uploads of any object other than the call's are taken as the library's markers; downloads
    // and reads of the call object are the call itself.
    const bool marker = command == kInitiateUpload && object != tally.callObject;
    tally.request(object, !marker                 ? Asker::Call
                          : isProbeObject(object) ? Asker::Probe
                                                  : Asker::Marker);
}

void received(uint8_t, const _revadida_CanMsg* frame) {
    std::unique_lock<std::mutex> lock(tally.mutex);
    const uint8_t command = specifier(frame);
    if (sdoFrame(frame, kRequestIds, tally.joint)) {
        if (command != kInitiateDownload && command != kInitiateUpload) return;
        // The joint's request identifier heard in the receive direction is another client's
        // request, queued with the library's so the joint's answer to it pairs in order.
        tally.request(objectOf(frame), Asker::AnotherClient);
        ++tally.fromOthers;
        // Unlocking first lets a woken waiter take the mutex at once to check fromOthers.
        lock.unlock();
        tally.heard.notify_all();
    } else if (sdoFrame(frame, kAnswerIds, tally.joint)) {
        // Upload answers, download answers and aborts each close the oldest pending request of
        // their object; only an abort marks it aborted.
        if (command == kInitiateUpload || command == kDownloadAnswer || command == kAbort)
            tally.answer(objectOf(frame), command == kAbort);
    }
}

}  // namespace markeraborts

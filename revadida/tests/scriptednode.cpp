/*
 * Plays a CANopen node on a simulated bus, answering as a test scripts it. frameArrived runs on
 * the bus thread: it records each frame, then answers SDO requests and node-guarding requests in
 * standard frames. Answers are queued in due_ with their due time and sent by tick once that time
 * has come; copies meant to go at once are sent as soon as the lock is released. Setters, queries
 * and waitForFrames run on test threads and share the scripted maps, recordings and queue under
 * mutex_. A segmented upload keeps its bytes and offset in upload_ between segment requests.
 */
#include "scriptednode.h"

#include <algorithm>
#include <cstring>

namespace revadidatest {
namespace {

// The subindex fills the low 8 bits, so keys never collide: 0x2001 sub 1 gives 0x200101.
uint32_t key(uint16_t index, uint8_t subIndex) { return uint32_t(index) << 8 | subIndex; }

}  // namespace

ScriptedNode::ScriptedNode(sim::Bus& bus, uint8_t nodeId) : bus_(bus), nodeId_(nodeId) {
    id_ = bus_.attach(this, "scripted node " + std::to_string(nodeId));
    // The node starts at the bus's own bitrate, so it hears the same traffic as every other
    // participant.
    bus_.start(id_, bus_.bitrate());
}

ScriptedNode::~ScriptedNode() { bus_.detach(id_); }

void ScriptedNode::setObject(uint16_t index, uint8_t subIndex, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_[key(index, subIndex)] = std::move(bytes);
}

void ScriptedNode::setAbort(uint16_t index, uint8_t subIndex, uint32_t abortCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    aborts_[key(index, subIndex)] = abortCode;
}

void ScriptedNode::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void ScriptedNode::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerDelay_ = delay;
}

void ScriptedNode::setAnswerTwice(bool twice) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerTwice_ = twice;
}

void ScriptedNode::setCounted(uint16_t index, uint8_t subIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    counted_[key(index, subIndex)] = 0;
}

void ScriptedNode::setCopyFirst(uint16_t index, uint8_t subIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    copiedFirst_[key(index, subIndex)] = std::nullopt;
}

void ScriptedNode::setGuardAnswer(int state, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    guardState_ = state;
    guardDelay_ = delay;
}

std::vector<simbus::Frame> ScriptedNode::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<ObjectWrite> ScriptedNode::writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

// heard_ is notified in frameArrived after each recorded frame; the predicate is checked again on
// every wake.
bool ScriptedNode::waitForFrames(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return heard_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
}

// Only the recordings are emptied; scripted settings, queued answers and upload_ stay as they are.
void ScriptedNode::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    writes_.clear();
}

void ScriptedNode::send(const simbus::Frame& frame) { bus_.send(id_, frame); }

void ScriptedNode::frameArrived(const simbus::Frame& frame) {
    std::vector<simbus::Frame> atOnce;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every frame is recorded and wakes waiters before any filtering, so frames() also holds
        // frames the node never answers.
        frames_.push_back(frame);
        heard_.notify_all();
        const bool remote = (frame.id & simbus::kIdRemote) != 0;
        const uint32_t id = frame.id & simbus::kIdMask;
        // Extended frames are recorded but get no answer.
        if ((frame.id & simbus::kIdExtended) != 0) return;
        // Only 8-byte data frames on 0x600 + nodeId get SDO answers; a silent node still records
        // them.
        if (id == 0x600u + nodeId_ && !remote && frame.len == 8 && !silent_)
            answerSdo(frame, atOnce);
        if (id == 0x700u + nodeId_ && remote && guardState_ >= 0) {
            simbus::Frame answer;
            answer.id = 0x700u + nodeId_;
            answer.len = 1;
            // The state is truncated to one byte; guarding stays off while guardState_ is
            // negative.
            answer.data[0] = uint8_t(guardState_);
            reply(answer, guardDelay_);
        }
    }
    // Copies from answerSdo are sent after the lock is released, so mutex_ is not held during the
    // bus call.
    for (const simbus::Frame& f : atOnce) bus_.send(id_, f);
}

void ScriptedNode::tick(std::chrono::steady_clock::time_point now) {
    std::vector<simbus::Frame> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queue is drained in order and stops at the first frame not yet due, so a frame
        // queued behind a later one waits for it.
        while (!due_.empty() && due_.front().at <= now) {
            ready.push_back(due_.front().frame);
            due_.pop_front();
        }
    }
    // Sending happens outside the lock, as in frameArrived.
    for (const simbus::Frame& frame : ready) bus_.send(id_, frame);
}

void ScriptedNode::answerSdo(const simbus::Frame& request, std::vector<simbus::Frame>& atOnce) {
    const uint8_t* d = request.data;
    const uint8_t command = d[0];
    const uint16_t index = uint16_t(d[1] | d[2] << 8);
    const uint8_t subIndex = d[3];
    const auto aborted = aborts_.find(key(index, subIndex));
    // The top three bits tell the request apart: 0x20 is a download initiate, 0x40 an upload
    // initiate, 0x60 an upload segment.
    const bool initiate = (command & 0xE0) == 0x40 || (command & 0xE0) == 0x20;
    // Only initiate requests are aborted; segment requests go on below. The code is sent least
    // significant byte first: 0x06090011 becomes 11 00 09 06.
    if (initiate && aborted != aborts_.end()) {
        const uint32_t code = aborted->second;
        const uint8_t abort[8] = {0x80,
                                  d[1],
                                  d[2],
                                  d[3],
                                  uint8_t(code),
                                  uint8_t(code >> 8),
                                  uint8_t(code >> 16),
                                  uint8_t(code >> 24)};
        reply(sdoFrame(abort), answerDelay_);
        return;
    }
    if ((command & 0xE0) == 0x20) {  // expedited download
        // If bit 0 is set, bits 2 and 3 count unused bytes. For example, 0x2B gives (0x0A & 3) =
        // 2, so n = 2, and 0x2F gives n = 1. With bit 0 clear, n is 4.
        const size_t n = (command & 0x01) ? 4 - ((command >> 2) & 3) : 4;
        writes_.push_back({index, subIndex, std::vector<uint8_t>(d + 4, d + 4 + n),
                           std::chrono::steady_clock::now()});
        // The written bytes become the object's value, so a later upload returns them.
        objects_[key(index, subIndex)] = std::vector<uint8_t>(d + 4, d + 4 + n);
        const uint8_t answer[8] = {0x60, d[1], d[2], d[3], 0, 0, 0, 0};
        reply(sdoFrame(answer), answerDelay_);
        return;
    }
    if ((command & 0xE0) == 0x40) {  // initiate upload
        const auto copied = copiedFirst_.find(key(index, subIndex));
        // A copy of the previous answer goes out at once, before the delayed new one. The first
        // upload has no copy yet, because the optional is empty.
        if (copied != copiedFirst_.end() && copied->second) atOnce.push_back(*copied->second);
        const auto counter = counted_.find(key(index, subIndex));
        if (counter != counted_.end()) {
            // The counter is incremented and stored little-endian before the lookup, so the answer
            // carries this upload's number. The uint16_t wraps from 65535 to 0.
            const uint16_t count = ++counter->second;
            objects_[key(index, subIndex)] = {uint8_t(count), uint8_t(count >> 8)};
        }
        const auto object = objects_.find(key(index, subIndex));
        if (object == objects_.end()) {
            // An unknown object answers bytes 00 00 02 06, read little-endian as 0x06020000. It
            // goes through uploadAnswer, so copy-first objects repeat it.
            const uint8_t abort[8] = {0x80, d[1], d[2], d[3], 0x00, 0x00, 0x02, 0x06};
            uploadAnswer(key(index, subIndex), sdoFrame(abort));
            return;
        }
        const std::vector<uint8_t>& bytes = object->second;
        uint8_t answer[8] = {0, d[1], d[2], d[3], 0, 0, 0, 0};
        if (bytes.size() <= 4) {
            // The unused-byte count goes into bits 2 and 3: for 2 bytes, 0x43 | 2 << 2 = 0x4B; for
            // 4 bytes it is 0x43.
            answer[0] = uint8_t(0x43 | (4 - bytes.size()) << 2);
            std::copy(bytes.begin(), bytes.end(), answer + 4);
        } else {
            answer[0] = 0x41;
            const uint32_t size = uint32_t(bytes.size());
            // The total size is copied in host byte order.
            std::memcpy(answer + 4, &size, 4);
            // Only one segmented upload is held at a time; a new initiate replaces it and restarts
            // at offset 0.
            upload_ = Upload{bytes, 0};
        }
        uploadAnswer(key(index, subIndex), sdoFrame(answer));
        return;
    }
    if ((command & 0xE0) == 0x60) {  // upload segment request
        // With no upload held, or with all of it sent, rest is 0. The answer is then an empty
        // segment marked last.
        const size_t rest = upload_.bytes.size() - upload_.offset;
        const size_t n = std::min<size_t>(7, rest);
        uint8_t answer[8] = {};
        // The request's toggle bit is echoed, bits 1 to 3 count unused bytes, and bit 0 marks the
        // last segment. For 10 bytes, the first segment is 0x00 with n = 7; the second has rest =
        // 3, so it is 4 << 1 | 1 = 0x09.
        answer[0] = uint8_t((command & 0x10) | (7 - n) << 1 | (n == rest ? 1 : 0));
        std::copy_n(upload_.bytes.begin() + long(upload_.offset), n, answer + 1);
        upload_.offset += n;
        // Segment answers bypass uploadAnswer, so they are never kept as copy-first frames.
        reply(sdoFrame(answer), answerDelay_);
    }
}

void ScriptedNode::uploadAnswer(uint32_t object, const simbus::Frame& frame) {
    const auto copied = copiedFirst_.find(object);
    // The frame is kept only for objects registered by setCopyFirst; it is the copy sent first on
    // the next upload of that object.
    if (copied != copiedFirst_.end()) copied->second = frame;
    reply(frame, answerDelay_);
}

void ScriptedNode::reply(const simbus::Frame& frame, std::chrono::milliseconds delay) {
    const auto at = std::chrono::steady_clock::now() + delay;
    due_.push_back({at, frame});
    // Only SDO answers are doubled, and both copies share one due time; guard answers go once.
    if (answerTwice_ && frame.id == 0x580u + nodeId_) due_.push_back({at, frame});
}

simbus::Frame ScriptedNode::sdoFrame(const uint8_t (&data)[8]) const {
    simbus::Frame frame;
    // Every SDO answer goes on 0x580 + nodeId, always 8 bytes long.
    frame.id = 0x580u + nodeId_;
    frame.len = 8;
    std::memcpy(frame.data, data, 8);
    return frame;
}

}  // namespace revadidatest

/*
 * Simulates one CAN bus on its own thread. Participants attach, are started at a bit rate and
 * queue frames. The bus thread takes the frames in order, drops an evenly spread share, paces them
 * at the bit rate if asked, stamps them in microseconds since origin_, writes the kept ones to a
 * pcap capture and hands each one to every participant. Only participants started at the bus's own
 * bit rate may send or hear, and a sender gets frameSent with its tag instead of hearing its own
 * frame. Between frames the thread calls tick on every participant at a fixed period. mutex_
 * guards the queue and the participant list, and dispatchMutex_ keeps a participant in place while
 * a callback runs.
 */
#include "bus.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "deadlinewait.h"
#include "pcapwriter.h"

namespace sim {

using Clock = std::chrono::steady_clock;

Bus::Bus(unsigned index, uint32_t bitrate, BusOptions options, Clock::time_point origin)
    : index_(index), bitrate_(bitrate), options_(std::move(options)), origin_(origin) {}

Bus::~Bus() { halt(); }

// If the capture file cannot be opened, this returns false with error set and starts no thread.
bool Bus::run(std::string& error) {
    if (!options_.pcapPath.empty()) {
        pcap_ = std::make_unique<PcapWriter>();
        if (!pcap_->open(options_.pcapPath)) {
            error = "cannot write the capture file " + options_.pcapPath;
            pcap_.reset();
            return false;
        }
    }
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start a bus thread: ") + e.what();
        pcap_.reset();
        return false;
    }
    return true;
}

// Clears frames not yet delivered and wakes blocked senders, which then return false. A second
// call, as from the destructor, finds the thread already joined.
void Bus::halt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        halted_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    notFull_.notify_all();
    if (thread_.joinable()) thread_.join();
    pcap_.reset();
}

Bus::ParticipantId Bus::attach(Participant* participant, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const ParticipantId id = nextId_++;
    entries_.push_back(Entry{id, participant, name, 0});
    // Each change to the list bumps entriesVersion_, so the bus thread rebuilds its snapshot
    // before its next callback.
    ++entriesVersion_;
    return id;
}

void Bus::detach(ParticipantId id) {
    // dispatchMutex_ is taken first, in the same order as deliver and runTick, so this waits for a
    // callback in progress. After it returns, the participant gets no more calls.
    std::lock_guard<std::mutex> dispatch(dispatchMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
    ++entriesVersion_;
}

// A bit rate of 0, or any rate other than the bus's, leaves the participant unable to send or
// hear.
void Bus::start(ParticipantId id, uint32_t bitrate) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : entries_)
        if (e.id == id) e.bitrate = bitrate;
    ++entriesVersion_;
}

void Bus::stop(ParticipantId id) { start(id, 0); }

bool Bus::send(ParticipantId id, const simbus::Frame& frame, uint64_t tag) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto sender =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    // The queue bound applies only to other threads. A participant sending from a callback on the
    // bus thread may push the queue past kQueueLimit.
    if (halted_ || sender == entries_.end() || sender->bitrate != bitrate_) return false;
    // The bus thread itself must never wait for room it alone can make.
    if (std::this_thread::get_id() != threadId_.load())
        notFull_.wait(lock, [this] { return queue_.size() < kQueueLimit || halted_; });
    // Checked again because halt may have come during the wait.
    if (halted_) return false;
    queue_.push_back(Queued{id, frame, tag, Clock::now()});
    lock.unlock();
    wake_.notify_one();
    return true;
}

// The non-blocking form of the wait in send: when the queue is full, it asks the loop to call
// roomListener_ once the queue has drained to half of kQueueLimit.
bool Bus::hasRoomOrNotify() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (halted_ || queue_.size() < kQueueLimit) return true;
    roomWanted_ = true;
    return false;
}

void Bus::setDropPercent(unsigned percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropPercent_ = std::min(percent, 100u);
    // The count restarts, so the new share is spread from the next frame on.
    dropAccumulator_ = 0;
}

unsigned Bus::dropPercent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropPercent_;
}

std::vector<std::string> Bus::describeParticipants() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        out.push_back(e.name +
                      (e.bitrate ? " (started " + std::to_string(e.bitrate) + ")" : " (stopped)"));
    }
    return out;
}

uint64_t Bus::nowUs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin_).count());
}

// With 30 percent, the accumulator goes 30, 60, 90, then 120 (drop, 20), 50, 80, 110 (drop, 10),
// and so on: 3 frames of every 10 are lost.
bool Bus::dropNext() {
    // Evenly spread: percent of every hundred frames are lost.
    dropAccumulator_ += dropPercent_;
    if (dropAccumulator_ < 100) return false;
    dropAccumulator_ -= 100;
    return true;
}

// Callbacks iterate the targets_ snapshot without holding mutex_, so they can call send.
void Bus::refreshTargets() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (targetsVersion_ == entriesVersion_) return;
    targets_.clear();
    for (const auto& e : entries_)
        targets_.push_back(Target{e.id, e.participant, e.bitrate == bitrate_});
    targetsVersion_ = entriesVersion_;
}

void Bus::runTick(std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::mutex> dispatch(dispatchMutex_);
    refreshTargets();
    for (const auto& t : targets_) t.participant->tick(now);
}

// The sender is told even of a dropped frame; only the other listeners miss it.
void Bus::deliver(const Queued& item, bool dropped) {
    // Under dispatchMutex_ the list cannot lose a participant until every callback returned.
    std::lock_guard<std::mutex> dispatch(dispatchMutex_);
    refreshTargets();
    for (const auto& t : targets_) {
        if (t.id == item.sender) {
            t.participant->frameSent(item.frame, item.tag);
        } else if (t.hears && !dropped) {
            t.participant->frameArrived(item.frame);
        }
    }
}

void Bus::loop() {
    threadId_ = std::this_thread::get_id();
    DeadlineWait pacingWait;
    if (options_.pacing) DeadlineWait::exactTimersForThisThread();
    // The tick period is at least 100 µs.
    const auto tickPeriod = std::chrono::microseconds(std::max<uint32_t>(options_.tickUs, 100));
    auto nextTick = Clock::now() + tickPeriod;
    auto busFreeAt = Clock::now();  // pacing: when the frame on the wire has ended

    std::unique_lock<std::mutex> lock(mutex_);
    while (!halted_) {
        if (queue_.empty()) {
            if (pcap_) pcap_->flush();
            wake_.wait_until(lock, nextTick, [this] { return halted_ || !queue_.empty(); });
            if (halted_) break;
        }
        const auto now = Clock::now();
        // A due tick goes ahead of any queued frame.
        if (now >= nextTick) {
            // A late tick is not repeated: participants see the time that really passed.
            nextTick = std::max(nextTick + tickPeriod, now);
            lock.unlock();
            runTick(now);
            lock.lock();
            continue;
        }
        if (queue_.empty()) continue;
        Queued item = queue_.front();
        queue_.pop_front();
        const bool dropped = dropNext();
        // Room is reported only after the queue has fallen to half of kQueueLimit, so a listener
        // is not called again for each freed place.
        const bool room = roomWanted_ && queue_.size() <= kQueueLimit / 2;
        if (room) roomWanted_ = false;
        lock.unlock();
        notFull_.notify_all();
        if (room && roomListener_) roomListener_();

        if (options_.pacing) {
            // A frame goes on the wire when the previous one has left it, or when it was queued
            // on an idle bus. Frames are timed from there, not from when the thread woke, so a
            // late wake-up is made good by the frames behind it and the average rate is the
            // bus's own.
            const auto bitTime = std::chrono::nanoseconds(uint64_t(simbus::frameBits(item.frame)) *
                                                          1000000000ull / bitrate_);
            // For example, a 100-bit frame at 1,000,000 bit/s adds 100 µs.
            busFreeAt = std::max(busFreeAt, item.queuedAt) +
                        std::chrono::duration_cast<Clock::duration>(bitTime);
            pacingWait.until(busFreeAt);
        }
        // The stamp is taken after pacing, when the frame has left the wire.
        item.frame.timestampUs = nowUs();
        if (pcap_ && !dropped) pcap_->write(item.frame);
        deliver(item, dropped);
        // mutex_ stays released during pacing and delivery, so other threads can queue frames
        // meanwhile.
        lock.lock();
    }
}

}  // namespace sim

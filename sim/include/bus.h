// One simulated CAN bus: carries every frame of a started participant to every other participant
// started at the bus's rate, in order, optionally paced at the real bit rate, written to a pcap
// file and thinned by the "drop" fault.
//
// Threads: attach, detach, start, stop and send may be called from any thread; send from the bus
// thread itself (a participant answering in a callback) never blocks. A sender that must never
// wait (the simulator's event loop) asks hasRoomOrNotify() first. The bus thread runs every
// Participant callback and the room listener. mutex_ guards the participant list, the queue, the
// drop setting and roomWanted_;
// dispatchMutex_ is held by the bus thread while it runs callbacks, so detach() waits for a
// running callback. Lock order: dispatchMutex_, then mutex_.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "participant.h"
#include "simbusprotocol.h"

namespace sim {

class PcapWriter;

struct BusOptions {
    bool pacing = false;     // deliver each frame at the end of its bit time at the bus rate
    uint32_t tickUs = 1000;  // period of Participant::tick
    std::string pcapPath;    // empty: no capture
};

class Bus {
public:
    using ParticipantId = uint32_t;
    // Frames queued from threads other than the bus thread; send() waits while it is full.
    static constexpr size_t kQueueLimit = 4096;

    Bus(unsigned index, uint32_t bitrate, BusOptions options,
        std::chrono::steady_clock::time_point origin);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Called on the bus thread, with no lock held, when the queue has drained to half after a
    // hasRoomOrNotify() that found it full. Set before run().
    void setRoomListener(std::function<void()> listener) { roomListener_ = std::move(listener); }

    // Starts the bus thread. False (and error set) when the pcap file cannot be created or no
    // thread can be started.
    bool run(std::string& error);
    // Stops the bus thread; queued frames are discarded. Idempotent.
    void halt();

    unsigned index() const { return index_; }
    uint32_t bitrate() const { return bitrate_; }

    // The participant must outlive its attachment. Not from a bus callback.
    ParticipantId attach(Participant* participant, const std::string& name);
    // After return no callback of the participant runs any more. Not from a bus callback.
    void detach(ParticipantId id);
    // The participant's channel runs at bitrate (bit/s); frames pass only at the bus's rate.
    void start(ParticipantId id, uint32_t bitrate);
    void stop(ParticipantId id);
    // Puts a frame on the bus. False when the sender is not started at the bus's rate or the bus
    // has halted. tag comes back in the sender's frameSent().
    bool send(ParticipantId id, const simbus::Frame& frame, uint64_t tag = 0);
    // True when send() from another thread would not wait now (or would fail at once: halted).
    // False when the queue is full; the room listener is then called once it has drained to half.
    bool hasRoomOrNotify();

    // Share of frames lost on the bus, 0..100 percent (every frame's fate is decided
    // deterministically: percent of every hundred frames are lost, evenly spread).
    void setDropPercent(unsigned percent);
    unsigned dropPercent() const;
    // "name(started rate)" of each participant, for the "participants" query.
    std::vector<std::string> describeParticipants() const;
    // Microseconds since the simulator started.
    uint64_t nowUs() const;

private:
    struct Entry {
        ParticipantId id;
        Participant* participant;
        std::string name;
        uint32_t bitrate = 0;  // 0: stopped
    };
    struct Queued {
        ParticipantId sender;
        simbus::Frame frame;
        uint64_t tag;
        std::chrono::steady_clock::time_point queuedAt;  // pacing: the frame waits from here
    };
    struct Target {
        ParticipantId id;
        Participant* participant;
        bool hears;  // started at the bus's rate
    };

    void loop();
    // These three run on the bus thread; the first two take dispatchMutex_.
    void runTick(std::chrono::steady_clock::time_point now);
    void deliver(const Queued& item, bool dropped);
    void refreshTargets();  // caller holds dispatchMutex_
    bool dropNext();        // caller holds mutex_

    const unsigned index_;
    const uint32_t bitrate_;
    const BusOptions options_;
    const std::chrono::steady_clock::time_point origin_;

    std::mutex dispatchMutex_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable notFull_;
    std::vector<Entry> entries_;
    uint64_t entriesVersion_ = 0;
    ParticipantId nextId_ = 1;
    std::deque<Queued> queue_;
    unsigned dropPercent_ = 0;
    unsigned dropAccumulator_ = 0;
    bool halted_ = false;
    bool roomWanted_ = false;
    std::function<void()> roomListener_;  // set before run()

    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::unique_ptr<PcapWriter> pcap_;  // bus thread only, after run()
    std::vector<Target> targets_;       // bus thread only: snapshot of entries_
    uint64_t targetsVersion_ = ~uint64_t(0);
};

}  // namespace sim

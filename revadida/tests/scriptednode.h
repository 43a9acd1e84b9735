// scriptednode.h - a CANopen node of the tests, written for them: it sits on a simulated bus,
// records every frame it hears and answers SDO requests and node-guarding requests as the test
// scripts it (values, aborts, delays, silence, answers longer or shorter than asked, a counter's
// value, late copies of earlier answers).
//
// Threads: the bus thread runs the Participant callbacks; tests script and inspect from their
// own thread. mutex_ guards everything below it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "bus.h"
#include "participant.h"

namespace revadidatest {

struct ObjectWrite {
    uint16_t index;
    uint8_t subIndex;
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

class ScriptedNode : public sim::Participant {
public:
    // Attaches to bus and starts at its rate.
    ScriptedNode(sim::Bus& bus, uint8_t nodeId);
    ~ScriptedNode() override;  // detaches

    // Upload answer of an object: expedited up to 4 bytes, segmented above.
    void setObject(uint16_t index, uint8_t subIndex, std::vector<uint8_t> bytes);
    // Every request for this object is answered with an abort.
    void setAbort(uint16_t index, uint8_t subIndex, uint32_t abortCode);
    void setSilent(bool silent);
    void setAnswerDelay(std::chrono::milliseconds delay);
    // Every SDO answer goes out twice, the copy right behind it (a server out of step).
    void setAnswerTwice(bool twice);
    // Each upload of this object is answered with how many uploads of it the node has heard so
    // far (1, 2, ...; two bytes), so that an answer tells which request it belongs to.
    void setCounted(uint16_t index, uint8_t subIndex);
    // Once the node answered an upload of this object, each later upload of it has the node send
    // a copy of its latest answer to it at once, before the new answer (which comes after the
    // answer delay as usual): a frame on the bus again long after its original.
    void setCopyFirst(uint16_t index, uint8_t subIndex);
    // Answer to node guarding (none until set); -1 stays silent.
    void setGuardAnswer(int state, std::chrono::milliseconds delay);

    std::vector<simbus::Frame> frames() const;
    std::vector<ObjectWrite> writes() const;
    // Waits until at least count frames were heard.
    bool waitForFrames(size_t count, std::chrono::milliseconds timeout) const;
    void clear();
    // Puts a frame of this node on the bus.
    void send(const simbus::Frame& frame);

    void frameArrived(const simbus::Frame& frame) override;
    void tick(std::chrono::steady_clock::time_point now) override;

private:
    struct Upload {
        std::vector<uint8_t> bytes;
        size_t offset = 0;
    };
    struct Due {
        std::chrono::steady_clock::time_point at;
        simbus::Frame frame;
    };
    // Caller holds mutex_; atOnce gets what goes out at once, without the answer delay.
    void answerSdo(const simbus::Frame& request, std::vector<simbus::Frame>& atOnce);
    void reply(const simbus::Frame& frame, std::chrono::milliseconds delay);  // holds mutex_
    // The answer to an initiate upload of object (key), after the answer delay; holds mutex_.
    void uploadAnswer(uint32_t object, const simbus::Frame& frame);
    simbus::Frame sdoFrame(const uint8_t (&data)[8]) const;

    sim::Bus& bus_;
    const uint8_t nodeId_;
    sim::Bus::ParticipantId id_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable heard_;
    std::map<uint32_t, std::vector<uint8_t>> objects_;  // key index << 8 | subIndex
    std::map<uint32_t, uint32_t> aborts_;
    std::map<uint32_t, uint16_t> counted_;  // uploads heard of each counted object
    // Objects whose answer is copied first: their latest answer, once there is one.
    std::map<uint32_t, std::optional<simbus::Frame>> copiedFirst_;
    bool silent_ = false;
    bool answerTwice_ = false;
    std::chrono::milliseconds answerDelay_{0};
    int guardState_ = -1;
    std::chrono::milliseconds guardDelay_{0};
    Upload upload_;
    std::vector<simbus::Frame> frames_;
    std::vector<ObjectWrite> writes_;
    std::deque<Due> due_;
};

}  // namespace revadidatest

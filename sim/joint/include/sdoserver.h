// The joint's SDO server (CiA 301): expedited and segmented upload and download on the default
// server channel. SimJoint feeds it the data of each request frame on 0x600 + node id and sends
// what it answers on 0x580 + node id. One transfer at a time; a new initiate replaces any
// transfer in progress. Runs on the joint's thread; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "objectdictionary.h"

namespace simjoint {

class SdoServer {
public:
    // Consulted at every initiate: an abort code to answer instead (0 = none), and whether the
    // upload of the object is answered one byte too long.
    using AbortOverride = std::function<uint32_t(uint16_t index, uint8_t subIndex)>;
    using LengthOverride = std::function<bool(uint16_t index, uint8_t subIndex)>;

    explicit SdoServer(ObjectDictionary& od) : od_(od) {}

    void setAbortOverride(AbortOverride fn) { abortOverride_ = std::move(fn); }
    void setLengthOverride(LengthOverride fn) { lengthOverride_ = std::move(fn); }

    // Handles one request of 8 data bytes; true when `response` holds an answer to send.
    bool handle(const uint8_t request[8], uint8_t response[8]);
    // Drops any transfer in progress (NMT reset).
    void reset();

private:
    enum class State { Idle, Download, Upload };

    bool initiateDownload(const uint8_t* rq, uint8_t* rs);
    bool downloadSegment(const uint8_t* rq, uint8_t* rs);
    bool initiateUpload(const uint8_t* rq, uint8_t* rs);
    bool uploadSegment(const uint8_t* rq, uint8_t* rs);
    bool abortTransfer(uint16_t index, uint8_t subIndex, uint32_t code, uint8_t* rs);

    ObjectDictionary& od_;
    AbortOverride abortOverride_;
    LengthOverride lengthOverride_;
    State state_ = State::Idle;
    uint16_t index_ = 0;
    uint8_t subIndex_ = 0;
    uint8_t toggle_ = 0;
    uint32_t announcedSize_ = 0;  // 0 when the client did not indicate one
    size_t offset_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace simjoint

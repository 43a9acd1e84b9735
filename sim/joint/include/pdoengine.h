// The joint's four receive and four transmit PDOs (CiA 301): the rules for writing their
// communication and mapping objects, receiving RPDOs (applied on receipt or at the next SYNC),
// and sending TPDOs on SYNC, on their event timer or on an application event, with inhibit time.
// Parameters live in the ObjectDictionary (0x1400-0x1403, 0x1600-0x1603, 0x1800-0x1803,
// 0x1A00-0x1A03). Runs on the joint's thread; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "jointframe.h"
#include "nmtslave.h"
#include "objectdictionary.h"

namespace simjoint {

class PdoEngine {
public:
    using Emit = std::function<void(const JointFrame&)>;

    enum class RxResult { NotPdo, Applied, Deferred, LengthError };

    explicit PdoEngine(ObjectDictionary& od) : od_(od) {}

    // Refuses writes to PDO parameters that break the CiA 301 rules (0 = allowed).
    uint32_t checkWrite(const ObjectEntry& entry, const std::vector<uint8_t>& bytes) const;
    // Notes a written PDO parameter (restarts the TPDO's timers).
    void parameterWritten(const ObjectEntry& entry, Micros now);

    // A frame that may be an RPDO; only while operational.
    RxResult receive(const JointFrame& frame, bool operational);
    // A SYNC frame: applies deferred RPDOs and sends the synchronous TPDOs.
    void sync(int counter, Micros now, bool operational, const Emit& emit);
    // Event-timer TPDOs.
    void tick(Micros now, bool operational, const Emit& emit);
    // An application event (a fresh impedance reply): sends the event-driven TPDOs mapping the
    // object, within their inhibit time.
    void event(uint16_t index, Micros now, bool operational, const Emit& emit);
    // NMT reset and state changes: forget pending data and restart the timers.
    void reset(Micros now);

    // Whether RPDO n (0-3) is valid on `cobId` and maps the object.
    bool rpdoMaps(int n, uint16_t index) const;
    bool rpdoValid(int n) const;

private:
    struct TxState {
        Micros lastSent{-1000000000};
        Micros lastEvent{0};
        unsigned syncCount = 0;
        bool started = false;
    };
    struct RxState {
        bool pending = false;
        std::vector<uint8_t> data;
    };

    bool buildTpdo(int n, JointFrame& frame) const;
    void sendTpdo(int n, Micros now, const Emit& emit);
    bool inhibited(int n, Micros now) const;
    void applyRpdo(int n, const std::vector<uint8_t>& data);
    uint32_t checkMappingEntry(bool transmit, uint32_t value) const;
    uint32_t checkMappingCount(uint16_t mapIndex, bool transmit, uint8_t count) const;

    ObjectDictionary& od_;
    std::array<TxState, 4> tx_{};
    std::array<RxState, 4> rx_{};
};

}  // namespace simjoint

/*
 * Runs the process data objects on top of the dictionary. checkWrite and checkMappingCount check
 * changes to PDO communication and mapping parameters against the rules below, and
 * parameterWritten resets timing afterwards. receive matches incoming frames to receive PDOs and
 * either applies them or defers them until sync. Transmit PDOs are built from mapped values and
 * sent on SYNC counts (sync), on event timers (tick) or when a mapped object changes (event),
 * subject to the inhibit time. Per-PDO state lives in tx_ and rx_, indexed by PDO number n.
 * Nothing is sent or applied unless the caller reports the operational state.
 */
#include "pdoengine.h"

#include <algorithm>

#include "jointprotocol.h"

namespace simjoint {

namespace {

using cob::kInvalid;

// A mapping object lies this far above the communication object of its PDO.
constexpr uint16_t kMappingOffset = obj::kRpdoMapping - obj::kRpdoCommunication;
// checkWrite finds a mapping's communication object by subtracting one offset, so both directions
// must share it.
static_assert(obj::kTpdoMapping - obj::kTpdoCommunication == kMappingOffset,
              "receive and transmit PDOs keep their mappings alike");

// Covers the kPdoCount consecutive indexes starting at first.
bool isPdoObject(uint16_t first, uint16_t index) {
    return index >= first && index < first + obj::kPdoCount;
}
bool isTransmitComm(uint16_t index) { return isPdoObject(obj::kTpdoCommunication, index); }
bool isReceiveComm(uint16_t index) { return isPdoObject(obj::kRpdoCommunication, index); }
bool isTransmitMap(uint16_t index) { return isPdoObject(obj::kTpdoMapping, index); }
bool isReceiveMap(uint16_t index) { return isPdoObject(obj::kRpdoMapping, index); }

uint32_t asU32(const std::vector<uint8_t>& bytes) {
    return uint32_t(decodeInt(ValueType::UInt32, bytes));
}

// 0 to 240 are synchronous types; 254 and 255 are event driven.
bool validTransmissionType(uint8_t type) { return type <= 240 || type == 254 || type == 255; }

}  // namespace

// The entry packs the index in bits 16-31, the subindex in bits 8-15 and the bit length in the low
// byte: 0x20000108 means index 0x2000, subindex 1, 8 bits. 0 is accepted as an empty slot. The
// length must equal the whole object's size. Transmit PDOs cannot map write-only objects, and
// receive PDOs cannot map read-only ones.
uint32_t PdoEngine::checkMappingEntry(bool transmit, uint32_t value) const {
    if (value == 0) return 0;
    const uint16_t index = uint16_t(value >> 16);
    const uint8_t sub = uint8_t(value >> 8);
    const uint8_t bits = uint8_t(value);
    const ObjectEntry* entry = od_.find(index, sub);
    if (!entry || entry->type == ValueType::String) return abort_code::kNotMappable;
    if (bits != valueTypeInfo(entry->type).size * 8) return abort_code::kNotMappable;
    if (transmit && entry->access == Access::WriteOnly) return abort_code::kNotMappable;
    if (!transmit && entry->access == Access::ReadOnly) return abort_code::kNotMappable;
    return 0;
}

// Validates the entries already in the dictionary, so they must be written before the count. The
// total is limited to 64 bits, the 8 data bytes of a frame.
uint32_t PdoEngine::checkMappingCount(uint16_t mapIndex, bool transmit, uint8_t count) const {
    if (count > 8) return abort_code::kValueRange;
    unsigned bits = 0;
    for (uint8_t k = 1; k <= count; ++k) {
        const uint32_t value = uint32_t(od_.getUInt(mapIndex, k));
        if (value == 0) return abort_code::kNotMappable;
        if (uint32_t code = checkMappingEntry(transmit, value)) return code;
        bits += uint8_t(value);
    }
    return bits > 64 ? abort_code::kMappingTooLong : 0;
}

// Runs before the value is stored, so the od_ reads below still see the old parameters. The
// dictionary's length check has already run, so bytes[0] exists for these fixed-size subindexes.
uint32_t PdoEngine::checkWrite(const ObjectEntry& entry, const std::vector<uint8_t>& bytes) const {
    const uint16_t index = entry.index;
    const bool transmit = isTransmitComm(index) || isTransmitMap(index);
    if (isTransmitComm(index) || isReceiveComm(index)) {
        const bool valid = !(od_.getUInt(index, 1) & kInvalid);
        switch (entry.subIndex) {
            case 1: {
                const uint32_t value = asU32(bytes);
                if (value & cob::kExtendedFrame) return abort_code::kValueRange;
                const uint32_t current = uint32_t(od_.getUInt(index, 1));
                // A valid PDO keeps its identifier; it may only be made invalid first.
                if (valid && !(value & kInvalid) &&
                    (value & cob::kIdMask) != (current & cob::kIdMask)) {
                    return abort_code::kValueRange;
                }
                // A PDO cannot be made valid with identifier 0.
                if (!(value & kInvalid) && (value & cob::kIdMask) == 0)
                    return abort_code::kValueRange;
                return 0;
            }
            case 2:
                return validTransmissionType(bytes[0]) ? 0 : abort_code::kValueRange;
            case 3:
            case 6:
                // Subindexes 3 and 6 change only while the PDO is invalid.
                return valid ? abort_code::kDeviceState : 0;
            default:
                return 0;
        }
    }
    if (isTransmitMap(index) || isReceiveMap(index)) {
        const uint16_t comm = uint16_t(index - kMappingOffset);
        const bool valid = !(od_.getUInt(comm, 1) & kInvalid);
        // Mappings are locked while their PDO is valid.
        if (valid) return abort_code::kDeviceState;
        if (entry.subIndex == 0) return checkMappingCount(index, transmit, bytes[0]);
        // Entries change only while the mapping is switched off (count 0).
        if (od_.getUInt(index, 0) != 0) return abort_code::kDeviceState;
        return checkMappingEntry(transmit, asU32(bytes));
    }
    return 0;
}

// Changing a transmit PDO's communication object restarts its event timer from now and makes sync
// wait for its start value again. Changing a receive PDO drops any frame still waiting for SYNC.
void PdoEngine::parameterWritten(const ObjectEntry& entry, Micros now) {
    if (isTransmitComm(entry.index)) {
        TxState& tx = tx_[entry.index - obj::kTpdoCommunication];
        tx.lastEvent = now;
        tx.syncCount = 0;
        tx.started = false;
    }
    if (isReceiveComm(entry.index) || isReceiveMap(entry.index)) {
        rx_[(entry.index & 0xFF) % obj::kPdoCount].pending = false;
    }
}

bool PdoEngine::rpdoValid(int n) const {
    return !(od_.getUInt(uint16_t(obj::kRpdoCommunication + n), 1) & kInvalid);
}

// Matches the index at any subindex, among at most 8 entries.
bool PdoEngine::rpdoMaps(int n, uint16_t index) const {
    const uint16_t map = uint16_t(obj::kRpdoMapping + n);
    const uint8_t count = uint8_t(od_.getUInt(map, 0));
    for (uint8_t k = 1; k <= count && k <= 8; ++k) {
        if ((od_.getUInt(map, k) >> 16) == index) return true;
    }
    return false;
}

// The first valid receive PDO whose identifier matches wins. Outside the operational state it is
// reported as Applied but nothing is written. A frame shorter than the mapped bits is rejected; a
// longer one is accepted. For example, mappings of 16 and 8 bits need at least 3 bytes.
PdoEngine::RxResult PdoEngine::receive(const JointFrame& frame, bool operational) {
    if (frame.extended || frame.remote) return RxResult::NotPdo;
    for (int n = 0; n < obj::kPdoCount; ++n) {
        const uint32_t cobId = uint32_t(od_.getUInt(uint16_t(obj::kRpdoCommunication + n), 1));
        if ((cobId & kInvalid) || (cobId & cob::kIdMask) != frame.id) continue;
        if (!operational) return RxResult::Applied;  // a PDO of ours, but not now: dropped
        const uint16_t map = uint16_t(obj::kRpdoMapping + n);
        const uint8_t count = uint8_t(od_.getUInt(map, 0));
        unsigned bits = 0;
        for (uint8_t k = 1; k <= count && k <= 8; ++k) bits += uint8_t(od_.getUInt(map, k));
        if (frame.length * 8u < bits) return RxResult::LengthError;
        std::vector<uint8_t> data(frame.data, frame.data + frame.length);
        const uint8_t type = uint8_t(od_.getUInt(uint16_t(obj::kRpdoCommunication + n), 2));
        // A synchronous frame waits for the next SYNC, and a newer frame overwrites one still
        // pending.
        if (type <= 240) {
            rx_[n].pending = true;
            rx_[n].data = std::move(data);
            return RxResult::Deferred;
        }
        applyRpdo(n, data);
        return RxResult::Applied;
    }
    return RxResult::NotPdo;
}

// Splits the data in mapping order. A write refused by the dictionary is ignored and the offset
// still moves on. The loop stops at the first entry that no longer fits.
void PdoEngine::applyRpdo(int n, const std::vector<uint8_t>& data) {
    const uint16_t map = uint16_t(obj::kRpdoMapping + n);
    const uint8_t count = uint8_t(od_.getUInt(map, 0));
    size_t offset = 0;
    for (uint8_t k = 1; k <= count && k <= 8; ++k) {
        const uint32_t value = uint32_t(od_.getUInt(map, k));
        // Lengths are whole bytes; any bits beyond a multiple of 8 are dropped.
        const size_t bytes = uint8_t(value) / 8;
        if (offset + bytes > data.size()) break;
        std::vector<uint8_t> part(data.begin() + long(offset), data.begin() + long(offset + bytes));
        od_.write(uint16_t(value >> 16), uint8_t(value >> 8), part, WriteOrigin::Pdo);
        offset += bytes;
    }
}

// Concatenates the first length/8 bytes of each mapped value, padding a short value with zeros. It
// fails on a missing object or a payload longer than the frame.
bool PdoEngine::buildTpdo(int n, JointFrame& frame) const {
    const uint32_t cobId = uint32_t(od_.getUInt(uint16_t(obj::kTpdoCommunication + n), 1));
    if (cobId & kInvalid) return false;
    const uint16_t map = uint16_t(obj::kTpdoMapping + n);
    const uint8_t count = uint8_t(od_.getUInt(map, 0));
    std::vector<uint8_t> payload;
    for (uint8_t k = 1; k <= count && k <= 8; ++k) {
        const uint32_t value = uint32_t(od_.getUInt(map, k));
        const ObjectEntry* entry = od_.find(uint16_t(value >> 16), uint8_t(value >> 8));
        if (!entry) return false;
        for (size_t i = 0; i < uint8_t(value) / 8u; ++i) {
            payload.push_back(i < entry->value.size() ? entry->value[i] : 0);
        }
    }
    if (payload.size() > sizeof frame.data) return false;
    frame = JointFrame{};
    frame.id = cobId & cob::kIdMask;
    frame.length = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), frame.data);
    return true;
}

bool PdoEngine::inhibited(int n, Micros now) const {
    // Subindex 3 is multiplied by 100: a value of 10 blocks sending until Micros(1000) after the
    // last send.
    const uint64_t inhibit100us = od_.getUInt(uint16_t(obj::kTpdoCommunication + n), 3);
    return now - tx_[n].lastSent < Micros(int64_t(inhibit100us) * 100);
}

// Timestamps change only when a frame is actually built, so a failed build leaves the timers as
// they were.
void PdoEngine::sendTpdo(int n, Micros now, const Emit& emit) {
    JointFrame frame;
    if (!buildTpdo(n, frame)) return;
    tx_[n].lastSent = now;
    tx_[n].lastEvent = now;
    emit(frame);
}

// Deferred receive PDOs are applied before any transmit PDO is built, so frames sent on this SYNC
// already carry the received values.
void PdoEngine::sync(int counter, Micros now, bool operational, const Emit& emit) {
    if (!operational) return;
    for (int n = 0; n < obj::kPdoCount; ++n) {
        if (rx_[n].pending) {
            rx_[n].pending = false;
            applyRpdo(n, rx_[n].data);
        }
    }
    for (int n = 0; n < obj::kPdoCount; ++n) {
        const uint16_t comm = uint16_t(obj::kTpdoCommunication + n);
        const uint8_t type = uint8_t(od_.getUInt(comm, 2));
        // Type 0 is not handled here; type n sends on every nth SYNC.
        if (type == 0 || type > 240) continue;
        TxState& tx = tx_[n];
        const uint8_t start = uint8_t(od_.getUInt(comm, 6));
        if (!tx.started) {
            // With a SYNC counter, the first transmission waits for the start value.
            if (start != 0 && counter >= 0 && counter != start) continue;
            tx.started = true;
            // Starting at type - 1 makes the starting SYNC send at once. With type 3 it sends on
            // that SYNC and then on every third SYNC after it.
            tx.syncCount = type - 1;
        }
        if (++tx.syncCount >= type) {
            tx.syncCount = 0;
            sendTpdo(n, now, emit);
        }
    }
}

// Only types 254 and 255 with a non-zero timer (subindex 5, multiplied by 1000) are sent here. A
// send blocked by the inhibit time is retried on a later tick.
void PdoEngine::tick(Micros now, bool operational, const Emit& emit) {
    if (!operational) return;
    for (int n = 0; n < obj::kPdoCount; ++n) {
        const uint16_t comm = uint16_t(obj::kTpdoCommunication + n);
        const uint8_t type = uint8_t(od_.getUInt(comm, 2));
        const uint64_t timerMs = od_.getUInt(comm, 5);
        if (type < 254 || timerMs == 0) continue;
        if (now - tx_[n].lastEvent >= Micros(int64_t(timerMs) * 1000) && !inhibited(n, now)) {
            sendTpdo(n, now, emit);
        }
    }
}

// Any event-driven PDO that maps the index at any subindex is sent. If it is inhibited, the event
// is dropped rather than queued.
void PdoEngine::event(uint16_t index, Micros now, bool operational, const Emit& emit) {
    if (!operational) return;
    for (int n = 0; n < obj::kPdoCount; ++n) {
        const uint16_t comm = uint16_t(obj::kTpdoCommunication + n);
        if (od_.getUInt(comm, 2) < 254) continue;
        const uint16_t map = uint16_t(obj::kTpdoMapping + n);
        const uint8_t count = uint8_t(od_.getUInt(map, 0));
        bool maps = false;
        for (uint8_t k = 1; k <= count && k <= 8; ++k) {
            if ((od_.getUInt(map, k) >> 16) == index) maps = true;
        }
        if (maps && !inhibited(n, now)) sendTpdo(n, now, emit);
    }
}

// Event timers count from now, and any pending receive data is discarded.
void PdoEngine::reset(Micros now) {
    for (auto& tx : tx_) {
        tx = TxState{};
        tx.lastEvent = now;
    }
    for (auto& rx : rx_) rx = RxState{};
}

}  // namespace simjoint

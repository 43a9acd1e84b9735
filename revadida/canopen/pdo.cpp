// PDO engine: unpacks received PDOs into the dictionary, packs transmit PDOs
// from it and sends them on SYNC, on change, on their event timer or on a
// remote request.
#include "pdo.h"

#include <algorithm>
#include <cstring>

#include "alarms.h"
#include "cobid.h"
#include "coprotocol.h"
#include "dictionary.h"
#include "entryvalue.h"
#include "hooks.h"
#include "nodedata.h"

namespace {

// An 8-byte CAN frame holds 64 mapped bits; both packing and unpacking stop at this limit.
constexpr uint8_t kFrameBits = 64;
constexpr uint8_t kFlagBusy = 0x01;  // inhibit running, or a sampled PDO ready

// Sub-indices of a PDO communication parameter record.
enum : uint8_t {
    kSubCobId = 1,
    kSubTransmissionType = 2,
    kSubInhibitTime = 3,  // units of 100 us
    kSubEventTimer = 5,   // ms
};

// Transmission types: 0 is acyclic on SYNC, 1 to 240 means every nth SYNC, 0xFC is a remote
// request sampled at SYNC, 0xFD a remote request, and 0xFE/0xFF are event driven.
enum : uint8_t {
    kTypeSyncAcyclic = 0,
    kTypeSyncMax = 240,
    kTypeRtrSync = 0xFC,
    kTypeRtrEvent = 0xFD,
    kTypeEventSpecific = 0xFE,
    kTypeEventProfile = 0xFF,
};

// Bit 31 of a PDO COB-ID marks the PDO as not valid; _sendPDOevent skips such PDOs.
constexpr uint32_t kCobIdInvalid = 0x80000000u;

// Rounds a bit count up to whole bytes, e.g. 1 or 8 give 1, 9 gives 2 and 64 gives 8.
uint8_t mappedBytes(uint8_t bits) { return uint8_t(((bits - 1) >> 3) + 1); }

// Number of entries of a range of the quick index (0 when absent).
uint16_t rangeCount(const struct_CO_Data* d, uint16_t CO_QuickIndex::*range) {
    // Reads one field through a member pointer. For example, first 10 and last 13 give 4 entries.
    const uint16_t first = d->firstIndex->*range;
    return first == 0 ? 0 : uint16_t(d->lastIndex->*range - first + 1);
}

// The count is never more than CO_TPDO_COUNT, however long the dictionary range is.
uint8_t tpdoCount(const struct_CO_Data* d) {
    return uint8_t(std::min<uint16_t>(rangeCount(d, &CO_QuickIndex::tpdoParam), CO_TPDO_COUNT));
}

// No bounds check here; callers keep n below tpdoCount.
CO_ObjdictEntry* tpdoParam(struct_CO_Data* d, uint8_t n) {
    return entryAt(d, uint16_t(d->firstIndex->tpdoParam + n));
}

// Returns null when the mapping range is shorter than n, so buildPDO fails for that PDO.
CO_ObjdictEntry* tpdoMap(struct_CO_Data* d, uint8_t n) {
    if (n >= rangeCount(d, &CO_QuickIndex::tpdoMap)) return nullptr;
    return entryAt(d, uint16_t(d->firstIndex->tpdoMap + n));
}

// All 8 data bytes are compared, not just len of them, so frames must be zeroed before they are
// built.
bool sameFrame(const CO_CanFrame& a, const CO_CanFrame& b) {
    return a.cobId == b.cobId && a.len == b.len && std::memcmp(a.data, b.data, 8) == 0;
}

// Transmit PDO whose COB-ID answers cobId; false when none.
bool findTpdo(struct_CO_Data* d, uint16_t cobId, uint8_t* n) {
    // Only the low 16 bits of sub 1 are compared, so the flag bits above them don't take part in
    // the match.
    for (uint8_t i = 0; i < tpdoCount(d); ++i) {
        if ((entryValue(tpdoParam(d, i), kSubCobId) & 0xFFFF) == cobId) {
            *n = i;
            return true;
        }
    }
    return false;
}

// Each handle takes whatever DelAlarm returns.
void stopTimers(CO_PdoStatus& status) {
    status.eventTimer = DelAlarm(status.eventTimer);
    status.inhibitTimer = DelAlarm(status.inhibitTimer);
}

// Returns 0xFF when the frame can't be built.
uint8_t sendBuilt(struct_CO_Data* d, uint8_t n) {
    CO_CanFrame frame;
    if (buildPDO(d, n, &frame) != 0) return 0xFF;
    return driver_canSend(&frame);
}

// A remote request for receive PDO n's producer is answered by the owner of
// the matching transmit PDO, by its transmission type.
uint8_t answerRemoteRequest(struct_CO_Data* d, uint16_t cobId) {
    uint8_t n;
    if (!findTpdo(d, cobId, &n)) return 0;
    CO_PdoStatus& status = d->PDO_status[n];
    switch (entryValue(tpdoParam(d, n), kSubTransmissionType)) {
        // A plain remote-request PDO is built fresh from the dictionary for each request.
        case kTypeRtrEvent:
            return sendBuilt(d, n);
        case kTypeRtrSync:
            // The sampled frame is sent when one is ready; the busy flag marks it as ready.
            if ((status.flags & kFlagBusy) != 0) return driver_canSend(&status.lastMessage);
            return sendBuilt(d, n);
        case kTypeEventSpecific:
        case kTypeEventProfile:
            // Event-driven PDOs restart from scratch: timers stop, busy is cleared so no inhibit
            // blocks the send, and the event-timer path clears lastMessage so even unchanged data
            // goes out.
            stopTimers(status);
            status.flags &= uint8_t(~kFlagBusy);
            PDOEventTimerAlarm(d, n);
            return 0;
        default:
            return 0xFF;
    }
}

// Finds the receive PDO by the low 16 bits of its COB-ID. An unknown COB-ID returns 0, and a PDO
// with no mapping entry returns 0xFF. Each mapping packs index, sub-index and bit length: for
// example, 0x60000108 writes 8 bits to index 0x6000, sub 1.
uint8_t receivePdo(struct_CO_Data* d, const CO_CanFrame* frame) {
    const uint16_t first = d->firstIndex->rpdoParam;
    const uint16_t count = rangeCount(d, &CO_QuickIndex::rpdoParam);
    uint16_t n = 0;
    while (n < count &&
           (entryValue(entryAt(d, uint16_t(first + n)), kSubCobId) & 0xFFFF) != frame->cobId)
        ++n;
    if (n == count) return 0;
    if (n >= rangeCount(d, &CO_QuickIndex::rpdoMap)) return 0xFF;
    const CO_ObjdictEntry* map = entryAt(d, uint16_t(d->firstIndex->rpdoMap + n));
    // A frame never carries more than 8 bytes, whatever its length field says.
    const uint32_t frameBits = std::min<uint32_t>(frame->len, 8) * 8u;
    const uint32_t mapped = entryValue(map, 0);
    uint32_t offset = 0;
    for (uint32_t i = 1; i <= mapped; ++i) {
        // A mapping count beyond the entry's sub-indices is refused.
        if (i >= map->subCount) return 0xFF;
        const uint32_t mapping = entryValue(map, uint8_t(i));
        const uint8_t bits = uint8_t(mapping);
        if (bits == 0) continue;
        if (bits > kFrameBits) return 0xFF;  // no object of more than 64 bits fits a frame
        // An object that does not fit in the received bits is not written. For example, with len 2
        // (16 bits), an 8-bit object followed by a 16-bit one writes only the first.
        if (offset + bits > frameBits) continue;
        uint8_t value[8] = {};
        // Copies the object's bits from its offset in the frame into the low bits of value.
        CopyBits(bits, frame->data, uint8_t(offset), 0, value, 0, 0);
        uint32_t size = mappedBytes(bits);
        if (_setODentry(d, uint16_t(mapping >> 16), uint8_t(mapping >> 8), value, &size, 0, 1) != 0)
            return 0xFF;
        offset += bits;
    }
    // When the receive event timer table exists, each received PDO with a nonzero event time
    // restarts its alarm, with n as the alarm id.
    if (d->rxPdoEventTimers != nullptr) {
        const uint32_t eventMs = entryValue(entryAt(d, uint16_t(first + n)), kSubEventTimer);
        if (eventMs != 0) {
            DelAlarm(d->rxPdoEventTimers[n]);
            d->rxPdoEventTimers[n] = SetAlarm(d, n, d->rxPdoEventTimersHandler, eventMs, 0);
        }
    }
    return 0;
}

}  // namespace

// Copies count bits one at a time, so source and destination may start at any bit and their byte
// alignment need not match. For example, count 4 from srcBit 6 takes bits 6 and 7 of byte 0 and
// bits 0 and 1 of byte 1.
void CopyBits(uint8_t count, const uint8_t* src, uint8_t srcBit, int8_t srcReverse, uint8_t* dest,
              uint8_t destBit, int8_t destReverse) {
    // Bit p of a buffer is bit p % 8 of byte p / 8, counted from the least
    // significant bit, or from the most significant one when reversed.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = srcBit + i;
        const uint32_t t = destBit + i;
        const uint8_t sShift = uint8_t(srcReverse ? 7 - s % 8 : s % 8);
        const uint8_t tShift = uint8_t(destReverse ? 7 - t % 8 : t % 8);
        const uint8_t bit = (src[s / 8] >> sShift) & 1;
        // Only the target bit is replaced; the other bits of the destination byte keep their
        // value.
        dest[t / 8] = uint8_t((dest[t / 8] & ~(1u << tShift)) | (bit << tShift));
    }
}

// A remote frame asks us to send a transmit PDO; any other frame is received data.
uint8_t proceedPDO(struct_CO_Data* d, const CO_CanFrame* frame) {
    if (frame->rtr != 0) return answerRemoteRequest(d, frame->cobId);
    return receivePdo(d, frame);
}

// Packs transmit PDO n into a cleared frame, taking each mapped object from the dictionary in
// mapping order. Returns 0xFF when there is no mapping, the COB-ID can't be turned into a send ID,
// or a read fails.
uint8_t buildPDO(struct_CO_Data* d, uint8_t n, CO_CanFrame* frame) {
    const CO_ObjdictEntry* map = tpdoMap(d, n);
    if (map == nullptr) return 0xFF;
    *frame = CO_CanFrame{};
    if (!CO_cobIdToSend(CO_COBID_KIND_PDO, entryValue(tpdoParam(d, n), kSubCobId), &frame->cobId))
        return 0xFF;
    // At least one mapping sub-index is read, even when sub 0 is 0.
    const uint32_t mapped = std::max<uint32_t>(entryValue(map, 0), 1);
    uint32_t offset = 0;
    for (uint32_t i = 1; i <= mapped; ++i) {
        const uint32_t mapping = entryValue(map, uint8_t(i));
        const uint8_t bits = uint8_t(mapping);
        // Zero-length mappings and objects that would pass 64 bits are left out; later smaller
        // ones can still fit.
        if (bits == 0 || offset + bits > kFrameBits) continue;
        uint8_t value[8] = {};
        uint32_t size = mappedBytes(bits);
        uint8_t dataType = 0;
        if (_getODentry(d, uint16_t(mapping >> 16), uint8_t(mapping >> 8), value, &size, &dataType,
                        0, 1) != 0)
            return 0xFF;
        // The object's low bits go in right after the previous object.
        CopyBits(bits, value, 0, 0, frame->data, uint8_t(offset), 0);
        offset += bits;
    }
    // len covers every used bit, e.g. 12 bits give 2 bytes; no bits give 0.
    frame->len = offset == 0 ? 0 : mappedBytes(uint8_t(offset));
    return 0;
}

// Sends transmit PDO n when PDOs are enabled, no inhibit time runs and the built frame differs
// from the last one sent. It returns 1 only when it sends. Sending restarts the event timer and
// starts the inhibit time, marking the PDO busy until PDOInhibitTimerAlarm runs.
uint8_t sendOnePDOevent(struct_CO_Data* d, uint8_t n) {
    CO_PdoStatus& status = d->PDO_status[n];
    if (!d->commState.pdo || (status.flags & kFlagBusy) != 0) return 0;
    CO_CanFrame frame;
    if (buildPDO(d, n, &frame) != 0 || sameFrame(frame, status.lastMessage)) return 0;
    const CO_ObjdictEntry* param = tpdoParam(d, n);
    if (const uint32_t eventMs = entryValue(param, kSubEventTimer)) {
        DelAlarm(status.eventTimer);
        status.eventTimer = SetAlarm(d, n, PDOEventTimerAlarm, eventMs, 0);
    }
    if (const uint32_t inhibit = entryValue(param, kSubInhibitTime)) {
        DelAlarm(status.inhibitTimer);
        // The inhibit time is in 100 us units and the alarm takes ms. For example, 25 gives 2500
        // us, which is 2 ms after truncation.
        status.inhibitTimer = SetAlarm(d, n, PDOInhibitTimerAlarm, inhibit * 100 / 1000, 0);
        status.flags |= kFlagBusy;
    }
    // Kept for comparison by sameFrame and for answering remote requests.
    status.lastMessage = frame;
    driver_canSend(&frame);
    return 1;
}

// Walks every valid transmit PDO. Outside SYNC only event-driven ones are tried. On SYNC the
// cyclic ones count, acyclic ones send if changed, and remote-request ones sample a frame to
// answer later.
void _sendPDOevent(struct_CO_Data* d, uint8_t isSyncEvent) {
    for (uint8_t n = 0; n < tpdoCount(d); ++n) {
        const CO_ObjdictEntry* param = tpdoParam(d, n);
        // PDOs marked not valid in their COB-ID are skipped.
        if ((entryValue(param, kSubCobId) & kCobIdInvalid) != 0) continue;
        CO_PdoStatus& status = d->PDO_status[n];
        const uint32_t type = entryValue(param, kSubTransmissionType);
        if (!isSyncEvent) {
            if ((type == kTypeEventSpecific || type == kTypeEventProfile) &&
                (status.flags & kFlagBusy) == 0)
                sendOnePDOevent(d, n);
            continue;
        }
        // For types 1 to 240, flags counts SYNCs. With type 3 the third SYNC builds and sends the
        // frame and the count restarts from 0.
        if (type >= 1 && type <= kTypeSyncMax) {
            if (++status.flags != type) continue;
            status.flags = 0;
            if (buildPDO(d, n, &status.lastMessage) == 0) driver_canSend(&status.lastMessage);
        } else if (type == kTypeSyncAcyclic) {
            // Acyclic sync PDOs go out on SYNC only when their data has changed.
            sendOnePDOevent(d, n);
        } else if (type == kTypeRtrSync) {
            // The frame sampled at SYNC waits in lastMessage; busy tells answerRemoteRequest it is
            // ready, and a failed build clears that.
            if (buildPDO(d, n, &status.lastMessage) == 0)
                status.flags |= kFlagBusy;
            else
                status.flags &= uint8_t(~kFlagBusy);
        }
    }
}

// Event-driven pass, as when dictionary data changes.
void sendPDOevent(struct_CO_Data* d) { _sendPDOevent(d, 0); }

// Event timer expiry: the handle is cleared first because sendOnePDOevent may set a new one.
void PDOEventTimerAlarm(struct_CO_Data* d, uint32_t n) {
    CO_PdoStatus& status = d->PDO_status[n];
    status.eventTimer = CO_TIMER_NONE;
    status.lastMessage.cobId = 0;  // the next build differs: send even unchanged data
    sendOnePDOevent(d, uint8_t(n));
}

// When the inhibit time ends, busy is cleared and the PDO is tried again, so a change held back
// during the inhibit time goes out now if it still differs.
void PDOInhibitTimerAlarm(struct_CO_Data* d, uint32_t n) {
    CO_PdoStatus& status = d->PDO_status[n];
    status.flags &= uint8_t(~kFlagBusy);
    status.inhibitTimer = CO_TIMER_NONE;
    sendOnePDOevent(d, uint8_t(n));
}

// Runs when sub 2, 3 or 5 of a transmit PDO parameter is written while PDOs are enabled. It finds
// n from the entry's position, so the third entry of the range gives n = 2, then restarts that
// PDO's timers and sends it regardless of its last frame.
uint32_t TPDO_Communication_Parameter_Callback(struct_CO_Data* d, const CO_ObjdictEntry* entry,
                                               uint8_t subIndex) {
    if (!d->commState.pdo || (subIndex != kSubTransmissionType && subIndex != kSubInhibitTime &&
                              subIndex != kSubEventTimer))
        return 0;
    // Entries outside the transmit PDO parameter range give an n that is rejected below.
    const long n = (entry - d->objdict) - d->firstIndex->tpdoParam;
    if (n < 0 || n >= tpdoCount(d)) return 0;
    CO_PdoStatus& status = d->PDO_status[n];
    stopTimers(status);
    status.flags = 0;
    status.lastMessage.cobId = 0;
    sendOnePDOevent(d, uint8_t(n));
    return 0;
}

// Registers the parameter callback on every transmit PDO, then runs one event-driven pass.
void PDOInit(struct_CO_Data* d) {
    for (uint8_t n = 0; n < tpdoCount(d); ++n) {
        const uint16_t index = tpdoParam(d, n)->index;
        for (uint8_t sub : {kSubTransmissionType, kSubInhibitTime, kSubEventTimer})
            RegisterSetODentryCallBack(d, index, sub, TPDO_Communication_Parameter_Callback);
    }
    _sendPDOevent(d, 0);
}

// Stops every transmit PDO's timers and forgets its busy state, SYNC count and last frame.
void PDOStop(struct_CO_Data* d) {
    for (uint8_t n = 0; n < tpdoCount(d); ++n) {
        CO_PdoStatus& status = d->PDO_status[n];
        stopTimers(status);
        status.flags = 0;
        status.lastMessage.cobId = 0;
    }
}

// Asks the producer of a receive PDO for its data with a remote frame. rpdoIndex is a dictionary
// index counted from CO_INDEX_RPDO_PARAMETER, so that value plus 1 names the second receive PDO.
// Returns 0 without sending while PDOs are disabled.
uint8_t sendPDOrequest(struct_CO_Data* d, uint16_t rpdoIndex) {
    if (!d->commState.pdo) return 0;
    const uint16_t count = rangeCount(d, &CO_QuickIndex::rpdoParam);
    if (count == 0 || rpdoIndex < CO_INDEX_RPDO_PARAMETER ||
        rpdoIndex - CO_INDEX_RPDO_PARAMETER >= count)
        return 0xFF;
    const CO_ObjdictEntry* param =
        entryAt(d, uint16_t(d->firstIndex->rpdoParam + (rpdoIndex - CO_INDEX_RPDO_PARAMETER)));
    CO_CanFrame frame = {};
    if (!CO_cobIdToSend(CO_COBID_KIND_PDO, entryValue(param, kSubCobId), &frame.cobId)) return 0xFF;
    frame.rtr = 1;
    return driver_canSend(&frame);
}

// The default receive event timer handler does nothing.
void _RxPDO_EventTimers_Handler(struct_CO_Data*, uint32_t) {}

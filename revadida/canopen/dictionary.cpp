/*
 * Reads and writes object dictionary sub-entries for local callers. findSubEntry resolves index
 * and subindex through the node's scanIndexOD. _getODentry copies values out, and _setODentry
 * checks length, value range and COB-ID rules before copying in, then runs the entry's write
 * callback and store hook. Every copy goes through copyValue, so concurrent receive threads see
 * whole 1, 2 or 4-byte values. Write callbacks run inside CallbackSection, which holds the same
 * stack mutex that RegisterSetODentryCallBack takes to change a slot.
 */
#include "dictionary.h"

#include <cstring>

#include "cobid.h"
#include "hooks.h"
#include "nodedata.h"
#include "timerloop.h"

namespace {

// Variables are read by the local accessors on the caller's thread while the
// receive threads write them (and the other way round): values of 1, 2 and 4
// bytes move with one atomic access each, anything else byte by byte.
template <typename T>
bool copyWhole(void* to, const void* from, uint32_t n, bool toVariable) {
    // False means "not this width", so copyValue tries the next width or falls back to bytes.
    if (n != sizeof(T)) return false;
    const void* var = toVariable ? to : from;
    // Only the variable side must be aligned; memcpy handles the caller's buffer side.
    if (reinterpret_cast<uintptr_t>(var) % alignof(T) != 0) return false;
    T value;
    if (toVariable) {
        std::memcpy(&value, from, sizeof(T));
        __atomic_store_n(static_cast<T*>(to), value, __ATOMIC_RELAXED);
    } else {
        value = __atomic_load_n(static_cast<const T*>(from), __ATOMIC_RELAXED);
        std::memcpy(to, &value, sizeof(T));
    }
    return true;
}

// Example: an aligned 4-byte variable moves with one atomic store, while a 3-byte or misaligned
// 2-byte value moves byte by byte.
void copyValue(void* to, const void* from, uint32_t n, bool toVariable) {
    if (copyWhole<uint8_t>(to, from, n, toVariable) ||
        copyWhole<uint16_t>(to, from, n, toVariable) ||
        copyWhole<uint32_t>(to, from, n, toVariable))
        return;
    auto* dst = static_cast<uint8_t*>(to);
    const auto* src = static_cast<const uint8_t*>(from);
    for (uint32_t i = 0; i < n; ++i) {
        if (toVariable)
            __atomic_store_n(dst + i, src[i], __ATOMIC_RELAXED);
        else
            dst[i] = __atomic_load_n(src + i, __ATOMIC_RELAXED);
    }
}

uint8_t loadByte(const void* var, uint32_t i) {
    return __atomic_load_n(static_cast<const uint8_t*>(var) + i, __ATOMIC_RELAXED);
}

// Holds the stack critical section while a write runs callbacks that set
// alarms; recursive, so callers already inside dispatch are unaffected.
class CallbackSection {
public:
    // With take false it does nothing, so entries without callbacks never take the mutex.
    explicit CallbackSection(bool take) : taken_(take) {
        if (taken_) EnterMutex();
    }
    ~CallbackSection() {
        if (taken_) LeaveMutex();
    }
    // Copying is deleted so that each taken section is left exactly once.
    CallbackSection(const CallbackSection&) = delete;
    CallbackSection& operator=(const CallbackSection&) = delete;

private:
    bool taken_;
};

}  // namespace

CO_ObjdictEntry* scanIndexOD(struct_CO_Data* d, uint16_t index, uint32_t* errorCode,
                             CO_WriteCallback** callbacks) {
    return d->scanIndexOD(index, errorCode, callbacks);
}

namespace {

// The entry holding (index, subIndex) into *entry; 0, or the abort code saying why there is none.
uint32_t findSubEntry(struct_CO_Data* d, uint16_t index, uint8_t subIndex,
                      const CO_ObjdictEntry** entry) {
    uint32_t errorCode = 0;
    CO_WriteCallback* callbacks = nullptr;
    *entry = d->scanIndexOD(index, &errorCode, &callbacks);
    if (errorCode != CO_ABORT_NONE) return errorCode;
    // A nonzero errorCode is returned first, because *entry is then not used. Otherwise the
    // subindex must be below subCount.
    return subIndex < (*entry)->subCount ? CO_ABORT_NONE : CO_ABORT_NO_SUBINDEX;
}

}  // namespace

uint32_t _getODentry(struct_CO_Data* d, uint16_t index, uint8_t subIndex, void* dest,
                     uint32_t* size, uint8_t* dataType, uint8_t checkAccess, uint8_t) {
    const CO_ObjdictEntry* entry = nullptr;
    if (const uint32_t missing = findSubEntry(d, index, subIndex, &entry)) return missing;
    const CO_SubIndexEntry& sub = entry->subEntries[subIndex];
    // The write-only bit is refused only when checkAccess is set.
    if (checkAccess && (sub.access & CO_ACCESS_WO)) return CO_ABORT_WRITE_ONLY;
    if (dest == nullptr) return CO_ABORT_GENERAL;
    // Example: sub.size 4 with *size 2 sets *size to 4 and returns CO_ABORT_NO_MEMORY, so the
    // caller knows what to allocate.
    if (sub.size > *size) {
        *size = sub.size;
        return CO_ABORT_NO_MEMORY;
    }
    *dataType = sub.dataType;
    if (sub.dataType != CO_VISIBLE_STRING) {
        copyValue(dest, sub.data, sub.size, false);
        *size = sub.size;
        return CO_ABORT_NONE;
    }
    // Strings stop at the first zero byte. No terminator is written to dest, and *size excludes
    // it: "ab\0" in an 8-byte entry gives 2.
    auto* out = static_cast<uint8_t*>(dest);
    uint32_t n = 0;
    for (; n < sub.size; ++n) {
        const uint8_t c = loadByte(sub.data, n);
        if (c == 0) break;
        out[n] = c;
    }
    *size = n;
    return CO_ABORT_NONE;
}

uint32_t _setODentry(struct_CO_Data* d, uint16_t index, uint8_t subIndex, const void* src,
                     uint32_t* size, uint8_t checkAccess, uint8_t) {
    const CO_ObjdictEntry* entry = nullptr;
    if (const uint32_t missing = findSubEntry(d, index, subIndex, &entry)) return missing;
    const CO_SubIndexEntry& sub = entry->subEntries[subIndex];
    // Read-only is access value 2 whatever the store bit says.
    if (checkAccess && (sub.access & 3) == CO_ACCESS_RO) return CO_ABORT_READ_ONLY;
    const uint32_t n = *size;
    const uint32_t capacity = sub.size;
    // Allowed lengths are exactly the capacity, 0 (which copies nothing), or a shorter string.
    // Example: n 2 on a 4-byte integer is refused, and *size reports 4.
    if (!(n == capacity || n == 0 || (sub.dataType == CO_VISIBLE_STRING && n < capacity))) {
        *size = capacity;
        return CO_ABORT_LENGTH;
    }
    // The range test sees src before anything is copied, so a refused value leaves the entry
    // unchanged.
    const uint32_t range = d->valueRangeTest(sub.dataType, src);
    if (range != CO_ABORT_NONE) return range;
    CO_CobIdKind kind;
    // The COB-ID rules apply only to 4-byte writes at the addresses that CO_cobIdEntryKind
    // recognises.
    if (n == sizeof(uint32_t) && CO_cobIdEntryKind(index, subIndex, &kind)) {
        uint32_t cobId;
        std::memcpy(&cobId, src, sizeof cobId);
        if (const uint32_t refused = CO_checkCobId(kind, cobId)) return refused;
    }

    {
        // Callbacks of this entry set and delete alarms and read the slot
        // array that RegisterSetODentryCallBack changes under the section.
        const CallbackSection section(entry->callbacks != nullptr);
        copyValue(sub.data, src, n, true);
        // A shorter string is terminated inside the entry.
        if (sub.dataType == CO_VISIBLE_STRING && n < capacity)
            __atomic_store_n(static_cast<uint8_t*>(sub.data) + n, uint8_t{0}, __ATOMIC_RELAXED);
        *size = capacity;
        if (entry->callbacks != nullptr && entry->callbacks[subIndex] != nullptr) {
            const uint32_t result = entry->callbacks[subIndex](d, entry, subIndex);
            // A failing callback returns its code after the value is already stored, and the store
            // hook is skipped.
            if (result != CO_ABORT_NONE) return result;
        }
        if (sub.access & CO_ACCESS_STORE) d->storeODSubIndex(d, index, subIndex);
    }
    // Runs after the section is left, for every successful write.
    driver_pdoReceiveCallback(d, entry, subIndex);
    return CO_ABORT_NONE;
}

uint32_t RegisterSetODentryCallBack(struct_CO_Data* d, uint16_t index, uint8_t subIndex,
                                    CO_WriteCallback callback) {
    uint32_t errorCode = 0;
    CO_WriteCallback* callbacks = nullptr;
    const CO_ObjdictEntry* entry = d->scanIndexOD(index, &errorCode, &callbacks);
    // Without a callback array, or with the subindex out of range, nothing changes, and the scan's
    // code (0) is still returned.
    if (errorCode == CO_ABORT_NONE && callbacks != nullptr && subIndex < entry->subCount) {
        EnterMutex();
        callbacks[subIndex] = callback;
        LeaveMutex();
    }
    return errorCode;
}

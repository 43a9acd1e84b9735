/*
 * Holds object entries keyed by index and subindex, each value kept as a little-endian byte vector
 * in three copies: live value, stored (saved) and factory. Outside writes pass access, length and
 * an optional check hook, then fire a notice hook; Internal writes and the typed setters bypass
 * all of these. Persistence moves data between the copies: saveAll copies live values to stored,
 * restoreFactory copies factory to stored, and loadStored copies stored back to live values. The
 * scans by index expect all subindexes of one index to sit next to each other in the ordered map.
 */
#include "objectdictionary.h"

#include <cmath>
#include <cstring>

#include "jointprotocol.h"

namespace simjoint {

namespace {

// valueTypeInfo indexes this table by the enum value, so rows must follow the enum's order. The
// assert checks only the count.
constexpr ValueTypeInfo kValueTypes[] = {
#define SIMJOINT_INFO(name, code, size, text) {ValueType::name, code, size, text},
    SIMJOINT_VALUE_TYPES(SIMJOINT_INFO)
#undef SIMJOINT_INFO
};
static_assert(sizeof(kValueTypes) / sizeof(kValueTypes[0]) == size_t(ValueType::Count),
              "one row per value type");

}  // namespace

const ValueTypeInfo& valueTypeInfo(ValueType type) { return kValueTypes[size_t(type)]; }

bool isSignedType(ValueType type) {
    return type == ValueType::Int8 || type == ValueType::Int16 || type == ValueType::Int32;
}

// Integer types are rounded to nearest and cut to the type size: 300.6 into an 8-bit type rounds
// to 301 (0x12D) and stores 0x2D. Real32 copies the float's bytes as they are.
std::vector<uint8_t> encodeValue(ValueType type, double value) {
    const size_t size = valueTypeInfo(type).size;
    std::vector<uint8_t> bytes(size, 0);
    if (type == ValueType::Real32) {
        const float f = float(value);
        std::memcpy(bytes.data(), &f, 4);
        return bytes;
    }
    const int64_t raw = int64_t(std::llround(value));
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(uint64_t(raw) >> (8 * i));
    return bytes;
}

// Reads up to 8 bytes little-endian and sign-extends signed types: Int16 bytes FE FF give -2,
// while UInt16 gives 65534. Empty input yields 0.
int64_t decodeInt(ValueType type, const std::vector<uint8_t>& bytes) {
    uint64_t raw = 0;
    const size_t size = bytes.size() < 8 ? bytes.size() : 8;
    for (size_t i = 0; i < size; ++i) raw |= uint64_t(bytes[i]) << (8 * i);
    if (isSignedType(type) && size > 0 && size < 8 && (bytes[size - 1] & 0x80)) {
        raw |= ~uint64_t(0) << (8 * size);
    }
    return int64_t(raw);
}

// Only read-write entries become persistent. All three copies start equal, and a duplicate key
// replaces the earlier entry.
void ObjectDictionary::add(uint16_t index, uint8_t subIndex, ValueType type, Access access,
                           double value) {
    ObjectEntry entry;
    entry.index = index;
    entry.subIndex = subIndex;
    entry.type = type;
    entry.access = access;
    entry.persistent = access == Access::ReadWrite;
    entry.value = encodeValue(type, value);
    entry.stored = entry.value;
    entry.factory = entry.value;
    entries_[key(index, subIndex)] = std::move(entry);
}

// String entries are read-only and do not set the persistent flag here.
void ObjectDictionary::addString(uint16_t index, uint8_t subIndex, const std::string& text) {
    ObjectEntry entry;
    entry.index = index;
    entry.subIndex = subIndex;
    entry.type = ValueType::String;
    entry.access = Access::ReadOnly;
    entry.value.assign(text.begin(), text.end());
    entry.stored = entry.value;
    entry.factory = entry.value;
    entries_[key(index, subIndex)] = std::move(entry);
}

const ObjectEntry* ObjectDictionary::find(uint16_t index, uint8_t subIndex) const {
    auto it = entries_.find(key(index, subIndex));
    return it == entries_.end() ? nullptr : &it->second;
}

ObjectEntry* ObjectDictionary::findMutable(uint16_t index, uint8_t subIndex) {
    auto it = entries_.find(key(index, subIndex));
    return it == entries_.end() ? nullptr : &it->second;
}

bool ObjectDictionary::hasIndex(uint16_t index) const {
    // lower_bound on subindex 0 lands on the index's first entry, whatever its subindex, or on a
    // later index.
    auto it = entries_.lower_bound(key(index, 0));
    return it != entries_.end() && it->second.index == index;
}

// True only when subindex 0 exists and no further subindex of the same index follows it.
bool ObjectDictionary::isSingleValue(uint16_t index) const {
    auto it = entries_.find(key(index, 0));
    if (it == entries_.end()) return false;
    ++it;
    return it == entries_.end() || it->second.index != index;
}

// Returns 0 when the entry exists. Otherwise it tells a missing subindex of a known index apart
// from a missing object.
uint32_t ObjectDictionary::locate(uint16_t index, uint8_t subIndex) const {
    if (find(index, subIndex)) return 0;
    return hasIndex(index) ? abort_code::kNoSubindex : abort_code::kNoObject;
}

// Checks run in order: existence, write-only, then the read hook. On failure bytes is left
// untouched.
uint32_t ObjectDictionary::read(uint16_t index, uint8_t subIndex,
                                std::vector<uint8_t>& bytes) const {
    const ObjectEntry* entry = find(index, subIndex);
    if (!entry) return locate(index, subIndex);
    if (entry->access == Access::WriteOnly) return abort_code::kWriteOnly;
    if (readCheck_) {
        if (uint32_t code = readCheck_(*entry)) return code;
    }
    bytes = entry->value;
    return 0;
}

// A type size of 0 skips the length check, which lets variable-length values through. The notice
// hook runs after the store, so it sees the new value.
uint32_t ObjectDictionary::write(uint16_t index, uint8_t subIndex,
                                 const std::vector<uint8_t>& bytes, WriteOrigin origin) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry) return locate(index, subIndex);
    if (origin != WriteOrigin::Internal) {
        if (entry->access == Access::ReadOnly) return abort_code::kReadOnly;
        const size_t size = valueTypeInfo(entry->type).size;
        if (size != 0 && bytes.size() != size) return abort_code::kLength;
        if (check_) {
            const uint32_t code = check_(*entry, bytes);
            if (code != 0) return code;
        }
    }
    entry->value = bytes;
    if (origin != WriteOrigin::Internal && notice_) notice_(*entry);
    return 0;
}

// A missing or string entry reads as 0, which a caller cannot tell from a stored 0. Real32 values
// are truncated toward zero.
int64_t ObjectDictionary::getInt(uint16_t index, uint8_t subIndex) const {
    const ObjectEntry* entry = find(index, subIndex);
    if (!entry || entry->type == ValueType::String) return 0;
    if (entry->type == ValueType::Real32) return int64_t(getReal(index, subIndex));
    return decodeInt(entry->type, entry->value);
}

// Reinterprets the signed result, so -1 becomes 2^64 - 1.
uint64_t ObjectDictionary::getUInt(uint16_t index, uint8_t subIndex) const {
    return uint64_t(getInt(index, subIndex));
}

float ObjectDictionary::getReal(uint16_t index, uint8_t subIndex) const {
    const ObjectEntry* entry = find(index, subIndex);
    if (!entry) return 0.0f;
    if (entry->type != ValueType::Real32) return float(decodeInt(entry->type, entry->value));
    float f = 0.0f;
    std::memcpy(&f, entry->value.data(), 4);
    return f;
}

std::string ObjectDictionary::getString(uint16_t index, uint8_t subIndex) const {
    const ObjectEntry* entry = find(index, subIndex);
    return entry ? std::string(entry->value.begin(), entry->value.end()) : std::string();
}

// Writes the low bytes into the entry's existing length without a range check: 300 (0x12C) into a
// 1-byte entry stores 0x2C.
void ObjectDictionary::setInt(uint16_t index, uint8_t subIndex, int64_t value) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry || entry->type == ValueType::String) return;
    if (entry->type == ValueType::Real32) {
        entry->value = encodeValue(entry->type, double(value));
        return;
    }
    for (size_t i = 0; i < entry->value.size(); ++i) {
        entry->value[i] = uint8_t(uint64_t(value) >> (8 * i));
    }
}

void ObjectDictionary::setReal(uint16_t index, uint8_t subIndex, float value) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry || entry->type == ValueType::String) return;
    entry->value = encodeValue(entry->type, value);
}

void ObjectDictionary::setString(uint16_t index, uint8_t subIndex, const std::string& text) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry || entry->type != ValueType::String) return;
    entry->value.assign(text.begin(), text.end());
}

// Setting all three copies makes the value survive both restoreFactory and loadStored.
bool ObjectDictionary::setDefault(uint16_t index, uint8_t subIndex, double value) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry || entry->type == ValueType::String) return false;
    entry->value = encodeValue(entry->type, value);
    entry->stored = entry->value;
    entry->factory = entry->value;
    return true;
}

bool ObjectDictionary::setDefaultString(uint16_t index, uint8_t subIndex, const std::string& text) {
    ObjectEntry* entry = findMutable(index, subIndex);
    if (!entry || entry->type != ValueType::String) return false;
    entry->value.assign(text.begin(), text.end());
    entry->stored = entry->value;
    entry->factory = entry->value;
    return true;
}

// Applies to every subindex of the index.
void ObjectDictionary::setPersistent(uint16_t index, bool persistent) {
    for (auto it = entries_.lower_bound(key(index, 0));
         it != entries_.end() && it->second.index == index; ++it) {
        it->second.persistent = persistent;
    }
}

void ObjectDictionary::saveAll() {
    for (auto& [k, entry] : entries_) {
        if (entry.persistent) entry.stored = entry.value;
    }
}

// Only the stored copy changes; live values keep their contents until loadStored.
void ObjectDictionary::restoreFactory() {
    for (auto& [k, entry] : entries_) {
        if (entry.persistent) entry.stored = entry.factory;
    }
}

// With communicationOnly set, only indexes from kCommunicationArea up to, but not including,
// kManufacturerArea are reloaded.
void ObjectDictionary::loadStored(bool communicationOnly) {
    for (auto& [k, entry] : entries_) {
        if (!entry.persistent) continue;
        const bool communication =
            entry.index >= obj::kCommunicationArea && entry.index < obj::kManufacturerArea;
        if (communicationOnly && !communication) continue;
        entry.value = entry.stored;
    }
}

}  // namespace simjoint

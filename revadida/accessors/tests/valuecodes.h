// valuecodes.h - the value type codes as the accessor tests name them, with the code of each
// C++ value type, so that a table row can check an accessor's signature against the type the
// object list gives it; and where one call of a row lands. Header-only; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace accessortest {

enum Code : uint8_t {
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kUInt8 = 5,
    kUInt16 = 6,
    kUInt32 = 7,
    kReal32 = 8,
};

template <class T>
struct CodeOf;
template <>
struct CodeOf<int8_t> {
    static constexpr uint8_t value = kInt8;
};
template <>
struct CodeOf<int16_t> {
    static constexpr uint8_t value = kInt16;
};
template <>
struct CodeOf<int32_t> {
    static constexpr uint8_t value = kInt32;
};
template <>
struct CodeOf<uint8_t> {
    static constexpr uint8_t value = kUInt8;
};
template <>
struct CodeOf<uint16_t> {
    static constexpr uint8_t value = kUInt16;
};
template <>
struct CodeOf<uint32_t> {
    static constexpr uint8_t value = kUInt32;
};
template <>
struct CodeOf<float> {
    static constexpr uint8_t value = kReal32;
};

// Where one call of a row lands: the arguments a, b and the object they address.
struct Address {
    unsigned a;
    unsigned b;
    uint16_t index;
    uint8_t subIndex;
};

// Channel arguments of a PDO parameter set reach further than those of an SDO set.
inline bool isPdoSet(uint16_t base) { return base >= 0x1400; }

inline size_t widthOf(uint8_t code) {
    switch (code) {
        case kInt8:
        case kUInt8:
            return 1;
        case kInt16:
        case kUInt16:
            return 2;
        default:
            return 4;
    }
}

template <class T>
T load(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

}  // namespace accessortest

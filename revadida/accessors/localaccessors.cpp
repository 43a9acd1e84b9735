// The exports of the master's own dictionary: the generic pair and the named accessors of
// localtable.h.
#include <cstring>

#include "localdictionary.h"
#include "objectaccess.h"
#include "objectaddress.h"
#include "revadida.h"

using namespace revadida;
using namespace revadida::accessors;

namespace {

// Width in bytes of a value type code, 0 for a code that is no value type.
uint32_t widthOf(revadida_DataType type) {
    // Each code listed in REVADIDA_VALUE_TYPES becomes a case that returns the size of its C++
    // type. Any other code falls to 0, which both generic accessors treat as a refusal before they
    // touch the dictionary.
    switch (static_cast<int32_t>(type)) {
#define REVADIDA_WIDTH_CASE(code, T) \
    case code:                       \
        return sizeof(T);
        REVADIDA_VALUE_TYPES(REVADIDA_WIDTH_CASE)
#undef REVADIDA_WIDTH_CASE
        default:
            return 0;
    }
}

}  // namespace

extern "C" {

// The type only sets the capacity handed to readLocal; the dictionary itself decides how wide the
// entry is.
REVADIDA_API int revadida_readLocalDirectory(uint16_t index, uint8_t subIndex,
                                             revadida_DataType type, void* value) {
    const uint32_t width = widthOf(type);
    if (width == 0) return kFailed;
    return readLocal(index, subIndex, value, width);
}

REVADIDA_API int revadida_writeLocalDirectory(uint16_t index, uint8_t subIndex,
                                              revadida_DataType type, const void* value) {
    const uint32_t width = widthOf(type);
    // An unknown type or a null value fails with kFailed, and nothing is written.
    if (width == 0 || value == nullptr) return kFailed;
    // The dictionary is given a copy in this 4-byte buffer, not the caller's pointer, so width
    // must never exceed these 4 bytes.
    unsigned char local[sizeof(uint32_t)];
    std::memcpy(local, value, width);
    return writeLocal(index, subIndex, local, width);
}

// Local exports get Local put before the row's name and an empty time-out list. The body calls
// getLocal or setLocal directly on the master's dictionary, with no bus transfer.
#define REVADIDA_DEFINE_LOCAL_PLAIN(name, index, subIndex, T, dir) \
    REVADIDA_DEFINE_##dir(Local##name, T, REVADIDA_LOCAL_NONE, (), \
                          (getLocal<T>(index, subIndex, value)),   \
                          (setLocal<T>(index, subIndex, value)))
// Channel rows address base + channel, wrapping at 16 bits in the same way as the remote channel
// accessors.
#define REVADIDA_DEFINE_LOCAL_CHANNEL(name, base, subIndex, T, dir)                    \
    REVADIDA_DEFINE_##dir(Local##name, T, REVADIDA_LOCAL_BY_CHANNEL, (),               \
                          (getLocal<T>(channelIndex(base, channel), subIndex, value)), \
                          (setLocal<T>(channelIndex(base, channel), subIndex, value)))
#define REVADIDA_DEFINE_LOCAL_MAPPING(name, base, T, dir)                          \
    REVADIDA_DEFINE_##dir(                                                         \
        Local##name, T, REVADIDA_LOCAL_BY_MAPPING, (),                             \
        (getLocal<T>(channelIndex(base, channel), elementSubIndex(entry), value)), \
        (setLocal<T>(channelIndex(base, channel), elementSubIndex(entry), value)))
// Motor rows keep a fixed index and map motor n to subindex n + 1, so motor 0 is subindex 1.
#define REVADIDA_DEFINE_LOCAL_MOTOR(name, index, T, dir)                       \
    REVADIDA_DEFINE_##dir(Local##name, T, REVADIDA_LOCAL_BY_MOTOR, (),         \
                          (getLocal<T>(index, elementSubIndex(motor), value)), \
                          (setLocal<T>(index, elementSubIndex(motor), value)))

REVADIDA_LOCAL_PLAIN(REVADIDA_DEFINE_LOCAL_PLAIN)
REVADIDA_LOCAL_CHANNEL(REVADIDA_DEFINE_LOCAL_CHANNEL)
REVADIDA_LOCAL_MAPPING(REVADIDA_DEFINE_LOCAL_MAPPING)
REVADIDA_LOCAL_MOTOR(REVADIDA_DEFINE_LOCAL_MOTOR)

}  // extern "C"

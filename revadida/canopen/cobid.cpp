// COB-ID entries: their kinds, their values and the identifier a service sends on.
#include "cobid.h"

#include <cstddef>

#include "cotypes.h"

namespace {

// Bit 31 means not valid only for kinds whose rule says so; bits 11 to 29 must always be zero, so
// only 11-bit identifiers pass.
constexpr uint32_t kNotValid = 0x80000000u;
constexpr uint32_t kBit30 = 0x40000000u;
constexpr uint32_t kExtendedFrame = 0x20000000u;
constexpr uint32_t kReservedBits = 0x1FFFF800u;  // bits 11-28
constexpr uint32_t kIdentifier = 0x7FFu;

struct IdRange {
    uint16_t first;
    uint16_t last;
};

// Inclusive bounds. An identifier inside any of these is refused, unless the kind's rule has
// already let it through.
constexpr IdRange kRestricted[] = {{0x000, 0x07F}, {0x101, 0x180}, {0x581, 0x5FF},
                                   {0x601, 0x67F}, {0x6E0, 0x6FF}, {0x701, 0x7FF}};
constexpr IdRange kDefaultSdo[] = {{0x581, 0x5FF}, {0x601, 0x67F}};

// Linear scan of inclusive ranges. The array size is deduced, so both tables share this one
// helper.
template <std::size_t N>
bool inAny(const IdRange (&ranges)[N], uint16_t id) {
    for (const IdRange& r : ranges) {
        if (id >= r.first && id <= r.last) return true;
    }
    return false;
}

struct KindRule {
    bool validBit;         // bit 31 means "not valid"
    bool bit30MustBeZero;  // bit 30 is reserved
    bool mayUseDefaultSdo;
};

// Indexed by CO_CobIdKind, so the row order must follow the enum. The static_assert checks only
// the count.
constexpr KindRule kRules[] = {
    {true, false, true},    // SDO
    {true, false, false},   // PDO
    {false, false, false},  // SYNC
    {true, true, false},    // EMCY
};
static_assert(sizeof kRules / sizeof kRules[0] == CO_COBID_KIND_COUNT, "a rule per kind");

}  // namespace

// *kind is written only when true is returned. Example: (0x1401, 1) gives PDO, while (0x1401, 2)
// gives false.
bool CO_cobIdEntryKind(uint16_t index, uint8_t subIndex, CO_CobIdKind* kind) {
    if (index >= 0x1200 && index <= 0x12FF && (subIndex == 1 || subIndex == 2))
        *kind = CO_COBID_KIND_SDO;
    else if (((index >= 0x1400 && index <= 0x15FF) || (index >= 0x1800 && index <= 0x19FF)) &&
             subIndex == 1)
        *kind = CO_COBID_KIND_PDO;
    else if (index == 0x1005 && subIndex == 0)
        *kind = CO_COBID_KIND_SYNC;
    else if (index == 0x1014 && subIndex == 0)
        *kind = CO_COBID_KIND_EMCY;
    else
        return false;
    return true;
}

// Returns 0 or an abort code. Frame and reserved bits are refused even on a not-valid entry, but a
// not-valid SDO, PDO or EMCY entry skips the identifier check. Example: SYNC 0x80000010 has no
// valid bit, so id 0x010 falls in 0x000-0x07F and is refused.
uint32_t CO_checkCobId(CO_CobIdKind kind, uint32_t value) {
    if (kind >= CO_COBID_KIND_COUNT) return CO_ABORT_VALUE_RANGE;
    const KindRule& rule = kRules[kind];
    if ((value & (kExtendedFrame | kReservedBits)) != 0) return CO_ABORT_VALUE_RANGE;
    if (rule.bit30MustBeZero && (value & kBit30) != 0) return CO_ABORT_VALUE_RANGE;
    if (rule.validBit && (value & kNotValid) != 0) return CO_ABORT_NONE;
    const auto id = uint16_t(value & kIdentifier);
    if (rule.mayUseDefaultSdo && inAny(kDefaultSdo, id)) return CO_ABORT_NONE;
    return inAny(kRestricted, id) ? CO_ABORT_VALUE_RANGE : CO_ABORT_NONE;
}

// A kind past the table was already refused by the check, so indexing kRules here stays in range.
// A valid-bit kind marked not valid gives no identifier.
bool CO_cobIdToSend(CO_CobIdKind kind, uint32_t value, uint16_t* cobId) {
    if (CO_checkCobId(kind, value) != CO_ABORT_NONE) return false;
    if (kRules[kind].validBit && (value & kNotValid) != 0) return false;
    *cobId = uint16_t(value & kIdentifier);
    return true;
}

// The public enumerations of revadida.h reach the stack and the adapter facade by a plain cast:
// each of their values must be the one the other side means. Checked here at compile time, one
// table per enumeration: (public value, the stack's or the facade's value).
#include "candrv.h"
#include "canopen.h"
#include "objectaccess.h"
#include "revadida.h"

namespace revadida {
namespace {

// Both sides are widened to int64_t, so values of signed and unsigned 32-bit enumerations compare
// without narrowing or sign change; a pair fails only when the numbers differ.
struct Pair {
    int64_t publicValue;
    int64_t otherValue;
};

// Taking the array by reference keeps N from the table itself, so every pair is checked with no
// separate count to keep in step; the first mismatch gives false.
template <size_t N>
constexpr bool allSame(const Pair (&pairs)[N]) {
    for (const Pair& pair : pairs) {
        if (pair.publicValue != pair.otherValue) return false;
    }
    return true;
}

// Only listed pairs are checked: a value added to a public enumeration needs its pair here, or the
// cast goes unchecked.
constexpr Pair kValueTypes[] = {
    {REVADIDA_INT8, CO_INTEGER8},     {REVADIDA_INT16, CO_INTEGER16},
    {REVADIDA_INT32, CO_INTEGER32},   {REVADIDA_UINT8, CO_UNSIGNED8},
    {REVADIDA_UINT16, CO_UNSIGNED16}, {REVADIDA_UINT32, CO_UNSIGNED32},
    {REVADIDA_REAL32, CO_REAL32},     {kVisibleString, CO_VISIBLE_STRING},
};
// A mismatch stops the build with this message, before any wrong value could reach the stack
// through a cast.
static_assert(allSame(kValueTypes), "value type codes as the stack's dictionary");

// Names need not agree, only numbers: REVADIDA_NODE_UNKNOWN pairs with CO_STATE_NO_ANSWER.
constexpr Pair kNodeStates[] = {
    {REVADIDA_NODE_INITIALISATION, CO_STATE_INITIALISATION},
    {REVADIDA_NODE_DISCONNECTED, CO_STATE_DISCONNECTED},
    {REVADIDA_NODE_STOPPED, CO_STATE_STOPPED},
    {REVADIDA_NODE_OPERATIONAL, CO_STATE_OPERATIONAL},
    {REVADIDA_NODE_UNKNOWN, CO_STATE_NO_ANSWER},
    {REVADIDA_NODE_PRE_OPERATIONAL, CO_STATE_PRE_OPERATIONAL},
};
static_assert(allSame(kNodeStates), "node states as the stack's node table");

constexpr Pair kNmtCommands[] = {
    {REVADIDA_NMT_START, CO_NMT_START_NODE},
    {REVADIDA_NMT_STOP, CO_NMT_STOP_NODE},
    {REVADIDA_NMT_ENTER_PRE_OPERATIONAL, CO_NMT_ENTER_PRE_OPERATIONAL},
    {REVADIDA_NMT_RESET_NODE, CO_NMT_RESET_NODE},
    {REVADIDA_NMT_RESET_COMMUNICATION, CO_NMT_RESET_COMMUNICATION},
};
static_assert(allSame(kNmtCommands), "NMT command specifiers as the stack's");

constexpr Pair kDeviceTypes[] = {
    {REVADIDA_DEV_CONTROLCAN, CANDRV_DEV_CONTROLCAN},
    {REVADIDA_DEV_CANABLE, CANDRV_DEV_CANABLE},
    {REVADIDA_DEV_ZLG_CANFD, CANDRV_DEV_ZLG},
};
// REVADIDA_DEV_ZLG_CANFD is checked against CANDRV_DEV_ZLG; the facade's name carries no FD
// suffix.
static_assert(allSame(kDeviceTypes), "adapter kinds as the facade's");

constexpr Pair kBitRates[] = {
    {REVADIDA_BAUD_10K, CANDRV_BAUD_10K},     {REVADIDA_BAUD_20K, CANDRV_BAUD_20K},
    {REVADIDA_BAUD_33K, CANDRV_BAUD_33K},     {REVADIDA_BAUD_40K, CANDRV_BAUD_40K},
    {REVADIDA_BAUD_50K, CANDRV_BAUD_50K},     {REVADIDA_BAUD_66K, CANDRV_BAUD_66K},
    {REVADIDA_BAUD_80K, CANDRV_BAUD_80K},     {REVADIDA_BAUD_83K, CANDRV_BAUD_83K},
    {REVADIDA_BAUD_100K, CANDRV_BAUD_100K},   {REVADIDA_BAUD_125K, CANDRV_BAUD_125K},
    {REVADIDA_BAUD_200K, CANDRV_BAUD_200K},   {REVADIDA_BAUD_250K, CANDRV_BAUD_250K},
    {REVADIDA_BAUD_400K, CANDRV_BAUD_400K},   {REVADIDA_BAUD_500K, CANDRV_BAUD_500K},
    {REVADIDA_BAUD_666K, CANDRV_BAUD_666K},   {REVADIDA_BAUD_800K, CANDRV_BAUD_800K},
    {REVADIDA_BAUD_1000K, CANDRV_BAUD_1000K},
};
static_assert(allSame(kBitRates), "bit rates as the facade's");

// The public names count in M and the facade's in K, so REVADIDA_DBAUD_1M pairs with
// CANDRV_DBAUD_1000K; only their numeric values are compared.
constexpr Pair kDataBitRates[] = {
    {REVADIDA_DBAUD_1M, CANDRV_DBAUD_1000K},
    {REVADIDA_DBAUD_2M, CANDRV_DBAUD_2000K},
    {REVADIDA_DBAUD_4M, CANDRV_DBAUD_4000K},
    {REVADIDA_DBAUD_5M, CANDRV_DBAUD_5000K},
};
static_assert(allSame(kDataBitRates), "data-phase bit rates as the facade's");

}  // namespace
}  // namespace revadida

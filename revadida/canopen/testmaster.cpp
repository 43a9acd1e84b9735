// The master's dictionary, expanded from testmastertable.h: the variables,
// then one description row per table line, from which the entry records and
// the defaults are built.
#include "testmaster.h"

#include <algorithm>
#include <cstring>

#include "dispatch.h"

// The variables. Their values are (re)loaded from the rows below.
#define TESTMASTER_DEFINE_IDX(hex, cb)
// Each name becomes a zero-filled variable whose C type comes from TESTMASTER_CTYPE_ plus the type
// token; the table's value is ignored here and written later by TestMaster_loadDefaults.
#define TESTMASTER_DEFINE_VAR(name, T, access, value) TESTMASTER_CTYPE_##T name = {};
#define TESTMASTER_DEFINE_ARR(name, T, access, n) TESTMASTER_CTYPE_##T name[n] = {};
// The buffer is exactly cap bytes, and the row for it reuses cap as its sub-entry size.
#define TESTMASTER_DEFINE_STR(name, access, cap, text) char name[cap] = {};
TESTMASTER_TABLE(TESTMASTER_DEFINE_IDX, TESTMASTER_DEFINE_VAR, TESTMASTER_DEFINE_ARR,
                 TESTMASTER_DEFINE_STR)

namespace {

// One line of the table: an index start, or one or n sub-entries.
struct Row {
    // An index-start row carries only index and hasCallbacks. Every other row adds count
    // consecutive sub-entries to the most recent index start, so the table must begin with an
    // index start.
    bool startsIndex;
    uint16_t index;     // index start only
    bool hasCallbacks;  // index start only
    uint8_t access;
    uint8_t dataType;
    uint32_t size;  // of one sub-entry
    void* data;
    uint16_t count;    // sub-entries of this row
    int64_t value;     // default of a number
    const char* text;  // default of a string
};

// Any nonzero cb gives the index a callbacks array.
#define TESTMASTER_ROW_IDX(hex, cb) {true, 0x##hex, cb != 0, 0, 0, 0, nullptr, 0, 0, nullptr},
#define TESTMASTER_ROW_VAR(name, T, access, v)                                 \
    {false,        0,     false, CO_ACCESS_##access,      TESTMASTER_CODE_##T, \
     sizeof(name), &name, 1,     static_cast<int64_t>(v), nullptr},
// An array row passes the decayed array and the size of one element, so element i sits at data
// plus i times size. Its default is fixed at 0.
#define TESTMASTER_ROW_ARR(name, T, access, n)                                         \
    {false, 0, false,  CO_ACCESS_##access, TESTMASTER_CODE_##T, sizeof(name[0]), name, \
     n,     0, nullptr},
#define TESTMASTER_ROW_STR(name, access, cap, t) \
    {false, 0, false, CO_ACCESS_##access, CO_VISIBLE_STRING, cap, name, 1, 0, t},
const Row kRows[] = {TESTMASTER_TABLE(TESTMASTER_ROW_IDX, TESTMASTER_ROW_VAR, TESTMASTER_ROW_ARR,
                                      TESTMASTER_ROW_STR)};

#define TESTMASTER_COUNT_IDX(hex, cb) +1
#define TESTMASTER_COUNT_ONE(...) +1
#define TESTMASTER_COUNT_ARR(name, T, access, n) +n
#define TESTMASTER_COUNT_NONE(...)
// The counts come from the same table expansion as the rows. For example, one index with two
// variables and a four-element array gives kIndexes 1 and kSubEntries 6.
constexpr int kIndexes = 0 TESTMASTER_TABLE(TESTMASTER_COUNT_IDX, TESTMASTER_COUNT_NONE,
                                            TESTMASTER_COUNT_NONE, TESTMASTER_COUNT_NONE);
constexpr int kSubEntries = 0 TESTMASTER_TABLE(TESTMASTER_COUNT_NONE, TESTMASTER_COUNT_ONE,
                                               TESTMASTER_COUNT_ARR, TESTMASTER_COUNT_ONE);
// Keeps the index count equal to the length of TestMaster_objdict, so the ++entry in buildObjdict
// stays inside the array.
static_assert(kIndexes == TESTMASTER_INDEX_COUNT, "the master's dictionary has 185 indexes");

// The sub-entries of each index are contiguous here, in table order.
CO_SubIndexEntry subEntries[kSubEntries];
// Write callback slots; only indexes with a callbacks array point into it.
CO_WriteCallback callbackSlots[kSubEntries];

// Narrows the 64-bit default to the sub-entry's type. REAL32 converts from the integer, so a real
// default can only be whole. Any other type code is stored as one byte.
void storeNumber(void* var, uint8_t dataType, int64_t value) {
    switch (dataType) {
        case CO_INTEGER8:
            *static_cast<int8_t*>(var) = static_cast<int8_t>(value);
            break;
        case CO_INTEGER16:
            *static_cast<int16_t*>(var) = static_cast<int16_t>(value);
            break;
        case CO_INTEGER32:
            *static_cast<int32_t*>(var) = static_cast<int32_t>(value);
            break;
        case CO_UNSIGNED16:
            *static_cast<uint16_t*>(var) = static_cast<uint16_t>(value);
            break;
        case CO_UNSIGNED32:
            *static_cast<uint32_t*>(var) = static_cast<uint32_t>(value);
            break;
        case CO_REAL32:
            *static_cast<float*>(var) = static_cast<float>(value);
            break;
        default:
            *static_cast<uint8_t*>(var) = static_cast<uint8_t>(value);
            break;
    }
}

// Lays the sub-entries of every index out from the rows.
bool buildObjdict() {
    // Starts at -1 so the first index-start row pre-increments it to entry 0.
    int entry = -1;
    int sub = 0;
    for (const Row& row : kRows) {
        if (row.startsIndex) {
            CO_ObjdictEntry& e = TestMaster_objdict[++entry];
            e.index = row.index;
            e.subEntries = &subEntries[sub];
            e.subCount = 0;
            // The callback slots run parallel to subEntries, so callback k of this index belongs
            // to sub-entry k.
            e.callbacks = row.hasCallbacks ? &callbackSlots[sub] : nullptr;
            continue;
        }
        for (uint16_t i = 0; i < row.count; ++i, ++sub) {
            subEntries[sub] = {row.access, row.dataType, row.size,
                               static_cast<uint8_t*>(row.data) + size_t(i) * row.size};
            // subCount grows across every row up to the next index start. For example, a variable
            // row followed by a three-element array row gives 4.
            ++TestMaster_objdict[entry].subCount;
        }
    }
    return true;
}

}  // namespace

CO_ObjdictEntry TestMaster_objdict[TESTMASTER_INDEX_COUNT];
const uint16_t TestMaster_ObjdictSize = TESTMASTER_INDEX_COUNT;
const CO_QuickIndex TestMaster_firstIndex = {19, 20, 21, 37, 53, 69};
const CO_QuickIndex TestMaster_lastIndex = {19, 20, 36, 52, 68, 84};
uint8_t TestMaster_bDeviceNodeId = 0;
const uint8_t TestMaster_iam_a_slave = 0;
CO_PdoStatus TestMaster_PDO_status[CO_TPDO_COUNT];
CO_TimerHandle TestMaster_heartBeatTimers[TESTMASTER_HEARTBEAT_CONSUMERS] = {
    CO_TIMER_NONE, CO_TIMER_NONE, CO_TIMER_NONE, CO_TIMER_NONE};

// A linear scan over all indexes. On a miss it writes only errorCode and leaves *callbacks
// untouched, so both out-pointers must be non-null.
CO_ObjdictEntry* TestMaster_scanIndexOD(uint16_t index, uint32_t* errorCode,
                                        CO_WriteCallback** callbacks) {
    for (CO_ObjdictEntry& e : TestMaster_objdict) {
        if (e.index == index) {
            *callbacks = e.callbacks;
            *errorCode = CO_ABORT_NONE;
            return &e;
        }
    }
    *errorCode = CO_ABORT_NO_OBJECT;
    return nullptr;
}

uint32_t TestMaster_valueRangeTest(uint8_t dataType, const void* value) {
    // Only CO_VALUE_RANGE_U8 is checked, and it accepts nothing but 0. Every other type passes.
    if (dataType == CO_VALUE_RANGE_U8 && *static_cast<const uint8_t*>(value) != 0)
        return CO_ABORT_VALUE_RANGE;
    return CO_ABORT_NONE;
}

void TestMaster_loadDefaults() {
    for (const Row& row : kRows) {
        if (row.startsIndex) continue;
        if (row.dataType == CO_VISIBLE_STRING) {
            // Zeroing the whole buffer first means a text shorter than cap leaves the remaining
            // bytes zero.
            std::memset(row.data, 0, row.size);
            std::memcpy(row.data, row.text, std::min<size_t>(std::strlen(row.text), row.size));
            continue;
        }
        // Every element of an array row gets the same default.
        for (uint16_t i = 0; i < row.count; ++i)
            storeNumber(static_cast<uint8_t*>(row.data) + size_t(i) * row.size, row.dataType,
                        row.value);
    }
    // Clears every registered write callback, so callbacks set before a reload are dropped. The
    // entry records still point at these slots.
    for (CO_WriteCallback& slot : callbackSlots) slot = nullptr;
    TestMaster_bDeviceNodeId = 0;
    for (CO_PdoStatus& status : TestMaster_PDO_status) status = CO_PdoStatus{};
    for (CO_TimerHandle& timer : TestMaster_heartBeatTimers) timer = CO_TIMER_NONE;
}

// Points the node record at this file's globals and hooks. The record holds pointers only, so the
// dictionary variables stay defined here.
void TestMaster_bind(struct_CO_Data* d) {
    d->bDeviceNodeId = &TestMaster_bDeviceNodeId;
    d->objdict = TestMaster_objdict;
    d->PDO_status = TestMaster_PDO_status;
    d->firstIndex = &TestMaster_firstIndex;
    d->lastIndex = &TestMaster_lastIndex;
    d->ObjdictSize = &TestMaster_ObjdictSize;
    d->iam_a_slave = &TestMaster_iam_a_slave;
    d->valueRangeTest = TestMaster_valueRangeTest;
    d->initialisation = _initialisation;
    d->preOperational = _preOperational;
    d->operational = _operational;
    d->stopped = _stopped;
    d->consumerHeartbeatCount = &TestMaster_highestSubIndex_obj1016;
    d->consumerHeartbeatEntries = TestMaster_obj1016;
    d->consumerHeartbeatTimers = TestMaster_heartBeatTimers;
    d->producerHeartbeatTime = &TestMaster_obj1017;
    d->heartbeatError = _heartbeatError;
    d->nodeguardError = _nodeguardError;
    d->guardTime = &TestMaster_obj100C;
    d->lifeTimeFactor = &TestMaster_obj100D;
    d->cobIdSync = &TestMaster_obj1005;
    d->syncCyclePeriod = &TestMaster_obj1006;
    d->post_sync = _post_sync;
    d->post_TPDO = _post_TPDO;
    d->post_SlaveBootup = _post_SlaveBootup;
    d->post_SlaveStateChange = _post_SlaveStateChange;
    d->scanIndexOD = TestMaster_scanIndexOD;
    d->storeODSubIndex = _storeODSubIndex;
    d->errorHistorySize = 8;
    d->errorCount = &TestMaster_highestSubIndex_obj1003;
    d->errorHistory = TestMaster_obj1003;
    d->errorRegister = &TestMaster_obj1001;
    d->errorCobId = &TestMaster_obj1014;
    d->post_emcy = _post_emcy;
}

// The hooks installed by TestMaster_bind each do nothing. For example, the post_sync and post_TPDO
// calls made after each SYNC reach these empty bodies.
void _storeODSubIndex(struct_CO_Data*, uint16_t, uint8_t) {}
void _heartbeatError(struct_CO_Data*, uint8_t) {}
void _nodeguardError(struct_CO_Data*, uint8_t) {}
void _post_sync(struct_CO_Data*) {}
void _post_TPDO(struct_CO_Data*) {}
void _post_SlaveBootup(struct_CO_Data*, uint8_t) {}
void _post_SlaveStateChange(struct_CO_Data*, uint8_t, CO_NodeState) {}
void _post_emcy(struct_CO_Data*, uint8_t, uint16_t, uint8_t) {}

// Built in this order at start-up: entry records, defaults, the node record.
namespace {
// Namespace-scope objects in this file are initialized in definition order. The entry records are
// therefore laid out after the arrays above are defined, and the defaults are loaded only after
// that.
const bool objdictBuilt = buildObjdict();
const bool defaultsLoaded = (TestMaster_loadDefaults(), true);
}  // namespace

struct_CO_Data TestMaster_Data;

namespace {
// The bind runs after TestMaster_Data is defined above and after the dictionary and defaults are
// ready, so every pointer it stores refers to initialized data.
const bool dataBound = (TestMaster_bind(&TestMaster_Data), true);
}  // namespace

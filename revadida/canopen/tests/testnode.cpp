/*
 * Builds a small heap-backed object dictionary for a second stack node and binds a struct_CO_Data
 * record to it. The constructor first claims one of two global slots. It then describes the
 * objects as IndexSpec lists. build turns these into CO_ObjdictEntry arrays with separate storage
 * per sub-entry and records quick-index positions. bind then points the record's fields at that
 * storage and installs the hooks. The stack's scan function receives no node pointer, so each slot
 * gets its own template instance that finds its node through gSlots, and the hooks map a record
 * back to its node the same way. The destructor stops the node's services inside the critical
 * section before giving up the slot.
 */
#include "testnode.h"

#include <cstring>

namespace canopentest {

namespace {

// Live nodes by slot. The slot number is what each scan instance passes to TestNodeHooks::scan.
TestNode* gSlots[2] = {nullptr, nullptr};

template <int Slot>
CO_ObjdictEntry* scanSlot(uint16_t index, uint32_t* errorCode, CO_WriteCallback** callbacks);

// Accepts every written value (returns 0). noHook ignores every state change.
uint32_t noRangeTest(uint8_t, const void*) { return 0; }
void noHook(struct_CO_Data*) {}

}  // namespace

// Friend of TestNode so it can search entries_. of() finds the node whose record is d by comparing
// against each occupied slot, and returns null if none matches.
struct TestNodeHooks {
    static TestNode* of(struct_CO_Data* d) {
        for (TestNode* n : gSlots)
            if (n != nullptr && n->d() == d) return n;
        return nullptr;
    }
    // Searches entries_ in order. On a hit it clears errorCode and, only if the caller passed a
    // pointer, hands out that entry's callbacks array. On a miss it sets CO_ABORT_NO_OBJECT and
    // returns null without touching *callbacks.
    static CO_ObjdictEntry* scan(int slot, uint16_t index, uint32_t* errorCode,
                                 CO_WriteCallback** callbacks) {
        TestNode* n = gSlots[slot];
        for (CO_ObjdictEntry& e : n->entries_) {
            if (e.index == index) {
                *errorCode = 0;
                if (callbacks != nullptr) *callbacks = e.callbacks;
                return &e;
            }
        }
        *errorCode = CO_ABORT_NO_OBJECT;
        return nullptr;
    }
    // Each hook appends what it was told to the node's public vectors, where the tests read it.
    static void bootUp(struct_CO_Data* d, uint8_t node) { of(d)->bootUps.push_back(node); }
    static void heartbeatError(struct_CO_Data* d, uint8_t node) {
        of(d)->heartbeatErrors.push_back(node);
    }
    static void guardError(struct_CO_Data* d, uint8_t node) { of(d)->guardErrors.push_back(node); }
    // Only the error code is kept; the other arguments are ignored.
    static void emcy(struct_CO_Data* d, uint8_t, uint16_t code, uint8_t) {
        of(d)->emcyCodes.push_back(code);
    }
};

namespace {
template <int Slot>
CO_ObjdictEntry* scanSlot(uint16_t index, uint32_t* errorCode, CO_WriteCallback** callbacks) {
    return TestNodeHooks::scan(Slot, index, errorCode, callbacks);
}
// One scan function per slot; bind installs kScans[slot_].
const CO_ScanIndexFn kScans[2] = {scanSlot<0>, scanSlot<1>};
}  // namespace

TestNode::TestNode(uint8_t nodeId, bool slave, const DcfBlocks& dcf) {
    // Takes the first free slot, and the loop stops as soon as slot_ is set.
    for (int i = 0; i < 2 && slot_ < 0; ++i)
        if (gSlots[i] == nullptr) slot_ = i;
    gSlots[slot_] = this;

    const uint8_t RW = CO_ACCESS_RW;
    const uint8_t RO = CO_ACCESS_RO;
    // Each helper pairs a type with its byte size, so SubSpec sizes always match the declared
    // type.
    auto u8 = [](uint8_t access, uint64_t v) { return SubSpec{access, CO_UNSIGNED8, 1, v}; };
    auto u16 = [](uint8_t access, uint64_t v) { return SubSpec{access, CO_UNSIGNED16, 2, v}; };
    auto u32 = [](uint8_t access, uint64_t v) { return SubSpec{access, CO_UNSIGNED32, 4, v}; };
    auto str = [](uint8_t access, uint32_t cap) {
        return SubSpec{access, CO_VISIBLE_STRING, cap, 0};
    };
    // Sub 0 is the count and subs 1 to 8 the history, nine sub-entries in all, matching
    // errorHistorySize 8 in bind.
    std::vector<SubSpec> history{{RW, CO_VALUE_RANGE_U8, 1, 0}};
    for (int i = 0; i < 8; ++i) history.push_back(u32(RO, 0));
    // Count plus eight mapping entries, used for both 0x1600 and 0x1A00.
    std::vector<SubSpec> mapping{u8(RW, 0)};
    for (int i = 0; i < 8; ++i) mapping.push_back(u32(RW, 0));
    // The boolean asks build for a callbacks array. Objects are listed in ascending index order,
    // and each communication range is contiguous, so the first and last quick-index positions
    // bracket just that range.
    std::vector<IndexSpec> specs = {
        {0x1000, false, {u32(RO, 0x00020192)}},
        {0x1001, false, {u8(RO, 0)}},
        {0x1003, true, history},
        {0x1005, true, {u32(RW, 0x80)}},
        {0x1006, true, {u32(RW, 0)}},
        {kNameObject, false, {str(RO, kNameSize)}},
        {0x100C, false, {u16(RW, 0)}},
        {0x100D, false, {u8(RW, 0)}},
        {0x1014, false, {u32(RW, 0x80)}},
        {0x1016, false, {u8(RO, 4), u32(RW, 0), u32(RW, 0), u32(RW, 0), u32(RW, 0)}},
        {0x1017, true, {u16(RW, 0)}},
        {0x1018,
         false,
         {u8(RO, 4), u32(RO, 0x0000ABCD), u32(RO, 0x00001234), u32(RO, 0x00020003),
          u32(RO, 0x00C0FFEE)}},
        {0x1200, false, {u8(RO, 2), u32(RO, 0x600), u32(RO, 0x580)}},
        {0x1280, false, {u8(RO, 3), u32(RW, 0x600), u32(RW, 0x580), u8(RW, 0)}},
        {0x1400,
         false,
         {u8(RO, 6), u32(RW, 0x200), u8(RW, 0xFF), u16(RW, 0), u8(RW, 0), u16(RW, 0), u8(RW, 0)}},
        {0x1600, false, mapping},
        {0x1800,
         true,
         {u8(RO, 6), u32(RW, 0x180), u8(RW, 0xFF), u16(RW, 0), u8(RW, 0), u16(RW, 0), u8(RW, 0)}},
        {0x1A00, false, mapping},
    };
    // Sub 0 of 0x1F22 is the highest node id in the map, taken from rbegin because std::map is
    // sorted. After it comes one sub-entry per node from 1 up, sized to that node's block or 0 if
    // it has none. With blocks for nodes 2 and 5, sub 0 is 5 and subs 1 to 5 have sizes 0, size of
    // block 2, 0, 0, size of block 5.
    if (!dcf.empty()) {
        std::vector<SubSpec> blocks{u8(RO, uint64_t(dcf.rbegin()->first))};
        for (uint8_t n = 1; n <= dcf.rbegin()->first; ++n) {
            auto it = dcf.find(n);
            blocks.push_back(
                SubSpec{RO, 0x0F, it == dcf.end() ? 0 : uint32_t(it->second.size()), 0});
        }
        // Pushed before 0x2000 so the list stays in ascending index order.
        specs.push_back({0x1F22, false, blocks});
    }
    specs.push_back({0x2000, false, {u32(RW, 0)}});
    specs.push_back({0x2001, false, {u16(RW, 0)}});
    specs.push_back({0x2002, false, {u8(RW, 0)}});
    specs.push_back({kBigObject, false, {str(RW, kBigSize)}});
    specs.push_back({0x6041, false, {u16(RO, 0x0237)}});
    specs.push_back({0x6064, false, {SubSpec{RO, CO_INTEGER32, 4, 0}}});
    build(specs);

    // The blocks can only be copied once build has allocated storage of each sub-entry's size.
    for (const auto& [n, bytes] : dcf)
        std::memcpy(subEntry(0x1F22, n)->data, bytes.data(), bytes.size());
    // A name that fills its 64 bytes, without terminator.
    char* name = static_cast<char*>(subEntry(kNameObject, 0)->data);
    // Repeats A to Z across all 64 bytes, so byte 26 is 'A' again.
    for (uint32_t i = 0; i < kNameSize; ++i) name[i] = char('A' + i % 26);
    // Runs last because bind takes pointers into entries_ and into the sub-entry storage.
    bind(nodeId, slave);
}

// Inside the critical section it resets every SDO line and stops guarding, SYNC and PDO. It then
// deletes both LSS alarms, storing DelAlarm's result back into each handle. Only after that is the
// slot released.
TestNode::~TestNode() {
    EnterMutex();
    for (uint8_t i = 0; i < CO_SDO_LINE_COUNT; ++i) resetSDOline(&data_, i);
    lifeGuardStop(&data_);
    stopSYNC(&data_);
    PDOStop(&data_);
    data_.lss.messageTimer = DelAlarm(data_.lss.messageTimer);
    data_.lss.switchTimer = DelAlarm(data_.lss.switchTimer);
    LeaveMutex();
    gSlots[slot_] = nullptr;
}

// Returns null when the index is absent or subIndex is not below subCount. var() dereferences the
// result without checking.
CO_SubIndexEntry* TestNode::subEntry(uint16_t index, uint8_t subIndex) {
    for (CO_ObjdictEntry& e : entries_)
        if (e.index == index && subIndex < e.subCount) return &e.subEntries[subIndex];
    return nullptr;
}

void TestNode::build(const std::vector<IndexSpec>& specs) {
    struct Range {
        uint16_t CO_QuickIndex::*field;
        uint16_t low, high;
    };
    const Range ranges[] = {
        {&CO_QuickIndex::sdoServer, 0x1200, 0x127F}, {&CO_QuickIndex::sdoClient, 0x1280, 0x12FF},
        {&CO_QuickIndex::rpdoParam, 0x1400, 0x15FF}, {&CO_QuickIndex::rpdoMap, 0x1600, 0x17FF},
        {&CO_QuickIndex::tpdoParam, 0x1800, 0x19FF}, {&CO_QuickIndex::tpdoMap, 0x1A00, 0x1BFF},
    };
    // Reserves room for exactly one entry per spec.
    entries_.reserve(specs.size());
    for (const IndexSpec& object : specs) {
        // The quick index stores this position in entries_, not the object index.
        const uint16_t position = uint16_t(entries_.size());
        for (const Range& r : ranges) {
            if (object.index >= r.low && object.index <= r.high) {
                // Zero means the field is unset. In the specs built here, position 0 is 0x1000,
                // which lies outside every range.
                if (first_.*r.field == 0) first_.*r.field = position;
                last_.*r.field = position;
            }
        }
        // subs_ takes ownership of each array. Moving the unique_ptr there leaves the array in
        // place, so the pointer stored in the entry stays valid.
        auto subs = std::make_unique<CO_SubIndexEntry[]>(object.subs.size());
        for (size_t i = 0; i < object.subs.size(); ++i) {
            const SubSpec& s = object.subs[i];
            // Rounds the size up to whole 8-byte words and adds one spare word. A 64-byte name
            // gets 9 words (72 bytes), the 1000-byte string 126 words, and a 1-byte value 2 words.
            // make_unique value-initialises the words, so a string that fills its capacity is
            // still followed by zero bytes.
            storage_.push_back(std::make_unique<uint64_t[]>((s.size + 7) / 8 + 1));
            void* var = storage_.back().get();
            // Copies at most the first 8 bytes of the 64-bit value's representation. Strings have
            // value 0, so they start zeroed.
            std::memcpy(var, &s.value, s.size < 8 ? s.size : 8);
            subs[i] = CO_SubIndexEntry{s.access, s.dataType, s.size, var};
        }
        CO_WriteCallback* callbacks = nullptr;
        if (object.callbacks) {
            // One value-initialised callback slot per sub-entry.
            callbacks_.push_back(std::make_unique<CO_WriteCallback[]>(object.subs.size()));
            callbacks = callbacks_.back().get();
        }
        entries_.push_back(
            CO_ObjdictEntry{subs.get(), uint8_t(object.subs.size()), object.index, callbacks});
        subs_.push_back(std::move(subs));
    }
    // The record reads the entry count through ObjdictSize, which points here.
    size_ = uint16_t(entries_.size());
}

void TestNode::bind(uint8_t nodeId, bool slave) {
    struct_CO_Data* d = &data_;
    // The record holds pointers, so the node id and the slave flag live in members that outlast
    // bind.
    slaveByte_ = slave ? 1 : 0;
    d->bDeviceNodeId = &nodeIdByte_;
    d->objdict = entries_.data();
    d->PDO_status = pdoStatus_;
    d->firstIndex = &first_;
    d->lastIndex = &last_;
    d->ObjdictSize = &size_;
    d->iam_a_slave = &slaveByte_;
    d->valueRangeTest = noRangeTest;
    d->initialisation = noHook;
    d->preOperational = noHook;
    d->operational = noHook;
    d->stopped = noHook;
    d->consumerHeartbeatCount = &var<uint8_t>(0x1016, 0);
    d->consumerHeartbeatEntries = &var<uint32_t>(0x1016, 1);
    d->consumerHeartbeatTimers = heartbeatTimers_;
    d->producerHeartbeatTime = &var<uint16_t>(0x1017, 0);
    d->heartbeatError = TestNodeHooks::heartbeatError;
    d->nodeguardError = TestNodeHooks::guardError;
    d->guardTime = &var<uint16_t>(0x100C, 0);
    d->lifeTimeFactor = &var<uint8_t>(0x100D, 0);
    d->cobIdSync = &var<uint32_t>(0x1005, 0);
    d->syncCyclePeriod = &var<uint32_t>(0x1006, 0);
    d->post_SlaveBootup = TestNodeHooks::bootUp;
    // The scan function belonging to this node's slot.
    d->scanIndexOD = kScans[slot_];
    d->storeODSubIndex = nullptr;
    d->errorHistorySize = 8;
    d->errorCount = &var<uint8_t>(0x1003, 0);
    d->errorHistory = &var<uint32_t>(0x1003, 1);
    d->errorRegister = &var<uint8_t>(0x1001, 0);
    d->errorCobId = &var<uint32_t>(0x1014, 0);
    d->post_emcy = TestNodeHooks::emcy;
    // setNodeId acts on the stack, so it runs inside the critical section like any other stack
    // call.
    EnterMutex();
    setNodeId(d, nodeId);
    LeaveMutex();
}

}  // namespace canopentest

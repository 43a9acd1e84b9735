// A second node record for the service tests, with a small dictionary of its
// own: a joint (SDO server, heartbeat, guarding, LSS identity, one PDO of
// each kind, objects of every size class) or, with a concise DCF, a second
// master. Its hooks record what they are told.
//
// Threads: built and bound on the test thread; afterwards reached like the
// stack's own record (inside the critical section). At most two at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canopen.h"

namespace canopentest {

class TestNode {
public:
    // Concise DCF blocks by node id, for a node acting as configuring master.
    using DcfBlocks = std::map<uint8_t, std::vector<uint8_t>>;

    TestNode(uint8_t nodeId, bool slave, const DcfBlocks& dcf = {});
    ~TestNode();
    TestNode(const TestNode&) = delete;
    TestNode& operator=(const TestNode&) = delete;

    struct_CO_Data* d() { return &data_; }

    // The variable behind a sub-entry, typed (sizes are not checked).
    template <typename T>
    T& var(uint16_t index, uint8_t subIndex) {
        return *static_cast<T*>(subEntry(index, subIndex)->data);
    }
    CO_SubIndexEntry* subEntry(uint16_t index, uint8_t subIndex);

    // What the hooks were told.
    std::vector<uint8_t> bootUps;
    std::vector<uint8_t> heartbeatErrors;
    std::vector<uint8_t> guardErrors;
    std::vector<uint16_t> emcyCodes;

    static constexpr uint16_t kBigObject = 0x2003;   // 1000-byte string, rw
    static constexpr uint16_t kNameObject = 0x1008;  // 64-byte name, ro
    static constexpr uint32_t kBigSize = 1000;
    static constexpr uint32_t kNameSize = 64;

private:
    struct SubSpec {
        uint8_t access;
        uint8_t dataType;
        uint32_t size;
        uint64_t value;
    };
    struct IndexSpec {
        uint16_t index;
        bool callbacks;
        std::vector<SubSpec> subs;
    };
    void build(const std::vector<IndexSpec>& specs);
    void bind(uint8_t nodeId, bool slave);

    int slot_ = -1;
    struct_CO_Data data_;
    std::vector<CO_ObjdictEntry> entries_;
    std::vector<std::unique_ptr<CO_SubIndexEntry[]>> subs_;
    std::vector<std::unique_ptr<CO_WriteCallback[]>> callbacks_;
    std::vector<std::unique_ptr<uint64_t[]>> storage_;
    CO_QuickIndex first_{};
    CO_QuickIndex last_{};
    uint16_t size_ = 0;
    uint8_t nodeIdByte_ = 0;
    uint8_t slaveByte_ = 0;
    CO_PdoStatus pdoStatus_[CO_TPDO_COUNT];
    CO_TimerHandle heartbeatTimers_[CO_HEARTBEAT_CONSUMERS] = {-1, -1, -1, -1};

    friend struct TestNodeHooks;
};

}  // namespace canopentest

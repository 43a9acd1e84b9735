// Heartbeat, node guarding answers, SYNC and EMCY on the master's record:
// the node table kept from heartbeats and boot-ups, consumer supervision,
// the SYNC producer (including a period below one millisecond), and the
// EMCY error slots, register and history.
#include <gtest/gtest.h>

#include "servicefixture.h"

using namespace canopentest;

namespace {

// Holds what the stack's callbacks report during one test. SetUp replaces it with an empty record
// before each test, so counts never carry over.
struct Recorded {
    std::vector<uint8_t> bootUps, heartbeatErrors;
    std::vector<std::pair<uint8_t, uint16_t>> emcys;
};
// The callbacks installed in SetUp capture nothing, so they reach the record through this
// function-local static rather than through the fixture.
Recorded& recorded() {
    static Recorded r;
    return r;
}

class NmtServices : public ::testing::Test {
protected:
    void SetUp() override {
        recorded() = Recorded{};
        d()->post_SlaveBootup = [](struct_CO_Data*, uint8_t n) { recorded().bootUps.push_back(n); };
        d()->heartbeatError = [](struct_CO_Data*, uint8_t n) {
            recorded().heartbeatErrors.push_back(n);
        };
        d()->post_emcy = [](struct_CO_Data*, uint8_t n, uint16_t code, uint8_t) {
            recorded().emcys.emplace_back(n, code);
        };
        // Sets node-ID 127 and enters initialisation. The takeSent after it drops whatever that
        // start-up sent, so each test sees only its own frames.
        locked([&] {
            setNodeId(d(), 127);
            return setState(d(), CO_STATE_INITIALISATION);
        });
        h.takeSent();
    }
    struct_CO_Data* d() { return h.d(); }

    template <typename T>
    uint32_t set(uint16_t index, uint8_t sub, T value) {
        return writeEntry(d(), index, sub, value);
    }

    StackHarness h;
};

// One parameter case: the frame fed in, the node whose table entry it should set, the state
// expected there, and whether a boot-up callback is expected.
struct Heard {
    CO_CanFrame frame;
    uint8_t node;
    CO_NodeState state;
    bool bootUp;
};

class NodeTable : public NmtServices, public ::testing::WithParamInterface<Heard> {};

TEST_P(NodeTable, HeartbeatOrGuardAnswerSetsTheNodesState) {
    h.feed(GetParam().frame);
    EXPECT_EQ(getNodeState(d(), GetParam().node), GetParam().state);
    EXPECT_EQ(recorded().bootUps.size(), GetParam().bootUp ? 1u : 0u);
}

// The node is the COB-ID minus 0x700: 0x705 is node 5, 0x710 is node 16 and 0x70A is node 10. With
// 0x85 the top toggle bit is masked off, leaving operational 0x05. Only the 0x00 boot-up case
// reaches post_SlaveBootup.
INSTANTIATE_TEST_SUITE_P(
    Frames, NodeTable,
    ::testing::Values(Heard{makeFrame(0x705, {0x05}), 5, CO_STATE_OPERATIONAL, false},
                      Heard{makeFrame(0x705, {0x85}), 5, CO_STATE_OPERATIONAL, false},
                      Heard{makeFrame(0x710, {0x7F}), 16, CO_STATE_PRE_OPERATIONAL, false},
                      Heard{makeFrame(0x70A, {0x00}), 10, CO_STATE_INITIALISATION, true}));

// Remote frames on 0x77F ask node 127, this record, for its state. The answers carry
// pre-operational 0x7F with the top bit flipping on each reply: 0x7F, then 0xFF.
TEST_F(NmtServices, GuardRequestIsAnsweredWithAlternatingToggle) {
    h.feed(0x77F, {}, 1);
    h.feed(0x77F, {}, 1);
    h.feed(0x705, {}, 1);  // another node's request: not ours to answer
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x77F, {0x7F}), makeFrame(0x77F, {0xFF})}));
}

TEST_F(NmtServices, ConsumerReportsAMissingHeartbeatOnce) {
    // The consumer entry 0x000503E8 watches node 5 with 0x03E8 = 1000 ms. After the heartbeat at
    // time 0 the node is still operational at 999 ms and disconnected at 1000 ms.
    ASSERT_EQ(set<uint32_t>(0x1016, 1, 0x000503E8), 0u);
    ASSERT_EQ(set<uint16_t>(0x1017, 0, 0), 0u);  // restarts heartbeat with the new entry
    h.feed(0x705, {0x05});
    h.advance(999);
    EXPECT_EQ(getNodeState(d(), 5), CO_STATE_OPERATIONAL);
    h.advance(1);
    EXPECT_EQ(getNodeState(d(), 5), CO_STATE_DISCONNECTED);
    // Three more silent seconds add no second report. A new heartbeat re-arms supervision, and the
    // next full second of silence reports node 5 again.
    h.advance(3000);
    EXPECT_EQ(recorded().heartbeatErrors, std::vector<uint8_t>{5});
    h.feed(0x705, {0x05});
    h.advance(1000);
    EXPECT_EQ(recorded().heartbeatErrors, (std::vector<uint8_t>{5, 5}));
}

TEST_F(NmtServices, ProducerSendsTheOwnStateEachPeriod) {
    // A producer time of 100 ms gives three frames in 300 ms, each carrying node 127's
    // pre-operational state. Writing 0 then stops production.
    ASSERT_EQ(set<uint16_t>(0x1017, 0, 100), 0u);
    h.advance(300);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x77F, {0x7F}), makeFrame(0x77F, {0x7F}),
                                         makeFrame(0x77F, {0x7F})}));
    ASSERT_EQ(set<uint16_t>(0x1017, 0, 0), 0u);
    h.advance(300);
    EXPECT_TRUE(h.takeSent().empty());
}

TEST_F(NmtServices, SyncProducerSendsEachPeriod) {
    // The period of 10000 µs is 10 ms, and 0x40000080 sets the producer bit with COB-ID 0x80. So
    // 50 ms yields five empty SYNC frames.
    ASSERT_EQ(set<uint32_t>(0x1006, 0, 10000), 0u);
    ASSERT_EQ(set<uint32_t>(0x1005, 0, 0x40000080), 0u);
    h.advance(50);
    const auto sent = h.takeSent();
    ASSERT_EQ(sent.size(), 5u);
    for (const CO_CanFrame& f : sent) EXPECT_TRUE(framesAre({f}, {makeFrame(0x080, {})}));
}

TEST_F(NmtServices, SubMillisecondSyncFiresOnceAndReleasesItsAlarm) {
    // At 500 µs the period is below the 1 ms tick. The test expects one frame in the first
    // millisecond and syncTimer released afterwards.
    ASSERT_EQ(set<uint32_t>(0x1006, 0, 500), 0u);
    ASSERT_EQ(set<uint32_t>(0x1005, 0, 0x40000080), 0u);
    h.advance(1);
    EXPECT_EQ(h.takeSent().size(), 1u);
    EXPECT_EQ(d()->syncTimer, CO_TIMER_NONE);
    // An SDO transfer now owns the freed row; restarting SYNC must not touch it.
    uint32_t size = 1;
    uint8_t node = 5;
    // Makes node 5 the server of client entry 0x1280, so readNetworkDict can start a transfer,
    // which takes a timer row.
    locked([&] { return _setODentry(d(), 0x1280, 3, &node, &size, 0, 0); });
    ASSERT_EQ(locked([&] { return readNetworkDict(d(), 5, 0x1000, 0, 0, 0); }), 0);
    // Writing period 0 reruns the SYNC set-up. The transfer's 3000 ms time-out must still fire
    // afterwards, which the abort command byte 0x80 shows.
    ASSERT_EQ(set<uint32_t>(0x1006, 0, 0), 0u);
    h.takeSent();
    h.advance(3000);
    const auto sent = h.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[0], 0x80);  // the transfer still timed out
}

TEST_F(NmtServices, EmcyProducerKeepsSlotsRegisterAndHistory) {
    // Each new error sends an EMCY frame on 0xFF with the code low byte first and the error
    // register next. Register bits OR together, so 0x01 | 0x04 = 0x05. The repeated 0x2310 sends
    // nothing.
    EXPECT_EQ(locked([&] { return EMCY_setError(d(), 0x1000, 0x01, 0x0012); }), 0);
    EXPECT_EQ(locked([&] { return EMCY_setError(d(), 0x2310, 0x04, 0); }), 0);
    EXPECT_EQ(locked([&] { return EMCY_setError(d(), 0x2310, 0x04, 0); }), 0);  // already active
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0xFF, {0x00, 0x10, 0x01, 0, 0, 0, 0, 0}),
                                         makeFrame(0xFF, {0x10, 0x23, 0x05, 0, 0, 0, 0, 0})}));
    EXPECT_EQ(TestMaster_obj1001, 0x05);
    // The history lists the newest error first. Each entry keeps the additional info in its upper
    // 16 bits above the code, so 0x0012 over 0x1000 gives 0x00121000.
    EXPECT_EQ(TestMaster_highestSubIndex_obj1003, 2);
    EXPECT_EQ(TestMaster_obj1003[0], 0x00002310u);
    EXPECT_EQ(TestMaster_obj1003[1], 0x00121000u);

    // Recovering 0x1000 clears only its bit 0x01, and 0x2310 is still active, so no frame goes
    // out. Clearing the last error sends an all-zero EMCY and brings errorState back to 0.
    locked([&] {
        EMCY_errorRecovered(d(), 0x1000);
        return 0;
    });
    EXPECT_EQ(TestMaster_obj1001, 0x04);
    EXPECT_TRUE(h.takeSent().empty());
    locked([&] {
        EMCY_errorRecovered(d(), 0x2310);
        return 0;
    });
    EXPECT_EQ(TestMaster_obj1001, 0x00);
    EXPECT_EQ(d()->errorState, 0);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0xFF, {0, 0, 0, 0, 0, 0, 0, 0})}));

    // Sub-index 0 of 0x1003 accepts only 0, and writing 0 empties the history.
    EXPECT_EQ(set<uint8_t>(0x1003, 0, 1), CO_ABORT_VALUE_RANGE);
    EXPECT_EQ(set<uint8_t>(0x1003, 0, 0), 0u);
    EXPECT_EQ(TestMaster_obj1003[0], 0u);
    EXPECT_EQ(TestMaster_obj1003[1], 0u);
}

TEST_F(NmtServices, EmcyHistoryKeepsTheNewestEightAndSlotsRunOut) {
    // Codes 1 to 8 take every error slot, so code 9 is refused with 1. The history then shows the
    // newest code 8 at [0] and the oldest, 1, at [7].
    for (uint16_t code = 1; code <= 8; ++code)
        EXPECT_EQ(locked([&] { return EMCY_setError(d(), code, 0x01, 0); }), 0);
    EXPECT_EQ(locked([&] { return EMCY_setError(d(), 9, 0x01, 0); }), 1);  // no free slot
    EXPECT_EQ(TestMaster_highestSubIndex_obj1003, 8);
    EXPECT_EQ(TestMaster_obj1003[0], 8u);
    EXPECT_EQ(TestMaster_obj1003[7], 1u);
}

TEST_F(NmtServices, EmcyConsumerTakesOnlyFullFrames) {
    // Node 5's 8-byte EMCY reaches post_emcy with its code, while node 6's 6-byte frame is
    // dropped.
    h.feed(0x085, {0x10, 0x23, 0x04, 0, 0, 0, 0, 0});
    h.feed(0x086, {0x10, 0x23, 0x04, 0, 0, 0});
    EXPECT_EQ(recorded().emcys, (std::vector<std::pair<uint8_t, uint16_t>>{{5, 0x2310}}));
}

TEST_F(NmtServices, SendEmcyCarriesUpToFiveBytes) {
    // A length of 2 copies two extra bytes, and 7 is cut to five bytes, filling the 8-byte frame.
    // A null buffer gives five zero bytes and a full 8-byte frame.
    const uint8_t extra[] = {1, 2, 3, 4, 5, 6, 7};
    locked([&] { return sendEMCY(d(), 0x5000, 0x80, extra, 2); });
    locked([&] { return sendEMCY(d(), 0x5000, 0x80, extra, 7); });
    locked([&] { return sendEMCY(d(), 0x5000, 0x80, nullptr, 2); });
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0xFF, {0x00, 0x50, 0x80, 1, 2}),
                                         makeFrame(0xFF, {0x00, 0x50, 0x80, 1, 2, 3, 4, 5}),
                                         makeFrame(0xFF, {0x00, 0x50, 0x80, 0, 0, 0, 0, 0})}));
}

}  // namespace

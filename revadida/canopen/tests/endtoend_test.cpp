// Two node records in one process joined by a loop-back bus: the master and
// a joint. SDO transfers of every kind both ways, heartbeat against its
// consumer, node guarding, LSS master against slave, and the concise DCF
// walk. The scripted-frame tests beside this one keep a mistake made on both
// sides from confirming itself here.
#include <gtest/gtest.h>

#include "loopbus.h"
#include "servicefixture.h"
#include "testnode.h"

using namespace canopentest;

namespace {

// Collects the node ids passed to the master's heartbeatError callback. The callback assigned
// below is a capture-less lambda, so it records into this function-local static, and the test
// clears it before use.
std::vector<uint8_t>& lostNodes() {
    static std::vector<uint8_t> nodes;
    return nodes;
}
// Same as lostNodes but for the nodeguardError callback, kept apart so the heartbeat and guarding
// tests never see each other's reports.
std::vector<uint8_t>& guardLost() {
    static std::vector<uint8_t> nodes;
    return nodes;
}

// Joins the master record of the StackHarness (node 127) and a TestNode joint (node 5) on one
// LoopBus. Because bus.call carries frames until the bus is quiet, a whole SDO or LSS exchange
// finishes inside a single call, so results are read right after it without moving the clock.
class EndToEnd : public ::testing::Test {
protected:
    // Both records are attached before their state changes so each sees the other's boot-up frame.
    // The log is emptied last so that a test inspects only the frames of its own steps.
    void SetUp() override {
        bus.attach(master());
        bus.attach(joint.d());
        bus.call(master(), [&] {
            setNodeId(master(), 127);
            return setState(master(), CO_STATE_INITIALISATION);
        });
        bus.call(joint.d(), [&] { return setState(joint.d(), CO_STATE_INITIALISATION); });
        // Points the master's first SDO client (0x1280) at the joint: requests go out on 0x605 and
        // answers come back on 0x585.
        pointClient(master(), 0x1280, 5);
        bus.takeLog();
    }

    struct_CO_Data* master() { return h.d(); }

    // Fills sub-indexes 1 to 3 of an SDO client parameter record: request COB-ID 0x600 + node,
    // answer COB-ID 0x580 + node, then the server node id. For node 127 these are 0x67F and 0x5FF.
    // size is passed by pointer, so it is set again before each write, and only the last write's
    // result is returned.
    void pointClient(struct_CO_Data* d, uint16_t index, uint8_t node) {
        uint32_t request = 0x600u + node;
        uint32_t answer = 0x580u + node;
        uint32_t size = 4;
        bus.call(d, [&] {
            _setODentry(d, index, 1, &request, &size, 0, 0);
            size = 4;
            _setODentry(d, index, 2, &answer, &size, 0, 0);
            size = 1;
            return _setODentry(d, index, 3, &node, &size, 0, 0);
        });
    }

    // A complete download then upload by the client of `from` to node `to`.
    void writeThenRead(struct_CO_Data* from, uint8_t to, uint16_t index, const Bytes& value,
                       uint8_t block) {
        // A start result of 0 only means the transfer began. If it did not begin, the ASSERT
        // leaves this helper early and skips the checks that would then run on stale state.
        ASSERT_EQ(bus.call(from,
                           [&] {
                               return writeNetworkDict(from, to, index, 0, uint32_t(value.size()),
                                                       0, value.data(), block);
                           }),
                  0);
        uint32_t code = 0;
        // CO_SDO_FINISHED is expected at once because bus.call carried every frame of the transfer
        // before returning.
        EXPECT_EQ(bus.call(from, [&] { return getWriteResultNetworkDict(from, to, &code); }),
                  CO_SDO_FINISHED);
        Bytes got;
        readBack(from, to, index, block, &got);
        EXPECT_EQ(got, value);
    }

    // Reads sub-index 0 of index from node `to` into got. The buffer starts at 2000 bytes, which
    // bounds what can be read. size goes in as that capacity and comes back as the length
    // received, and got is then cut to that length.
    void readBack(struct_CO_Data* from, uint8_t to, uint16_t index, uint8_t block, Bytes* got) {
        ASSERT_EQ(bus.call(from, [&] { return readNetworkDict(from, to, index, 0, 0, block); }), 0);
        got->assign(2000, 0);
        uint32_t size = uint32_t(got->size());
        uint32_t code = 0;
        EXPECT_EQ(
            bus.call(from,
                     [&] { return getReadResultNetworkDict(from, to, got->data(), &size, &code); }),
            CO_SDO_FINISHED);
        got->resize(size);
    }

    // Declaration order matters: the LoopBus is built last, after the StackHarness whose clock it
    // drives. It is therefore destroyed first, which removes its process-wide send hook before the
    // records go.
    StackHarness h;
    TestNode joint{5, true};
    LoopBus bus{h};
};

// One SDO case. name becomes the test name. block 1 asks for a block transfer; 0 leaves an
// expedited or segmented one, chosen by size.
struct Transfer {
    const char* name;
    uint16_t index;
    size_t size;
    uint8_t block;
};

class EndToEndSdo : public EndToEnd, public ::testing::WithParamInterface<Transfer> {};

TEST_P(EndToEndSdo, MasterWritesAndReadsBackTheJointsObject) {
    const Transfer& t = GetParam();
    Bytes value(t.size);
    // The letters repeat every 26 bytes. In a 1000-byte value, a segment delivered out of place or
    // twice therefore changes the data read back.
    for (size_t i = 0; i < value.size(); ++i) value[i] = uint8_t('a' + i % 26);
    writeThenRead(master(), 5, t.index, value, t.block);
}

// Two and four bytes fit an expedited transfer. Five or more need segments, so those cases use the
// joint's large object. The block variants cover both the small and the large object.
INSTANTIATE_TEST_SUITE_P(Kinds, EndToEndSdo,
                         ::testing::Values(Transfer{"Expedited2", 0x2001, 2, 0},
                                           Transfer{"Expedited4", 0x2000, 4, 0},
                                           Transfer{"Segmented5", TestNode::kBigObject, 5, 0},
                                           Transfer{"Segmented20", TestNode::kBigObject, 20, 0},
                                           Transfer{"Segmented1000", TestNode::kBigObject, 1000, 0},
                                           Transfer{"Block4", 0x2000, 4, 1},
                                           Transfer{"Block20", TestNode::kBigObject, 20, 1},
                                           Transfer{"Block1000", TestNode::kBigObject, 1000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, SixtyFourByteNameReadsWhole) {
    // Both transfer kinds must return every byte of the joint's name object, compared with the
    // data it stores.
    for (uint8_t block : {0, 1}) {
        Bytes got;
        readBack(master(), 5, TestNode::kNameObject, block, &got);
        ASSERT_EQ(got.size(), TestNode::kNameSize);
        EXPECT_EQ(0, std::memcmp(got.data(), joint.subEntry(TestNode::kNameObject, 0)->data, 64));
    }
}

TEST_F(EndToEnd, JointReadsAndWritesTheMastersDictionary) {
    // The joint's own first client is pointed at the master (0x67F out, 0x5FF in), so this test
    // runs the client and server roles the other way round.
    pointClient(joint.d(), 0x1280, 127);
    Bytes name;
    for (uint8_t block : {0, 1}) {
        readBack(joint.d(), 127, 0x1008, block, &name);
        EXPECT_EQ(std::string(name.begin(), name.end()), "Quorlen Servo Driver");
    }
    writeThenRead(joint.d(), 127, 0x6040, {0x0F, 0x00}, 0);
    writeThenRead(joint.d(), 127, 0x607A, {1, 2, 3, 4}, 1);
    // The four bytes 1, 2, 3, 4 land in the master's Target_position as a little-endian 32-bit
    // value, 0x04030201.
    EXPECT_EQ(Target_position, 0x04030201);
}

TEST_F(EndToEnd, HeartbeatKeepsTheConsumerCurrentUntilItStops) {
    joint.heartbeatErrors.clear();
    h.d()->heartbeatError = [](struct_CO_Data*, uint8_t node) { lostNodes().push_back(node); };
    lostNodes().clear();
    // Consumer entry for 0x1016: node 5 in bits 16 to 23 and 250 ms in the low 16 bits, giving
    // 0x000500FA.
    uint32_t consumer = (5u << 16) | 250;
    uint32_t size = 4;
    uint16_t period = 100;
    bus.call(master(), [&] { return _setODentry(master(), 0x1016, 1, &consumer, &size, 0, 0); });
    bus.call(master(), [&] {
        OnHeartbeatProducerUpdate(master(), nullptr, 0);  // re-arms the consumers
        return 0;
    });
    // size becomes 2 because the producer time in 0x1017 is a 16-bit value.
    size = 2;
    bus.call(joint.d(), [&] { return _setODentry(joint.d(), 0x1017, 0, &period, &size, 0, 0); });
    bus.call(joint.d(), [&] { return setState(joint.d(), CO_STATE_OPERATIONAL); });
    // A 100 ms producer against a 250 ms consumer time must keep node 5 operational in the
    // master's table for a second, with no loss report.
    bus.advance(1000);
    EXPECT_EQ(getNodeState(master(), 5), CO_STATE_OPERATIONAL);
    EXPECT_TRUE(lostNodes().empty());
    // A producer time of 0 stops the joint's heartbeat.
    period = 0;
    bus.call(joint.d(), [&] { return _setODentry(joint.d(), 0x1017, 0, &period, &size, 0, 0); });
    // The last heartbeat came at most 100 ms before the producer stopped.
    bus.advance(150);
    EXPECT_TRUE(lostNodes().empty());
    // By 250 ms after the stop, at least 250 ms have passed since the last heartbeat. The consumer
    // time has then run out, so node 5 is reported once and marked disconnected.
    bus.advance(100);
    EXPECT_EQ(getNodeState(master(), 5), CO_STATE_DISCONNECTED);
    EXPECT_EQ(lostNodes(), std::vector<uint8_t>{5});
}

TEST_F(EndToEnd, GuardingFindsASilentNodeAfterLifeTime) {
    guardLost().clear();
    h.d()->nodeguardError = [](struct_CO_Data*, uint8_t node) { guardLost().push_back(node); };
    // The remote request makes the joint answer with its state. After boot-up that state is
    // pre-operational, which the master records.
    bus.call(master(), [&] { return masterRequestNodeState(master(), 5); });
    EXPECT_EQ(getNodeState(master(), 5), CO_STATE_PRE_OPERATIONAL);
    // A 100 ms guard time with life-time factor 3 gives a 300 ms life time, which the detach step
    // below relies on.
    uint16_t guardMs = 100;
    uint8_t factor = 3;
    uint32_t size = 2;
    bus.call(master(), [&] { return _setODentry(master(), 0x100C, 0, &guardMs, &size, 0, 0); });
    size = 1;
    bus.call(master(), [&] { return _setODentry(master(), 0x100D, 0, &factor, &size, 0, 0); });
    bus.call(master(), [&] {
        OnNodeGuardUpdate(master(), nullptr, 0);
        return 0;
    });
    // Discards earlier frames so that only the answers of the guarding period are counted.
    bus.takeLog();
    bus.advance(1000);
    // Guard requests every 100 ms, each answered with the toggle alternating.
    std::vector<uint8_t> answers;
    for (const CO_CanFrame& f : bus.takeLog())
        if (f.cobId == 0x705 && f.rtr == 0) answers.push_back(f.data[0]);
    // Ten request periods fit in 1000 ms. Only nine answers are demanded so the count does not
    // depend on when the first request falls.
    ASSERT_GE(answers.size(), 9u);
    for (size_t i = 1; i < answers.size(); ++i)
        EXPECT_EQ(answers[i] & 0x80, (answers[i - 1] & 0x80) ^ 0x80);
    EXPECT_TRUE(guardLost().empty());
    // With the joint detached, no answer comes back. 300 ms of silence is still within the life
    // time, and the error appears only within the next 100 ms.
    bus.detach(joint.d());
    bus.advance(300);
    EXPECT_TRUE(guardLost().empty());
    bus.advance(100);
    EXPECT_EQ(guardLost(), std::vector<uint8_t>{5});
    EXPECT_EQ(getNodeState(master(), 5), CO_STATE_DISCONNECTED);
}

TEST_F(EndToEnd, LssMasterConfiguresTheSlave) {
    // LSS runs in pre-operational and stopped.
    uint8_t mode = 1;
    // Global mode switch (command 0x04) to configuration. It gets no answer, so the slave's mode
    // is checked directly.
    bus.call(master(), [&] { return configNetworkNode(master(), 0x04, &mode, nullptr, nullptr); });
    EXPECT_EQ(joint.d()->lss.mode, 1);

    uint32_t dat1 = 0;
    uint8_t dat2 = 0;
    bus.call(master(),
             [&] { return configNetworkNode(master(), 0x5A, nullptr, nullptr, nullptr); });
    // Result 1 means the answer arrived. dat1 holds the vendor id here (0x5A) and the serial
    // number next (0x5D); both match the identity used for the selective switch below.
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x5A, &dat1, &dat2), 1);
    EXPECT_EQ(dat1, 0x0000ABCDu);
    bus.call(master(),
             [&] { return configNetworkNode(master(), 0x5D, nullptr, nullptr, nullptr); });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x5D, &dat1, &dat2), 1);
    EXPECT_EQ(dat1, 0x00C0FFEEu);

    uint8_t id = 9;
    // Node-id 9 is accepted: the answer's error code in dat1 is 0, and the slave holds the new id.
    bus.call(master(), [&] { return configNetworkNode(master(), 0x11, &id, nullptr, nullptr); });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x11, &dat1, &dat2), 1);
    EXPECT_EQ(dat1, 0u);
    EXPECT_EQ(joint.d()->lss.nodeId, 9);

    uint8_t selector = 0;
    bus.call(master(),
             [&] { return configNetworkNode(master(), 0x13, &selector, "250K", nullptr); });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x13, &dat1, &dat2), 1);
    EXPECT_STREQ(joint.d()->lss.bitRate, "250K");

    id = 200;  // outside 1..127: the slave answers error 1
    bus.call(master(), [&] { return configNetworkNode(master(), 0x11, &id, nullptr, nullptr); });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x11, &dat1, &dat2), 1);
    EXPECT_EQ(dat1, 1u);

    // Back to waiting, then the selective switch with the joint's identity.
    mode = 0;
    bus.call(master(), [&] { return configNetworkNode(master(), 0x04, &mode, nullptr, nullptr); });
    EXPECT_EQ(joint.d()->lss.mode, 0);
    // Vendor, product, revision and serial of the joint, sent by commands 0x40 to 0x43. The slave
    // answers only after the fourth, so only 0x43 is checked, and the joint ends in configuration
    // mode.
    const uint32_t identity[] = {0xABCD, 0x1234, 0x20003, 0xC0FFEE};
    for (uint8_t i = 0; i < 4; ++i)
        bus.call(master(), [&] {
            return configNetworkNode(master(), uint8_t(0x40 + i), &identity[i], nullptr, nullptr);
        });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x43, &dat1, &dat2), 1);
    EXPECT_EQ(joint.d()->lss.mode, 1);

    // Identification with bounds around the revision and serial number.
    const uint32_t bounds[] = {0xABCD, 0x1234, 0x20000, 0x20010, 0xC0FF00, 0xC0FFFF};
    // Commands 0x46 to 0x4B send the vendor, the product, then low and high bounds for revision
    // and serial. 0x20003 and 0xC0FFEE lie inside those bounds, so the joint answers and 0x4B
    // completes.
    for (uint8_t i = 0; i < 6; ++i)
        bus.call(master(), [&] {
            return configNetworkNode(master(), uint8_t(0x46 + i), &bounds[i], nullptr, nullptr);
        });
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x4B, &dat1, &dat2), 1);
}

TEST_F(EndToEnd, LssRequestWithoutAnswerTimesOut) {
    // With the joint detached, nothing answers any request.
    bus.detach(joint.d());
    uint32_t dat1 = 0;
    uint8_t dat2 = 0;
    bus.call(master(),
             [&] { return configNetworkNode(master(), 0x5E, nullptr, nullptr, nullptr); });
    // Result 3 means still waiting. At 999 ms the request is pending; at exactly 1000 ms it
    // becomes 2, timed out, and the message timer is released.
    bus.advance(999);
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x5E, &dat1, &dat2), 3);
    bus.advance(1);
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x5E, &dat1, &dat2), 2);
    EXPECT_EQ(master()->lss.messageTimer, CO_TIMER_NONE);
    // For 0x4C the silence is itself the outcome: after the full 1000 ms the request ends with
    // result 1, not 2, and dat1 1.
    bus.call(master(),
             [&] { return configNetworkNode(master(), 0x4C, nullptr, nullptr, nullptr); });
    bus.advance(1000);
    EXPECT_EQ(getConfigResultNetworkNode(master(), 0x4C, &dat1, &dat2), 1);
    EXPECT_EQ(dat1, 1u);
}

// A concise DCF entry: index, subindex, size, data.
void addDcfEntry(Bytes* block, uint16_t index, uint8_t sub, const Bytes& data) {
    // Little-endian layout: 2 bytes index, 1 byte sub-index, 4 bytes size, then the data. For
    // 0x2002 with {0x42} this gives 02 20 00 01 00 00 00 42.
    block->push_back(uint8_t(index));
    block->push_back(uint8_t(index >> 8));
    block->push_back(sub);
    const Bytes size = le32(uint32_t(data.size()));
    block->insert(block->end(), size.begin(), size.end());
    block->insert(block->end(), data.begin(), data.end());
}

Bytes dcfBlock(std::initializer_list<std::pair<uint16_t, Bytes>> entries) {
    // The block starts with the entry count as a 32-bit little-endian value, and every entry uses
    // sub-index 0.
    Bytes block = le32(uint32_t(entries.size()));
    for (const auto& [index, data] : entries) addDcfEntry(&block, index, 0, data);
    return block;
}

// A configuring master (a record with 0x1F22) and the joint it configures.
class DcfWalk : public ::testing::Test {
protected:
    void start(const Bytes& block) {
        // The configurator is node 1 and holds the block for node 5. It is built per test because
        // each test's block differs.
        configurator = std::make_unique<TestNode>(1, false, TestNode::DcfBlocks{{5, block}});
        bus.attach(configurator->d());
        bus.attach(joint.d());
        bus.call(configurator->d(),
                 [&] { return setState(configurator->d(), CO_STATE_INITIALISATION); });
        bus.call(joint.d(), [&] { return setState(joint.d(), CO_STATE_INITIALISATION); });
        // The master's table shows node 5 in initialisation only once the joint's boot-up frame
        // has crossed the bus.
        ASSERT_EQ(getNodeState(configurator->d(), 5), CO_STATE_INITIALISATION);  // boot-up seen
        bus.takeLog();
    }
    // Returns check_and_start_node's result after the bus went quiet, so any DCF walk and the
    // start command have already finished. The result is 2 when a block was walked and 1 when the
    // node is started without one.
    uint8_t checkAndStart() {
        return bus.call(configurator->d(),
                        [&] { return check_and_start_node(configurator->d(), 5); });
    }
    // Command bytes of the SDO requests the configurator sent.
    std::vector<uint8_t> requests() {
        // 0x605 carries SDO requests to node 5; the first data byte is the command specifier.
        std::vector<uint8_t> out;
        for (const CO_CanFrame& f : bus.takeLog())
            if (f.cobId == 0x605) out.push_back(f.data[0]);
        return out;
    }

    StackHarness h;
    TestNode joint{5, true};
    std::unique_ptr<TestNode> configurator;
    LoopBus bus{h};
};

TEST_F(DcfWalk, RewritesDifferingObjectsThenStartsTheNode) {
    start(dcfBlock({{0x2000, le32(0xDEADBEEF)}, {0x2002, {0x42}}}));
    // 0x2000 is read first (0x40) and differs. From then on the walk writes each entry without
    // reading it: 0x23 for four bytes, then 0x2F for one byte.
    EXPECT_EQ(checkAndStart(), 2);
    EXPECT_EQ(joint.var<uint32_t>(0x2000, 0), 0xDEADBEEFu);
    EXPECT_EQ(joint.var<uint8_t>(0x2002, 0), 0x42);
    EXPECT_EQ(requests(), (std::vector<uint8_t>{0x40, 0x23, 0x2F}));  // verify, then write both
    EXPECT_EQ(joint.d()->nodeState, CO_STATE_OPERATIONAL);
    EXPECT_EQ(getNodeState(configurator->d(), 5), CO_STATE_OPERATIONAL);
    EXPECT_EQ(configurator->d()->nodeState, CO_STATE_OPERATIONAL);
    // dcfState 0 means the walk has ended.
    EXPECT_EQ(configurator->d()->dcfState, 0);

    // Already configured: verification only.
    EXPECT_EQ(checkAndStart(), 2);
    // With both values now equal, each entry is only read: two uploads and no writes.
    EXPECT_EQ(requests(), (std::vector<uint8_t>{0x40, 0x40}));
    EXPECT_EQ(configurator->d()->dcfState, 0);
}

TEST_F(DcfWalk, ValueLongerThanFourBytesCannotBeVerified) {
    // A value longer than four bytes is not verified. Although the joint holds different data ('y'
    // against 'x'), the walk stops: node 5 is marked as not answering, the walk state is cleared
    // and every SDO line is freed.
    start(dcfBlock({{TestNode::kBigObject, Bytes(10, 'x')}}));
    Bytes text(10, 'y');
    std::memcpy(joint.subEntry(TestNode::kBigObject, 0)->data, text.data(), text.size());
    EXPECT_EQ(checkAndStart(), 2);
    EXPECT_EQ(getNodeState(configurator->d(), 5), CO_STATE_NO_ANSWER);
    EXPECT_EQ(configurator->d()->dcfState, 0);
    for (const CO_SdoLine& line : configurator->d()->sdoLines) EXPECT_EQ(line.state, CO_SDO_FREE);
}

TEST_F(DcfWalk, BlockClaimingMoreDataThanItHoldsIsNotWalked) {
    // Byte 7 is the low byte of the entry's size field, after 4 bytes of count, 2 of index and 1
    // of sub-index. The entry now claims 255 bytes while only 4 follow, so the check returns 1 and
    // sends no SDO request.
    Bytes block = dcfBlock({{0x2000, le32(7)}});
    block[7] = 0xFF;  // size field of the entry: far beyond the block
    start(block);
    EXPECT_EQ(checkAndStart(), 1);
    EXPECT_TRUE(requests().empty());
}

TEST(DcfOnTheMaster, NodeIsStartedAtOnceWithoutConciseDcf) {
    // Without a LoopBus, the master's frames are only collected by the harness. With no concise
    // DCF for node 5, the call returns 1, at once sends NMT start (0x01) for node 5, and records
    // the node as operational.
    StackHarness h;
    locked([&] {
        setNodeId(h.d(), 127);
        return setState(h.d(), CO_STATE_INITIALISATION);
    });
    h.takeSent();
    EXPECT_EQ(locked([&] { return check_and_start_node(h.d(), 5); }), 1);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x000, {0x01, 0x05})}));
    EXPECT_EQ(getNodeState(h.d(), 5), CO_STATE_OPERATIONAL);
}

}  // namespace

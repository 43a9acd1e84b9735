// Dispatch routing by function code, the node's state machine with the
// frames and service switches each change makes, setNodeId moving the default
// COB-IDs, the NMT master operations and the node table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servicestubs.h"
#include "stackharness.h"

using canopentest::makeFrame;
using canopentest::serviceCalls;
using canopentest::StackHarness;
using Calls = std::vector<std::string>;

namespace {

// Compares two frame lists in order with canopentest::sameFrame. Lists of different lengths fail
// at once.
bool sameFrames(const std::vector<CO_CanFrame>& got, const std::vector<CO_CanFrame>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (!canopentest::sameFrame(got[i], want[i])) return false;
    return true;
}

// serviceCalls() outlives each fixture, so SetUp empties it before every test.
class Stack : public ::testing::Test {
protected:
    void SetUp() override { serviceCalls().clear(); }
    // The joint library's bring-up, without the timer thread.
    void bringUp() {
        // Sets node id 127, then goes through initialisation to operational. Afterwards the frames
        // sent and the service calls made on the way are thrown away, so a test sees only what its
        // own step causes.
        setNodeId(h.d(), 127);
        setState(h.d(), CO_STATE_INITIALISATION);
        setState(h.d(), CO_STATE_OPERATIONAL);
        h.takeSent();
        serviceCalls().clear();
    }
    StackHarness h;
};

struct RouteCase {
    const char* name;
    CO_NodeState state;  // the master's state when the frame comes
    CO_CanFrame frame;
    const char* service;  // nullptr: dropped
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// Each row probes the edge of a COB-ID range together with the state that enables or blocks it.
// For example, 0x180 and 0x57F both reach proceedPDO when operational, but 0x285 in
// pre-operational does not. An SDO request at 0x67F runs in pre-operational and is dropped in
// stopped. A zero-length 0x705 frame is dropped unless it carries makeFrame's third argument, as
// the guard request does. Ids from 0x680 to 0x6FF, and from 0x800 up, reach nothing.
const RouteCase kRoutes[] = {
    {"nmt_command_to_master", CO_STATE_OPERATIONAL, makeFrame(0x000, {0x01, 0x00}), nullptr},
    {"sync", CO_STATE_OPERATIONAL, makeFrame(0x080, {}), "proceedSYNC"},
    {"emcy", CO_STATE_OPERATIONAL, makeFrame(0x085, {0, 0, 0, 0, 0, 0, 0, 0}), "proceedEMCY"},
    {"time_stamp_range", CO_STATE_OPERATIONAL, makeFrame(0x100, {1}), nullptr},
    {"time_stamp_range_end", CO_STATE_OPERATIONAL, makeFrame(0x17F, {1}), nullptr},
    {"first_pdo", CO_STATE_OPERATIONAL, makeFrame(0x180, {1}), "proceedPDO"},
    {"last_pdo", CO_STATE_OPERATIONAL, makeFrame(0x57F, {1}), "proceedPDO"},
    {"pdo_pre_operational", CO_STATE_PRE_OPERATIONAL, makeFrame(0x285, {1}), nullptr},
    {"sdo_answer", CO_STATE_OPERATIONAL, makeFrame(0x585, {0x60}), "proceedSDO"},
    {"sdo_request", CO_STATE_PRE_OPERATIONAL, makeFrame(0x67F, {0x40}), "proceedSDO"},
    {"sdo_stopped", CO_STATE_STOPPED, makeFrame(0x67F, {0x40}), nullptr},
    {"range_680", CO_STATE_OPERATIONAL, makeFrame(0x680, {1}), nullptr},
    {"range_6ff", CO_STATE_OPERATIONAL, makeFrame(0x6FF, {1}), nullptr},
    {"heartbeat", CO_STATE_OPERATIONAL, makeFrame(0x705, {0x05}), "proceedNODE_GUARD"},
    {"heartbeat_without_state", CO_STATE_OPERATIONAL, makeFrame(0x705, {}), nullptr},
    {"guard_request", CO_STATE_OPERATIONAL, makeFrame(0x77F, {}, 1), "proceedNODE_GUARD"},
    {"heartbeat_stopped", CO_STATE_STOPPED, makeFrame(0x705, {0x05}), "proceedNODE_GUARD"},
    {"lss_answer_pre_operational", CO_STATE_PRE_OPERATIONAL, makeFrame(0x7E4, {0x11}),
     "proceedLSS_Master"},
    {"lss_answer_operational", CO_STATE_OPERATIONAL, makeFrame(0x7E4, {0x11}), nullptr},
    {"lss_request_to_master", CO_STATE_PRE_OPERATIONAL, makeFrame(0x7E5, {0x04}), nullptr},
    {"id_0x800", CO_STATE_OPERATIONAL, makeFrame(0x800, {1}), nullptr},
    {"id_0xFFFF", CO_STATE_OPERATIONAL, makeFrame(0xFFFF, {1}), nullptr},
};

class Routing : public Stack, public ::testing::WithParamInterface<RouteCase> {};

// Feeds one frame and expects exactly the named service or none. Dispatch itself must send no
// frame in reply.
TEST_P(Routing, FrameReachesItsServiceOnlyWhileItRuns) {
    const RouteCase& c = GetParam();
    bringUp();
    if (c.state != CO_STATE_OPERATIONAL) setState(h.d(), c.state);
    // The state change just made calls services and can send frames, such as the reset broadcast
    // on entering pre-operational, so both logs are cleared again before the frame goes in.
    serviceCalls().clear();
    h.takeSent();
    h.feed(c.frame);
    EXPECT_EQ(serviceCalls(), c.service ? Calls{c.service} : Calls{});
    EXPECT_TRUE(h.takeSent().empty());
}

INSTANTIATE_TEST_SUITE_P(ByCobId, Routing, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

// Lengths above 8 are dropped before routing, both 9 and 255, for a heartbeat and an SDO answer
// alike.
TEST_F(Stack, OverlongFrameNeverReachesAService) {
    bringUp();
    CO_CanFrame frame = makeFrame(0x705, {0x05});
    frame.len = 9;
    h.feed(frame);
    frame.cobId = 0x585;
    frame.len = 255;
    h.feed(frame);
    EXPECT_TRUE(serviceCalls().empty());
}

// Bring-up sends the boot-up first, at 0x700 + 127 = 0x77F with byte 0. It then broadcasts
// reset-node (0x81) to node 0, which addresses every node.
TEST_F(Stack, BringUpSendsBootUpAndResetAndSwitchesServices) {
    setNodeId(h.d(), 127);
    EXPECT_EQ(setState(h.d(), CO_STATE_INITIALISATION), CO_STATE_PRE_OPERATIONAL);
    EXPECT_TRUE(
        sameFrames(h.takeSent(), {makeFrame(0x77F, {0x00}), makeFrame(0x000, {0x81, 0x00})}));
    // Initialisation switches nothing on; leaving it starts the services of
    // pre-operational in the order LSS, SDO, SYNC, life guard, EMCY.
    EXPECT_EQ(serviceCalls(), (Calls{"startLSS", "startSYNC", "lifeGuardInit", "emergencyInit"}));
    serviceCalls().clear();

    // Setting the state the node is already in sends nothing and switches nothing.
    EXPECT_EQ(setState(h.d(), CO_STATE_PRE_OPERATIONAL), CO_STATE_PRE_OPERATIONAL);
    EXPECT_TRUE(h.takeSent().empty());
    EXPECT_TRUE(serviceCalls().empty());

    EXPECT_EQ(setState(h.d(), CO_STATE_OPERATIONAL), CO_STATE_OPERATIONAL);
    // Entering operational stops LSS and starts the PDOs.
    EXPECT_EQ(serviceCalls(), (Calls{"stopLSS", "PDOInit"}));
    EXPECT_TRUE(h.takeSent().empty());
    EXPECT_EQ(getState(h.d()), CO_STATE_OPERATIONAL);
}

struct TransitionCase {
    const char* name;
    CO_NodeState target;
    uint8_t result;
    Calls calls;
    bool resetBroadcast;
};

void PrintTo(const TransitionCase& c, std::ostream* os) { *os << c.name; }

// The result is what setState returns: the state reached, or 0xFF when the target is refused, as
// disconnected and no-answer are. Only entering pre-operational broadcasts the reset.
const TransitionCase kFromOperational[] = {
    {"to_stopped",
     CO_STATE_STOPPED,
     0x04,
     {"startLSS", "resetSDO", "stopSYNC", "emergencyStop", "PDOStop"},
     false},
    {"to_pre_operational", CO_STATE_PRE_OPERATIONAL, 0x7F, {"startLSS", "PDOStop"}, true},
    {"to_same", CO_STATE_OPERATIONAL, 0x05, {}, false},
    {"to_disconnected", CO_STATE_DISCONNECTED, 0xFF, {}, false},
    {"to_no_answer", CO_STATE_NO_ANSWER, 0xFF, {}, false},
};

class FromOperational : public Stack, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(FromOperational, SwitchesServicesAndSends) {
    const TransitionCase& c = GetParam();
    bringUp();
    EXPECT_EQ(setState(h.d(), c.target), c.result);
    EXPECT_EQ(serviceCalls(), c.calls);
    const auto sent = h.takeSent();
    if (c.resetBroadcast)
        EXPECT_TRUE(sameFrames(sent, {makeFrame(0x000, {0x81, 0x00})}));
    else
        EXPECT_TRUE(sent.empty());
}

INSTANTIATE_TEST_SUITE_P(States, FromOperational, ::testing::ValuesIn(kFromOperational),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stack, StoppedAndOperationalAreRefusedDuringInitialisation) {
    // A node in initialisation only exists inside setState; reach it directly.
    h.d()->nodeState = CO_STATE_INITIALISATION;
    // Both targets are refused with 0xFF, the state stays initialisation, and no service is
    // touched.
    EXPECT_EQ(setState(h.d(), CO_STATE_OPERATIONAL), 0xFF);
    EXPECT_EQ(setState(h.d(), CO_STATE_STOPPED), 0xFF);
    EXPECT_EQ(getState(h.d()), CO_STATE_INITIALISATION);
    EXPECT_TRUE(serviceCalls().empty());
}

// Re-initialising from operational repeats the boot-up and the reset broadcast of the first
// bring-up.
TEST_F(Stack, ReinitialisationSendsBootUpOfTheOwnId) {
    bringUp();
    EXPECT_EQ(setState(h.d(), CO_STATE_INITIALISATION), CO_STATE_PRE_OPERATIONAL);
    EXPECT_TRUE(
        sameFrames(h.takeSent(), {makeFrame(0x77F, {0x00}), makeFrame(0x000, {0x81, 0x00})}));
}

// With every send failing (0xFF), setState still reaches pre-operational. masterSendNMTstateChange
// passes the send failure back to its caller.
TEST_F(Stack, RefusedSendsDoNotStopTheStateChange) {
    h.setSendResult(0xFF);
    setNodeId(h.d(), 127);
    EXPECT_EQ(setState(h.d(), CO_STATE_INITIALISATION), CO_STATE_PRE_OPERATIONAL);
    EXPECT_EQ(masterSendNMTstateChange(h.d(), 5, CO_NMT_START_NODE), 0xFF);
}

// Reads a 32-bit COB-ID without access checks, and fails the test if the read itself is refused.
uint32_t cob(struct_CO_Data* d, uint16_t index, uint8_t subIndex) {
    uint32_t value = 0;
    uint32_t size = 4;
    uint8_t type = 0;
    EXPECT_EQ(_getODentry(d, index, subIndex, &value, &size, &type, 0, 0), 0u);
    return value;
}

void setCob(struct_CO_Data* d, uint16_t index, uint8_t subIndex, uint32_t value) {
    uint32_t size = 4;
    ASSERT_EQ(_setODentry(d, index, subIndex, &value, &size, 0, 0), 0u);
}

struct CobIdCase {
    uint16_t index;
    uint8_t subIndex;
    uint32_t atStart;
    uint32_t after127;
};

// Every COB-ID that follows the node id, and a few that do not.
const CobIdCase kCobIds[] = {
    {0x1200, 1, 0x600, 0x67F}, {0x1200, 2, 0x580, 0x5FF}, {0x1400, 1, 0x200, 0x27F},
    {0x1401, 1, 0x300, 0x37F}, {0x1402, 1, 0x400, 0x47F}, {0x1403, 1, 0x500, 0x57F},
    {0x1800, 1, 0x180, 0x1FF}, {0x1801, 1, 0x280, 0x2FF}, {0x1802, 1, 0x380, 0x3FF},
    {0x1803, 1, 0x480, 0x4FF}, {0x1014, 0, 0x80, 0xFF},   {0x1280, 1, 0x600, 0x600},
    {0x1280, 2, 0x580, 0x580}, {0x1404, 1, 0, 0},         {0x1804, 1, 0, 0},
    {0x1005, 0, 0x80, 0x80},
};

// At start the defaults carry node id 0, e.g. 0x600. Setting 127 adds it to every COB-ID that
// follows the id: 0x600 becomes 0x67F, 0x180 becomes 0x1FF, and 0x80 becomes 0xFF. The 0x1280
// entries, the PDO slots holding 0, and 0x1005 stay as they are.
TEST_F(Stack, SetNodeIdMovesDefaultCobIds) {
    for (const CobIdCase& c : kCobIds)
        EXPECT_EQ(cob(h.d(), c.index, c.subIndex), c.atStart) << std::hex << c.index;
    setNodeId(h.d(), 127);
    EXPECT_EQ(getNodeId(h.d()), 127);
    // The new id is also copied into the dictionary variable and the LSS record.
    EXPECT_EQ(TestMaster_bDeviceNodeId, 127);
    EXPECT_EQ(h.d()->lss.nodeId, 127);
    for (const CobIdCase& c : kCobIds)
        EXPECT_EQ(cob(h.d(), c.index, c.subIndex), c.after127) << std::hex << c.index;
}

// Only a COB-ID equal to its base plus the old id moves. 0x590 is not 0x580 + 5, so it stays,
// while 0x605 becomes 0x67F.
TEST_F(Stack, SetNodeIdMovesOnlyCobIdsOfTheOldId) {
    setNodeId(h.d(), 5);
    setCob(h.d(), 0x1200, 2, 0x590);  // no longer 0x580 + 5
    setNodeId(h.d(), 127);
    EXPECT_EQ(cob(h.d(), 0x1200, 1), 0x67Fu);
    EXPECT_EQ(cob(h.d(), 0x1200, 2), 0x590u);
}

// The ids 0, 0x80 and 0xFE are ignored: the id stays 10 and 0x1200:1 stays 0x60A.
TEST_F(Stack, SetNodeIdIgnoresInvalidIds) {
    setNodeId(h.d(), 10);
    for (uint8_t id : {uint8_t{0}, uint8_t{0x80}, uint8_t{0xFE}}) {
        setNodeId(h.d(), id);
        EXPECT_EQ(getNodeId(h.d()), 10);
        EXPECT_EQ(cob(h.d(), 0x1200, 1), 0x60Au);
    }
}

// 0xFF is accepted as the id but moves nothing. The next set then rewrites every id-following
// COB-ID from its base, so even the custom 0x223 becomes 0x203.
TEST_F(Stack, UnconfiguredIdMovesEveryCobIdOnTheNextSet) {
    setNodeId(h.d(), 0xFF);
    EXPECT_EQ(getNodeId(h.d()), 0xFF);
    EXPECT_EQ(cob(h.d(), 0x1200, 1), 0x600u);
    setCob(h.d(), 0x1400, 1, 0x223);
    setNodeId(h.d(), 3);
    EXPECT_EQ(cob(h.d(), 0x1400, 1), 0x203u);
    EXPECT_EQ(cob(h.d(), 0x1200, 2), 0x583u);
}

// Each command goes out on COB-ID 0 with the bytes {command, node}, node 0 included. Node guarding
// of node 5 goes to 0x705 as a zero-length frame carrying makeFrame's third argument.
TEST_F(Stack, NmtCommandFrames) {
    const struct {
        uint8_t node, command;
    } commands[] = {{5, 0x01}, {0, 0x02}, {127, 0x80}, {1, 0x81}, {9, 0x82}};
    for (const auto& c : commands) EXPECT_EQ(masterSendNMTstateChange(h.d(), c.node, c.command), 0);
    const auto sent = h.takeSent();
    ASSERT_EQ(sent.size(), 5u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(canopentest::sameFrame(
            sent[i], makeFrame(0x000, {commands[i].command, commands[i].node})));
    EXPECT_EQ(masterSendNMTnodeguard(h.d(), 5), 0);
    EXPECT_TRUE(sameFrames(h.takeSent(), {makeFrame(0x705, {}, 1)}));
}

// Requesting a node's state sends the guard frame and sets that node's entry to CO_STATE_NO_ANSWER
// until an answer arrives; the other entries keep their values.
TEST_F(Stack, NodeTableRequestsAndBounds) {
    // Filling the table with operational makes the reset of one entry visible.
    for (auto& entry : h.d()->nodeTable) entry = CO_STATE_OPERATIONAL;
    EXPECT_EQ(masterRequestNodeState(h.d(), 5), 0);
    EXPECT_EQ(getNodeState(h.d(), 5), CO_STATE_NO_ANSWER);
    EXPECT_EQ(getNodeState(h.d(), 6), CO_STATE_OPERATIONAL);
    EXPECT_TRUE(sameFrames(h.takeSent(), {makeFrame(0x705, {}, 1)}));

    // Ids with bit 7 set lie outside the table: nothing written, 0x0F read.
    masterRequestNodeState(h.d(), 0x85);
    // Marks entry 5 so that reading 0x85 shows it does not alias entry 5.
    h.d()->nodeTable[5] = CO_STATE_STOPPED;
    EXPECT_EQ(getNodeState(h.d(), 0x85), CO_STATE_NO_ANSWER);
    EXPECT_EQ(getNodeState(h.d(), 0xFF), CO_STATE_NO_ANSWER);
    EXPECT_EQ(getNodeState(h.d(), 5), CO_STATE_STOPPED);
    h.takeSent();

    // Node 0 resets all 128 entries and sends a single guard frame to 0x700.
    EXPECT_EQ(masterRequestNodeState(h.d(), 0), 0);
    for (uint8_t id = 0; id < 128; ++id) EXPECT_EQ(getNodeState(h.d(), id), CO_STATE_NO_ANSWER);
    EXPECT_TRUE(sameFrames(h.takeSent(), {makeFrame(0x700, {}, 1)}));
}

// The NMT slave side, with a record that says it is a slave.
const uint8_t kSlave = 1;

struct SlaveCase {
    const char* name;
    CO_NodeState from;
    CO_CanFrame frame;
    CO_NodeState to;
};

void PrintTo(const SlaveCase& c, std::ostream* os) { *os << c.name; }

// The slave is node 0x0A. Commands addressed to node 0 or 0x0A act, while one for 0x0B is ignored.
// An unknown command or a one-byte frame leaves the state as it was.
const SlaveCase kSlaveCases[] = {
    {"start_from_pre_operational", CO_STATE_PRE_OPERATIONAL, makeFrame(0x000, {0x01, 0x00}),
     CO_STATE_OPERATIONAL},
    {"start_addressed", CO_STATE_STOPPED, makeFrame(0x000, {0x01, 0x0A}), CO_STATE_OPERATIONAL},
    {"start_other_node", CO_STATE_PRE_OPERATIONAL, makeFrame(0x000, {0x01, 0x0B}),
     CO_STATE_PRE_OPERATIONAL},
    {"stop_from_operational", CO_STATE_OPERATIONAL, makeFrame(0x000, {0x02, 0x00}),
     CO_STATE_STOPPED},
    {"pre_operational_from_stopped", CO_STATE_STOPPED, makeFrame(0x000, {0x80, 0x00}),
     CO_STATE_PRE_OPERATIONAL},
    {"pre_operational_from_pre_operational", CO_STATE_PRE_OPERATIONAL,
     makeFrame(0x000, {0x80, 0x00}), CO_STATE_PRE_OPERATIONAL},
    {"reset_node", CO_STATE_OPERATIONAL, makeFrame(0x000, {0x81, 0x00}), CO_STATE_PRE_OPERATIONAL},
    {"unknown_command", CO_STATE_OPERATIONAL, makeFrame(0x000, {0x55, 0x00}), CO_STATE_OPERATIONAL},
    {"too_short", CO_STATE_OPERATIONAL, makeFrame(0x000, {0x02}), CO_STATE_OPERATIONAL},
};

class SlaveNmt : public Stack, public ::testing::WithParamInterface<SlaveCase> {};

// Pointing iam_a_slave at a non-zero byte makes the stack act as a slave. Initialisation followed
// by c.from puts it in the starting state.
TEST_P(SlaveNmt, CommandsMoveTheSlave) {
    const SlaveCase& c = GetParam();
    h.d()->iam_a_slave = &kSlave;
    setNodeId(h.d(), 0x0A);
    setState(h.d(), CO_STATE_INITIALISATION);
    setState(h.d(), c.from);
    h.takeSent();
    h.feed(c.frame);
    EXPECT_EQ(getState(h.d()), c.to);
}

INSTANTIATE_TEST_SUITE_P(Commands, SlaveNmt, ::testing::ValuesIn(kSlaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reset communication (0x82) addressed to 0x0A takes the slave back to pre-operational and
// rewrites the id-following COB-IDs from their bases, so the custom 0x321 becomes 0x20A.
TEST_F(Stack, SlaveResetCommunicationRestoresDefaultCobIds) {
    h.d()->iam_a_slave = &kSlave;
    setNodeId(h.d(), 0x0A);
    setState(h.d(), CO_STATE_INITIALISATION);
    h.takeSent();
    setCob(h.d(), 0x1400, 1, 0x321);
    h.feed(0x000, {0x82, 0x0A});
    EXPECT_EQ(getState(h.d()), CO_STATE_PRE_OPERATIONAL);
    EXPECT_EQ(cob(h.d(), 0x1400, 1), 0x20Au);
    // A slave sends its boot-up and no reset broadcast.
    EXPECT_TRUE(sameFrames(h.takeSent(), {makeFrame(0x70A, {0x00})}));
}

// With id 0xFF the boot-up is skipped, yet the call still returns 0.
TEST_F(Stack, UnconfiguredSlaveSendsNoBootUp) {
    setNodeId(h.d(), 0xFF);
    EXPECT_EQ(slaveSendBootUp(h.d()), 0);
    EXPECT_TRUE(h.takeSent().empty());
}

}  // namespace

// CiA 301 behaviour of one joint, driven frame by frame with a fake clock: NMT and boot-up, node
// guarding, heartbeat, SDO (expedited and segmented with their exact bytes, every abort), PDO
// mapping rules, TPDO on SYNC and on the event timer, store and restore, reset node.
#include <gtest/gtest.h>

#include <cstring>

#include "jointharness.h"

namespace simjoint {
namespace {

using Bytes = std::vector<uint8_t>;

// Only the first length bytes count; anything after length in data is ignored.
Bytes bytesOf(const JointFrame& f) { return Bytes(f.data, f.data + f.length); }

// A node-guarding request: a remote frame of length 1 on 0x700 + node.
JointFrame remoteFrame(uint32_t id) {
    JointFrame f;
    f.id = id;
    f.remote = true;
    f.length = 1;
    return f;
}

// Building the harness powers the joint on, which records exactly one boot-up frame (id 0x701, one
// zero byte) and leaves the joint pre-operational.
TEST(SimJointNmt, BootsUpPreOperationalWithBootUpFrame) {
    JointHarness h;
    ASSERT_EQ(h.sent().size(), 1u);
    EXPECT_EQ(h.sent()[0].id, 0x701u);
    EXPECT_EQ(bytesOf(h.sent()[0]), Bytes{0x00});
    EXPECT_EQ(h.joint().nmtState(), NmtState::PreOperational);
}

// NMT command byte, addressed node (0 means all nodes), the state expected afterwards, and whether
// a boot-up frame follows.
struct NmtCase {
    uint8_t command;
    uint8_t address;
    NmtState expected;
    bool bootUp;
};

class SimJointNmtCommand : public ::testing::TestWithParam<NmtCase> {};

TEST_P(SimJointNmtCommand, ChangesStateAndBootsUpOnResets) {
    const NmtCase c = GetParam();
    JointHarness h;
    h.nmt(0x01, 1);  // operational first, so every command is a change
    h.take();
    h.nmt(c.command, c.address);
    EXPECT_EQ(h.joint().nmtState(), c.expected);
    // Only the two resets, 0x81 and 0x82, send a new boot-up frame on 0x701.
    EXPECT_EQ(h.framesWithId(0x701).size(), c.bootUp ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimJointNmtCommand,
    ::testing::Values(NmtCase{0x02, 1, NmtState::Stopped, false},
                      NmtCase{0x80, 1, NmtState::PreOperational, false},
                      NmtCase{0x81, 1, NmtState::PreOperational, true},
                      NmtCase{0x82, 1, NmtState::PreOperational, true},
                      NmtCase{0x02, 0, NmtState::Stopped, false},      // node 0: all nodes
                      NmtCase{0x02, 5, NmtState::Operational, false},  // another node
                      NmtCase{0x01, 1, NmtState::Operational, false}));

// Each guarding answer has the NMT state in bits 0 to 6 and a toggle in bit 7 that starts at 0 and
// flips each time. Pre-operational gives 0x7F, 0xFF, 0x7F, then operational with toggle 1 gives
// 0x85. After reset communication the answer is 0x7F again.
TEST(SimJointGuarding, AnswersWithStateAndAlternatingToggleFromZero) {
    JointHarness h;
    h.take();
    std::vector<uint8_t> answers;
    for (int i = 0; i < 3; ++i) {
        h.send(remoteFrame(0x701));
        answers.push_back(h.take().at(0).data[0]);
    }
    h.nmt(0x01, 1);
    h.send(remoteFrame(0x701));
    answers.push_back(h.take().at(0).data[0]);
    h.nmt(0x82, 1);  // reset communication restarts the toggle
    h.take();
    h.send(remoteFrame(0x701));
    answers.push_back(h.take().at(0).data[0]);
    EXPECT_EQ(answers, (Bytes{0x7F, 0xFF, 0x7F, 0x85, 0x7F}));
}

// 0x1017 is 16 bits, hence size 2. 100 ms gives ten beats in 1000 ms, each 0x7F for
// pre-operational, and 0 stops production.
TEST(SimJointHeartbeat, ProducesAtTheConfiguredPeriodWithTheState) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x1017, 0, 100, 2), 0u);
    h.take();
    h.advanceMs(1000);
    const auto beats = h.framesWithId(0x701);
    EXPECT_EQ(beats.size(), 10u);
    for (const auto& b : beats) EXPECT_EQ(bytesOf(b), Bytes{0x7F});
    ASSERT_EQ(h.downloadU32(0x1017, 0, 0, 2), 0u);
    h.take();
    h.advanceMs(500);
    EXPECT_TRUE(h.framesWithId(0x701).empty());
}

TEST(SimJointHeartbeat, ConsumerFaultsWhenAWatchedNodeFallsSilent) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x1016, 1, 0x007F0064), 0u);  // node 127, 100 ms
    h.advanceMs(500);
    EXPECT_EQ(h.readInt(0x603F, 0), 0) << "not watched before its first heartbeat";
    for (int i = 0; i < 5; ++i) {
        // 0x77F is the heartbeat id of node 127, and the byte 0x05 is the operational state.
        h.sendData(0x77F, {0x05});
        h.advanceMs(90);
    }
    EXPECT_EQ(h.readInt(0x603F, 0), 0);
    // Here the last heartbeat is 90 ms old; after 20 ms more it is 110 ms old, past the 100 ms
    // consumer time, so one emergency goes out on 0x81 (0x80 + node 1) and 0x603F reads 0x8130.
    h.take();
    h.advanceMs(20);
    EXPECT_EQ(h.framesWithId(0x81).size(), 1u);
    EXPECT_EQ(h.readInt(0x603F, 0), 0x8130);
}

// A guard time of 50 ms and life factor 3 give a 150 ms lifetime, counted only from the first
// guarding request. Requests every 140 ms keep the joint content. 160 ms after the last one,
// 0x603F reads 0x8130.
TEST(SimJointGuarding, LifeGuardingFaultsWhenRequestsStop) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x100C, 0, 50, 2), 0u);
    ASSERT_EQ(h.downloadU32(0x100D, 0, 3, 1), 0u);
    h.advanceMs(500);
    EXPECT_EQ(h.readInt(0x603F, 0), 0) << "guarding has not started";
    for (int i = 0; i < 5; ++i) {
        h.send(remoteFrame(0x701));
        h.advanceMs(140);
    }
    EXPECT_EQ(h.readInt(0x603F, 0), 0);
    h.advanceMs(20);
    EXPECT_EQ(h.readInt(0x603F, 0), 0x8130);
}

// The object to upload and the whole eight-byte answer expected.
struct UploadCase {
    uint16_t index;
    uint8_t sub;
    Bytes response;
};

class SimJointExpeditedUpload : public ::testing::TestWithParam<UploadCase> {};

// 0x43, 0x4B and 0x4F answer four, two and one data bytes; the index and subindex are echoed in
// bytes 1 to 3.
TEST_P(SimJointExpeditedUpload, AnswersWithSizeBitAndExactSize) {
    const UploadCase c = GetParam();
    JointHarness h;
    uint8_t rq[8] = {0x40, uint8_t(c.index), uint8_t(c.index >> 8), c.sub};
    uint8_t rs[8];
    ASSERT_TRUE(h.request(rq, rs));
    EXPECT_EQ(Bytes(rs, rs + 8), c.response);
}

// e.g. 0x1000 reads 0x00020192, the status word 0x6041 reads 0x0250, and 0x6072 reads 0x0BB8 =
// 3000.
INSTANTIATE_TEST_SUITE_P(
    Table, SimJointExpeditedUpload,
    ::testing::Values(UploadCase{0x1000, 0, {0x43, 0x00, 0x10, 0x00, 0x92, 0x01, 0x02, 0x00}},
                      UploadCase{0x1018, 0, {0x4F, 0x18, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00}},
                      UploadCase{0x6041, 0, {0x4B, 0x41, 0x60, 0x00, 0x50, 0x02, 0x00, 0x00}},
                      UploadCase{0x6072, 0, {0x4B, 0x72, 0x60, 0x00, 0xB8, 0x0B, 0x00, 0x00}},
                      UploadCase{0x6091, 1, {0x43, 0x91, 0x60, 0x01, 0x00, 0x00, 0x65, 0x00}},
                      UploadCase{0x2141, 0, {0x43, 0x41, 0x21, 0x00, 0x00, 0x00, 0x48, 0x41}},
                      UploadCase{0x2016, 2, {0x4F, 0x16, 0x20, 0x02, 0x55, 0x00, 0x00, 0x00}}));

// 0x23 writes four bytes, here 0x00010000 into 0x6081, and 0x60 is the plain download
// confirmation.
TEST(SimJointSdo, ExpeditedDownloadAnswersAndStores) {
    JointHarness h;
    uint8_t rq[8] = {0x23, 0x81, 0x60, 0x00, 0x00, 0x00, 0x01, 0x00};
    uint8_t rs[8];
    ASSERT_TRUE(h.request(rq, rs));
    EXPECT_EQ(Bytes(rs, rs + 8), (Bytes{0x60, 0x81, 0x60, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(h.readInt(0x6081, 0), 0x10000);
    // One data byte for an int8, size bit set: the mode of operation, mirrored in 0x6061.
    uint8_t mode[8] = {0x2F, 0x60, 0x60, 0x00, 0xFD, 0, 0, 0};
    ASSERT_TRUE(h.request(mode, rs));
    EXPECT_EQ(rs[0], 0x60);
    EXPECT_EQ(h.readInt(0x6061, 0), -3);
}

// 0x41 opens a segmented upload with the size, 17, in bytes 4 to 7. Segments carry 7 bytes each: 7
// + 7 + 3. The last command byte 0x09 sets the end bit with n = 4 unused bytes.
TEST(SimJointSdo, SegmentedUploadBytes) {
    JointHarness h;
    uint8_t rq[8] = {0x40, 0x08, 0x10, 0x00};
    uint8_t rs[8];
    ASSERT_TRUE(h.request(rq, rs));
    EXPECT_EQ(Bytes(rs, rs + 8), (Bytes{0x41, 0x08, 0x10, 0x00, 17, 0, 0, 0}));
    const Bytes expected[3] = {{0x00, 'R', 'J', '0', '8', 'M', ' ', 'S'},
                               {0x10, 'e', 'r', 'v', 'o', ' ', 'J', 'o'},
                               {0x09, 'i', 'n', 't', 0, 0, 0, 0}};  // 3 bytes (n = 4), last
    for (int i = 0; i < 3; ++i) {
        // Requests are 0x60 with the toggle in bit 4, giving 0x60, 0x70, 0x60; each answer echoes
        // that toggle.
        uint8_t seg[8] = {uint8_t(0x60 | ((i & 1) << 4))};
        ASSERT_TRUE(h.request(seg, rs));
        EXPECT_EQ(Bytes(rs, rs + 8), expected[i]) << "segment " << i;
    }
}

// Strings of 0, 7, 64 and 65 bytes all arrive whole with their exact length and no abort.
TEST(SimJointSdo, StringsUpToAndBeyond64BytesComeWhole) {
    for (size_t length : {size_t(0), size_t(7), size_t(64), size_t(65)}) {
        JointConfig config;
        config.preset.softwareVersion = std::string(length, 'v');
        JointHarness h(config);
        const SdoResult r = h.upload(0x100A, 0);
        EXPECT_EQ(r.abortCode, 0u);
        EXPECT_EQ(r.data.size(), length);
    }
}

// Five bytes for the four-byte consumer entry abort with the length code and change nothing.
TEST(SimJointSdo, SegmentedDownloadStoresAndChecksSize) {
    JointHarness h;
    EXPECT_EQ(h.download(0x1016, 1, {0x10, 0x00, 0x05, 0x00, 0x99}), abort_code::kLength);
    // A 4-byte value sent segmented (size indicated) is a valid download too.
    uint8_t rq[8] = {0x21, 0x16, 0x10, 0x01, 4, 0, 0, 0};
    uint8_t rs[8];
    ASSERT_TRUE(h.request(rq, rs));
    EXPECT_EQ(rs[0], 0x60);
    // Command 0x07 means toggle 0, n = 3 unused bytes (so four bytes count), end bit set. The
    // bytes form 0x000503E8, node 5 at 1000 ms, and 0x20 confirms the segment.
    uint8_t seg[8] = {uint8_t(0x00 | (3 << 1) | 1), 0xE8, 0x03, 0x05, 0x00};
    ASSERT_TRUE(h.request(seg, rs));
    EXPECT_EQ(rs[0], 0x20);
    EXPECT_EQ(h.readInt(0x1016, 1), 0x000503E8);
}

// A label, the raw request, and the abort code expected in bytes 4 to 7 of the 0x80 answer.
struct AbortCase {
    const char* what;
    Bytes request;
    uint32_t code;
};

class SimJointSdoAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(SimJointSdoAbort, AnswersTheAbortCode) {
    const AbortCase c = GetParam();
    JointHarness h;
    uint8_t rs[8];
    ASSERT_TRUE(h.request(c.request.data(), rs));
    EXPECT_EQ(rs[0], 0x80) << c.what;
    EXPECT_EQ(uint32_t(rs[4] | rs[5] << 8 | rs[6] << 16 | uint32_t(rs[7]) << 24), c.code) << c.what;
    // An abort echoes the index and subindex of the request that caused it.
    EXPECT_EQ(Bytes(rs + 1, rs + 4), Bytes(c.request.begin() + 1, c.request.begin() + 4)) << c.what;
}

// The codes are those of CiA 301, e.g. 0x06090030 for mode 5 written to 0x6060, and 0x08000020 for
// a store or restore word that is not the expected signature.
INSTANTIATE_TEST_SUITE_P(
    Table, SimJointSdoAbort,
    ::testing::Values(
        AbortCase{"no object", {0x40, 0x55, 0x55, 0x00, 0, 0, 0, 0}, 0x06020000},
        AbortCase{"no sub-index", {0x40, 0x18, 0x10, 0x09, 0, 0, 0, 0}, 0x06090011},
        AbortCase{"read-only", {0x23, 0x00, 0x10, 0x00, 1, 2, 3, 4}, 0x06010002},
        AbortCase{"measured value", {0x23, 0xF4, 0x60, 0x00, 1, 2, 3, 4}, 0x06010002},
        AbortCase{"write-only", {0x40, 0x0C, 0x21, 0x00, 0, 0, 0, 0}, 0x06010001},
        AbortCase{"length", {0x2B, 0x81, 0x60, 0x00, 1, 2, 0, 0}, 0x06070010},
        AbortCase{"value range", {0x2F, 0x60, 0x60, 0x00, 5, 0, 0, 0}, 0x06090030},
        AbortCase{"unknown command", {0xE0, 0x00, 0x10, 0x00, 0, 0, 0, 0}, 0x05040001},
        AbortCase{"store signature", {0x23, 0x10, 0x10, 0x01, 's', 'a', 'v', 'x'}, 0x08000020},
        AbortCase{"restore signature", {0x23, 0x11, 0x10, 0x01, 'l', 'o', 'a', 'x'}, 0x08000020},
        AbortCase{"date without unlock", {0x23, 0x00, 0x20, 0x00, 1, 0, 0, 0}, 0x08000022},
        AbortCase{"error history entry past the count",
                  {0x40, 0x03, 0x10, 0x01, 0, 0, 0, 0},
                  0x08000024}));

// The objects a PDO can be configured with in the main program (index ranges inclusive): each
// answers an upload of its subindex 0.
TEST(SimJointSdo, EveryConfigurableObjectAnswers) {
    // Each pair is inclusive, and objects grows with index in the loop header, so these 41 ranges
    // must total 110 objects.
    const std::vector<std::pair<uint16_t, uint16_t>> ranges = {
        {0x1000, 0x1000}, {0x1003, 0x1003}, {0x1005, 0x100A}, {0x100C, 0x100D}, {0x1010, 0x1011},
        {0x1014, 0x1019}, {0x1200, 0x1200}, {0x1400, 0x1400}, {0x1600, 0x1600}, {0x1800, 0x1800},
        {0x1A00, 0x1A00}, {0x2001, 0x2001}, {0x2003, 0x2004}, {0x2010, 0x2010}, {0x2012, 0x2014},
        {0x2016, 0x2017}, {0x2020, 0x2021}, {0x2023, 0x2026}, {0x2028, 0x202D}, {0x2101, 0x2102},
        {0x2105, 0x2108}, {0x210F, 0x2110}, {0x2130, 0x2133}, {0x2140, 0x2149}, {0x603F, 0x6041},
        {0x605A, 0x605E}, {0x6060, 0x6062}, {0x6064, 0x6065}, {0x6067, 0x6068}, {0x606B, 0x6072},
        {0x6074, 0x607A}, {0x607C, 0x607D}, {0x607F, 0x607F}, {0x6081, 0x6081}, {0x6083, 0x6085},
        {0x6087, 0x6087}, {0x6091, 0x6091}, {0x60C1, 0x60C2}, {0x60F4, 0x60F4}, {0x60FF, 0x60FF},
        {0x6502, 0x6502}};
    JointHarness h;
    int objects = 0;
    for (const auto& [first, last] : ranges) {
        for (uint32_t index = first; index <= last; ++index, ++objects) {
            EXPECT_EQ(h.upload(uint16_t(index), 0).abortCode, 0u) << std::hex << index;
        }
    }
    EXPECT_EQ(objects, 110);
}

// 0x70 asks for a segment with toggle 1 while 0 is due, so the transfer aborts with 0x05030000. An
// initiate during an open transfer then starts afresh and gets the plain device type.
TEST(SimJointSdo, ToggleErrorAndNewInitiateAtAnyTime) {
    JointHarness h;
    uint8_t rs[8];
    uint8_t upload[8] = {0x40, 0x08, 0x10, 0x00};
    ASSERT_TRUE(h.request(upload, rs));
    uint8_t badToggle[8] = {0x70};
    ASSERT_TRUE(h.request(badToggle, rs));
    EXPECT_EQ(rs[0], 0x80);
    EXPECT_EQ(uint32_t(rs[4] | rs[5] << 8 | rs[6] << 16 | uint32_t(rs[7]) << 24), 0x05030000u);
    // A transfer in progress is replaced by a new initiate.
    ASSERT_TRUE(h.request(upload, rs));
    const SdoResult r = h.upload(0x1000, 0);
    EXPECT_EQ(r.abortCode, 0u);
    EXPECT_EQ(r.data, (Bytes{0x92, 0x01, 0x02, 0x00}));
}

// Stopped drops SDO entirely, yet guarding still answers with state 0x04; the 0x7F mask hides the
// toggle.
TEST(SimJointSdo, NoAnswerWhileStoppedButGuardingStill) {
    JointHarness h;
    h.nmt(0x02, 1);
    EXPECT_FALSE(h.upload(0x1000, 0).answered);
    h.send(remoteFrame(0x701));
    ASSERT_EQ(h.sent().size(), 1u);
    EXPECT_EQ(h.sent()[0].data[0] & 0x7F, 0x04);
}

// One mapping download: the target, value, byte size and expected abort code, 0 for success.
struct MappingStep {
    uint16_t index;
    uint8_t sub;
    uint32_t value;
    int size;
    uint32_t code;
};

// The PDO must be made invalid (bit 31 of its COB-ID), and the mapping count must be 0, before
// entries change. 32 + 32 + 16 = 80 bits exceed the 64 of one frame, so count 3 is refused and
// count 2 accepted. Transmission type 241 is refused and 1 accepted.
TEST(SimJointPdoMapping, FollowsTheCia301Order) {
    const MappingStep steps[] = {
        {0x1A00, 1, 0x60770010, 4, 0x08000022},  // PDO valid: mapping locked
        {0x1800, 1, 0x281, 4, 0x06090030},       // a valid PDO keeps its identifier
        {0x1800, 1, 0x80000181, 4, 0},           // invalid first
        {0x1A00, 1, 0x60770010, 4, 0x08000022},  // count not yet 0
        {0x1A00, 0, 0, 1, 0},
        {0x1A00, 1, 0x55550020, 4, 0x06040041},  // no such object
        {0x1A00, 1, 0x60640010, 4, 0x06040041},  // wrong length
        {0x1A00, 1, 0x60640020, 4, 0},
        {0x1A00, 2, 0x606C0020, 4, 0},
        {0x1A00, 3, 0x60410010, 4, 0},
        {0x1A00, 0, 3, 1, 0x06040042},  // 80 bits do not fit
        {0x1A00, 0, 2, 1, 0},
        {0x1A00, 1, 0x60640020, 4, 0x08000022},  // count not 0 again
        {0x1800, 2, 241, 1, 0x06090030},
        {0x1800, 2, 1, 1, 0},
        {0x1800, 1, 0x181, 4, 0},
        {0x1600, 1, 0x60640020, 4, 0x08000022},  // RPDO1 valid
        {0x1400, 1, 0x80000201, 4, 0},
        {0x1600, 0, 0, 1, 0},
        {0x1600, 1, 0x60640020, 4, 0x06040041},  // read-only object in an RPDO
        {0x1600, 1, 0x607A0020, 4, 0},
        {0x1600, 0, 1, 1, 0},
        {0x1400, 1, 0x201, 4, 0},
    };
    JointHarness h;
    for (const auto& s : steps) {
        EXPECT_EQ(h.downloadU32(s.index, s.sub, s.value, s.size), s.code)
            << std::hex << s.index << ":" << int(s.sub) << " = " << s.value;
    }
}

// TPDO1 on every second SYNC carrying the status word, only while operational.
TEST(SimJointTpdo, SentOnSyncOnlyWhenOperational) {
    // In CiA 301 order: invalidate, clear the count, map the 16-bit status word, set the count to
    // 1, pick type 2 (every second SYNC), then validate on 0x181.
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x80000181), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 0, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 1, 0x60410010), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 1, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1800, 2, 2, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x181), 0u);
    h.take();
    for (int i = 0; i < 4; ++i) h.sync();
    EXPECT_TRUE(h.framesWithId(0x181).empty());
    h.nmt(0x01, 1);
    for (int i = 0; i < 4; ++i) h.sync(i + 1);  // SYNC with a counter byte is a SYNC too
    const auto tpdos = h.framesWithId(0x181);
    // Four SYNCs with type 2 give two frames, each carrying the status word 0x0250 little-endian.
    ASSERT_EQ(tpdos.size(), 2u);
    EXPECT_EQ(bytesOf(tpdos[0]), (Bytes{0x50, 0x02}));
}

// TPDO2 keeps its mapping; only its event timer is set to 20 ms, giving ten frames in 200 ms while
// operational and none once stopped.
TEST(SimJointTpdo, SentOnEventTimer) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x1801, 1, 0x80000281), 0u);
    ASSERT_EQ(h.downloadU32(0x1801, 5, 20, 2), 0u);
    ASSERT_EQ(h.downloadU32(0x1801, 1, 0x281), 0u);
    h.nmt(0x01, 1);
    h.take();
    h.advanceMs(200);
    const auto tpdos = h.framesWithId(0x281);
    EXPECT_EQ(tpdos.size(), 10u);
    ASSERT_FALSE(tpdos.empty());
    EXPECT_EQ(tpdos[0].length, 8);  // torque, demand position, status word
    // Byte 6 is the low byte of the status word, which follows 2 + 4 bytes.
    EXPECT_EQ(tpdos[0].data[6], 0x50);
    h.nmt(0x02, 1);
    h.take();
    h.advanceMs(100);
    EXPECT_TRUE(h.framesWithId(0x281).empty());
}

// 0x1010:1 reads 1 after the store. vanish 10 drops the joint for 10 ms, and it returns with the
// stored 1111, not 2222. Writing 0x1011:1 leaves the present value until reset node, which then
// loads 262144.
TEST(SimJointStore, SaveRestoreAndPowerCycle) {
    JointHarness h;
    ASSERT_EQ(h.downloadU32(0x6081, 0, 1111), 0u);
    ASSERT_EQ(h.downloadU32(0x1010, 1, 0x65766173), 0u);
    EXPECT_EQ(h.readInt(0x1010, 1), 1);
    ASSERT_EQ(h.downloadU32(0x6081, 0, 2222), 0u);
    ASSERT_EQ(h.joint().control("vanish 10", h.now()), "");
    h.advanceMs(20);  // back with a boot-up and the stored values
    EXPECT_EQ(h.readInt(0x6081, 0), 1111);
    ASSERT_EQ(h.downloadU32(0x1011, 1, 0x64616F6C), 0u);
    EXPECT_EQ(h.readInt(0x6081, 0), 1111);  // restored values count after a reset
    h.nmt(0x81, 1);
    EXPECT_EQ(h.readInt(0x6081, 0), 262144);
}

// TPDO1 carrying 0x6077 on every SYNC (type 1), set up in CiA 301 order; each step asserts
// success.
void configureTpdo1(JointHarness& h) {
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x80000181), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 0, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 1, 0x60770010), 0u);
    ASSERT_EQ(h.downloadU32(0x1A00, 0, 1, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1800, 2, 1, 1), 0u);
    ASSERT_EQ(h.downloadU32(0x1800, 1, 0x181), 0u);
}

// Without strictReset, the mapping (count 1, type 1) survives reset node and one SYNC yields one
// TPDO. With strictReset the values read back as count 2 and type 255, and that SYNC yields no
// TPDO.
TEST(SimJointReset, ResetNodeKeepsConfiguredPdosUnlessStrict) {
    for (bool strict : {false, true}) {
        JointConfig config;
        config.strictReset = strict;
        JointHarness h(config);
        configureTpdo1(h);
        h.nmt(0x81, 1);
        EXPECT_EQ(h.readInt(0x1A00, 0), strict ? 2 : 1) << "strict " << strict;
        EXPECT_EQ(h.readInt(0x1800, 2), strict ? 255 : 1) << "strict " << strict;
        h.nmt(0x01, 1);
        h.take();
        h.sync();
        EXPECT_EQ(h.framesWithId(0x181).size(), strict ? 0u : 1u);
    }
}

}  // namespace
}  // namespace simjoint

// The master's SDO server (0x67F in, 0x5FF out) against scripted client
// frames: uploads and downloads of its own objects in every transfer kind,
// refused writes, protocol errors, block sizes 16 and 127 (on a joint record
// with a large object) and a bad block size.
#include <gtest/gtest.h>

#include "servicefixture.h"
#include "testnode.h"

using namespace canopentest;

namespace {

// 0x67F is 0x600 + 127 and 0x5FF is 0x580 + 127: the default SDO channel of node 127, the id that
// MasterFixture::SetUp gives the master.
constexpr uint16_t kIn = 0x67F;
constexpr uint16_t kOut = 0x5FF;

// One request and every frame the server must send in reply, in order. An empty list means the
// server must stay silent.
struct Step {
    CO_CanFrame request;
    std::vector<CO_CanFrame> answers;
};

// name becomes the test's name, so it must be unique and made only of letters, digits and
// underscores.
struct Script {
    const char* name;
    std::vector<Step> steps;
};

// The bytes of s without its terminating NUL, as the server sends them in segments.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Puts the command byte in front of a segment's payload. rawFrame then zero-pads the result to 8
// bytes.
Bytes withCommand(uint8_t cs, Bytes tail) {
    tail.insert(tail.begin(), cs);
    return tail;
}

// The command bytes follow CiA 301. The segmented upload announces 20 bytes (7 + 7 + 6 of the
// name) and follows the client's toggle (0x60, 0x70). Its last segment 0x03 has the end bit and n
// = 1 unused byte. Expedited commands keep n in bits 2–3, so 0x2B carries 2 bytes and 0x43 carries
// 4. Segment 0x07 is a last segment with n = 3, so 4 bytes. 0x17 sets the toggle too early, and
// 0x00 pushes 7 more bytes into a 4-byte download.
std::vector<Script> scripts() {
    // The block upload sends sequence numbers 1, 2 and 0x83 (3 with the last bit). After the
    // client acknowledges 3, the server sends 0xC5, which is 0xC1 with n = 1 in bits 2–4, since 21
    // bytes carry 20. Acknowledging only 1 makes the server resend the rest renumbered from 1. In
    // the block download, 0xCD is 0xC1 with n = 3, so segment 0x81 carried 4 bytes. Block sizes 0
    // and 128 lie outside 1–127 and get the same abort as an acknowledgement with block size 0.
    return {
        {"UploadOfTheDeviceNameIsSegmented",
         {{sdoFrame(kIn, 0x40, 0x1008, 0), {sdoFrame(kOut, 0x41, 0x1008, 0, le32(20))}},
          {rawFrame(kIn, {0x60}), {rawFrame(kOut, withCommand(0x00, text("Quorlen")))}},
          {rawFrame(kIn, {0x70}), {rawFrame(kOut, withCommand(0x10, text(" Servo ")))}},
          {rawFrame(kIn, {0x60}), {rawFrame(kOut, withCommand(0x03, text("Driver")))}}}},
        {"ExpeditedUpload",
         {{sdoFrame(kIn, 0x40, 0x1000, 0),
           {sdoFrame(kOut, 0x43, 0x1000, 0, {0x92, 0x01, 0x02, 0x04})}}}},
        {"ExpeditedDownload",
         {{sdoFrame(kIn, 0x2B, 0x6040, 0, {0x0F, 0x00}), {sdoFrame(kOut, 0x60, 0x6040, 0)}}}},
        {"SegmentedDownload",
         {{sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)), {sdoFrame(kOut, 0x60, 0x607A, 0)}},
          {rawFrame(kIn, {0x07, 1, 2, 3, 4}), {rawFrame(kOut, {0x20})}}}},
        {"ReadOnlyWriteIsRefused",
         {{sdoFrame(kIn, 0x2B, 0x6041, 0, {1, 0}),
           {abortFrame(kOut, 0x6041, 0, CO_ABORT_READ_ONLY)}}}},
        {"UnknownObject",
         {{sdoFrame(kIn, 0x40, 0x1002, 0), {abortFrame(kOut, 0x1002, 0, CO_ABORT_NO_OBJECT)}}}},
        {"ToggleNotAlternated",
         {{sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)), {sdoFrame(kOut, 0x60, 0x607A, 0)}},
          {rawFrame(kIn, {0x17, 1, 2, 3, 4}), {abortFrame(kOut, 0x607A, 0, CO_ABORT_TOGGLE)}}}},
        {"FewerBytesThanAnnounced",
         {{sdoFrame(kIn, 0x21, 0x607A, 0, le32(10)), {sdoFrame(kOut, 0x60, 0x607A, 0)}},
          {rawFrame(kIn, {0x07, 1, 2, 3, 4}), {abortFrame(kOut, 0x607A, 0, CO_ABORT_LENGTH)}}}},
        {"MoreBytesThanAnnounced",
         {{sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)), {sdoFrame(kOut, 0x60, 0x607A, 0)}},
          {rawFrame(kIn, {0x00, 1, 2, 3, 4, 5, 6, 7}),
           {abortFrame(kOut, 0x607A, 0, CO_ABORT_NO_MEMORY)}}}},
        {"SegmentWithoutTransfer",
         {{rawFrame(kIn, {0x00, 1, 2}), {abortFrame(kOut, 0, 0, CO_ABORT_LOCAL_CONTROL)}}}},
        {"InitiateWhileBusy",
         {{sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)), {sdoFrame(kOut, 0x60, 0x607A, 0)}},
          {sdoFrame(kIn, 0x40, 0x1000, 0), {abortFrame(kOut, 0x1000, 0, CO_ABORT_LOCAL_CONTROL)}},
          {sdoFrame(kIn, 0x40, 0x1000, 0),
           {sdoFrame(kOut, 0x43, 0x1000, 0, {0x92, 0x01, 0x02, 0x04})}}}},
        {"BlockUploadOfTheDeviceName",
         {{sdoFrame(kIn, 0xA0, 0x1008, 0, {16}), {sdoFrame(kOut, 0xC2, 0x1008, 0, le32(20))}},
          {rawFrame(kIn, {0xA3}),
           {rawFrame(kOut, withCommand(0x01, text("Quorlen"))),
            rawFrame(kOut, withCommand(0x02, text(" Servo "))),
            rawFrame(kOut, withCommand(0x83, text("Driver")))}},
          {rawFrame(kIn, {0xA2, 3, 16}), {rawFrame(kOut, {0xC5})}},
          {rawFrame(kIn, {0xA1}), {}},
          {sdoFrame(kIn, 0x40, 0x1000, 0),
           {sdoFrame(kOut, 0x43, 0x1000, 0, {0x92, 0x01, 0x02, 0x04})}}}},
        {"BlockUploadResendsWhatWasNotAcknowledged",
         {{sdoFrame(kIn, 0xA0, 0x1008, 0, {16}), {sdoFrame(kOut, 0xC2, 0x1008, 0, le32(20))}},
          {rawFrame(kIn, {0xA3}),
           {rawFrame(kOut, withCommand(0x01, text("Quorlen"))),
            rawFrame(kOut, withCommand(0x02, text(" Servo "))),
            rawFrame(kOut, withCommand(0x83, text("Driver")))}},
          {rawFrame(kIn, {0xA2, 1, 16}),
           {rawFrame(kOut, withCommand(0x01, text(" Servo "))),
            rawFrame(kOut, withCommand(0x82, text("Driver")))}}}},
        {"BlockDownload",
         {{sdoFrame(kIn, 0xC2, 0x607A, 0, le32(4)), {sdoFrame(kOut, 0xA0, 0x607A, 0, {16})}},
          {rawFrame(kIn, {0x81, 1, 2, 3, 4}), {rawFrame(kOut, {0xA2, 1, 16})}},
          {rawFrame(kIn, {0xCD}), {rawFrame(kOut, {0xA1})}}}},
        {"BlockSizeZero",
         {{sdoFrame(kIn, 0xA0, 0x1008, 0, {0}), {abortFrame(kOut, 0x1008, 0, 0x05040002)}}}},
        {"BlockSize128",
         {{sdoFrame(kIn, 0xA0, 0x1008, 0, {128}), {abortFrame(kOut, 0x1008, 0, 0x05040002)}}}},
        {"BlockAcknowledgeWithBadBlockSize",
         {{sdoFrame(kIn, 0xA0, 0x1008, 0, {1}), {sdoFrame(kOut, 0xC2, 0x1008, 0, le32(20))}},
          {rawFrame(kIn, {0xA3}), {rawFrame(kOut, withCommand(0x01, text("Quorlen")))}},
          {rawFrame(kIn, {0xA2, 1, 0}), {abortFrame(kOut, 0x1008, 0, 0x05040002)}}}},
    };
}

// Runs each script on a fresh master record, so no transfer carries over from one script to the
// next.
class SdoServerScript : public MasterFixture, public ::testing::WithParamInterface<Script> {};

// Each step compares every frame sent since the previous step, and the step number shows which
// exchange failed. In InitiateWhileBusy, the second initiate is refused, and the third one
// succeeds only because that abort freed the line.
TEST_P(SdoServerScript, AnswersEachRequest) {
    int step = 0;
    for (const Step& s : GetParam().steps) {
        h.feed(s.request);
        EXPECT_TRUE(framesAre(h.takeSent(), s.answers)) << "step " << step;
        ++step;
    }
}

// The parameter-name generator turns each script's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Scripts, SdoServerScript, ::testing::ValuesIn(scripts()),
                         [](const auto& info) { return std::string(info.param.name); });

class SdoServer : public MasterFixture {};

// The expedited write and the block download each end in one write-hook call, in order. The four
// block bytes 1, 2, 3, 4 are little-endian, so they read back as 0x04030201.
TEST_F(SdoServer, DownloadsReachTheDictionaryAndItsWriteHook) {
    h.feed(sdoFrame(kIn, 0x2B, 0x6040, 0, {0x0F, 0x00}));
    h.feed(sdoFrame(kIn, 0xC2, 0x607A, 0, le32(4)));
    h.feed(rawFrame(kIn, {0x81, 1, 2, 3, 4}));
    h.feed(rawFrame(kIn, {0xCD}));
    EXPECT_EQ(Controlword, 0x000F);
    EXPECT_EQ(Target_position, 0x04030201);
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x6040, 0}, {0x607A, 0}}));
}

// Any node may write the master's COB-ID entries through its server: a value the entry may hold
// is taken, any other is refused with the value-range abort and the entry keeps its value.
TEST_F(SdoServer, CobIdEntriesTakeOnlyIdentifiersTheyMayHold) {
    // taken says whether the server accepts the value; when it refuses, the entry must keep the
    // value it had before.
    const struct {
        uint16_t index;
        uint8_t sub;
        uint32_t value;
        bool taken;
    } cases[] = {
        {0x1280, 1, 0x605, true},        // the default SDO channel of node 5
        {0x1280, 1, 0x801, false},       // beyond 11 bits
        {0x1280, 1, 0x10000, false},     // reserved bits, 0x000 below them
        {0x1280, 1, 0x20000605, false},  // a 29-bit identifier
        {0x1280, 1, 0x000, false},       // NMT
        {0x1280, 1, 0x80000000, true},   // not valid: no identifier in use
        {0x1280, 2, 0x77F, false},       // heartbeat
        {0x1280, 2, 0x6E5, false},       // restricted range
        {0x1014, 0, 0x0FF, true},        // EMCY
        {0x1014, 0, 0x07F, false},       // restricted range
        {0x1014, 0, 0x400000FF, false},  // reserved bit 30
        {0x1005, 0, 0x40000080, true},   // SYNC producer
        {0x1005, 0, 0x40000000, false},  // SYNC on the NMT identifier
        {0x1005, 0, 0x80000000, false},  // bit 31 means nothing for SYNC
        {0x1800, 1, 0x400001FF, true},   // TPDO without remote request
        {0x1800, 1, 0x180, false},       // restricted
        {0x1800, 1, 0x5FF, false},       // an SDO identifier is no PDO's
        {0x1400, 1, 0x80000180, true},   // not valid
        {0x1400, 1, 0x1C000000, false},  // reserved bits
    };
    // Each case reads the entry locally, writes it over SDO with 0x23 (expedited, all 4 bytes),
    // then restores the old value through the dictionary. The restore keeps one case from changing
    // the start of the next.
    for (const auto& c : cases) {
        uint32_t before = 0;
        uint32_t size = 4;
        uint8_t type = 0;
        ASSERT_EQ(_getODentry(d(), c.index, c.sub, &before, &size, &type, 0, 0), 0u);
        h.feed(sdoFrame(kIn, 0x23, c.index, c.sub, le32(c.value)));
        const CO_CanFrame answer = c.taken ? sdoFrame(kOut, 0x60, c.index, c.sub)
                                           : abortFrame(kOut, c.index, c.sub, CO_ABORT_VALUE_RANGE);
        EXPECT_TRUE(framesAre(h.takeSent(), {answer})) << std::hex << c.index << " " << c.value;
        uint32_t after = 0;
        // The previous read may have changed size, so it is set back to the 4-byte buffer.
        size = 4;
        ASSERT_EQ(_getODentry(d(), c.index, c.sub, &after, &size, &type, 0, 0), 0u);
        EXPECT_EQ(after, c.taken ? c.value : before) << std::hex << c.index << " " << c.value;
        writeEntry(d(), c.index, c.sub, before);
    }
}

// The client sends only on an identifier its entry validly holds.
TEST_F(SdoServer, ClientWithoutValidIdentifierSendsNothing) {
    // Bit 31 marks the request identifier not valid while keeping 0x605 below it.
    ASSERT_EQ(writeEntry(d(), 0x1280, 1, uint32_t(0x80000605)), 0u);
    EXPECT_EQ(locked([&] { return readNetworkDict(d(), kNode, 0x1000, 0, 0, 0); }), 0xFF);
    EXPECT_TRUE(h.takeSent().empty());
}

// Leaves a download open after its initiate and never sends a segment. Within 3000 ms the server
// must abort with the time-out code and leave every line free.
TEST_F(SdoServer, SilentClientTimesOutAndFreesTheServerLine) {
    h.feed(sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)));
    h.takeSent();
    h.advance(3000);
    EXPECT_TRUE(framesAre(h.takeSent(), {abortFrame(kOut, 0x607A, 0, CO_ABORT_TIMEOUT)}));
    for (const CO_SdoLine& line : d()->sdoLines) EXPECT_EQ(line.state, CO_SDO_FREE);
}

TEST_F(SdoServer, TimeOutWithoutAnyClientEntryStillFreesTheLine) {
    // The record is pointed at a copy of its quick index that lists no SDO client entry. The
    // original pointer is put back before the copy goes out of scope.
    CO_QuickIndex noClient = *d()->firstIndex;
    noClient.sdoClient = 0;
    d()->firstIndex = &noClient;
    h.feed(sdoFrame(kIn, 0x21, 0x607A, 0, le32(4)));
    h.takeSent();
    h.advance(3000);
    EXPECT_TRUE(framesAre(h.takeSent(), {abortFrame(kOut, 0x607A, 0, CO_ABORT_TIMEOUT)}));
    for (const CO_SdoLine& line : d()->sdoLines) {
        EXPECT_EQ(line.state, CO_SDO_FREE);
        EXPECT_EQ(line.timer, CO_TIMER_NONE);
    }
    // A fresh upload that gets exactly one answer shows the timed-out line can be used again.
    h.feed(sdoFrame(kIn, 0x40, 0x1000, 0));
    EXPECT_EQ(h.takeSent().size(), 1u);
    d()->firstIndex = &TestMaster_firstIndex;
}

// Block transfers of a 1000-byte object with the block sizes a client may
// choose, on a joint record (the master has no object that large).
class SdoServerBlocks : public ::testing::TestWithParam<uint8_t> {
protected:
    // Puts the joint's record into its initial state before each test, then drops whatever that
    // sent. The harness h is a member declared before joint, so its send hook captures the joint's
    // frames.
    void SetUp() override {
        locked([&] { return setState(joint.d(), CO_STATE_INITIALISATION); });
        h.takeSent();
    }
    // Dispatches to the joint's record, not to the harness's master record.
    void feed(const CO_CanFrame& f) {
        locked([&] {
            canDispatch(joint.d(), &f);
            return 0;
        });
    }
    StackHarness h;
    TestNode joint{5, true};
};

// For 1000 bytes there are 143 segments (142 × 7 + 6). Block size 16 gives eight full blocks and
// one of 15, and block size 127 gives 127 and then 16. Each batch of sent frames is one block. Its
// sequence numbers must run from 1, and the client acknowledges all of them.
TEST_P(SdoServerBlocks, UploadSendsFullBlocksAndTheRest) {
    const uint8_t blockSize = GetParam();
    char* big = static_cast<char*>(joint.subEntry(TestNode::kBigObject, 0)->data);
    Bytes value(TestNode::kBigSize);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t('a' + i % 26);  // a string without NUL
    std::memcpy(big, value.data(), value.size());
    feed(sdoFrame(0x605, 0xA0, TestNode::kBigObject, 0, {blockSize}));
    EXPECT_TRUE(
        framesAre(h.takeSent(), {sdoFrame(0x585, 0xC2, TestNode::kBigObject, 0, le32(1000))}));
    feed(rawFrame(0x605, {0xA3}));
    Bytes got;
    uint8_t unused = 0;
    for (;;) {
        const auto block = h.takeSent();
        ASSERT_FALSE(block.empty());
        ASSERT_LE(block.size(), blockSize);
        for (size_t i = 0; i < block.size(); ++i) {
            ASSERT_EQ(block[i].data[0] & 0x7F, i + 1);
            got.insert(got.end(), block[i].data + 1, block[i].data + 8);
        }
        const bool last = (block.back().data[0] & 0x80) != 0;
        feed(rawFrame(0x605, {0xA2, uint8_t(block.size()), blockSize}));
        if (last) {
            const auto end = h.takeSent();
            ASSERT_EQ(end.size(), 1u);
            // Masking with 0xE3 drops the unused-byte count n in bits 2–4, which is read on the
            // next line. For 1000 bytes, n is 1.
            ASSERT_EQ(end[0].data[0] & 0xE3, 0xC1);
            unused = (end[0].data[0] >> 2) & 7;
            break;
        }
    }
    // Each segment was taken as 7 bytes, so the padding in the last one is cut off here.
    got.resize(got.size() - unused);
    EXPECT_EQ(got, value);
    feed(rawFrame(0x605, {0xA1}));
    for (const CO_SdoLine& line : joint.d()->sdoLines) EXPECT_EQ(line.state, CO_SDO_FREE);
}

// The server offers block size 16 and acknowledges after each 16th segment and after the last. 143
// segments give eight acknowledgements of 16, then one of 15.
TEST_P(SdoServerBlocks, DownloadAcknowledgesEvery16Segments) {
    const Bytes value = pattern(TestNode::kBigSize, 0x21);
    feed(sdoFrame(0x605, 0xC2, TestNode::kBigObject, 0, le32(1000)));
    EXPECT_TRUE(framesAre(h.takeSent(), {sdoFrame(0x585, 0xA0, TestNode::kBigObject, 0, {16})}));
    size_t offset = 0;
    uint8_t seq = 0;
    while (offset < value.size()) {
        const size_t n = std::min<size_t>(7, value.size() - offset);
        const bool last = offset + n == value.size();
        Bytes segment{uint8_t((last ? 0x80 : 0) | ++seq)};
        segment.insert(segment.end(), value.begin() + long(offset),
                       value.begin() + long(offset + n));
        feed(rawFrame(0x605, segment));
        offset += n;
        if (seq == 16 || last) {
            EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(0x585, {0xA2, seq, 16})}));
            seq = 0;
        }
    }
    // 1000 % 7 is 6, so the last segment leaves 1 byte unused, and the end frame is 0xC1 | 1 << 2
    // = 0xC5.
    feed(rawFrame(0x605, {uint8_t(0xC1 | (7 - 1000 % 7) << 2)}));
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(0x585, {0xA1})}));
    EXPECT_EQ(
        0, std::memcmp(joint.subEntry(TestNode::kBigObject, 0)->data, value.data(), value.size()));
}

// 127 is the largest block size the client may ask for.
INSTANTIATE_TEST_SUITE_P(BlockSizes, SdoServerBlocks, ::testing::Values(16, 127));

}  // namespace

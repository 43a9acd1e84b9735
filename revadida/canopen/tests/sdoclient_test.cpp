// The master's SDO client against scripted server frames: expedited and
// segmented transfers of every size class, the protocol errors a server can
// make, time-out, line exhaustion, and the guards against a server that
// sends more or fewer bytes than it announced.
#include <gtest/gtest.h>

#include "servicefixture.h"

using namespace canopentest;

namespace {

// Every transfer in this file targets object 0x2020, sub-index 3.
constexpr uint16_t kIndex = 0x2020;
constexpr uint8_t kSub = 3;

// Builds on MasterFixture's read, write, readResult, writeResult and close. The server's frames
// are scripted by each test.
class SdoClient : public MasterFixture {
protected:
    // Answers the upload just started with a segmented upload of value,
    // checking each request of the client on the way.
    void serveSegmentedUpload(const Bytes& value) {
        // Checks the client's initiate upload request 0x40, then answers 0x41: segmented, with the
        // size as 32-bit little-endian. Segments of up to 7 bytes follow.
        ASSERT_TRUE(framesAre(h.takeSent(), {sdoFrame(kRequest, 0x40, kIndex, kSub)}));
        h.feed(sdoFrame(kAnswer, 0x41, kIndex, kSub, le32(uint32_t(value.size()))));
        size_t offset = 0;
        uint8_t toggle = 0;
        while (offset < value.size()) {
            // Each segment request is 0x60 with the toggle at bit 4, starting from 0.
            ASSERT_TRUE(
                framesAre(h.takeSent(), {rawFrame(kRequest, {uint8_t(0x60 | toggle << 4)})}));
            const size_t n = std::min<size_t>(7, value.size() - offset);
            const bool last = offset + n == value.size();
            // The last segment sets bit 0 and puts the unused byte count in bits 1 to 3. For 20
            // bytes the segments carry 7, 7 and 6 bytes, so the third header is toggle 0 with
            // (7-6)<<1 | 1 = 0x03.
            Bytes segment{uint8_t(toggle << 4 | (last ? ((7 - n) << 1) | 1 : 0))};
            segment.insert(segment.end(), value.begin() + long(offset),
                           value.begin() + long(offset + n));
            h.feed(rawFrame(kAnswer, segment));
            offset += n;
            toggle ^= 1;
        }
        EXPECT_TRUE(h.takeSent().empty());
    }
};

class SdoClientExpedited : public SdoClient, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(SdoClientExpedited, UploadDeliversTheAnnouncedBytesAndFreesTheLine) {
    const uint8_t n = GetParam();
    const Bytes value = pattern(n, 0xA1);
    ASSERT_EQ(read(kIndex, kSub), 0);
    EXPECT_TRUE(framesAre(h.takeSent(), {sdoFrame(kRequest, 0x40, kIndex, kSub)}));
    EXPECT_EQ(readResult(nullptr), CO_SDO_UPLOADING);
    // The expedited answer is 0x43 with the unused byte count in bits 2 and 3. For n = 2 that is
    // 0x43 | 2<<2 = 0x4B.
    h.feed(sdoFrame(kAnswer, uint8_t(0x43 | (4 - n) << 2), kIndex, kSub, value));
    Bytes got;
    // Reading the finished result frees its line, so the next readResult finds no transfer.
    EXPECT_EQ(readResult(&got), CO_SDO_FINISHED);
    EXPECT_EQ(got, value);
    EXPECT_EQ(readResult(nullptr), CO_SDO_ABORTED_LOCALLY);  // no such transfer any more
}

TEST_P(SdoClientExpedited, DownloadSendsOneFrameAndFinishesOnTheConfirmation) {
    const uint8_t n = GetParam();
    const Bytes value = pattern(n, 0x11);
    ASSERT_EQ(write(kIndex, kSub, value), 0);
    // Indexed by n, each command is 0x23 | (4-n)<<2. Entry 0 is never used because sizes run from
    // 1 to 4.
    const uint8_t commands[] = {0, 0x2F, 0x2B, 0x27, 0x23};
    EXPECT_TRUE(framesAre(h.takeSent(), {sdoFrame(kRequest, commands[n], kIndex, kSub, value)}));
    EXPECT_EQ(writeResult(), CO_SDO_DOWNLOADING);
    // 0x60 confirms the download; writeResult reports finished once and then finds no transfer.
    h.feed(sdoFrame(kAnswer, 0x60, kIndex, kSub));
    EXPECT_EQ(writeResult(), CO_SDO_FINISHED);
    EXPECT_EQ(writeResult(), CO_SDO_ABORTED_LOCALLY);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SdoClientExpedited, ::testing::Values(1, 2, 3, 4));

class SdoClientSegmented : public SdoClient, public ::testing::WithParamInterface<size_t> {};

// Sizes 5, 20 and 64 need one, three and ten segments, since 64 is nine full segments of 7 plus
// one byte.
TEST_P(SdoClientSegmented, UploadCollectsEverySegment) {
    const Bytes value = pattern(GetParam(), 0x30);
    ASSERT_EQ(read(kIndex, kSub), 0);
    serveSegmentedUpload(value);
    Bytes got;
    EXPECT_EQ(readResult(&got), CO_SDO_FINISHED);
    EXPECT_EQ(got, value);
}

TEST_P(SdoClientSegmented, DownloadSendsSegmentsWithAlternatingToggle) {
    const Bytes value = pattern(GetParam(), 0x50);
    ASSERT_EQ(write(kIndex, kSub, value), 0);
    // More than four bytes cannot go expedited, so the initiate is 0x21 with the size. Segments
    // begin only after the server's 0x60.
    EXPECT_TRUE(framesAre(h.takeSent(),
                          {sdoFrame(kRequest, 0x21, kIndex, kSub, le32(uint32_t(value.size())))}));
    h.feed(sdoFrame(kAnswer, 0x60, kIndex, kSub));
    size_t offset = 0;
    uint8_t toggle = 0;
    while (offset < value.size()) {
        const size_t n = std::min<size_t>(7, value.size() - offset);
        const bool last = offset + n == value.size();
        Bytes segment{uint8_t(toggle << 4 | (last ? ((7 - n) << 1) | 1 : 0))};
        segment.insert(segment.end(), value.begin() + long(offset),
                       value.begin() + long(offset + n));
        ASSERT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, segment)}));
        EXPECT_EQ(writeResult(), CO_SDO_DOWNLOADING);
        // The server confirms each segment with 0x20 and the same toggle. The client stays
        // downloading until the last confirmation.
        h.feed(rawFrame(kAnswer, {uint8_t(0x20 | toggle << 4)}));
        offset += n;
        toggle ^= 1;
    }
    EXPECT_TRUE(h.takeSent().empty());
    EXPECT_EQ(writeResult(), CO_SDO_FINISHED);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SdoClientSegmented, ::testing::Values(5, 20, 64));

TEST_F(SdoClient, FiveByteDownloadIsOneSegmentWithTwoUnusedBytes) {
    ASSERT_EQ(write(kIndex, kSub, pattern(5)), 0);
    h.takeSent();
    h.feed(sdoFrame(kAnswer, 0x60, kIndex, kSub));
    // Header 0x05 is toggle 0, two unused bytes in bits 1 to 3, and the last bit. The frame is
    // padded to 8 with zeros, and pattern(5) supplies bytes 1 to 5.
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, {0x05, 1, 2, 3, 4, 5, 0, 0})}));
}

TEST_F(SdoClient, ResultTooLargeForTheCallerStaysFinished) {
    ASSERT_EQ(read(kIndex, kSub), 0);
    h.feed(sdoFrame(kAnswer, 0x4B, kIndex, kSub, {0x34, 0x12}));
    Bytes got;
    // With room for one byte, the 2-byte result is refused with 0x8A and got is left empty. The
    // transfer is kept, so a retry with 4 bytes still delivers it.
    EXPECT_EQ(readResult(&got, 1), 0x8A);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(readResult(&got, 4), CO_SDO_FINISHED);
    EXPECT_EQ(got, (Bytes{0x34, 0x12}));
}

// A server that misbehaves: what it sends after the upload request, the frame
// the client answers last, and how the transfer ends.
struct Misbehaviour {
    const char* name;
    std::vector<CO_CanFrame> frames;
    CO_CanFrame lastSent;
    uint8_t state;
    uint32_t abortCode;
};

// Announces a segmented upload of 20 bytes, so the client next expects a segment with toggle 0.
const CO_CanFrame kAnnounce20 = sdoFrame(0x585, 0x41, kIndex, kSub, le32(20));

// ToggleNotAlternated starts with toggle 1. FewerBytesThanAnnounced ends after 7 + 7 + 6 = 20 of
// 64 bytes. MoreBytesThanAnnounced sends 7 + 7 = 14 bytes of 10 without marking the last segment.
// AnnouncesMoreThanTheCap is refused at the announcement, before any segment.
std::vector<Misbehaviour> misbehaviours() {
    // A frame of length 7 instead of 8; the abort answering it names index 0 and sub-index 0.
    CO_CanFrame shortFrame = sdoFrame(0x585, 0x4B, kIndex, kSub, {1, 2});
    shortFrame.len = 7;
    return {
        {"ToggleNotAlternated",
         {kAnnounce20, rawFrame(0x585, {0x10, 1, 2, 3, 4, 5, 6, 7})},
         abortFrame(0x605, kIndex, kSub, CO_ABORT_TOGGLE),
         CO_SDO_ABORTED_LOCALLY,
         0},
        {"FrameLengthNotEight",
         {shortFrame},
         abortFrame(0x605, 0, 0, CO_ABORT_GENERAL),
         CO_SDO_ABORTED_LOCALLY,
         0},
        // Once the server has answered, a frame of another kind is a protocol error.
        {"CommandNotExpected",
         {sdoFrame(0x585, 0x41, kIndex, kSub, le32(10)), sdoFrame(0x585, 0x60, kIndex, kSub)},
         abortFrame(0x605, 0, 0, CO_ABORT_LOCAL_CONTROL),
         CO_SDO_ABORTED_LOCALLY,
         0},
        {"PeerAborts",
         {abortFrame(0x585, kIndex, kSub, CO_ABORT_NO_OBJECT)},
         sdoFrame(0x605, 0x40, kIndex, kSub),
         CO_SDO_ABORTED_BY_PEER,
         CO_ABORT_NO_OBJECT},
        // Announces 64 bytes, ends after 20: the missing 44 are never read.
        {"FewerBytesThanAnnounced",
         {sdoFrame(0x585, 0x41, kIndex, kSub, le32(64)),
          rawFrame(0x585, {0x00, 1, 2, 3, 4, 5, 6, 7}),
          rawFrame(0x585, {0x10, 1, 2, 3, 4, 5, 6, 7}), rawFrame(0x585, {0x03, 1, 2, 3, 4, 5, 6})},
         abortFrame(0x605, kIndex, kSub, CO_ABORT_LENGTH),
         CO_SDO_ABORTED_LOCALLY,
         0},
        {"MoreBytesThanAnnounced",
         {sdoFrame(0x585, 0x41, kIndex, kSub, le32(10)),
          rawFrame(0x585, {0x00, 1, 2, 3, 4, 5, 6, 7}),
          rawFrame(0x585, {0x10, 1, 2, 3, 4, 5, 6, 7})},
         abortFrame(0x605, kIndex, kSub, CO_ABORT_NO_MEMORY),
         CO_SDO_ABORTED_LOCALLY,
         0},
        {"AnnouncesMoreThanTheCap",
         {sdoFrame(0x585, 0x41, kIndex, kSub, le32(0x7FFFFFFF))},
         abortFrame(0x605, kIndex, kSub, CO_ABORT_NO_MEMORY),
         CO_SDO_ABORTED_LOCALLY,
         0},
    };
}

class SdoClientMisbehaviour : public SdoClient,
                              public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(SdoClientMisbehaviour, EndsTheTransferWithoutDeliveringData) {
    const Misbehaviour& m = GetParam();
    ASSERT_EQ(read(kIndex, kSub), 0);
    for (const CO_CanFrame& f : m.frames) h.feed(f);
    // Only the last frame the client sent after all the scripted frames is compared.
    const auto sent = h.takeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(framesAre({sent.back()}, {m.lastSent}));
    // got starts non-empty, so the check below shows readResult clears it.
    Bytes got{0xEE};
    uint32_t code = 0;
    EXPECT_EQ(readResult(&got, 256, &code), m.state);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(code, m.abortCode);
    // The line is closed like the joint library does; the next transfer starts.
    close();
    // After close the line is free, so no transfer is found and a new read starts.
    EXPECT_EQ(readResult(nullptr), CO_SDO_ABORTED_LOCALLY);
    EXPECT_EQ(read(kIndex, kSub), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SdoClientMisbehaviour, ::testing::ValuesIn(misbehaviours()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdoClient, PeerAbortStaysUntilClosed) {
    // A 2-byte download aborted by the peer keeps reporting ABORTED_BY_PEER with its code until
    // close. The first close returns 0; a second finds no line and returns 0xFF.
    ASSERT_EQ(write(kIndex, kSub, pattern(2)), 0);
    h.feed(abortFrame(kAnswer, kIndex, kSub, CO_ABORT_READ_ONLY));
    uint32_t code = 0;
    EXPECT_EQ(writeResult(&code), CO_SDO_ABORTED_BY_PEER);
    EXPECT_EQ(code, CO_ABORT_READ_ONLY);
    EXPECT_EQ(writeResult(&code), CO_SDO_ABORTED_BY_PEER);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(writeResult(&code), CO_SDO_ABORTED_LOCALLY);
    EXPECT_EQ(close(), 0xFF);
}

// Until the server has answered the request, only the initiate response of the transfer's own
// kind for its own object counts: late answers for another object (and a stale abort of one, or
// an abort naming no object), a late download confirmation for an upload, a late upload answer
// for a download, and leftover segment answers (toggle 0, as the first one expects) complete
// nothing. They are dropped without an abort, and the real answer still completes the transfer.
TEST_F(SdoClient, LeftoversNeverCompleteTheTransfer) {
    const CO_CanFrame uploadLeftovers[] = {
        sdoFrame(kAnswer, 0x4B, 0x6041, 0, {0x37, 0x02}),   // upload answer, another object
        abortFrame(kAnswer, 0x6041, 0, CO_ABORT_TIMEOUT),   // abort of another object
        abortFrame(kAnswer, 0, 0, CO_ABORT_LOCAL_CONTROL),  // abort naming no object
        sdoFrame(kAnswer, 0x60, kIndex, kSub),              // download confirmation
        rawFrame(kAnswer, {0x20, 0, 0, 0, 0, 0, 0, 0}),     // download segment confirmation
        rawFrame(kAnswer, {0x0B, 0x11, 0x22, 0, 0, 0, 0}),  // last upload segment, 2 bytes
    };
    ASSERT_EQ(read(kIndex, kSub), 0);
    h.takeSent();
    for (const CO_CanFrame& f : uploadLeftovers) h.feed(f);
    EXPECT_TRUE(h.takeSent().empty());
    EXPECT_EQ(readResult(nullptr), CO_SDO_UPLOADING);
    // 0x4F is expedited with three unused bytes, so the single byte 0x09 is delivered.
    h.feed(sdoFrame(kAnswer, 0x4F, kIndex, kSub, {0x09}));
    Bytes got;
    EXPECT_EQ(readResult(&got), CO_SDO_FINISHED);
    EXPECT_EQ(got, Bytes{0x09});

    const CO_CanFrame downloadLeftovers[] = {
        sdoFrame(kAnswer, 0x60, 0x6040, 0),              // confirmation, another object
        sdoFrame(kAnswer, 0x4F, kIndex, kSub, {0x09}),   // expedited upload answer
        sdoFrame(kAnswer, 0x41, kIndex, kSub, le32(8)),  // segmented upload answer
        rawFrame(kAnswer, {0x20, 0, 0, 0, 0, 0, 0, 0}),  // download segment confirmation
    };
    // Runs once with a 2-byte expedited download and once with an 8-byte segmented one, each fed
    // the same leftovers first.
    for (const Bytes& data : {pattern(2), pattern(8)}) {
        ASSERT_EQ(write(kIndex, kSub, data), 0);
        h.takeSent();
        for (const CO_CanFrame& f : downloadLeftovers) h.feed(f);
        EXPECT_TRUE(h.takeSent().empty());
        EXPECT_EQ(writeResult(), CO_SDO_DOWNLOADING);
        h.feed(sdoFrame(kAnswer, 0x60, kIndex, kSub));
        if (data.size() > 4) {
            // The first segment went out; only its confirmation ends the transfer.
            EXPECT_EQ(h.takeSent().size(), 1u);
            // A second 0x60 is not the segment confirmation 0x20, so the client aborts locally.
            // close frees the line for the next pass.
            h.feed(sdoFrame(kAnswer, 0x60, kIndex, kSub));
            EXPECT_EQ(writeResult(), CO_SDO_ABORTED_LOCALLY);
            close();
            continue;
        }
        EXPECT_EQ(writeResult(), CO_SDO_FINISHED);
    }
}

TEST_F(SdoClient, SilentServerTimesOutAfter3000MsAndFreesTheLine) {
    ASSERT_EQ(write(kIndex, kSub, pattern(2)), 0);
    h.takeSent();
    // At 2999 ms nothing has gone out. At 3000 ms the client sends an abort with CO_ABORT_TIMEOUT.
    h.advance(2999);
    EXPECT_TRUE(h.takeSent().empty());
    EXPECT_EQ(writeResult(), CO_SDO_DOWNLOADING);
    h.advance(1);
    EXPECT_TRUE(framesAre(h.takeSent(), {abortFrame(kRequest, kIndex, kSub, CO_ABORT_TIMEOUT)}));
    EXPECT_EQ(writeResult(), CO_SDO_ABORTED_LOCALLY);
    // Every line is left free with no timer, so the following read succeeds.
    for (const CO_SdoLine& line : d()->sdoLines) {
        EXPECT_EQ(line.state, CO_SDO_FREE);
        EXPECT_EQ(line.timer, CO_TIMER_NONE);
    }
    EXPECT_EQ(read(kIndex, kSub), 0);
}

TEST_F(SdoClient, EveryAcceptedFrameRestartsTheTimeOut) {
    ASSERT_EQ(read(kIndex, kSub), 0);
    // The announcement at 2000 ms restarts the 3000 ms time-out. The transfer is still running at
    // 4000 ms and aborted by 5000 ms.
    h.advance(2000);
    h.feed(kAnnounce20);
    h.advance(2000);
    EXPECT_EQ(readResult(nullptr), CO_SDO_UPLOADING);
    h.advance(1000);
    EXPECT_EQ(readResult(nullptr), CO_SDO_ABORTED_LOCALLY);
}

TEST_F(SdoClient, SecondTransferToABusyNodeIsRefused) {
    ASSERT_EQ(read(kIndex, kSub), 0);
    // A node with a running transfer refuses both a read and a write with 0xFF.
    EXPECT_EQ(read(kIndex, kSub), 0xFF);
    EXPECT_EQ(write(kIndex, kSub, pattern(4)), 0xFF);
}

TEST_F(SdoClient, NodeWithoutClientEntry) {
    // Node 9 has no client entry: readNetworkDict returns 0xFE and closeSDOtransfer returns 0x85.
    EXPECT_EQ(locked([&] { return readNetworkDict(d(), 9, kIndex, kSub, 0, 0); }), 0xFE);
    EXPECT_EQ(locked([&] { return closeSDOtransfer(d(), 9, CO_SDO_CLIENT); }), 0x85);
    EXPECT_EQ(close(), 0xFF);  // served, but no line
}

TEST_F(SdoClient, The33rdTransferFindsNoLine) {
    // A local abort keeps its line occupied until closed.
    CO_CanFrame shortFrame = sdoFrame(kAnswer, 0x4F, kIndex, kSub);
    shortFrame.len = 7;
    // Each short frame aborts its transfer locally but leaves its line taken. After
    // CO_SDO_LINE_COUNT such reads the next finds no line, and one close makes room for one more.
    for (int i = 0; i < CO_SDO_LINE_COUNT; ++i) {
        ASSERT_EQ(read(kIndex, kSub), 0) << i;
        h.feed(shortFrame);
    }
    EXPECT_EQ(read(kIndex, kSub), 0xFF);
    EXPECT_EQ(close(), 0);
    EXPECT_EQ(read(kIndex, kSub), 0);
}

TEST_F(SdoClient, RefusedFirstFrameFreesTheLine) {
    // With the send path refusing the first frame, read returns 0xFF. The next read succeeds,
    // showing the failed start freed its line.
    h.setSendResult(0xFF);
    EXPECT_EQ(read(kIndex, kSub), 0xFF);
    h.setSendResult(0);
    EXPECT_EQ(read(kIndex, kSub), 0);
}

TEST_F(SdoClient, UploadWithoutAnnouncedSizeStopsAtTheCap) {
    ASSERT_EQ(read(kIndex, kSub), 0);
    h.takeSent();
    // 0x40 answers with a segmented upload that gives no size. Seven-byte segments never marked
    // last follow until the client aborts with command 0x80. ASSERT_LE stops the loop if no abort
    // comes by 0x100000 bytes.
    h.feed(sdoFrame(kAnswer, 0x40, kIndex, kSub));
    uint8_t toggle = 0;
    uint32_t received = 0;
    for (;;) {
        const auto sent = h.takeSent();
        ASSERT_EQ(sent.size(), 1u);
        if (sent[0].data[0] == 0x80) {
            EXPECT_TRUE(framesAre(sent, {abortFrame(kRequest, kIndex, kSub, CO_ABORT_NO_MEMORY)}));
            break;
        }
        ASSERT_LE(received, 0x100000u);
        h.feed(rawFrame(kAnswer, {uint8_t(toggle << 4), 1, 2, 3, 4, 5, 6, 7}));
        toggle ^= 1;
        received += 7;
    }
    // The abort arrives with the segment that crosses 0x100000 bytes, not earlier.
    EXPECT_GT(received, 0x100000u - 7);
}

TEST_F(SdoClient, UploadWithoutAnnouncedSizeDeliversWhatArrived) {
    ASSERT_EQ(read(kIndex, kSub), 0);
    // Without an announced size the client keeps what arrives: 7 bytes, then 0x1B (toggle 1, five
    // unused, last) adds 8 and 9, nine bytes in all.
    h.feed(sdoFrame(kAnswer, 0x40, kIndex, kSub));
    h.feed(rawFrame(kAnswer, {0x00, 1, 2, 3, 4, 5, 6, 7}));
    h.feed(rawFrame(kAnswer, {0x1B, 8, 9}));  // toggle 1, 5 bytes unused, last
    Bytes got;
    EXPECT_EQ(readResult(&got), CO_SDO_FINISHED);
    EXPECT_EQ(got, pattern(9));
}

TEST_F(SdoClient, BlockSizeOutsideOneTo127Aborts) {
    for (uint8_t size : {0, 128, 255}) {
        // Block download of 20 bytes, where initiate 0xC2 carries the size. The server's 0xA0
        // gives a block size byte of 0, 128 or 255, and each is answered with abort 0x05040002.
        ASSERT_EQ(write(kIndex, kSub, pattern(20), 1), 0);
        EXPECT_TRUE(framesAre(h.takeSent(), {sdoFrame(kRequest, 0xC2, kIndex, kSub, le32(20))}));
        h.feed(sdoFrame(kAnswer, 0xA0, kIndex, kSub, {size}));
        EXPECT_TRUE(framesAre(h.takeSent(), {abortFrame(kRequest, kIndex, kSub, 0x05040002)}));
        EXPECT_EQ(writeResult(), CO_SDO_ABORTED_LOCALLY);
        close();
    }
}

TEST_F(SdoClient, BlockDownloadAgainstScriptedServer) {
    const Bytes value = pattern(20, 0x40);
    ASSERT_EQ(write(kIndex, kSub, value, 1), 0);
    h.takeSent();
    // With block size 2 the client sends two segments, sequence numbers 1 and 2, holding 14 bytes.
    h.feed(sdoFrame(kAnswer, 0xA0, kIndex, kSub, {2}));  // two segments per block
    EXPECT_TRUE(framesAre(h.takeSent(),
                          {rawFrame(kRequest, {0x01, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46}),
                           rawFrame(kRequest, {0x02, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D})}));
    // The server acknowledges sequence 2 and keeps block size 2. The last 6 bytes go as sequence 1
    // with the last bit 0x80, padded with one zero.
    h.feed(rawFrame(kAnswer, {0xA2, 2, 2}));
    EXPECT_TRUE(framesAre(h.takeSent(),
                          {rawFrame(kRequest, {0x81, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0})}));
    h.feed(rawFrame(kAnswer, {0xA2, 1, 2}));
    // End frame 0xC5 is 0xC1 | 1<<2: one unused byte in the last segment. The client stays in
    // block download until the server's 0xA1.
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, {0xC5})}));  // one byte unused
    EXPECT_EQ(writeResult(), CO_SDO_BLOCK_DOWNLOADING);
    h.feed(rawFrame(kAnswer, {0xA1}));
    EXPECT_EQ(writeResult(), CO_SDO_FINISHED);
}

TEST_F(SdoClient, BlockUploadAgainstScriptedServer) {
    ASSERT_EQ(read(kIndex, kSub, 1), 0);
    // Initiate 0xA0 asks for blocks of 16 segments. The server's 0xC2 announces 10 bytes, and the
    // client starts the block with 0xA3.
    EXPECT_TRUE(framesAre(h.takeSent(), {sdoFrame(kRequest, 0xA0, kIndex, kSub, {16})}));
    h.feed(sdoFrame(kAnswer, 0xC2, kIndex, kSub, le32(10)));
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, {0xA3})}));
    h.feed(rawFrame(kAnswer, {0x01, 1, 2, 3, 4, 5, 6, 7}));
    // 0x82 is sequence 2 with the last bit set. The client acknowledges with 0xA2, sequence 2 and
    // block size 16.
    h.feed(rawFrame(kAnswer, {0x82, 8, 9, 10, 0, 0, 0, 0}));
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, {0xA2, 2, 16})}));
    // 0xD1 is 0xC1 | 4<<2, leaving 3 bytes in the last segment: 7 + 3 = 10, as announced. The
    // client closes with 0xA1.
    h.feed(rawFrame(kAnswer, {0xD1}));  // 4 bytes of the last segment unused
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(kRequest, {0xA1})}));
    Bytes got;
    EXPECT_EQ(readResult(&got), CO_SDO_FINISHED);
    EXPECT_EQ(got, pattern(10));
}

TEST_F(SdoClient, BlockUploadShorterThanAnnouncedAborts) {
    ASSERT_EQ(read(kIndex, kSub, 1), 0);
    // 64 bytes are announced but only 7 arrive before end frame 0xC1, which has no unused bytes,
    // so the client aborts with CO_ABORT_LENGTH.
    h.feed(sdoFrame(kAnswer, 0xC2, kIndex, kSub, le32(64)));
    h.feed(rawFrame(kAnswer, {0x81, 1, 2, 3, 4, 5, 6, 7}));
    h.takeSent();
    h.feed(rawFrame(kAnswer, {0xC1}));
    EXPECT_TRUE(framesAre(h.takeSent(), {abortFrame(kRequest, kIndex, kSub, CO_ABORT_LENGTH)}));
    EXPECT_EQ(readResult(nullptr), CO_SDO_ABORTED_LOCALLY);
}

}  // namespace

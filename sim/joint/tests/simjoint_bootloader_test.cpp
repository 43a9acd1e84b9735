// The joint's boot loader frame by frame: the guarded switch from the application, the query,
// erase, the segmented chunks with their checksum, the refusals, the return to the application,
// and the boot-loader faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bootprotocol.h"
#include "jointharness.h"
#include "protocolframes.h"

namespace simjoint {
namespace {

namespace bp = bootprotocol;

// Node id of the joint under test; boot-loader requests go out as data frames with this id, and
// guarding uses 0x700 + kNode.
constexpr uint8_t kNode = 1;

using protocolframes::Bytes;

using protocolframes::checksum;
using protocolframes::request;

// Deterministic bytes that depend on position and seed; the i >> 8 term keeps 256-byte blocks from
// repeating, e.g. seed 7 gives 7 at i = 0 but (7943 & 0xFF) ^ 1 = 6 at i = 256.
Bytes pattern(size_t size, unsigned seed = 7) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 31 + seed) ^ (i >> 8));
    return bytes;
}

// Fixture with one powered-on harness; the helpers drain recorded frames through take(), so each
// helper sees only the frames that its own requests produced.
class BootLoaderTest : public ::testing::Test {
protected:
    // Arms the switch by writing the guard value over SDO, sends the switch command and waits one
    // millisecond past the default switch delay; the final take() drops the frames of the switch
    // so the next statuses() call starts empty.
    void toBootLoader() {
        ASSERT_EQ(h.downloadU32(bp::kGuardIndex, bp::kGuardSubIndex, bp::kGuardValue), 0u);
        h.sendData(kNode, protocolframes::switchToBootLoader());
        h.advanceMs(int(BootFaults{}.switchDelayMs) + 1);
        ASSERT_EQ(h.joint().bootLoader().firmware(), Firmware::BootLoader);
        h.take();
    }
    // The status byte of each status reply sent since the last call.
    std::vector<int> statuses() {
        std::vector<int> out;
        for (const JointFrame& f : h.take()) {
            // Only flash-service replies count, so query replies or boot-up frames in the same
            // batch are skipped; byte 3 is the status, 0 when accepted and 1 when refused in these
            // tests.
            if (f.id == bp::kReplyId && f.data[2] == bp::kServiceFlash + bp::kReplyOffset)
                out.push_back(f.data[3]);
        }
        return out;
    }
    // Prepare, data frames and checksum of one chunk: the statuses of prepare and checksum.
    std::vector<int> writeChunk(uint32_t offset, const Bytes& chunk) {
        // Data frames get no status reply, so a good chunk yields exactly {0, 0}: one status for
        // the prepare and one for the checksum, which carries the CRC-16/XMODEM of the chunk
        // bytes.
        h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, offset));
        for (const Bytes& f : protocolframes::chunkFrames(chunk)) h.sendData(kNode, f);
        h.sendData(kNode, checksum(crc16Xmodem(chunk.data(), chunk.size())));
        return statuses();
    }
    std::vector<int> erase(uint32_t size) {
        // One status, 0 when an erase of size bytes is accepted.
        h.sendData(kNode, request(bp::kServiceFlash, bp::kSubErase, size));
        return statuses();
    }
    // Sends a node-guarding remote request and reports whether anything answered on 0x700 + kNode;
    // the take() first keeps an earlier boot-up frame on that id from counting.
    bool answersGuarding() {
        h.take();
        JointFrame guard;
        guard.id = 0x700 + kNode;
        guard.remote = true;
        guard.length = 1;
        h.send(guard);
        return !h.framesWithId(0x700 + kNode).empty();
    }
    // Passes text straight to the joint at the fake time; the fault commands answer an empty
    // string on success and error text otherwise.
    std::string control(const std::string& text) { return h.joint().control(text, h.now()); }

    JointHarness h;
};

// 0x31C3 is the standard CRC-16/XMODEM check value over the ASCII digits 1 to 9.
TEST(BootLoaderCrc, CheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc16Xmodem(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x31C3);
}

// Both halves of the switch are needed. The command alone does nothing, and a wrong guard value
// aborts with the value-range code and leaves the joint unarmed. An armed joint still ignores a
// command with a different word, so the application answers guarding throughout.
TEST_F(BootLoaderTest, SwitchNeedsTheGuardAndTheCommandWord) {
    h.sendData(kNode, protocolframes::switchToBootLoader());
    h.advanceMs(100);
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::Application) << "not armed";
    EXPECT_EQ(h.downloadU32(bp::kGuardIndex, 0, bp::kGuardValue + 1), 0x06090030u);
    EXPECT_FALSE(h.joint().bootLoader().armed());
    ASSERT_EQ(h.downloadU32(bp::kGuardIndex, 0, bp::kGuardValue), 0u);
    h.sendData(kNode, protocolframes::switchToBootLoader("BOOX"));
    h.advanceMs(100);
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::Application) << "wrong word";
    EXPECT_TRUE(answersGuarding());
}

// The switch starts at once, but the boot loader goes live only after the switch delay. Until then
// it answers neither the query nor guarding. Once live it still drops SDO and guarding, yet
// answers the query with exactly these eight bytes.
TEST_F(BootLoaderTest, SwitchesSilentlyAndAnswersTheQueryWhenLive) {
    ASSERT_EQ(h.downloadU32(bp::kGuardIndex, 0, bp::kGuardValue), 0u);
    h.sendData(kNode, protocolframes::switchToBootLoader());
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::Switching);
    EXPECT_FALSE(answersGuarding());
    h.sendData(kNode, request(bp::kServiceQuery, bp::kSubQuery));
    EXPECT_TRUE(h.framesWithId(bp::kReplyId).empty()) << "not live yet";
    h.advanceMs(int(BootFaults{}.switchDelayMs));
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::BootLoader);
    EXPECT_FALSE(answersGuarding());
    EXPECT_FALSE(h.upload(0x1000, 0).answered) << "no SDO in the boot loader";
    h.take();
    h.sendData(kNode, request(bp::kServiceQuery, bp::kSubQuery));
    const auto replies = h.framesWithId(bp::kReplyId);
    ASSERT_EQ(replies.size(), 1u);
    const uint8_t expected[8] = {0xFE, 0x06, 0xF2, 0x55, 0x01, 0x00, 0x05, 0x00};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), replies[0].data));
}

// The start command returns to the application without delay. The application boots up with one
// 0x00 frame on 0x700 + kNode and answers guarding again, while the flash written in the boot
// loader stays.
TEST_F(BootLoaderTest, StartWordPowersUpTheApplicationAndKeepsTheFlash) {
    toBootLoader();
    ASSERT_EQ(erase(8), std::vector<int>{0});
    ASSERT_EQ(writeChunk(0, pattern(8)), (std::vector<int>{0, 0}));
    h.sendData(kNode, protocolframes::startApplication());
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::Application);
    const auto bootUp = h.framesWithId(0x700 + kNode);
    ASSERT_EQ(bootUp.size(), 1u);
    EXPECT_EQ(bootUp[0].data[0], 0x00);
    EXPECT_TRUE(answersGuarding());
    EXPECT_EQ(h.joint().bootLoader().flash(), pattern(8));
}

// Each erase starts the image afresh. std::min cuts the last chunk short when size is not a
// multiple of kChunkBytes, e.g. 3000 leaves a partial final chunk. committedBytes must equal the
// written size.
TEST_F(BootLoaderTest, CommitsChunksOfEverySizeWithOneReplyPerRequest) {
    toBootLoader();
    for (size_t size : {1u, 4u, 5u, 9u, 1023u, 1024u, 1025u, 3000u}) {
        SCOPED_TRACE(size);
        const Bytes image = pattern(size, unsigned(size));
        ASSERT_EQ(erase(uint32_t(size)), std::vector<int>{0});
        for (size_t at = 0; at < size; at += bp::kChunkBytes) {
            const Bytes chunk(image.begin() + long(at),
                              image.begin() + long(std::min(size, at + bp::kChunkBytes)));
            ASSERT_EQ(writeChunk(uint32_t(at), chunk), (std::vector<int>{0, 0}));
        }
        EXPECT_EQ(h.joint().bootLoader().flash(), image);
        EXPECT_EQ(h.joint().bootLoader().committedBytes(), size);
    }
}

TEST_F(BootLoaderTest, RefusesWhatItCannotWrite) {
    toBootLoader();
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    // A prepare before any erase is refused, and so is an erase larger than kFlashBytes.
    EXPECT_EQ(statuses(), std::vector<int>{1}) << "prepare before erase";
    EXPECT_EQ(erase(BootLoader::kFlashBytes + 1), std::vector<int>{1});
    ASSERT_EQ(erase(1500), std::vector<int>{0});
    // With 1500 bytes erased, 512 is not a chunk start and 1536 lies past the erased end, so both
    // prepares are refused.
    const std::vector<std::pair<uint32_t, const char*>> prepares = {
        {512, "not at a chunk boundary"}, {1536, "beyond the erased size"}};
    for (const auto& [offset, why] : prepares) {
        h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, offset));
        EXPECT_EQ(statuses(), std::vector<int>{1}) << why;
    }
    // The prepare itself passes and the checksum is refused: a full chunk at 1024 would end at
    // 2048, past the 1500 erased bytes, and 1025 bytes exceed one chunk.
    EXPECT_EQ(writeChunk(1024, pattern(1024)), (std::vector<int>{0, 1})) << "past the erased end";
    EXPECT_EQ(writeChunk(0, pattern(1025)), (std::vector<int>{0, 1})) << "longer than a chunk";
    // A wrong checksum, a lost consecutive frame, and a checksum without data are refused.
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    for (const Bytes& f : protocolframes::chunkFrames(pattern(20))) h.sendData(kNode, f);
    // XOR with 1 makes the checksum differ from the true CRC in exactly one bit.
    h.sendData(kNode, checksum(uint16_t(crc16Xmodem(pattern(20).data(), 20) ^ 1)));
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1})) << "wrong CRC";
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    const auto frames = protocolframes::chunkFrames(pattern(20));
    // Frame 1 is left out, so the consecutive frames arrive with a break in their sequence.
    for (size_t i = 0; i < frames.size(); ++i)
        if (i != 1) h.sendData(kNode, frames[i]);
    h.sendData(kNode, checksum(crc16Xmodem(pattern(20).data(), 20)));
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1})) << "sequence gap";
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    h.sendData(kNode, checksum(0));
    EXPECT_EQ(statuses(), (std::vector<int>{0, 1})) << "no data";
    // No refused chunk is committed, not even one whose prepare was accepted.
    EXPECT_EQ(h.joint().bootLoader().committedBytes(), 0u);
}

// A new prepare in the middle of a chunk drops the half-received bytes, so only the second
// pattern, sent whole, reaches flash.
TEST_F(BootLoaderTest, NextPrepareDropsAHalfReceivedChunk) {
    toBootLoader();
    ASSERT_EQ(erase(100), std::vector<int>{0});
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    const auto half = protocolframes::chunkFrames(pattern(100, 1));
    for (size_t i = 0; i < half.size() / 2; ++i) h.sendData(kNode, half[i]);
    ASSERT_EQ(statuses(), std::vector<int>{0});
    ASSERT_EQ(writeChunk(0, pattern(100, 2)), (std::vector<int>{0, 0}));
    EXPECT_EQ(h.joint().bootLoader().flash(), pattern(100, 2));
}

// One fault command and what follows for the erase, prepare and checksum of an 8-byte image.
struct ReplyFaultCase {
    const char* command;
    std::vector<int> statusesAtOnce;  // erase, prepare and checksum of one chunk
    std::vector<int> statusesLater;   // after 1 s
    // Bytes committed after the one-second wait.
    uint64_t committed;
};

class BootLoaderReplyFault : public BootLoaderTest,
                             public ::testing::WithParamInterface<ReplyFaultCase> {};

// Erase, prepare, data and checksum go out directly rather than through the helpers, so statuses()
// collects all three replies at once. The one-second wait lets a delayed reply such as late 500
// arrive in the second list.
TEST_P(BootLoaderReplyFault, AnswersAsTold) {
    const ReplyFaultCase& c = GetParam();
    toBootLoader();
    ASSERT_EQ(control(c.command), "");
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubErase, 8));
    h.sendData(kNode, request(bp::kServiceFlash, bp::kSubPrepare, 0));
    for (const Bytes& f : protocolframes::chunkFrames(pattern(8))) h.sendData(kNode, f);
    h.sendData(kNode, checksum(crc16Xmodem(pattern(8).data(), 8)));
    EXPECT_EQ(statuses(), c.statusesAtOnce);
    h.advanceMs(1000);
    EXPECT_EQ(statuses(), c.statusesLater);
    EXPECT_EQ(h.joint().bootLoader().committedBytes(), c.committed);
}

// e.g. erase none drops only the erase reply but still commits 8 bytes. Every refusal commits
// nothing. checksum late 500 moves the checksum status from the first list to the second.
INSTANTIATE_TEST_SUITE_P(
    Faults, BootLoaderReplyFault,
    ::testing::Values(ReplyFaultCase{"boot-reply erase none", {0, 0}, {}, 8},
                      ReplyFaultCase{"boot-reply erase refuse", {1, 1, 1}, {}, 0},
                      ReplyFaultCase{"boot-reply prepare refuse", {0, 1, 1}, {}, 0},
                      ReplyFaultCase{"boot-reply checksum refuse", {0, 0, 1}, {}, 0},
                      ReplyFaultCase{"boot-reply checksum late 500", {0, 0}, {0}, 8},
                      ReplyFaultCase{"boot-reply all none", {}, {}, 8},
                      ReplyFaultCase{"boot-bad-crc on", {0, 0, 1}, {}, 0}));

// The mode byte of the query reply follows the fault: 0 when refused, kModeBootLoader when forced
// ok. late 150 holds the reply until exactly 150 ms have passed, so nothing is there at 149 ms.
TEST_F(BootLoaderTest, QueryFaults) {
    toBootLoader();
    const std::vector<std::pair<const char*, int>> cases = {
        {"boot-reply query refuse", 0x00}, {"boot-reply query ok", bp::kModeBootLoader}};
    for (const auto& [command, mode] : cases) {
        ASSERT_EQ(control(command), "");
        h.take();
        h.sendData(kNode, request(bp::kServiceQuery, bp::kSubQuery));
        const auto replies = h.framesWithId(bp::kReplyId);
        ASSERT_EQ(replies.size(), 1u) << command;
        EXPECT_EQ(replies[0].data[3], mode) << command;
    }
    ASSERT_EQ(control("boot-reply query late 150"), "");
    h.take();
    h.sendData(kNode, request(bp::kServiceQuery, bp::kSubQuery));
    h.advanceMs(149);
    EXPECT_TRUE(h.framesWithId(bp::kReplyId).empty());
    h.advanceMs(1);
    EXPECT_EQ(h.framesWithId(bp::kReplyId).size(), 1u);
}

// switch-delay 700 stretches the Switching phase to exactly 700 ms. boot-guarding on makes the
// boot loader answer guarding, and clear takes that back. Each malformed or out-of-range command
// is answered with text.
TEST_F(BootLoaderTest, GuardingAndSwitchDelayFaults) {
    ASSERT_EQ(control("switch-delay 700"), "");
    ASSERT_EQ(h.downloadU32(bp::kGuardIndex, 0, bp::kGuardValue), 0u);
    h.sendData(kNode, protocolframes::switchToBootLoader());
    h.advanceMs(699);
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::Switching);
    h.advanceMs(1);
    EXPECT_EQ(h.joint().bootLoader().firmware(), Firmware::BootLoader);
    EXPECT_FALSE(answersGuarding());
    ASSERT_EQ(control("boot-guarding on"), "");
    EXPECT_TRUE(answersGuarding());
    ASSERT_EQ(control("clear"), "");
    EXPECT_FALSE(answersGuarding());
    for (const char* bad : {"boot-reply flash none", "boot-reply erase late 0",
                            "boot-reply erase maybe", "switch-delay 60001", "boot-bad-crc yes"})
        EXPECT_NE(control(bad), "") << bad;
}

TEST_F(BootLoaderTest, DumpWritesTheFlash) {
    toBootLoader();
    ASSERT_EQ(erase(1500), std::vector<int>{0});
    ASSERT_EQ(writeChunk(0, pattern(1024)), (std::vector<int>{0, 0}));
    const std::string path = ::testing::TempDir() + "bootloader-dump.bin";
    ASSERT_EQ(control("boot-dump " + path), "");
    std::ifstream in(path, std::ios::binary);
    const Bytes dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes expected = pattern(1024);
    // The dump spans the whole erased size: the 1024 written bytes, then 0xFF for the 476 erased
    // bytes never written.
    expected.resize(1500, 0xFF);
    EXPECT_EQ(dumped, expected);
    std::remove(path.c_str());
    // A path that cannot be opened is reported as error text rather than an empty answer.
    EXPECT_NE(control("boot-dump /nonexistent-dir/x.bin"), "");
}

}  // namespace
}  // namespace simjoint

// Whole upgrades through both adapter kinds against the simulated joint's boot loader: images of
// many sizes committed byte for byte, the frames of the run on the bus, and every way a run can
// fail (joint faults, the image file, the adapter unplugged), which must never end in success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <tuple>

#include "bootloader.h"
#include "bootprotocol.h"
#include "protocolframes.h"
#include "simbusclient.h"
#include "upgradehost.h"

namespace upgradetest {
namespace {

using protocolframes::Bytes;

namespace bp = bootprotocol;

// The text of the final report of a successful run.
const char* const kSuccessText = "upgrade success!";

// Fault tests use this to show the joint was never told to start an application after a failed
// run.
bool sentStartFrame(const HostRecorder& host) {
    for (const auto& m : host.sent())
        if (isBootRequest(m, bp::kServiceFlash, bp::kSubStartApplication)) return true;
    return false;
}

void expectNoSuccess(const std::vector<Report>& reports) {
    for (const Report& r : reports) EXPECT_NE(r.state, UPGRADE_STATE_SUCCESS);
}

// Parameterised over adapter kind and image size.
class UpgradeImageSize : public ::testing::TestWithParam<std::tuple<AdapterKind, size_t>> {};

TEST_P(UpgradeImageSize, CommittedImageEqualsTheFile) {
    const auto& [kind, size] = GetParam();
    UpgradeRig rig(kind.devType);
    // The pattern's second argument follows the size, so images of different sizes differ in
    // content too.
    const Bytes image = pattern(size, unsigned(size));
    const std::string path = writeImage("image-" + std::to_string(size) + ".bin", image);
    const Report end = rig.upgrade(path, UPGRADE_MOTOR_REVADIDA);
    const auto reports = rig.host.reports();
    // At least three reports: the start, the switch to boot mode, and the end.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0].state, UPGRADE_STATE_STARTED);
    // REVADIDA starts in the application, so the run's second report is the switch into the boot
    // loader.
    EXPECT_EQ(reports[1].text, "revadida enter boot mode");

    // An empty image fails before anything is erased.
    if (size == 0) {
        EXPECT_EQ(end.state, UPGRADE_STATE_FAILED);
        EXPECT_EQ(end.text, "Firmware file is empty or too large!");
        EXPECT_EQ(rig.bench.joint(kNode).inspect(
                      [](const simjoint::SimJoint& j) { return j.bootLoader().eraseCount(); }),
                  0u);
        return;
    }
    ASSERT_EQ(end.state, UPGRADE_STATE_SUCCESS) << end.text;
    EXPECT_EQ(end.progress, 100);
    EXPECT_EQ(end.text, kSuccessText);
    int progress = 0;
    // Every report but the last is the start or a progress report, and progress never goes down.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].state, i == 0 ? UPGRADE_STATE_STARTED : UPGRADE_STATE_PROGRESS);
        EXPECT_GE(reports[i].progress, progress) << "report " << i;
        progress = reports[i].progress;
    }
    // The success text appears twice: first as a progress report at 100, then again in the end
    // report with the success state.
    EXPECT_EQ(reports[reports.size() - 2].progress, 100);
    EXPECT_EQ(reports[reports.size() - 2].text, kSuccessText);
    // The flash must hold the file byte for byte, the committed size must equal the file size, and
    // the joint must return to its application.
    EXPECT_EQ(flashOf(rig.bench, kNode), image);
    EXPECT_EQ(committedOf(rig.bench, kNode), size);
    EXPECT_TRUE(
        waitUntil([&] { return firmwareOf(rig.bench, kNode) == simjoint::Firmware::Application; }));
}

// The sizes include none, a few bytes, either side of the 1024-byte chunk seen in the bus test,
// and many chunks (300000).
INSTANTIATE_TEST_SUITE_P(Sizes, UpgradeImageSize,
                         ::testing::Combine(::testing::ValuesIn(kAdapterKinds),
                                            ::testing::Values(0, 1, 4, 5, 9, 1023, 1024, 1025,
                                                              300000)),
                         [](const ::testing::TestParamInfo<std::tuple<AdapterKind, size_t>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

class UpgradeOnBus : public ::testing::TestWithParam<AdapterKind> {};

// Every frame the run puts on the node's own identifier, seen by another participant of the bus.
TEST_P(UpgradeOnBus, FramesOfARunOnTheBus) {
    UpgradeRig rig(GetParam().devType);
    // The joint is put in its boot loader before the recorder joins, so the recorded frames belong
    // to the run alone.
    rig.toBootLoader();
    simbus::Client recorder;
    ASSERT_TRUE(recorder.connect(rig.bench.socketPath()));
    const auto hello = recorder.hello(simbus::Kind::Tool, 0, "test recorder");
    ASSERT_TRUE(hello && hello->status == simbus::HelloStatus::Ok);
    ASSERT_TRUE(recorder.start(hello->bitrate));

    // 1025 bytes make two chunks: 1024 bytes and 1 byte.
    const Bytes image = pattern(1025, 3);
    const Report end = rig.upgrade(writeImage("bus-1025.bin", image), UPGRADE_MOTOR_BOOTLOADER);
    ASSERT_EQ(end.state, UPGRADE_STATE_SUCCESS) << end.text;

    std::vector<Bytes> onNodeId;
    simbus::Frame frame;
    // With a timeout of 0, only frames already queued are drained. The run has ended, so every
    // frame is there. Each frame on node 1's identifier must be 8 bytes long.
    while (recorder.receiveFrame(frame, 0) == simbus::RecvResult::Ok) {
        if (frame.id != kNode) continue;
        EXPECT_EQ(frame.len, 8);
        onNodeId.emplace_back(frame.data, frame.data + 8);
    }
    recorder.close();

    const Bytes first(image.begin(), image.begin() + 1024),
        second(image.begin() + 1024, image.end());
    // Expected order: two queries, an erase carrying the total of 1025, a prepare at offset 0, the
    // first chunk, its CRC-16/XMODEM checksum, a prepare at 1024, the second chunk, its checksum,
    // and the start.
    std::vector<Bytes> expected = {protocolframes::request(bp::kServiceQuery, bp::kSubQuery),
                                   protocolframes::request(bp::kServiceQuery, bp::kSubQuery),
                                   protocolframes::request(bp::kServiceFlash, bp::kSubErase, 1025),
                                   protocolframes::request(bp::kServiceFlash, bp::kSubPrepare, 0)};
    for (const Bytes& f : protocolframes::chunkFrames(first)) expected.push_back(f);
    expected.push_back(protocolframes::checksum(simjoint::crc16Xmodem(first.data(), first.size())));
    expected.push_back(protocolframes::request(bp::kServiceFlash, bp::kSubPrepare, 1024));
    for (const Bytes& f : protocolframes::chunkFrames(second)) expected.push_back(f);
    expected.push_back(
        protocolframes::checksum(simjoint::crc16Xmodem(second.data(), second.size())));
    expected.push_back(protocolframes::startApplication());
    ASSERT_EQ(onNodeId.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(onNodeId[i], expected[i]) << "frame " << i;
    // The protocol description's own examples: the first frame of a 1024-byte chunk, the wrap
    // of the sequence numbers, the last consecutive frame with one byte, the single frame.
    const size_t firstFrame = 4;
    EXPECT_EQ(Bytes(onNodeId[firstFrame].begin(), onNodeId[firstFrame].begin() + 5),
              (Bytes{0xFE, 0x14, 0x02, 0xB4, 0xC4}));
    // The sequence byte goes from 0x2F to 0x20, so only its low nibble wraps.
    EXPECT_EQ(onNodeId[firstFrame + 15][1], 0x2F);
    EXPECT_EQ(onNodeId[firstFrame + 16][1], 0x20);
    EXPECT_EQ(onNodeId[firstFrame + 171],
              (Bytes{0xFE, 0x2B, image[1023], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(onNodeId[firstFrame + 174],
              (Bytes{0xFE, 0x03, 0xB4, 0xC4, image[1024], 0xFF, 0xFF, 0xFF}));
}

// name becomes part of the test name, fault is the bench command, and text is the expected end
// text.
struct FaultCase {
    const char* name;
    const char* fault;
    const char* text;
};

class UpgradeFault : public ::testing::TestWithParam<std::tuple<AdapterKind, FaultCase>> {};

// Every fault must end the run failed at progress 0 with its own text. There must be no success
// report, no start frame, and less than the whole image committed.
TEST_P(UpgradeFault, EndsInFailureWithItsText) {
    const auto& [kind, c] = GetParam();
    UpgradeRig rig(kind.devType);
    rig.jointFault(c.fault);
    const Bytes image = pattern(3000);
    const Report end = rig.upgrade(writeImage("fault.bin", image), UPGRADE_MOTOR_REVADIDA);
    EXPECT_EQ(end.state, UPGRADE_STATE_FAILED);
    EXPECT_EQ(end.progress, 0);
    EXPECT_EQ(end.text, c.text);
    expectNoSuccess(rig.host.reports());
    EXPECT_FALSE(sentStartFrame(rig.host));
    EXPECT_LT(committedOf(rig.bench, kNode), image.size());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpgradeFault,
    ::testing::Combine(
        ::testing::ValuesIn(kAdapterKinds),
        ::testing::Values(
            FaultCase{"silent", "silent on", "Node checked failed!"},
            FaultCase{"queryUnanswered", "boot-reply query none", "Node check failed!"},
            FaultCase{"slowSwitch", "switch-delay 5000", "Node check failed!"},
            FaultCase{"guardingInBootLoader", "boot-guarding on", "Not in boot mode!"},
            FaultCase{"queryNotBootMode", "boot-reply query refuse", "Not in boot mode!"},
            FaultCase{"eraseRefused", "boot-reply erase refuse", "Failed to erase data!"},
            FaultCase{"eraseLate", "boot-reply erase late 3500", "Failed to erase data!"},
            FaultCase{"prepareRefused", "boot-reply prepare refuse", "Failed to write flash data!"},
            FaultCase{"checksumUnanswered", "boot-reply checksum none",
                      "Failed to write flash data!"},
            FaultCase{"checksumRefused", "boot-reply checksum refuse",
                      "Failed to write flash data!"},
            FaultCase{"badCrc", "boot-bad-crc on", "Failed to write flash data!"})),
    [](const ::testing::TestParamInfo<std::tuple<AdapterKind, FaultCase>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_P(UpgradeOnBus, UnusableImageFiles) {
    UpgradeRig rig(GetParam().devType);
    // Each case fails before erasing, so the joint stays in its boot loader from the single
    // switch.
    rig.toBootLoader();
    // Above 4 GiB - 1 the size does not fit the erase request (a sparse file, nothing written).
    const std::string huge = writeImage("huge.bin", {});
    // 0x100000000 is one past the largest 32-bit value.
    ASSERT_EQ(::truncate(huge.c_str(), 0x100000000LL), 0);
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"/nonexistent/firmware.bin", "Failed to open the firmware file!"},
        {testing::TempDir(), "Failed to open the firmware file!"},
        {huge, "Firmware file is empty or too large!"},
    };
    for (const auto& [path, text] : cases) {
        const Report end = rig.upgrade(path, UPGRADE_MOTOR_BOOTLOADER);
        EXPECT_EQ(end.state, UPGRADE_STATE_FAILED) << path;
        EXPECT_EQ(end.text, text) << path;
        // The recorder is made fresh between runs, so the next run is judged by its own reports.
        HostRecorder::fresh();
    }
    // 0xD800 is a lone surrogate. The call still returns 0, and the open failure arrives as the
    // end report with nothing erased.
    const wchar_t notUnicode[] = {L'/', wchar_t(0xD800), L'x', 0};
    ASSERT_EQ(upgrade_upgrade(kDev, kNode, UPGRADE_MOTOR_BOOTLOADER, notUnicode, 0), 0);
    EXPECT_EQ(rig.host.waitForEnd().text, "Failed to open the firmware file!");
    EXPECT_EQ(rig.bench.joint(kNode).inspect(
                  [](const simjoint::SimJoint& j) { return j.bootLoader().eraseCount(); }),
              0u);
}

// A named pipe must not hold the upgrade thread in its open until a writer comes: the run ends
// with the open failure about a second after it started (its two pauses of 500 ms).
TEST_P(UpgradeOnBus, NamedPipeAsImageFile) {
    UpgradeRig rig(GetParam().devType);
    rig.toBootLoader();
    const std::string path =
        testing::TempDir() + "vk-upgrade-" + std::to_string(::getpid()) + "-pipe";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const Report end = rig.upgrade(path, UPGRADE_MOTOR_BOOTLOADER);
    // "timed out" means the upgrade thread is held in its open. A non-blocking writer releases it,
    // so the rig can be torn down.
    if (end.text == "timed out") {
        // A writer frees the open, so that the rig can close.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        rig.host.waitForEnd();
        if (fd >= 0) ::close(fd);
    }
    ::unlink(path.c_str());
    EXPECT_EQ(end.state, UPGRADE_STATE_FAILED);
    EXPECT_EQ(end.text, "Failed to open the firmware file!");
    char text[29];
    upgrade_FMType fm;
    upgrade_MotorType motor;
    // A failed open leaves the adapter usable for further calls.
    EXPECT_EQ(upgrade_nodeCheck(kDev, kNode, text, &fm, &motor, 100), 0)
        << "the adapter still works";
}

TEST_P(UpgradeOnBus, ImageFileShorterThanItWasWhenOpened) {
    UpgradeRig rig(GetParam().devType);
    const std::string path = writeImage("shrinking.bin", pattern(3000));
    // Once the second chunk is on its way, the third is gone from the file.
    rig.host.onSend([&](const _upgrade_CanMsg& m) {
        // data[6] == 0x04 marks the prepare of the second chunk, at offset 1024.
        if (isBootRequest(m, bp::kServiceFlash, bp::kSubPrepare) && m.data[6] == 0x04) {
            EXPECT_EQ(::truncate(path.c_str(), 1500), 0);
        }
    });
    const Report end = rig.upgrade(path, UPGRADE_MOTOR_REVADIDA);
    EXPECT_EQ(end.state, UPGRADE_STATE_FAILED);
    EXPECT_EQ(end.text, "Failed to read the firmware file!");
    expectNoSuccess(rig.host.reports());
    EXPECT_FALSE(sentStartFrame(rig.host));
    // The second chunk's bytes were read before its prepare went out, so it still commits, giving
    // 2048. Reading the third chunk then fails on the truncated file.
    EXPECT_EQ(committedOf(rig.bench, kNode), 2048u);
}

TEST_P(UpgradeOnBus, AdapterUnpluggedMidUpgrade) {
    UpgradeRig rig(GetParam().devType);
    std::atomic<bool> secondChunk{false};
    // Unplugged just before the first data frame of the second chunk goes out.
    rig.host.onSend([&](const _upgrade_CanMsg& m) {
        // The flag is set at the second chunk's prepare. The exchange clears it at the next sent
        // frame, so the adapter is unplugged exactly once.
        if (isBootRequest(m, bp::kServiceFlash, bp::kSubPrepare) && m.data[6] == 0x04) {
            secondChunk = true;
        } else if (secondChunk.exchange(false)) {
            EXPECT_EQ(rig.bench.control(GetParam().unplug), "ok");
        }
    });
    const Report end = rig.upgrade(writeImage("unplug.bin", pattern(3000)), UPGRADE_MOTOR_REVADIDA);
    EXPECT_EQ(end.state, UPGRADE_STATE_FAILED);
    EXPECT_EQ(end.text, "Failed to write flash data!");
    expectNoSuccess(rig.host.reports());
    // Only the first chunk was completed before the unplug.
    EXPECT_EQ(committedOf(rig.bench, kNode), 1024u);
}

// One instance per adapter kind, named by kindName.
INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeOnBus, ::testing::ValuesIn(kAdapterKinds), kindName);

}  // namespace
}  // namespace upgradetest

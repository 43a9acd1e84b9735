// The two calls the library defines but does not export or use, upgrade_erase and upgrade_write,
// against the simulated joint's boot loader: an image written chunk by chunk at its offsets is
// committed byte for byte, and their refusals. Linked from the library's objects, where the two
// are visible.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "bootloader.h"
#include "testbench.h"
#include "upgrade.h"
#include "upgradeinternal.h"

namespace {

constexpr int kDev = 0;
constexpr unsigned kNode = 1;

template <class T>
T ofBootLoader(simkit::TestBench& bench, T (*read)(const simjoint::BootLoader&)) {
    return bench.joint(kNode).inspect(
        [read](const simjoint::SimJoint& j) { return read(j.bootLoader()); });
}

TEST(UpgradeInternal, EraseAndWriteChunkByChunk) {
    simkit::TestBench bench({"--joints", "0:1"});
    ASSERT_EQ(upgrade_initDLL(UPGRADE_DEVICE_CANABLE, kDev, 0, UPGRADE_BAUD_1000K), 0);
    ASSERT_EQ(upgrade_execute(kDev, kNode, UPGRADE_FM_BOOTLOADER), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ofBootLoader<simjoint::Firmware>(bench, [](const simjoint::BootLoader& b) {
               return b.firmware();
           }) != simjoint::Firmware::BootLoader) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the joint never switched";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::vector<uint8_t> image(1500);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 3);
    EXPECT_EQ(upgrade_erase(kDev, kNode, unsigned(image.size()), 3000), 0);
    EXPECT_EQ(upgrade_write(kDev, kNode, 0, image.data(), 1024, 0, 3000), 0);
    EXPECT_EQ(upgrade_write(kDev, kNode, 1024, image.data() + 1024, 476, 0, 3000), 0);
    EXPECT_EQ(ofBootLoader<std::vector<uint8_t>>(
                  bench, [](const simjoint::BootLoader& b) { return b.flash(); }),
              image);
    EXPECT_EQ(ofBootLoader<uint64_t>(
                  bench, [](const simjoint::BootLoader& b) { return b.committedBytes(); }),
              image.size());

    // A chunk at an offset the boot loader does not expect is refused by it.
    EXPECT_EQ(upgrade_write(kDev, kNode, 4096, image.data(), 16, 0, 3000), 100);
    EXPECT_EQ(upgrade_write(kDev, kNode, 0, image.data(), 0, 0, 3000), 100) << "empty chunk";
    EXPECT_EQ(upgrade_write(kDev, kNode, 0, image.data(), 1025, 0, 3000), 100) << "above 1024";
    EXPECT_EQ(upgrade_write(kDev, kNode, 0, nullptr, 16, 0, 3000), 100);
    EXPECT_EQ(upgrade_erase(9, kNode, 16, 100), 2);
    EXPECT_EQ(upgrade_write(9, kNode, 0, image.data(), 16, 0, 100), 2);
    EXPECT_EQ(upgrade_freeDLL(kDev), 0);
}

}  // namespace

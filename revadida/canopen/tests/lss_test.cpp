// The LSS master's requests against scripted slave frames: frame layouts,
// refused bit-rate names, the switch delay, and answers nobody asked for.
#include <gtest/gtest.h>

#include "servicefixture.h"

using namespace canopentest;

namespace {

// Drives the master's LSS client alone: requests go out on 0x7E5, slave answers are fed in on
// 0x7E4, and the harness clock is moved by hand.
class LssMaster : public ::testing::Test {
protected:
    void SetUp() override {
        locked([&] {
            setNodeId(d(), 127);
            return setState(d(), CO_STATE_INITIALISATION);
        });
        h.takeSent();
    }
    struct_CO_Data* d() { return h.d(); }
    uint8_t request(uint8_t command, const void* data1, const void* data2 = nullptr) {
        return locked([&] { return configNetworkNode(d(), command, data1, data2, nullptr); });
    }
    // Reads the latest request's result into dat1; dat2 goes to a local and is dropped.
    uint8_t result(uint32_t* dat1) {
        uint8_t dat2 = 0;
        return getConfigResultNetworkNode(d(), 0, dat1, &dat2);
    }
    StackHarness h;
};

TEST_F(LssMaster, AnswerWithoutRequestChangesNothing) {
    h.feed(rawFrame(0x7E4, {0x5A, 1, 2, 3, 4}));
    uint32_t dat1 = 7;
    // With no request pending, the answer is dropped, the result is 0 and dat1 is cleared.
    EXPECT_EQ(result(&dat1), 0);
    EXPECT_EQ(dat1, 0u);
}

TEST_F(LssMaster, BitTimingByName) {
    const uint8_t selector = 0;
    // "250K" goes out as table index 3 after selector 0. An unknown name such as "2M" is refused
    // with 0xFF before any frame is sent, and dat1 then reports 0xFF.
    EXPECT_EQ(request(0x13, &selector, "250K"), 0);
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(0x7E5, {0x13, 0, 3})}));
    EXPECT_EQ(request(0x13, &selector, "2M"), 0xFF);
    EXPECT_TRUE(h.takeSent().empty());
    uint32_t dat1 = 0;
    result(&dat1);
    EXPECT_EQ(dat1, 0xFFu);
}

TEST_F(LssMaster, ActivatingBitTimingNeedsOneConfiguredAndWaitsTheDelayTwice) {
    const uint16_t delayMs = 50;
    // Activation is refused, with dat1 1, until a bit-timing configuration has been answered
    // without error.
    EXPECT_EQ(request(0x15, &delayMs), 0xFF);
    uint32_t dat1 = 0;
    result(&dat1);
    EXPECT_EQ(dat1, 1u);
    const uint8_t selector = 0;
    request(0x13, &selector, "500K");
    h.feed(rawFrame(0x7E4, {0x13, 0, 0}));
    h.takeSent();
    EXPECT_EQ(request(0x15, &delayMs), 0);
    // The 16-bit delay goes out little-endian, so 50 ms becomes 50, 0.
    EXPECT_TRUE(framesAre(h.takeSent(), {rawFrame(0x7E5, {0x15, 50, 0})}));
    // After one delay the request still waits (3). Only after the second 50 ms does it complete,
    // with dat1 0 and the switch timer released.
    h.advance(50);
    EXPECT_EQ(result(&dat1), 3);
    h.advance(50);
    EXPECT_EQ(result(&dat1), 1);
    EXPECT_EQ(dat1, 0u);
    EXPECT_EQ(d()->lss.switchTimer, CO_TIMER_NONE);
}

TEST_F(LssMaster, AnswerToAnotherCommandIsIgnored) {
    // An answer for 0x5B while 0x5A is pending is ignored. The matching answer's bytes 78 56 34 12
    // then give 0x12345678.
    request(0x5A, nullptr);
    h.feed(rawFrame(0x7E4, {0x5B, 1, 2, 3, 4}));
    uint32_t dat1 = 0;
    EXPECT_EQ(result(&dat1), 3);
    h.feed(rawFrame(0x7E4, {0x5A, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(result(&dat1), 1);
    EXPECT_EQ(dat1, 0x12345678u);
}

TEST_F(LssMaster, UnknownCommandIsRefused) {
    // An unknown command is refused at once and sends nothing.
    EXPECT_EQ(request(0x99, nullptr), 0xFF);
    EXPECT_TRUE(h.takeSent().empty());
}

}  // namespace

// The PDO engine on the master's record: unpacking received PDOs bit by bit,
// packing transmit PDOs, and each transmission trigger (SYNC counts, change
// with inhibit time, event timer, remote request).
#include <gtest/gtest.h>

#include "servicefixture.h"

using namespace canopentest;

namespace {

class Pdo : public ::testing::Test {
protected:
    void SetUp() override {
        // Reaches operational so that PDOs are processed. The takeSent after it discards the
        // frames the state changes sent.
        locked([&] {
            setNodeId(d(), 127);
            setState(d(), CO_STATE_INITIALISATION);
            return setState(d(), CO_STATE_OPERATIONAL);
        });
        h.takeSent();
    }
    struct_CO_Data* d() { return h.d(); }

    template <typename T>
    void set(uint16_t index, uint8_t sub, T value) {
        // Fails the test at once, printing the index and sub-index in hex, if the dictionary
        // refuses the write.
        ASSERT_EQ(writeEntry(d(), index, sub, value), 0u) << std::hex << index << " " << int(sub);
    }
    // Clears sub-index 0 first, writes each mapping entry, and sets the count last, so the count
    // appears only after every entry is in place.
    void map(uint16_t mapIndex, std::vector<uint32_t> mappings) {
        set<uint8_t>(mapIndex, 0, 0);
        for (size_t i = 0; i < mappings.size(); ++i)
            set<uint32_t>(mapIndex, uint8_t(i + 1), mappings[i]);
        set<uint8_t>(mapIndex, 0, uint8_t(mappings.size()));
    }
    // Transmit PDO 0 (0x1FF) mapping the control word, with a transmission type.
    void controlWordPdo(uint8_t type, uint16_t inhibit = 0, uint16_t eventMs = 0) {
        // 0x60400010 maps object 0x6040 sub-index 0 with 16 bits. Inhibit (sub-index 3) counts in
        // 100 µs units, so 100 is 10 ms; the event time (sub-index 5) is in ms. The type is
        // written last, and takeSent drops anything the set-up sent.
        map(0x1A00, {0x60400010});
        set<uint16_t>(0x1800, 3, inhibit);
        set<uint16_t>(0x1800, 5, eventMs);
        set<uint8_t>(0x1800, 2, type);
        h.takeSent();
    }
    // Drains every sent frame and counts only those with the given COB-ID.
    size_t sentCount(uint16_t cobId) {
        size_t n = 0;
        for (const CO_CanFrame& f : h.takeSent()) n += f.cobId == cobId;
        return n;
    }

    StackHarness h;
};

TEST_F(Pdo, ReceivedPdoIsUnpackedIntoEveryMappedObject) {
    // Each mapping entry packs index, sub-index and bit length: 0x60410010 takes 16 bits and
    // 0x60640020 takes 32. Bytes 0x37 0x02 give 0x0237, and the next four little-endian bytes give
    // 0x12345678.
    map(0x1600, {0x60410010, 0x60640020});
    h.takeWrites();
    h.feed(0x27F, {0x37, 0x02, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(Statusword, 0x0237);
    EXPECT_EQ(Position_actual_value, 0x12345678);
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x6041, 0}, {0x6064, 0}}));
}

TEST_F(Pdo, ObjectsBeyondAShortFrameAreSkipped) {
    map(0x1600, {0x60410010, 0x60640020});
    h.takeWrites();
    // A 2-byte frame covers only the first 16-bit object, so 0x6064 is not written.
    h.feed(0x27F, {0x37, 0x02});
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x6041, 0}}));
}

TEST_F(Pdo, InvalidBitDoesNotStopReception) {
    // Sets bit 31 of receive PDO 2's COB-ID 0x285. The frame on 0x285 is still unpacked into
    // Statusword.
    set<uint32_t>(0x1401, 1, 0x80000285);
    map(0x1601, {0x60410010});
    h.feed(0x285, {0x21, 0x06});
    EXPECT_EQ(Statusword, 0x0621);
}

// Bit order: objects follow each other from bit 0 of byte 0 upwards.
struct Expected {
    uint16_t index;
    uint8_t subIndex;
    uint32_t value;
};
// name labels the test instance. frame is the received payload, and values lists the objects
// expected after unpacking it.
struct Packing {
    const char* name;
    std::vector<uint32_t> mappings;
    Bytes frame;
    std::vector<Expected> values;
};

class PdoPacking : public Pdo, public ::testing::WithParamInterface<Packing> {};

TEST_P(PdoPacking, UnpacksAndPacksTheSameBits) {
    const Packing& p = GetParam();
    map(0x1600, p.mappings);
    CO_CanFrame in = makeFrame(0x27F, {});
    in.len = uint8_t(p.frame.size());
    std::copy(p.frame.begin(), p.frame.end(), in.data);
    h.feed(in);
    for (const Expected& e : p.values) {
        uint32_t value = 0;
        uint32_t size = 4;
        uint8_t type = 0;
        // Reads each mapped object back through the dictionary into a 4-byte buffer.
        locked([&] { return _getODentry(d(), e.index, e.subIndex, &value, &size, &type, 0, 0); });
        EXPECT_EQ(value, e.value) << std::hex << e.index;
    }
    // The same mapping on a transmit PDO gives the frame back.
    map(0x1A00, p.mappings);
    CO_CanFrame out;
    ASSERT_EQ(locked([&] { return buildPDO(d(), 0, &out); }), 0);
    // buildPDO for transmit PDO 0 must rebuild the same bytes, differing only in COB-ID 0x1FF.
    in.cobId = 0x1FF;
    EXPECT_TRUE(framesAre({out}, {in}));
}

// NibbleThenTwelveBits: 4 bits of 0xAB give 0x0B, and the next 12 bits are the high nibble 0xA
// plus 0xCD shifted up 4, giving 0xCDA. SingleBitsAcrossBytes: bit 0 of 0x03 is 1, then 15 bits of
// 0x8003 shifted right once give 0x4001.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PdoPacking,
    ::testing::Values(Packing{"NibbleThenTwelveBits",
                              {0x20010104, 0x2001020C},
                              {0xAB, 0xCD},
                              {{0x2001, 1, 0x0B}, {0x2001, 2, 0x0CDA}}},
                      Packing{"ByteWordByte",
                              {0x20010108, 0x60400010, 0x20040008},
                              {0x11, 0x22, 0x33, 0x44},
                              {{0x2001, 1, 0x11}, {0x6040, 0, 0x3322}, {0x2004, 0, 0x44}}},
                      Packing{"SingleBitsAcrossBytes",
                              {0x20010101, 0x6040000F},
                              {0x03, 0x80},
                              {{0x2001, 1, 1}, {0x6040, 0, 0x4001}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pdo, MappingLongerThan64BitsIsRefused) {
    // 0x48 is 72 bits, more than 64, so proceedPDO returns 0xFF and writes nothing.
    map(0x1600, {0x60640048});
    h.takeWrites();
    const CO_CanFrame f = makeFrame(0x27F, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(locked([&] { return proceedPDO(d(), &f); }), 0xFF);
    EXPECT_TRUE(h.takeWrites().empty());
}

TEST_F(Pdo, FrameClaimingMoreThanEightBytesIsClamped) {
    map(0x1600, {0x60410010, 0x60640020, 0x607A0020});
    h.takeWrites();
    CO_CanFrame f = makeFrame(0x27F, {1, 2, 3, 4, 5, 6, 7, 8});
    // The length is treated as 8. The 16-bit and 32-bit objects fit, but the third would end at
    // bit 80, so only two writes happen.
    f.len = 12;
    EXPECT_EQ(locked([&] { return proceedPDO(d(), &f); }), 0);
    EXPECT_EQ(h.takeWrites(), (std::vector<Write>{{0x6041, 0}, {0x6064, 0}}));
}

TEST_F(Pdo, TransmitMappingThatDoesNotFitIsLeftOut) {
    // Two 32-bit objects fill all 64 bits, so the 16-bit third is omitted and len is 8. An empty
    // mapping on transmit PDO 1 builds a zero-length frame on 0x2FF.
    map(0x1A00, {0x60640020, 0x607A0020, 0x60410010});
    CO_CanFrame out;
    ASSERT_EQ(locked([&] { return buildPDO(d(), 0, &out); }), 0);
    EXPECT_EQ(out.len, 8);
    map(0x1A01, {});
    ASSERT_EQ(locked([&] { return buildPDO(d(), 1, &out); }), 0);
    EXPECT_EQ(out.len, 0);
    EXPECT_EQ(out.cobId, 0x2FF);
}

TEST_F(Pdo, SyncTypeThreeGoesOutOnEveryThirdSync) {
    // Type 3 sends on the third and sixth of seven SYNCs.
    controlWordPdo(3);
    for (int i = 0; i < 7; ++i) h.feed(0x080, {});
    EXPECT_EQ(sentCount(0x1FF), 2u);
}

TEST_F(Pdo, AcyclicSyncPdoGoesOutOnlyWhenChanged) {
    // Type 0 sends at a SYNC only after the mapped value has changed, and only once per change.
    controlWordPdo(0);
    h.feed(0x080, {});
    EXPECT_EQ(sentCount(0x1FF), 0u);
    set<uint16_t>(0x6040, 0, 0x000F);
    h.feed(0x080, {});
    h.feed(0x080, {});
    EXPECT_EQ(sentCount(0x1FF), 1u);
}

TEST_F(Pdo, ChangeDuringInhibitTimeIsSentWhenItEnds) {
    // Type 0xFF is event-driven. The change at time 0 is held until the 10 ms inhibit ends, goes
    // out at 10 ms, and nothing follows without another change.
    controlWordPdo(0xFF, 100);  // 10 ms
    set<uint16_t>(0x6040, 0, 0x0006);
    h.advance(5);
    EXPECT_EQ(sentCount(0x1FF), 0u);
    h.advance(5);
    const auto sent = h.takeSent();
    EXPECT_TRUE(framesAre(sent, {makeFrame(0x1FF, {0x06, 0x00})}));
    h.advance(50);
    EXPECT_EQ(sentCount(0x1FF), 0u);
}

TEST_F(Pdo, EventTimerRepeatsUnchangedData) {
    // A 500 ms event timer over 2000 ms gives four frames, even though the data never changes.
    controlWordPdo(0xFF, 0, 500);
    h.advance(2000);
    EXPECT_EQ(sentCount(0x1FF), 4u);
}

TEST_F(Pdo, RemoteRequestAnswersByTransmissionType) {
    // For type 0xFD a remote request is answered with the current value, 0x001F.
    controlWordPdo(0xFD);
    set<uint16_t>(0x6040, 0, 0x001F);
    h.feed(0x1FF, {}, 1);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x1FF, {0x1F, 0x00})}));

    // 0xFC: the sample of the last SYNC, not the current value.
    set<uint8_t>(0x1800, 2, 0xFC);
    h.feed(0x080, {});
    set<uint16_t>(0x6040, 0, 0x0007);
    h.takeSent();
    h.feed(0x1FF, {}, 1);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x1FF, {0x1F, 0x00})}));

    // With type 5, proceedPDO refuses the remote request and returns 0xFF.
    set<uint8_t>(0x1800, 2, 5);
    h.takeSent();
    const CO_CanFrame rtr = makeFrame(0x1FF, {}, 1);
    EXPECT_EQ(locked([&] { return proceedPDO(d(), &rtr); }), 0xFF);
}

TEST_F(Pdo, LeavingOperationalStopsTheTimers) {
    // Once pre-operational, the 100 ms event timer sends nothing over a second, and its timer row
    // is released.
    controlWordPdo(0xFF, 0, 100);
    locked([&] { return setState(d(), CO_STATE_PRE_OPERATIONAL); });
    h.takeSent();
    h.advance(1000);
    EXPECT_EQ(sentCount(0x1FF), 0u);
    EXPECT_EQ(d()->PDO_status[0].eventTimer, CO_TIMER_NONE);
}

TEST_F(Pdo, RemoteRequestForAReceivePdo) {
    // 0x1401 sends a remote frame for receive PDO 2 on its COB-ID 0x37F. 0x1410 and 0x13FF are
    // refused with 0xFF.
    EXPECT_EQ(locked([&] { return sendPDOrequest(d(), 0x1401); }), 0);
    EXPECT_TRUE(framesAre(h.takeSent(), {makeFrame(0x37F, {}, 1)}));
    EXPECT_EQ(locked([&] { return sendPDOrequest(d(), 0x1410); }), 0xFF);
    EXPECT_EQ(locked([&] { return sendPDOrequest(d(), 0x13FF); }), 0xFF);
}

}  // namespace

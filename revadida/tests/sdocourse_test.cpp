// The course of calls the bus tests run in two processes: the call lists it takes and refuses, and
// the event lines that carry what each call did from revadida_sdocopy back to the test.
#include "sdocourse.h"

#include <gtest/gtest.h>

#include <string>

namespace revadidatest {
namespace {

// 0x6060 in hex and 24707 in decimal both parse; 24707 is 0x6083, and 4000000000 fits both u32 and
// the int64_t value.
TEST(SdoCourse, ParsesCallLists) {
    std::string error;
    const auto calls = parseCourseCalls(
        "write:0x6060:0:i8=-3,read:0x6041:0:u16,write:24707:2:u32=4000000000", error);
    ASSERT_EQ(calls.size(), 3u) << error;
    EXPECT_TRUE(calls[0].write);
    EXPECT_EQ(calls[0].index, 0x6060);
    EXPECT_EQ(calls[0].type, REVADIDA_INT8);
    EXPECT_EQ(calls[0].value, -3);
    EXPECT_FALSE(calls[1].write);
    EXPECT_EQ(calls[1].type, REVADIDA_UINT16);
    EXPECT_EQ(calls[2].index, 0x6083);
    EXPECT_EQ(calls[2].subIndex, 2);
    EXPECT_EQ(calls[2].value, 4000000000);
}

// Each text breaks one rule: empty text, too few fields, a read with a value, a write without one,
// an unknown type, an unknown operation, an index past 0xFFFF, a sub-index past 0xFF, a trailing
// comma's empty call, and a value that is no number.
TEST(SdoCourse, RefusesMalformedCallLists) {
    for (const char* text : {"", "read:0x6041:0", "read:0x6041:0:u16=1", "write:0x6060:0:i8",
                             "write:0x6060:0:i9=1", "peek:0x6041:0:u16", "read:0x10000:0:u8",
                             "read:0x6041:256:u8", "read:0x6041:0:u16,", "write:0x6060:0:i8=x"}) {
        std::string error;
        EXPECT_TRUE(parseCourseCalls(text, error).empty()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Round-trips a write, a read and a non-call event; the reopen's line carries no number, so it
// comes back as 0.
TEST(SdoCourse, EventLinesReadBackAsWritten) {
    CourseEvent call;
    call.kind = CourseEvent::Kind::Call;
    call.number = 17;
    call.call = {true, 0x6060, 0, REVADIDA_INT8, -99};
    call.status = 8;
    call.startNs = 81234000000;
    call.endNs = 81234020000;
    CourseEvent read = call;
    read.call = {false, 0x6041, 0, REVADIDA_UINT16, 0x0250};
    read.status = 0;
    CourseEvent reopen;
    reopen.kind = CourseEvent::Kind::Reopen;
    reopen.status = 0;
    reopen.startNs = 5;
    reopen.endNs = 6;
    for (const CourseEvent& e : {call, read, reopen}) {
        const std::string line = formatEvent(e);
        const auto back = parseEvent(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->kind, e.kind) << line;
        EXPECT_EQ(back->number, e.kind == CourseEvent::Kind::Call ? e.number : 0) << line;
        EXPECT_EQ(back->call.write, e.call.write) << line;
        EXPECT_EQ(back->call.index, e.call.index) << line;
        EXPECT_EQ(back->call.type, e.call.type) << line;
        EXPECT_EQ(back->call.value, e.call.value) << line;
        EXPECT_EQ(back->status, e.status) << line;
        EXPECT_EQ(back->startNs, e.startNs) << line;
        EXPECT_EQ(back->endNs, e.endNs) << line;
    }
    // Pins the exact text that the other process prints and the test parses.
    EXPECT_EQ(formatEvent(call),
              "call 17 write 0x6060:0 i8 value -99 status 8 start_ns 81234000000 end_ns "
              "81234020000");
    // The library's own log lines are no events.
    EXPECT_FALSE(parseEvent("2026-12-17 05:16:54 WARN revadida node 1 does not answer"));
    // A line that ends after its status fails parseEvent's stream check.
    EXPECT_FALSE(parseEvent("call 3 write 0x6060:0 i8 value 1 status 0"));
}

}  // namespace
}  // namespace revadidatest

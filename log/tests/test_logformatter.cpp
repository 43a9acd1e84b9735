// Pattern parsing and the items' output, checked through the text a pattern produces.
#include "logtestsupport.h"

namespace {

using tarvo::LogFormatter;
using tarvo::LogLevel;
using namespace tarvo_test;

// One table row. Its name becomes the gtest parameter name, so it must consist of letters, digits
// and underscores.
struct PatternCase {
    const char* name;
    const char* pattern;
    const char* expected;  // for the fixed event: logger "app", level INFO, message "msg"
};

class PatternTest : public testing::TestWithParam<PatternCase> {};

// The constructor runs inside the capture, so any parse error it prints is checked below against
// the expected text.
TEST_P(PatternTest, FormatsFixedEvent) {
    useUtc();
    const PatternCase& c = GetParam();
    std::string line;
    const std::string printed = captureStdout([&] {
        LogFormatter formatter(c.pattern);
        line = formatter.format(LogLevel::INFO, makeEvent("app", "msg"));
        // Parsed once: a second event prints no further parse error.
        line = formatter.format(LogLevel::INFO, makeEvent("app", "msg"));
    });
    EXPECT_EQ(line, c.expected);
    // A parse error message is expected exactly when the expected line carries the marker for an
    // unclosed brace.
    const bool unclosed = std::string(c.expected).find("<<pattern_error>>") != std::string::npos;
    EXPECT_EQ(printed.find("pattern parse error: ") != std::string::npos, unclosed) << printed;
}

// Date arguments on either side of the length the date item renders: 63 characters print in full,
// and 70 print nothing.
const std::string kLongDate(70, 'x');
// Defined before the instantiations below, so these namespace-scope strings already exist when
// their c_str() pointers are taken, and they live as long as the tests do.
const std::string kLongDatePattern = "%d{" + kLongDate + "}";
const std::string kFittingDate(63, 'y');
const std::string kFittingDatePattern = "%d{" + kFittingDate + "}";

// Example row UnclosedBrace: "ab%d{xy" flags the error at the percent and keeps "ab" pending, then
// reads "d{xy" as text, so the line is "<<pattern_error>>abd{xy".
INSTANTIATE_TEST_SUITE_P(
    Items, PatternTest,
    testing::Values(PatternCase{"Empty", "", ""},
                    PatternCase{"LiteralOnly", "plain text", "plain text"},
                    PatternCase{"PercentPairAtEnd", "100%%", "100%"},
                    PatternCase{"PercentPairThenLetter", "a%%m", "a%m"},
                    PatternCase{"PercentAtEnd", "%", "<<error_format %>>"},
                    PatternCase{"UnknownLetter", "%q", "<<error_format %q>>"},
                    PatternCase{"TwoLettersOneName", "%mp", "<<error_format %mp>>"},
                    PatternCase{"CloseBraceInName", "%m}", "<<error_format %m}>>"},
                    PatternCase{"DigitEndsName", "%m1", "msg1"},
                    PatternCase{"HighByteEndsName", "%m\xC3\xA9", "msg\xC3\xA9"},
                    PatternCase{"ArgumentIgnored", "%p{ignored}", "LEVEL_INFO"},
                    PatternCase{"BareDate", "%d", "2023-11-14 22:13:20"},
                    PatternCase{"EmptyDateArgument", "%d{}", "2023-11-14 22:13:20"},
                    PatternCase{"DateArgument", "%d{%H:%M}", "22:13"},
                    PatternCase{"BraceAndPercentInArgument", "%d{a{b%%}", "a{b%"},
                    PatternCase{"PlainItems", "%r %F %N %l %f %c", "3 0 unknown 7 src/f.cpp app"},
                    PatternCase{"NoThread", "%t", "thread::id of a non-executing thread"},
                    PatternCase{"TabAndLineEnd", "[%T][%n]", "[\t][\n]"},
                    PatternCase{"ItemThenPercentPair", "%m%%", "msg%"},
                    PatternCase{"UnclosedBrace", "ab%d{xy", "<<pattern_error>>abd{xy"},
                    PatternCase{"UnclosedBraceHoldingPercent", "x%d{%H",
                                "<<pattern_error>>xd{<<error_format %H>>"}),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    DateLength, PatternTest,
    testing::Values(PatternCase{"TooLongIsEmpty", kLongDatePattern.c_str(), ""},
                    PatternCase{"Fits63", kFittingDatePattern.c_str(), kFittingDate.c_str()}),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

// The message shows the whole pattern, then the pattern from the broken percent onward.
TEST(PatternError, PrintsTheBrokenDirectiveOnce) {
    const std::string printed = captureStdout([] { LogFormatter formatter("ab%d{xy"); });
    EXPECT_EQ(printed, "pattern parse error: ab%d{xy - %d{xy\n");
}

// A time stamp the date item cannot convert prints "InvalidTime", and the remaining items still
// run.
TEST(DateItem, RejectedTimeStampPrintsInvalidTime) {
    LogFormatter formatter("%d|%m");
    auto event = makeEvent("app", "msg", std::thread::id(), UINT64_C(0x7FFFFFFFFFFFFFFF));
    EXPECT_EQ(formatter.format(LogLevel::INFO, event), "InvalidTime|msg");
}

// Uses the same pattern as the registry's default, checked field by field; the thread id is
// rendered with operator<< to match what %t writes.
TEST(DefaultPattern, FormatsOneWholeLine) {
    useUtc();
    LogFormatter formatter("%d{%Y-%m-%d %H:%M:%S}%T%t%T[%c]%T[%p]%T%f:%l%T%m%n");
    // Uses the calling thread, so %t prints a real id rather than the one for no executing thread.
    const std::thread::id self = std::this_thread::get_id();
    auto logger = std::make_shared<tarvo::Logger>("revadida");
    auto event = std::make_shared<tarvo::LogEvent>(logger, "src/director.cpp", 258u, 0u, self,
                                                   kFixedTimeStamp);
    event->getSS() << "open failed " << 42;
    std::ostringstream tid;
    tid << self;
    EXPECT_EQ(formatter.format(LogLevel::ERROR, event),
              "2023-11-14 22:13:20\t" + tid.str() +
                  "\t[revadida]\t[LEVEL_ERROR]\tsrc/director.cpp:258\topen failed 42\n");
}

}  // namespace

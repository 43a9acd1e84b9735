// The conversions of the control modes' parameters: map entries read as QVariant::value reads
// them, and typed values into the objects' integer types, saturated or refused, never undefined.
#include "paramconversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace paramconversion;

namespace {

// Quiet NaN and infinity have no integer value; the cases below require each conversion to answer
// them with a defined result (0, a bound, the int minimum or a refusal).
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(ParamConversion, MapEntries) {
    // The map mixes real, text, bool and integer entries, so each reader is checked against native
    // and string forms alike: a real entry rounds (2.6 reads 3), while text holding a fraction
    // fails as an integer and reads 0.
    const QVariantMap map{{"f", 12.5},
                          {"text", "12.5"},
                          {"junk", "abc"},
                          {"huge", 1e300},
                          {"b", true},
                          {"btext", "true"},
                          {"i", 7},
                          {"iReal", 2.6},
                          {"iText", "42"},
                          {"iHuge", 1e20},
                          {"iLong", 1LL << 40},
                          {"iNaN", kNaN},
                          {"iTextReal", "2.5"},
                          {"iUnsigned", 5u}};
    EXPECT_EQ(readFloat(map, "f"), 12.5f);
    EXPECT_EQ(readFloat(map, "text"), 12.5f);
    // Unparsable text and a missing key both read 0.0f, the same as a stored zero.
    EXPECT_EQ(readFloat(map, "junk"), 0.0f);
    EXPECT_EQ(readFloat(map, "missing"), 0.0f);
    // 1e300 lies beyond float's range, so the reading becomes infinity, not a finite clamp.
    EXPECT_TRUE(std::isinf(readFloat(map, "huge")));
    EXPECT_TRUE(readBool(map, "b"));
    EXPECT_TRUE(readBool(map, "btext"));
    EXPECT_FALSE(readBool(map, "missing"));
    EXPECT_EQ(readInt(map, "i"), 7);
    EXPECT_EQ(readInt(map, "iReal"), 3);
    EXPECT_EQ(readInt(map, "iText"), 42);
    EXPECT_EQ(readInt(map, "iUnsigned"), 5);
    EXPECT_EQ(readInt(map, "iTextReal"), 0);
    EXPECT_EQ(readInt(map, "missing"), 0);
    // Nothing wraps into a small number that a range would take.
    EXPECT_EQ(readInt(map, "iHuge"), std::numeric_limits<int>::min());
    // 2^40 = 1099511627776 has 0 in its low 32 bits, so a wrapping cast would give 0; like 1e20
    // and NaN it reads as the int minimum instead.
    EXPECT_EQ(readInt(map, "iLong"), std::numeric_limits<int>::min());
    EXPECT_EQ(readInt(map, "iNaN"), std::numeric_limits<int>::min());
}

TEST(ParamConversion, PositionsAreRefusedOutsideInt32) {
    struct Case {
        double value;
        bool accepted;
        qint32 result;
    };
    // Truncation toward zero decides the edges: 2147483647.9 becomes 2147483647 and -2147483648.9
    // becomes -2147483648, both accepted, while 2147483648.0 and -2147483649.0 are refused.
    const Case cases[] = {
        {1000.7, true, 1000},
        {-1000.7, true, -1000},
        {2147483647.9, true, 2147483647},
        {-2147483648.9, true, -2147483647 - 1},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
        {kNaN, false, 0},
        {kInf, false, 0},
        {-kInf, false, 0},
        {3e9, false, 0},
    };
    for (const Case& c : cases) {
        qint32 out = 0;
        // The output is compared only when accepted, so what a refusal leaves in it is not
        // checked.
        EXPECT_EQ(toInt32(c.value, &out), c.accepted) << c.value;
        if (c.accepted) {
            EXPECT_EQ(out, c.result) << c.value;
        }
    }
}

TEST(ParamConversion, SaturatedTypes) {
    struct Case {
        double value;
        qint32 int32;
        qint16 int16;
        quint32 uint32Bits;
    };
    // The bit form keeps a negative value's two's-complement pattern (-120 becomes 0xFFFFFF88) and
    // pins values beyond int32 at 0xFFFFFFFF above and 0x80000000 below, while int16 saturates at
    // 32767 and -32768 where int32 still holds 40000; NaN gives 0 in all three.
    const Case cases[] = {
        {120.9, 120, 120, 120},
        {-120.9, -120, -120, 0xFFFFFF88u},
        {40000, 40000, 32767, 40000},
        {-40000, -40000, -32768, quint32(-40000)},
        {4294967295.0, 2147483647, 32767, 0xFFFFFFFFu},
        {5e9, 2147483647, 32767, 0xFFFFFFFFu},
        {-5e9, -2147483647 - 1, -32768, 0x80000000u},
        {kInf, 2147483647, 32767, 0xFFFFFFFFu},
        {-kInf, -2147483647 - 1, -32768, 0x80000000u},
        {kNaN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toInt32Saturated(c.value), c.int32) << c.value;
        EXPECT_EQ(toInt16Saturated(c.value), c.int16) << c.value;
        EXPECT_EQ(toUInt32Bits(c.value), c.uint32Bits) << c.value;
    }
    // Out-of-range doubles become infinities of the same sign in float, not the largest finite
    // float.
    EXPECT_TRUE(std::isinf(toFloat(1e300)));
    EXPECT_LT(toFloat(-1e300), 0.0f);
    EXPECT_EQ(toFloat(0.5), 0.5f);
}

TEST(ParamConversion, StreamingPeriods) {
    // The cases pin the edges of a period: 1 and 255 are accepted, 0 and 256 are refused.
    for (int ms : {1, 2, 255}) EXPECT_TRUE(isPeriodMs(ms)) << ms;
    for (int ms : {0, -1, 256, 1000, std::numeric_limits<int>::min()})
        EXPECT_FALSE(isPeriodMs(ms)) << ms;
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "iso/iso_number.h"
#include "platform/failure.h"

namespace orvalia {
namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(IsoNumber, PatternOfFourIntegerDigitsAndThreeDecimals) {
    const NumberCase cases[] = {
        {12.3456, "0012.346"},
        {-12.5, "-0012.500"},
        {12345.6789, "12345.679"},
        {0, "0000.000"},
        {-0.0, "0000.000"},
        {0.0005, "0000.001"},
        {-0.0005, "-0000.001"},
        {10, "0010.000"},
        {-2, "-0002.000"},
        {1.5, "0001.500"},
        {999.9996, "1000.000"},
        {-9999.9999, "-10000.000"},
        {123456789.25, "123456789.250"},
        {999999999999.5, "999999999999.500"},
        // Decimal halves are not exact: the double nearest 1.0005 lies below it, that nearest
        // 2.0005 above it, and each rounds by the value it really holds.
        {0.00049999, "0000.000"},
        {1.0005, "0001.000"},
        {2.0005, "0002.001"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsoNumber(c.value), c.text);
    }
}

// Exact halves (odd multiples of 1/16) go away from zero, so a value and its negative always
// read alike but for the sign.
TEST(IsoNumber, ExactHalvesRoundAwayFromZero) {
    const NumberCase cases[] = {
        {0.0625, "0000.063"},   {-0.0625, "-0000.063"}, {0.3125, "0000.313"},
        {0.1875, "0000.188"},   {2.5625, "0002.563"},   {12345.0625, "12345.063"},
        {-1.9375, "-0001.938"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsoNumber(c.value), c.text);
    }
}

// An arc starting at 90 or 180 degrees has centre offsets like -8.9e-15: a machine operator
// must read 0000.000 there, not "-0000.000".
TEST(IsoNumber, NegativeValueRoundingToZeroHasNoMinusSign) {
    for (double value : {-8.9e-15, -4.6e-15, -0.0004, -0.0004999, -1e-300,
                         -std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(IsoNumber(value), "0000.000");
    }
}

TEST(IsoNumber, ValueThatCannotBeWrittenIsAFailure) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {std::nan(""), inf, -inf, 1e12, -1e12, 1e13, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(IsoNumber(value), Failure);
    }
    EXPECT_NO_THROW(IsoNumber(std::nextafter(1e12, 0.0)));
}

TEST(NextBlockNumber, FiveDigitsAtLeastThenCounts) {
    struct Case {
        std::int32_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, "N00000"},
        {1, "N00001"},
        {4, "N00004"},
        {99999, "N99999"},
        {100000, "N100000"},
        {1234567, "N1234567"},
        {2147483646, "N2147483646"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Main state;
        state.BlockNumber = c.number;
        EXPECT_EQ(NextBlockNumber(state), c.text);
        EXPECT_EQ(state.BlockNumber, c.number + 1);
    }
}

TEST(NextBlockNumber, SuccessiveCallsNumberWithoutGaps) {
    Main state;
    state.BlockNumber = 99998;
    EXPECT_EQ(NextBlockNumber(state), "N99998");
    EXPECT_EQ(NextBlockNumber(state), "N99999");
    EXPECT_EQ(NextBlockNumber(state), "N100000");
}

TEST(NextBlockNumber, NumberThatWouldOverflowIsAFailureAndStays) {
    Main state;
    state.BlockNumber = std::numeric_limits<std::int32_t>::max();
    EXPECT_THROW(NextBlockNumber(state), Failure);
    EXPECT_EQ(state.BlockNumber, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace orvalia

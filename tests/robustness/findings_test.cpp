// Faults that the fuzzer, the sweeps and the hazard table found, each pinned by the small
// drawing of tests/fixtures/bad/ that shows it. The drawing's name says what is wrong with it;
// the test checks what the program now says.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "road.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

struct Finding {
    const char* fixture;  // in tests/fixtures/bad/
    // Where the road fails, with a part of its message ("" where the step succeeds).
    const char* open;
    const char* iso;
};

const Finding kFindings[] = {
    // The message quoted the code up to its first NUL and said only: group code "
    {"nul_bytes_in_a_group_code.dxf", "group code \"\\x00\\x00\\x00\" at line 13 is not a number",
     ""},
    // A sound ARC whose program the check rejected: rounding its four values to three decimals
    // left the radii 0.0022 apart, beyond a tolerance of 0.002.
    {"arc_radii_uneven_after_rounding.dxf", "", ""},
};

void PrintTo(const Finding& finding, std::ostream* out) {
    *out << finding.fixture;
}

class Findings : public ::testing::TestWithParam<Finding> {};

TEST_P(Findings, AreReportedClearly) {
    const Finding& finding = GetParam();
    const std::string drawing =
        testing::ReadFile(std::string(ORVALIA_FIXTURES) + "/bad/" + finding.fixture);
    ASSERT_FALSE(drawing.empty()) << finding.fixture;
    const testing::Road road = testing::RunRoad(drawing);
    EXPECT_EQ(road.problem, "");
    if (*finding.open) {
        EXPECT_NE(road.openFailure.find(finding.open), std::string::npos) << road.openFailure;
        return;
    }
    EXPECT_EQ(road.openFailure, "");
    if (*finding.iso) {
        EXPECT_NE(road.isoFailure.find(finding.iso), std::string::npos) << road.isoFailure;
    } else {
        EXPECT_EQ(road.isoFailure, "");
    }
}

std::string FixtureName(const ::testing::TestParamInfo<Finding>& info) {
    std::string name = info.param.fixture;
    name = name.substr(0, name.rfind('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bad, Findings, ::testing::ValuesIn(kFindings), FixtureName);

// Every new layer name was searched for in the whole list of names so far: 80,000 distinct
// names (a 1.7 MB drawing) took 25 seconds to open, and a 20 MB one close to an hour.
TEST(LayerNames, ManyDistinctOnesOpenInLinearTime) {
    constexpr int kNames = 200000;
    std::string entities;
    std::string expected;
    for (int k = 0; k < kNames; ++k) {
        const std::string name = "L" + std::to_string(1000000 + k);
        entities += "0\r\nLINE\r\n8\r\n" + name + "\r\n";
        expected += name + "\r\n";
    }
    // Two more that occur inside the list, so are not added: a part of a name, and one that
    // begins with a line feed, found across the CR LF behind a name.
    entities += "0\r\nLINE\r\n8\r\n119999\r\n0\r\nLINE\r\n8\r\n\nL1000001\r\n";
    testing::Desk desk;
    ASSERT_EQ(desk.Open(testing::Drawing(entities)), "");
    ASSERT_EQ(desk.window.messages.size(), 1u);
    EXPECT_EQ(desk.window.messages[0],
              std::to_string(kNames) + " layer names found: \r\n" + expected);
}

}  // namespace
}  // namespace orvalia

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

#include "platform/recording_canvas.h"
#include "polyline/bulge_arc.h"

namespace orvalia {
namespace {

constexpr double kNotGiven = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 6.28318530717958;  // the angle arithmetic's 2*pi
const double kTanPiOver8 = std::tan(3.14159265358979 / 8);

// Where the values are known to the last bits: within four units in the last place of
// `expected`, or 1e-15 of an expected 0. Elsewhere the truncated pi leaves errors of some 1e-15.
constexpr double kRough = 1e-14;
::testing::AssertionResult Close(double actual, double expected, double rough = 0) {
    if (rough != 0) {
        if (std::fabs(actual - expected) <= rough) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << std::setprecision(17) << actual << " is not about " << expected;
    }
    const double unit =
        std::nextafter(std::fabs(expected), 2 * std::fabs(expected) + 1) - std::fabs(expected);
    const double tolerance = expected == 0 ? 1e-15 : 4 * unit;
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::setprecision(17) << actual << " is not " << expected;
}

struct Segment {
    const char* name;
    double x1, y1, x2, y2, b;
    double I, J, R;
    double start, end;          // kNotGiven where only the geometry is known
    double throughX, throughY;  // the middle of the counter-clockwise arc
    double rough = 0;           // kRough where I, J and R are known only about
};

TEST(BulgeArc, CentreRadiusAndAnglesOfEachSegment) {
    const Segment cases[] = {
        {"half circle counter-clockwise", 0, 0, 2, 0, 1, 1, 0, 1, 3.14159265358979, kNotGiven, 1,
         -1},
        {"half circle clockwise", 0, 0, 2, 0, -1, 1, 0, 1, 6.283185307179577, 3.14159265358979, 1,
         1},
        {"vertical chord, centre above the start", 0, 0, 0, 2, 1, 0, 1, 1, 4.712388980384685,
         1.5707963267948981, 1, 1},
        {"curved end of a slot", 10, 0, 10, 2, 1, 0, 1, 1, 4.712388980384685, 1.5707963267948981,
         11, 1},
        {"less than a half circle, counter-clockwise", 0, 0, 2, 0, 0.5, 1, 0.75, 1.25, kNotGiven,
         kNotGiven, 1, -0.5, kRough},
        {"more than a half circle, counter-clockwise", 0, 0, 2, 0, 2, 1, -0.75, 1.25, kNotGiven,
         kNotGiven, 1, -2, kRough},
        {"less than a half circle, clockwise", 0, 0, 2, 0, -0.5, 1, -0.75, 1.25, kNotGiven,
         kNotGiven, 1, 0.5, kRough},
        {"more than a half circle, clockwise", 0, 0, 2, 0, -2, 1, 0.75, 1.25, kNotGiven, kNotGiven,
         1, 2, kRough},
        {"quarter circle, centre above the start", 0, 0, 1, 1, kTanPiOver8, 0, 1, 1, kNotGiven,
         kNotGiven, std::sqrt(0.5), 1 - std::sqrt(0.5), kRough},
        {"coincident vertices", 3, 3, 3, 3, 0.5, 0, 0, 0, 1.570796326794895,
         1.570796326794895 + 4 * std::atan(0.5), 3, 3},
    };
    const Main state;
    const NullCanvas canvas(7212, 4812);
    for (const Segment& c : cases) {
        SCOPED_TRACE(c.name);
        BulgeArcResult arc;
        BulgeArc(state, canvas, c.x1, c.y1, c.x2, c.y2, c.b, arc);
        EXPECT_TRUE(Close(arc.I, c.I, c.rough)) << "I";
        EXPECT_TRUE(Close(arc.J, c.J, c.rough)) << "J";
        EXPECT_TRUE(Close(arc.R, c.R, c.rough)) << "R";
        if (!std::isnan(c.start)) {
            EXPECT_TRUE(Close(arc.StartAngle, c.start)) << "start";
        }
        if (!std::isnan(c.end)) {
            EXPECT_TRUE(Close(arc.EndAngle, c.end)) << "end";
        }
        for (double angle : {arc.StartAngle, arc.EndAngle}) {
            EXPECT_GE(angle, 0);
            EXPECT_LE(angle, kTwoPi);
        }
        double sweep = arc.EndAngle - arc.StartAngle;
        if (sweep < 0) sweep += kTwoPi;
        const double middle = arc.StartAngle + sweep / 2;
        EXPECT_NEAR(c.x1 + arc.I + arc.R * std::cos(middle), c.throughX, 1e-12);
        EXPECT_NEAR(c.y1 + arc.J + arc.R * std::sin(middle), c.throughY, 1e-12);
    }
}

// pi plus the included angle overshoots the constant 2*pi by a few units in the last place,
// and the normalisation brings it back just above 0.
TEST(BulgeArc, HalfCircleEndsJustAboveAngleZero) {
    BulgeArcResult arc;
    BulgeArc(Main(), NullCanvas(7212, 4812), 0, 0, 2, 0, 1, arc);
    EXPECT_GT(arc.EndAngle, 2.5e-15);
    EXPECT_LT(arc.EndAngle, 3e-15);
}

// The centre straight above the start of a slanted chord: I comes out a hair off 0, so the
// start angle comes from the arc tangent; the arc is the same quarter circle.
TEST(BulgeArc, QuarterCircleTakesTheArcTangentBranch) {
    BulgeArcResult arc;
    BulgeArc(Main(), NullCanvas(7212, 4812), 0, 0, 1, 1, kTanPiOver8, arc);
    EXPECT_NE(arc.I, 0.0);
    EXPECT_LT(std::fabs(arc.I), kRough);
    EXPECT_NEAR(arc.StartAngle, 3 * 3.14159265358979 / 2, 1e-12);
    EXPECT_NEAR(std::remainder(arc.EndAngle, kTwoPi), 0, 1e-12);
}

TEST(BulgeArc, CanvasCentreAndRadiusGoThroughTheViewMapping) {
    Main state;
    state.DisplayScale = 2;
    state.MinX = 1;
    state.MinY = -1;
    BulgeArcResult arc;
    BulgeArc(state, NullCanvas(700, 1000), 0, 0, 2, 0, 0.5, arc);  // centre (1, 0.75)
    EXPECT_EQ(arc.CanvasX, 50.0f);
    EXPECT_EQ(arc.CanvasY, 946.5f);  // 1000 - 2 * 1.75 - 50
    EXPECT_EQ(arc.CanvasRadius, 2.5f);
}

TEST(BulgeArc, StraightSegmentLeavesEveryOutputAsItWas) {
    const BulgeArcResult before{1.5, 2.5, 3.5, 4.5, 5.5, 6.5f, 7.5f, 8.5f};
    BulgeArcResult arc = before;
    BulgeArc(Main(), NullCanvas(7212, 4812), 0, 0, 2, 0, 0, arc);
    EXPECT_EQ(arc.I, before.I);
    EXPECT_EQ(arc.J, before.J);
    EXPECT_EQ(arc.R, before.R);
    EXPECT_EQ(arc.StartAngle, before.StartAngle);
    EXPECT_EQ(arc.EndAngle, before.EndAngle);
    EXPECT_EQ(arc.CanvasX, before.CanvasX);
    EXPECT_EQ(arc.CanvasY, before.CanvasY);
    EXPECT_EQ(arc.CanvasRadius, before.CanvasRadius);
}

}  // namespace
}  // namespace orvalia

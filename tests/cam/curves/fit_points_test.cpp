/*
 * Compares the interpolation of spline fit points with results read from a fixture file. The
 * reader turns each record into a case with fit points, optional end tangents, and the expected
 * control points and knots. One test compares control points and knots one by one; the other goes
 * through the spline mapping and checks that the curve really meets its fit points.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cam/model/curves/nurbs.h"

namespace orvalia::cam::curves {
namespace {

// Control points and knots that ezdxf interpolates through fit points, written by
// tests/cam/curves/fit_points_reference.py.
struct ReferenceCase {
    std::string name;
    // The tangents are either absent or a start and end pair; the test passes them on only when
    // there are exactly two.
    std::vector<Vec3> fit, tangents, control;
    std::vector<double> knots;
};

// Parsing does not depend on the locale. A word that is no number leaves the value at 0 and raises
// no error.
double Number(const std::string& word) {
    double v = 0;
    std::from_chars(word.data(), word.data() + word.size(), v);
    return v;
}

// Each line is a key followed by its values. A case line opens a record and later lines add to the
// newest one, so a case line has to come first.
std::vector<ReferenceCase> ReadReference() {
    std::ifstream in(ORVALIA_FIXTURES "/curves/fit_points_ezdxf.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<double> values;
        for (std::string w; words >> w;) values.push_back(Number(w));
        if (key == "case") {
            cases.push_back({line.substr(5), {}, {}, {}, {}});
        } else if (key == "knots") {
            cases.back().knots = values;
        } else if (key == "fit" || key == "tangent" || key == "control") {
            // Using at() makes a line with fewer than three coordinates throw instead of reading
            // past the end.
            const Vec3 v{values.at(0), values.at(1), values.at(2)};
            auto& list = key == "fit"       ? cases.back().fit
                         : key == "tangent" ? cases.back().tangents
                                            : cases.back().control;
            list.push_back(v);
        }
    }
    return cases;
}

TEST(FitPoints, ControlPointsAndKnotsAreTheReferences) {
    const auto cases = ReadReference();
    // A fixture that cannot be opened reads as an empty list, and the loop below would then pass
    // without checking anything.
    ASSERT_GE(cases.size(), 7u);
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Vec3> start, end;
        if (c.tangents.size() == 2) {
            start = c.tangents[0];
            end = c.tangents[1];
        }
        const Interpolated got = InterpolateFitPoints(c.fit, start, end, 1);
        ASSERT_EQ(got.control.size(), c.control.size());
        for (std::size_t i = 0; i < c.control.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(Length(got.control[i] - c.control[i]), 1e-9);
        }
        ASSERT_EQ(got.knots.size(), c.knots.size());
        for (std::size_t i = 0; i < c.knots.size(); ++i)
            EXPECT_NEAR(got.knots[i], c.knots[i], 1e-12);
    }
}

TEST(FitPoints, TheCurvePassesThroughItsPoints) {
    for (const ReferenceCase& c : ReadReference()) {
        SCOPED_TRACE(c.name);
        DxfSpline s;
        s.fit = c.fit;
        s.degree = 2;  // stated, and ignored: fit points make a cubic
        const Nurbs n = MapSpline(s, Projection{}, 1);
        EXPECT_EQ(n.degree, 3);
        const NurbsEvaluator eval(n);
        // Each fit point lies on the curve (at its chord-length parameter).
        double chord = 0, total = 0;
        for (std::size_t i = 1; i < c.fit.size(); ++i) total += Length(c.fit[i] - c.fit[i - 1]);
        for (std::size_t i = 0; i < c.fit.size(); ++i) {
            // Summing the chords in the same order as the total makes the last quotient exactly 1,
            // the end of the curve. Chords of 3 and 1, for example, put the middle point at 0.75.
            if (i > 0) chord += Length(c.fit[i] - c.fit[i - 1]);
            const Point p = eval.At(chord / total);
            EXPECT_NEAR(p.x, c.fit[i].x, 1e-9);
            EXPECT_NEAR(p.y, c.fit[i].y, 1e-9);
        }
    }
}

}  // namespace
}  // namespace orvalia::cam::curves

/*
 * Checks the walk over a polyline's vertices by writing its two callbacks down as lines of text
 * and comparing them with the expected text. Small builders put together the group pairs that
 * follow a POLYLINE pair, and Walk runs them through a reader made for that one call. The tests
 * then look at the events, at the pair on which the walk stopped, or at the failure it throws.
 * State and reader are built anew for each walk, so no case depends on the one before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dxf/single.h"
#include "platform/failure.h"
#include "polyline/vertex_walk.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

using testing::Pairs;
using Groups = std::vector<std::pair<std::string, std::string>>;

// What one walk gave. Empty events mean that neither callback ran, which is the result required
// for fewer than two vertices.
struct Walked {
    std::string events;  // "first X Y" and "segment XS YS XE YE bulge B", one a line
    GroupPair last;      // CurrentPair when the walk returned
};

// Walks the pairs that follow a POLYLINE pair, as both polyline handlers do.
Walked Walk(const std::string& afterPolyline) {
    Main state;
    testing::FakeWindow window;
    NullCanvas canvas(7212, 4812);
    GroupReader input(MemorySource(afterPolyline));
    Pass pass{state, window, canvas, input};
    Walked walked;
    // Puts a space before each number, so the events read as words. Whole values come out without
    // a decimal point, as in "segment 0 0 10 0 bulge 0", and the expected strings must be spelled
    // the same way.
    auto n = [](double v) { return " " + ShortNumber(v); };
    WalkVertices(
        pass, [&](double x, double y) { walked.events += "first" + n(x) + n(y) + "\n"; },
        [&](double xs, double ys, double xe, double ye, double b) {
            walked.events += "segment" + n(xs) + n(ys) + n(xe) + n(ye) + " bulge" + n(b) + "\n";
        });
    // Taken after the walk has returned, since the caller carries on from this pair: it has to be
    // the SEQEND itself, not a pair behind it.
    walked.last = state.CurrentPair;
    return walked;
}

// The given groups follow the layer pair, so Vertex({}) is a vertex with neither a point nor a
// bulge of its own.
std::string Vertex(const Groups& groups) {
    return Pairs({{"0", "VERTEX"}, {"8", "0"}}) + Pairs(groups);
}
// The layer pair behind SEQEND shows whether the walk stops in time: had it read one pair too
// many, CurrentPair would hold "0" as its value.
const std::string kSeqend = Pairs({{"0", "SEQEND"}, {"8", "0"}});
const std::string kThreeVertices = Vertex({{"10", "0"}, {"20", "0"}}) +
                                   Vertex({{"10", "10"}, {"20", "0"}}) +
                                   Vertex({{"10", "10"}, {"20", "5"}});
// Three vertices give two segments when open; closing adds a third, from (10, 5) back to (0, 0).
// kClosed is built from kOpen, so kOpen has to be defined first.
const std::string kOpen = "first 0 0\nsegment 0 0 10 0 bulge 0\nsegment 10 0 10 5 bulge 0\n";
const std::string kClosed = kOpen + "segment 10 5 0 0 bulge 0\n";

struct WalkCase {
    const char* name;
    std::string pairs;
    std::string events;
    const char* lastCode = "0";  // of the SEQEND pair left in CurrentPair
};

// A bulge belongs to the segment that leaves its vertex. With 1 on the first vertex and -0.5 on
// the last of a closed polyline, the segments carry 1, 0 and -0.5, the last of them on the way
// back to the start.
TEST(WalkVertices, SegmentsInOrderWithTheBulgeOfTheirStartVertex) {
    const WalkCase cases[] = {
        {"open; widths, Z, line type, colour and 66 change nothing",
         Pairs({{"8", "0"},
                {"66", "1"},
                {"6", "DASHED"},
                {"62", "3"},
                {"40", "0.5"},
                {"41", "0.5"},
                {"30", "7"}}) +
             kThreeVertices + kSeqend,
         kOpen},
        {"a VERTEX's own flags 1 close the polyline",
         Vertex({{"10", "0"}, {"20", "0"}}) + Vertex({{"10", "10"}, {"20", "0"}, {"70", "1"}}) +
             Vertex({{"10", "10"}, {"20", "5"}}) + kSeqend,
         kClosed},
        {"bulges; the last vertex's own bulge closes",
         Pairs({{"70", "1"}}) + Vertex({{"10", "0"}, {"20", "0"}, {"42", "1"}}) +
             Vertex({{"10", "10"}, {"20", "0"}}) +
             Vertex({{"10", "10"}, {"20", "5"}, {"42", "-0.5"}}) + kSeqend,
         "first 0 0\nsegment 0 0 10 0 bulge 1\nsegment 10 0 10 5 bulge 0\n"
         "segment 10 5 0 0 bulge -0.5\n"},
        {"arc last, line closing",
         Pairs({{"70", "1"}}) + Vertex({{"10", "0"}, {"20", "0"}}) +
             Vertex({{"10", "10"}, {"20", "0"}, {"42", "1"}}) +
             Vertex({{"10", "10"}, {"20", "5"}}) + kSeqend,
         "first 0 0\nsegment 0 0 10 0 bulge 0\nsegment 10 0 10 5 bulge 1\n"
         "segment 10 5 0 0 bulge 0\n"},
        {"the header's 10/20 is the current point of a vertex without its own",
         Pairs({{"10", "5"}, {"20", "6"}}) + Vertex({}) + Vertex({{"10", "1"}, {"20", "1"}}) +
             kSeqend,
         "first 5 6\nsegment 5 6 1 1 bulge 0\n"},
        {"a vertex without 10/20 keeps the point before it",
         Vertex({{"10", "0"}, {"20", "0"}}) + Vertex({{"42", "0.5"}}) +
             Vertex({{"10", "3"}, {"20", "3"}}) + kSeqend,
         "first 0 0\nsegment 0 0 0 0 bulge 0\nsegment 0 0 3 3 bulge 0.5\n"},
        {"decimal commas",
         Vertex({{"10", "1,5"}, {"20", "2,5"}, {"42", "0,25"}}) +
             Vertex({{"10", "3"}, {"20", "0"}}) + kSeqend,
         "first 1.5 2.5\nsegment 1.5 2.5 3 0 bulge 0.25\n"},
        {"other group-0 pairs are passed over",
         Vertex({{"10", "0"}, {"20", "0"}}) + Pairs({{"0", "ATTRIB"}, {"0", "FOO"}}) +
             Vertex({{"10", "10"}, {"20", "0"}}) + Vertex({{"10", "10"}, {"20", "5"}}) + kSeqend,
         kOpen},
        {"a SEQEND value ends the walk whatever its code",
         Vertex({{"10", "0"}, {"20", "0"}}) + Vertex({{"10", "1"}, {"20", "0"}}) +
             Pairs({{"8", "SEQEND"}}) + Vertex({{"10", "5"}, {"20", "5"}}) + kSeqend,
         "first 0 0\nsegment 0 0 1 0 bulge 0\n", "8"},
        // Fewer than two vertices: nothing at all, neither a cut from the reference point nor
        // one back to a first vertex that was never read.
        {"one vertex",
         Pairs({{"10", "5"}, {"20", "5"}}) + Vertex({{"10", "3"}, {"20", "3"}}) + kSeqend, ""},
        {"one vertex, closed",
         Pairs({{"70", "1"}, {"10", "5"}, {"20", "5"}}) +
             Vertex({{"10", "3"}, {"20", "3"}, {"42", "1"}}) + kSeqend,
         ""},
        {"no vertex", Pairs({{"10", "5"}, {"20", "5"}}) + kSeqend, ""},
        {"no vertex, closed", Pairs({{"70", "1"}, {"10", "5"}, {"20", "5"}}) + kSeqend, ""},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked walked = Walk(c.pairs);
        EXPECT_EQ(walked.events, c.events);
        EXPECT_EQ(walked.last.code, c.lastCode);
        EXPECT_EQ(walked.last.value, "SEQEND");
    }
}

// Group 70 is rounded to the nearest 32-bit integer, ties to even, and only its lowest bit
// closes the polyline.
TEST(WalkVertices, LowestBitOfTheRoundedFlagsCloses) {
    // The ties show the rounding to even: 0.5 goes to 0, while 1.5 and 2.5 both go to 2, so all
    // three stay open, but 1.4999 goes to 1 and closes. -1 closes because its lowest bit is set,
    // and -2147483648.5 rounds to the smallest 32-bit integer, which is still in range and even.
    const struct {
        const char* flags;
        bool closed;
    } cases[] = {
        {"0", false},   {"1", true},          {"128", false},
        {"129", true},  {"3", true},          {"-1", true},
        {"0.6", true},  {"1.4999", true},     {"0.5", false},
        {"2.5", false}, {"-0.5", false},      {"1,5", false},
        {"1.5", false}, {"2147483647", true}, {"-2147483648.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(Walk(Pairs({{"70", c.flags}}) + kThreeVertices + kSeqend).events,
                  c.closed ? kClosed : kOpen);
    }
}

TEST(WalkVertices, FlagsOutsideThe32BitRangeAreAFailureNamingTheirLine) {
    for (const std::string flags : {"2147483648", "2147483647.5", "-2147483649", "1e300"}) {
        SCOPED_TRACE(flags);
        EXPECT_THAT(
            [&] {
                Walk(Pairs({{"70", flags}}) + kThreeVertices + kSeqend);
            },
            ::testing::ThrowsMessage<Failure>("polyline flags \"" + flags +
                                              "\" at line 2 are out of range"));
    }
    // 1e999 is too large even for a double, so it has no value to round; only the type of the
    // failure is pinned here, not its text.
    EXPECT_THROW(Walk(Pairs({{"70", "1e999"}}) + kThreeVertices + kSeqend), Failure);
}

// The end of the input before SEQEND: the segments already yielded stand, the last one and
// the closing one are dropped.
TEST(WalkVertices, EndOfInputBeforeSeqendDropsTheRest) {
    // The closing flag is set, yet of three segments only the first appears: nothing after the
    // third vertex says that the polyline is finished. The walk returns normally here instead of
    // throwing.
    const Walked walked = Walk(Pairs({{"70", "1"}}) + kThreeVertices);
    EXPECT_EQ(walked.events, "first 0 0\nsegment 0 0 10 0 bulge 0\n");
}

}  // namespace
}  // namespace orvalia

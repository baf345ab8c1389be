#include "cam/machine/parallel_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cam/machine/program_writer.h"
#include "platform/program_sink.h"

namespace orvalia::cam {
namespace {

// Keeps what was written whether or not it is committed: the blocks before a failure.
class KeepingSink final : public ProgramSink {
  public:
    explicit KeepingSink(std::string& text) : text_(text) {}
    void WriteLine(std::string_view block) override { WriteLineEnded(block, "\r\n"); }
    void WriteLineEnded(std::string_view block, std::string_view lineEnd) override {
        text_.append(block);
        text_.append(lineEnd);
    }
    void WriteBlocks(std::string_view blocks, std::int64_t, std::string_view) override {
        text_.append(blocks);
    }
    void Commit() override {}

  private:
    std::string& text_;
};

struct Written {
    std::string text;  // as far as it was written
    std::string failure;
    ProgramFigures figures;
};

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool Same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

void ExpectSame(const Written& got, const Written& want) {
    EXPECT_EQ(got.failure, want.failure);
    EXPECT_TRUE(got.text == want.text)
        << "the texts differ from byte "
        << std::mismatch(got.text.begin(), got.text.end(), want.text.begin(), want.text.end())
                   .first -
               got.text.begin();
    EXPECT_EQ(got.figures.paths, want.figures.paths);
    EXPECT_EQ(got.figures.blocks, want.figures.blocks);
    EXPECT_TRUE(Same(got.figures.cutLength, want.figures.cutLength));
    EXPECT_TRUE(Same(got.figures.rapidLength, want.figures.rapidLength));
    EXPECT_TRUE(Same(got.figures.runTime, want.figures.runTime));
}

// The writer alone, a path at a time.
Written Serial(const Profile& profile, const std::vector<Path>& paths) {
    Written written;
    KeepingSink sink(written.text);
    ProgramWriter writer(profile, sink);
    try {
        for (Path path : paths) writer.Add(std::move(path));
        writer.Finish();
        written.figures = writer.Figures();
    } catch (const std::exception& failure) {
        written.failure = failure.what();
    }
    return written;
}

// Pieces of one to a few hundred paths, formatted and put on this thread. With a `skew`, each
// is also numbered apart before it is put, from where the one before it ends, as the threads
// number them; every third from a number off by the skew, which the program must number again
// itself.
Written InPieces(const Profile& profile, const std::vector<Path>& paths, std::uint64_t seed,
                 std::size_t room, std::optional<std::int64_t> skew = std::nullopt) {
    std::mt19937_64 random(seed);
    Written written;
    KeepingSink sink(written.text);
    ProgramWriter writer(profile, sink);
    try {
        std::optional<std::int64_t> start = skew ? writer.NextNumber() : std::nullopt;
        for (std::size_t at = 0, k = 0; at < paths.size(); ++k) {
            const std::size_t n = std::min<std::size_t>(paths.size() - at, 1 + random() % 300);
            ProgramPiece piece = writer.Format({paths.begin() + at, paths.begin() + at + n}, room);
            if (skew) {
                const std::int64_t from = start.value_or(0) + (k % 3 == 2 ? *skew : 0);
                start = start ? writer.NumberAfter(piece, *start) : std::nullopt;
                writer.Number(piece, from);
            }
            writer.Add(std::move(piece));
            // The end the piece told is where the program is.
            if (skew && start) {
                EXPECT_EQ(writer.NextNumber(), start);
            }
            at += n;
        }
        writer.Finish();
        written.figures = writer.Figures();
    } catch (const std::exception& failure) {
        written.failure = failure.what();
    }
    return written;
}

// The program of what `feed` hands a pool (made by `make` for the writer), drained and
// finished; or its failure.
template <class Make, class Feed>
Written Pooled(const Profile& profile, Make&& make, Feed&& feed) {
    Written written;
    KeepingSink sink(written.text);
    ProgramWriter writer(profile, sink);
    try {
        std::unique_ptr<ParallelWriter> pool = make(writer);
        feed(*pool);
        if (const std::exception_ptr failure = pool->Drain()) std::rethrow_exception(failure);
        writer.Finish();
        written.figures = writer.Figures();
    } catch (const std::exception& failure) {
        written.failure = failure.what();
    }
    return written;
}

Written Threaded(const Profile& profile, const std::vector<Path>& paths, std::size_t threads) {
    return Pooled(
        profile,
        [&](ProgramWriter& writer) { return std::make_unique<ParallelWriter>(writer, threads); },
        [&](ParallelWriter& pool) {
            for (Path path : paths) pool.Add(std::move(path));
        });
}

// Runs of one to a few thousand paths, prepared at once on threads of their own, the last run
// first, and added in their order between paths added one by one: after every run is
// prepared, or (`later`) while they are, each taken part by part as it is formatted.
Written InRuns(const Profile& profile, const std::vector<Path>& paths, std::size_t threads,
               std::uint64_t seed, std::size_t ahead, bool later = false) {
    std::mt19937_64 random(seed);
    auto make = [&](ProgramWriter& writer) {
        return std::make_unique<ParallelWriter>(writer, threads, ahead);
    };
    return Pooled(profile, make, [&](ParallelWriter& pool) {
        struct Stretch {
            std::vector<Path> paths;
            bool run = false;
            std::unique_ptr<RunSink::Run> prepared;
        };
        std::vector<Stretch> stretches;
        for (std::size_t at = 0; at < paths.size();) {
            const std::size_t n = std::min<std::size_t>(paths.size() - at, 1 + random() % 2500);
            stretches.push_back(
                {{paths.begin() + at, paths.begin() + at + n}, random() % 4 != 0, nullptr});
            at += n;
        }
        std::vector<std::thread> preparing;
        for (std::size_t k = stretches.size(); k-- > 0;) {
            Stretch& stretch = stretches[k];
            if (!stretch.run) continue;
            if (!later) {
                preparing.emplace_back([&pool, &stretch] {
                    stretch.prepared = pool.Prepare(std::move(stretch.paths));
                });
                continue;
            }
            RunSink::Later run = pool.PrepareLater(std::move(stretch.paths));
            stretch.prepared = std::move(run.run);
            preparing.emplace_back(std::move(run.prepare));
        }
        if (!later) {
            for (std::thread& t : preparing) t.join();
        }
        for (Stretch& stretch : stretches) {
            if (stretch.run) {
                pool.Add(std::move(stretch.prepared));
            } else {
                for (Path& path : stretch.paths) pool.Add(std::move(path));
            }
        }
        for (std::thread& t : preparing)
            if (t.joinable()) t.join();
    });
}

void ExpectAllAlike(const Profile& profile, const std::vector<Path>& paths) {
    const Written serial = Serial(profile, paths);
    {
        SCOPED_TRACE("in pieces");
        ExpectSame(InPieces(profile, paths, 1, ProgramWriter::kPieceRoom), serial);
    }
    {
        SCOPED_TRACE("in pieces with little room");
        ExpectSame(InPieces(profile, paths, 2, 3000), serial);
    }
    for (const std::int64_t skew : {0, 1, -3}) {
        SCOPED_TRACE("numbered apart, skewed by " + std::to_string(skew));
        ExpectSame(InPieces(profile, paths, 3, ProgramWriter::kPieceRoom, skew), serial);
        ExpectSame(InPieces(profile, paths, 4, 3000, skew), serial);
    }
    for (const std::size_t threads : {0, 1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        ExpectSame(Threaded(profile, paths, threads), serial);
        SCOPED_TRACE("in runs prepared apart");
        ExpectSame(InRuns(profile, paths, threads, 5 + threads, 64 << 20), serial);
        // Beyond a few pieces' text formatted ahead the runs' paths are batched as they come.
        SCOPED_TRACE("in runs prepared apart, with little text ahead");
        ExpectSame(InRuns(profile, paths, threads, 8 + threads, 20000), serial);
        SCOPED_TRACE("in runs added while they are prepared");
        ExpectSame(InRuns(profile, paths, threads, 11 + threads, 64 << 20, true), serial);
        ExpectSame(InRuns(profile, paths, threads, 13 + threads, 20000, true), serial);
    }
}

// Paths of every kind the writer treats apart: lines, arcs of every size (tiny ones cut as
// chords) near the origin and far from it, arcs whose written ends meet (written as straight
// moves), moves too short to be written (left out where a feed would carry on), closed and
// open paths, paths without a layer, and empty ones.
std::vector<Path> ManyPaths(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Path> paths;
    for (std::size_t n = 0; n < count; ++n) {
        Path path;
        path.layer = n % 7 == 0 ? "" : "L" + std::to_string(n % 5);
        if (n % 50 == 0) {
            paths.push_back(std::move(path));
            continue;
        }
        const double far = n % 4 == 3 ? 98765.4321 : static_cast<double>(n % 4) * 250;
        Point at{far + unit(random) * 100, -far + unit(random) * 100};
        const Point first = at;
        const std::size_t pieces = 1 + n % 9;
        for (std::size_t k = 0; k < pieces; ++k) {
            Point to;
            switch (random() % 6) {
                case 0:
                case 1:
                    to = {at.x + (unit(random) - 0.5) * 40, at.y + (unit(random) - 0.5) * 40};
                    path.segments.push_back(Segment::MakeLine(at, to));
                    break;
                case 2:
                case 3: {
                    const double radius = std::pow(10.0, -3 + 5 * unit(random));
                    const double a0 = unit(random) * 6, sweep = (unit(random) - 0.5) * 6;
                    const Point centre{at.x - radius * std::cos(a0), at.y - radius * std::sin(a0)};
                    to = {centre.x + radius * std::cos(a0 + sweep),
                          centre.y + radius * std::sin(a0 + sweep)};
                    if (to == at) continue;
                    path.segments.push_back(Segment::MakeArc(at, to, centre, sweep > 0));
                    break;
                }
                case 4:
                    to = {at.x + 1e-5, at.y};
                    path.segments.push_back(Segment::MakeLine(at, to));
                    break;
                default:
                    to = {at.x + 1e-6, at.y};
                    path.segments.push_back(
                        Segment::MakeArc(at, to, {at.x + 5e-7, at.y + 10}, true));
                    break;
            }
            at = to;
        }
        if (n % 3 == 0 && !path.segments.empty() && at != first) {
            path.segments.push_back(Segment::MakeLine(at, first));
            path.closed = true;
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

Profile WithNumbers(const char* name) {
    Profile profile = BuiltInProfile(name);
    profile.cut.feed = 600;
    profile.cut.power = 800;
    if (profile.kind == MachineKind::Mill) {
        profile.cut.depth = 1.5;
        profile.cut.stepDown = 0.5;
    }
    return profile;
}

// The same program, figures and failure whether the paths are written one at a time, in pieces
// or on threads, with every profile and the settings that change the blocks.
TEST(ParallelWriter, WritesWhatTheWriterAloneWrites) {
    struct Case {
        const char* name;
        const char* profile;
        std::function<void(Profile&)> change;
    } cases[] = {
        {"iso", "iso", [](Profile&) {}},
        {"iso without a feed", "iso", [](Profile& p) { p.cut.feed.reset(); }},
        {"iso with comments", "iso", [](Profile& p) { p.comments = CommentStyle::Parentheses; }},
        {"linuxcnc-mill", "linuxcnc-mill", [](Profile&) {}},
        {"linuxcnc-mill in inches", "linuxcnc-mill", [](Profile& p) { p.inch = true; }},
        {"grbl-mill", "grbl-mill",
         [](Profile& p) { p.numbers.maxDigits = 0; }},  // the far paths need the digits
        {"grbl-laser numbered, semicolon comments", "grbl-laser",
         [](Profile& p) {
             p.numbers.maxDigits = 0;
             p.blockNumbers = true;
             p.blockDigits = 3;
             p.blockStep = 5;
             p.comments = CommentStyle::Semicolon;
         }},
        {"grbl-plasma, arcs as segments", "grbl-plasma",
         [](Profile& p) {
             p.numbers.maxDigits = 0;
             p.arcs = ArcStyle::Segments;
             p.arcTolerance = 0.002;
         }},
        {"an empty rapid word and no separator", "iso",
         [](Profile& p) {
             p.rapidWord = "";
             p.wordSeparator = "";
         }},
    };
    const std::vector<Path> paths = ManyPaths(3000, 15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile = WithNumbers(c.profile);
        c.change(profile);
        ASSERT_EQ(ProfileError(profile), "");
        ASSERT_EQ(Serial(profile, paths).failure, "");
        ExpectAllAlike(profile, paths);
    }
}

// The last block number the text holds.
std::int64_t LastNumber(const std::string& text) {
    const std::size_t at = text.rfind("\nN");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 2));
}

// A program that fails half-way fails with the same message, after the same blocks, whether
// written alone, in pieces or on threads.
TEST(ParallelWriter, FailsAsTheWriterAloneFails) {
    const std::vector<Path> paths = ManyPaths(3000, 16);
    // A value beyond the number format in the middle of the program.
    std::vector<Path> unfit = paths;
    ASSERT_FALSE(unfit[1777].segments.empty());
    unfit[1777].segments.back().end.x = 2e12;
    unfit[1777].closed = false;
    // Too many digits for grbl.
    std::vector<Path> wide = paths;
    for (Path& p : wide) {
        for (Segment& s : p.segments) {
            s.start.x = std::fmod(s.start.x, 1000), s.end.x = std::fmod(s.end.x, 1000);
            s.centre.x = std::fmod(s.centre.x, 1000), s.start.y = std::fmod(s.start.y, 1000);
            s.end.y = std::fmod(s.end.y, 1000), s.centre.y = std::fmod(s.centre.y, 1000);
            s.kind = Segment::Kind::Line;
        }
    }
    wide[2222].segments.front().end.y = 12345678.9;

    struct Case {
        const char* name;
        Profile profile;
        const std::vector<Path>* paths;
        const char* failure;  // the start of the message
    };
    std::vector<Case> cases;
    {
        Profile iso = WithNumbers("iso");
        iso.blockLimit = 5000;
        cases.push_back({"too many blocks", iso, &paths, "the program has too many blocks"});
    }
    {
        // The limit reached in the program's beginning, before the first path.
        Profile iso = WithNumbers("iso");
        iso.blockLimit = 1;
        cases.push_back(
            {"too many blocks at the beginning", iso, &paths, "the program has too many blocks"});
    }
    {
        // Reached in the middle of a piece on every thread count (the pieces hold thousands
        // of blocks): each number from 12000 on, by an odd step.
        Profile iso = WithNumbers("iso");
        iso.blockStart = 3;
        iso.blockStep = 7;
        iso.blockLimit = 3 + 7 * 12000 + 3;
        cases.push_back(
            {"too many blocks, by an odd step", iso, &paths, "the program has too many blocks"});
    }
    cases.push_back({"a value that does not fit", WithNumbers("iso"), &unfit, "the X value 2e+12"});
    cases.push_back({"too many digits", WithNumbers("grbl-mill"), &wide,
                     "the Y value 12345678.9 needs more than 8 digits"});
    {
        // The limit reached at the block whose value does not fit: the number is taken first.
        Profile iso = WithNumbers("iso");
        iso.blockLimit = LastNumber(Serial(iso, unfit).text);
        cases.push_back(
            {"too many blocks before the value", iso, &unfit, "the program has too many blocks"});
    }
    {
        // The longest block the controller reads, one character short of the program's
        // longest, whose number (with two digits more by then) counts too.
        Profile iso = WithNumbers("iso");
        iso.blockDigits = 2;
        const std::string text = Serial(iso, paths).text;
        int longest = 0, kept = 0;
        bool counted = true;  // up to the semicolon that starts a comment
        for (const char c : text) {
            if (c == '\n') {
                longest = std::max(longest, kept);
                kept = 0;
                counted = true;
            } else if (c == ';') {
                counted = false;
            } else if (counted && c != ' ' && c != '\r') {
                ++kept;
            }
        }
        iso.maxLineLength = longest - 1;
        cases.push_back({"a block too long", iso, &paths, "the block \"N"});
    }
    {
        // The number left by a move too short to be written was the program's last: with no
        // tool word and no footer after it, only that number fails.
        Profile laser = WithNumbers("grbl-laser");
        laser.numbers.maxDigits = 0;
        laser.blockNumbers = true;
        laser.toolOffWord = "";
        laser.footer = {};
        std::vector<Path> shortEnd(paths.begin(), paths.begin() + 400);
        Path& last = shortEnd.back();
        last.closed = false;
        last.segments.push_back(
            Segment::MakeLine(last.segments.back().end,
                              {last.segments.back().end.x + 1e-5, last.segments.back().end.y}));
        laser.blockLimit = LastNumber(Serial(laser, shortEnd).text);
        static std::vector<Path> kept;
        kept = shortEnd;
        cases.push_back(
            {"the number of a move left out", laser, &kept, "the program has too many blocks"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ProfileError(c.profile), "");
        const Written serial = Serial(c.profile, *c.paths);
        ASSERT_EQ(serial.failure.rfind(c.failure, 0), 0u) << serial.failure;
        ExpectAllAlike(c.profile, *c.paths);
    }
}

// A path longer than a piece holds is written by the writer itself, in its place.
TEST(ParallelWriter, PathsLongerThanAPieceAreWrittenInTheirPlace) {
    std::vector<Path> paths = ManyPaths(200, 17);
    Path& longest = paths[100];
    longest.segments.clear();
    longest.closed = false;
    for (int k = 0; k < 100000; ++k) {
        longest.segments.push_back(Segment::MakeLine({k * 0.5, 0}, {k * 0.5 + 0.5, k % 2 * 1.0}));
    }
    ExpectAllAlike(WithNumbers("iso"), paths);
    ExpectAllAlike(WithNumbers("linuxcnc-mill"), paths);
}

// Every block's number is the one before it plus the step, padded to the digits asked for, as the
// numbers grow past each power of ten, alone and in pieces on threads.
TEST(ParallelWriter, BlockNumbersCountOnByTheStep) {
    struct Case {
        std::int64_t start, step;
        int digits;
    } cases[] = {{95, 3, 3}, {0, 1, 5}, {7, 7, 0}, {999999, 1, 2}, {0, 10, 30}, {1, 99999, 4}};
    const std::vector<Path> paths = ManyPaths(600, 18);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.step << " " << c.digits);
        Profile iso = WithNumbers("iso");
        iso.blockStart = c.start;
        iso.blockStep = c.step;
        iso.blockDigits = c.digits;
        iso.blockLimit = INT64_MAX / 2;
        for (const Written& written : {Serial(iso, paths), Threaded(iso, paths, 3)}) {
            ASSERT_EQ(written.failure, "");
            std::int64_t number = c.start, lines = 0;
            for (std::size_t at = 0; at < written.text.size();
                 at = written.text.find('\n', at) + 1, number += c.step, ++lines) {
                std::string want = std::to_string(number);
                if (want.size() < static_cast<std::size_t>(c.digits)) {
                    want.insert(0, static_cast<std::size_t>(c.digits) - want.size(), '0');
                }
                want = "N" + want + " ";
                ASSERT_EQ(written.text.compare(at, want.size(), want), 0)
                    << written.text.substr(at, 40) << " is not " << want;
            }
            EXPECT_EQ(lines, written.figures.blocks);
            EXPECT_GT(lines, 3000);
        }
    }
}

// A measure whose sum depends on the order of its additions.
double Spread(const Path& path) {
    double sum = 0;
    for (const Segment& s : path.segments) sum += s.end.x * 1e-3 + s.end.y * 1e7;
    return sum;
}

// The paths' measures, made on the threads, add up as one thread adds them in the paths' order.
TEST(ParallelWriter, MeasuresAddUpInThePathsOrder) {
    const std::vector<Path> paths = ManyPaths(3000, 19);
    double want = 0;
    for (const Path& path : paths) {
        if (!path.segments.empty()) want += Spread(path);
    }
    for (const std::size_t threads : {0, 1, 4}) {
        SCOPED_TRACE(threads);
        std::string text;
        KeepingSink sink(text);
        ProgramWriter writer(WithNumbers("iso"), sink);
        ParallelWriter pool(writer, threads);
        pool.MeasureWith(Spread);
        for (Path path : paths) pool.Add(std::move(path));
        ASSERT_EQ(pool.Drain(), nullptr);
        EXPECT_TRUE(Same(pool.Measured(), want)) << pool.Measured() << " " << want;
    }
}

TEST(ParallelWriter, NothingToCutIsAFailure) {
    std::vector<Path> paths(10);
    EXPECT_EQ(Threaded(WithNumbers("iso"), paths, 2).failure, "nothing to cut");
    EXPECT_EQ(Threaded(WithNumbers("iso"), {}, 2).failure, "nothing to cut");
}

}  // namespace
}  // namespace orvalia::cam

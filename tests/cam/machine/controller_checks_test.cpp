// The programs of the machine profiles, run by the controllers' own readers where the machine
// has them: LinuxCNC's interpreter (rs274) for linuxcnc-mill, cncjs's toolpath generator for the
// grbl profiles, and grbl 1.1's rules for every grbl program. Each must accept the program as
// written and move as the canonical calls say, within kMotionTolerance.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cam/machine/grbl_rules.h"
#include "cam/machine/program_writer.h"
#include "cam/machine/recording_machine.h"
#include "cam/model/drawing_reader.h"
#include "cam/model/flatten.h"
#include "cam/toolpath/plan.h"
#include "platform/byte_source.h"
#include "platform/failure.h"
#include "platform/program_sink.h"
#include "support/test_support.h"

namespace orvalia::cam {
namespace {

// The programs carry three or four decimals: a controller's point is within half of the last
// place of the canonical one, and the check allows 0.001 mm.
constexpr double kMotionTolerance = 0.001;
constexpr double kMillimetresPerInch = 25.4;

const std::string kNodeTools = ORVALIA_FIXTURES "/../node";

// A missing controller skips its check with the reason, except in CI, where the test command
// installs every one of them and a missing one is a failure.
#define NEED_TOOL(present, what)                                                     \
    do {                                                                             \
        if (!(present)) {                                                            \
            const char* ci = std::getenv("CI");                                      \
            if (ci && std::string(ci) == "true") {                                   \
                FAIL() << what << " is missing; tools/setup.sh test installs it";    \
            }                                                                        \
            GTEST_SKIP() << what << " is missing (tools/setup.sh test installs it)"; \
        }                                                                            \
    } while (false)

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    return testing::ReadFile(path);
}

Outcome Shell(const std::string& command, const std::string& scratch) {
    const std::string out = scratch + ".out", err = scratch + ".err";
    Outcome run;
    const int status = std::system((command + " </dev/null >" + out + " 2>" + err).c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    return run;
}

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Files of this run, in a folder of the process's own (other builds may run these tests at the
// same time), removed at exit.
std::string Scratch(const std::string& name) {
    static const struct Folder {
        std::string path = ::testing::TempDir() + "orvalia_machine_" + std::to_string(::getpid());
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    return folder.path + "/" + name;
}

// One move: 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise arc.
struct Motion {
    int kind = 0;
    double from[3] = {0, 0, 0};
    double to[3] = {0, 0, 0};
    double centre[2] = {0, 0};
};

std::string Show(const Motion& m) {
    std::ostringstream text;
    text << "G" << m.kind << " (" << m.from[0] << " " << m.from[1] << " " << m.from[2] << ") -> ("
         << m.to[0] << " " << m.to[1] << " " << m.to[2] << ")";
    if (m.kind >= 2) text << " about (" << m.centre[0] << " " << m.centre[1] << ")";
    return text.str();
}

// Moves that go nowhere are left out on both sides: controllers differ in reporting them.
void Push(std::vector<Motion>& motions, const Motion& m) {
    if (m.kind < 2 && m.from[0] == m.to[0] && m.from[1] == m.to[1] && m.from[2] == m.to[2]) return;
    motions.push_back(m);
}

// The canonical calls, from the machine origin.
std::vector<Motion> FromTrace(const std::string& trace) {
    std::vector<Motion> motions;
    double at[3] = {0, 0, 0};
    std::istringstream lines(trace);
    std::string call;
    while (lines >> call) {
        Motion m;
        std::copy(at, at + 3, m.from);
        std::copy(at, at + 3, m.to);
        if (call == "traverse" || call == "feed") {
            m.kind = call == "feed";
            lines >> m.to[0] >> m.to[1];
        } else if (call == "traverse_z" || call == "feed_z") {
            m.kind = call == "feed_z";
            lines >> m.to[2];
        } else if (call == "arc_feed") {
            std::string direction;
            lines >> m.to[0] >> m.to[1] >> m.centre[0] >> m.centre[1] >> direction;
            m.kind = direction == "ccw" ? 3 : 2;
        } else {
            std::getline(lines, call);
            continue;
        }
        Push(motions, m);
        std::copy(m.to, m.to + 3, at);
    }
    return motions;
}

std::vector<double> Numbers(const std::string& line) {
    std::vector<double> values;
    const std::size_t open = line.find('(');
    std::string inside = line.substr(open + 1, line.rfind(')') - open - 1);
    for (char& c : inside) c = c == ',' ? ' ' : c;
    std::istringstream in(inside);
    double v;
    while (in >> v) values.push_back(v);
    return values;
}

// rs274's canonical output: STRAIGHT_TRAVERSE(x, y, z, a, b, c), STRAIGHT_FEED(...),
// ARC_FEED(x, y, cx, cy, rotation, z, a, b, c), in the program's units.
std::vector<Motion> FromRs274(const std::string& canon) {
    std::vector<Motion> motions;
    double at[3] = {0, 0, 0};
    double unit = 1;
    std::istringstream lines(canon);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("USE_LENGTH_UNITS(CANON_UNITS_INCHES)") != std::string::npos)
            unit = kMillimetresPerInch;
        if (line.find("USE_LENGTH_UNITS(CANON_UNITS_MM)") != std::string::npos) unit = 1;
        Motion m;
        std::copy(at, at + 3, m.from);
        const bool traverse = line.find("STRAIGHT_TRAVERSE(") != std::string::npos;
        const bool feed = line.find("STRAIGHT_FEED(") != std::string::npos;
        const bool arc = line.find("ARC_FEED(") != std::string::npos;
        if (!traverse && !feed && !arc) continue;
        const std::vector<double> v = Numbers(line);
        if (arc) {
            m.kind = v[4] > 0 ? 3 : 2;
            m.to[0] = v[0] * unit;
            m.to[1] = v[1] * unit;
            m.to[2] = v[5] * unit;
            m.centre[0] = v[2] * unit;
            m.centre[1] = v[3] * unit;
        } else {
            m.kind = feed;
            for (int k = 0; k < 3; ++k) m.to[k] = v[static_cast<std::size_t>(k)] * unit;
        }
        Push(motions, m);
        std::copy(m.to, m.to + 3, at);
    }
    return motions;
}

// toolpath_motions.js: "G0|G1 x1 y1 z1 x2 y2 z2" and "G2|G3 ... cx cy cz", in millimetres.
std::vector<Motion> FromToolpath(const std::string& out) {
    std::vector<Motion> motions;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string g;
        Motion m;
        in >> g >> m.from[0] >> m.from[1] >> m.from[2] >> m.to[0] >> m.to[1] >> m.to[2];
        m.kind = std::atoi(g.c_str() + 1);
        if (m.kind >= 2) in >> m.centre[0] >> m.centre[1];
        Push(motions, m);
    }
    return motions;
}

bool Near(const double* a, const double* b, int n) {
    for (int k = 0; k < n; ++k) {
        if (!(std::fabs(a[k] - b[k]) <= kMotionTolerance)) return false;
    }
    return true;
}

// The sagitta of an arc: how far a chord in its place would be from it.
double Sagitta(const Motion& arc) {
    const double r = std::hypot(arc.from[0] - arc.centre[0], arc.from[1] - arc.centre[1]);
    const double chord = std::hypot(arc.to[0] - arc.from[0], arc.to[1] - arc.from[1]);
    return r - std::sqrt(std::max(0.0, r * r - chord * chord / 4));
}

double Length(const Motion& m) {
    return std::hypot(m.to[0] - m.from[0], m.to[1] - m.from[1], m.to[2] - m.from[2]);
}

bool Same(const Motion& e, const Motion& a) {
    if (!Near(e.from, a.from, 3) || !Near(e.to, a.to, 3)) return false;
    // An arc may have become a line where the line is within the tolerance of it.
    if (e.kind >= 2 && a.kind == 1) return Sagitta(e) <= kMotionTolerance;
    return a.kind == e.kind && (e.kind < 2 || Near(e.centre, a.centre, 2));
}

// The same moves in the same order. A move shorter than the rounding of its ends may be there
// on one side only: the program leaves out a cut that writes as no move, and a controller may
// report a move whose ends round alike, or not.
void ExpectSameMotions(const std::vector<Motion>& expected, const std::vector<Motion>& actual) {
    constexpr double kShortest = 2 * kMotionTolerance;
    std::size_t i = 0, j = 0;
    while (i < expected.size() || j < actual.size()) {
        if (i < expected.size() && j < actual.size() && Same(expected[i], actual[j])) {
            ++i, ++j;
        } else if (i < expected.size() && Length(expected[i]) <= kShortest) {
            ++i;
        } else if (j < actual.size() && Length(actual[j]) <= kShortest) {
            ++j;
        } else {
            FAIL() << "motion " << i << ": expected "
                   << (i < expected.size() ? Show(expected[i]) : "nothing") << ", got "
                   << (j < actual.size() ? Show(actual[j]) : "nothing");
        }
    }
}

struct Job {
    std::string name;
    std::vector<Path> paths;
};

Path Chain(const std::vector<Segment>& segments, bool closed) {
    Path path;
    path.segments = segments;
    path.closed = closed;
    path.layer = "0";
    return path;
}

// Drawings of paths as the model hands them on: every kind of piece, arcs of every size and
// direction, values far from the origin.
std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    {
        Job job{"pieces", {}};
        job.paths.push_back(Chain({Segment::MakeLine({0, 0}, {10, 5})}, false));
        job.paths.push_back(
            Chain({Segment::MakeLine({20, 0}, {30, 0}), Segment::MakeLine({30, 0}, {30, 10}),
                   Segment::MakeLine({30, 10}, {20, 0})},
                  true));
        job.paths.push_back(Chain({Segment::MakeArc({52.5, 5}, {47.5, 5}, {50, 5}, true),
                                   Segment::MakeArc({47.5, 5}, {52.5, 5}, {50, 5}, true)},
                                  true));
        job.paths.push_back(Chain({Segment::MakeArc({60, 10}, {70, 0}, {60, 0}, false)}, false));
        jobs.push_back(std::move(job));
    }
    {
        Job job{"arcs", {}};
        std::uint64_t seed = 3;
        auto next = [&seed](double low, double high) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return low + (high - low) * static_cast<double>(seed >> 11) / 9007199254740992.0;
        };
        for (int i = 0; i < 60; ++i) {
            const double r = std::pow(10.0, next(-3.5, 2.7));
            const Point c{next(-400, 400), next(-400, 400)};
            const double a0 = next(0, 6.28), sweep = next(1e-7, 6.2);
            const bool ccw = i % 2 == 0;
            const double a1 = ccw ? a0 + sweep : a0 - sweep;
            const Point s{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
            const Point e{c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
            std::vector<Segment> pieces = {Segment::MakeArc(s, e, c, ccw)};
            pieces.push_back(Segment::MakeLine(e, {e.x + next(-5, 5), e.y + next(-5, 5)}));
            job.paths.push_back(Chain(pieces, false));
        }
        jobs.push_back(std::move(job));
    }
    {
        Job job{"far", {}};
        job.paths.push_back(
            Chain({Segment::MakeLine({-9999.9994, 9999.9996}, {9999.25, -0.0004})}, false));
        jobs.push_back(std::move(job));
    }
    return jobs;
}

class Collect final : public PathSink {
  public:
    explicit Collect(std::vector<Path>& paths) : paths_(paths) {}
    void Add(Path&& path) override {
        if (!path.segments.empty()) paths_.push_back(std::move(path));
    }

  private:
    std::vector<Path>& paths_;
};

// The examples and the real drawings, through the cam road's reading and flattening, in
// drawing order. Drawings with nothing to cut (faces only) have no program to check.
std::vector<Job> DrawingJobs() {
    std::vector<std::string> files;
    for (const char* folder : {ORVALIA_EXAMPLES, ORVALIA_CORPUS "/real-crlf"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Job> jobs;
    for (const std::string& file : files) {
        Job job{std::filesystem::path(file).filename().string(), {}};
        Collect collect(job.paths);
        FlattenReport report;
        Flattener flattener(FlattenLimits{}, collect, nullptr, report);
        ReadDrawing(OpenFileSource(file), flattener);
        if (!job.paths.empty()) jobs.push_back(std::move(job));
    }
    return jobs;
}

// Every drawing the cam road reads: at least the three examples and most of the real ones.
const std::vector<Job>& AllDrawings() {
    static const std::vector<Job> jobs = DrawingJobs();
    return jobs;
}

// The same drawings joined, toured holes first and turned for climb milling: pieces reversed,
// arcs among them.
const std::vector<Job>& PlannedDrawings() {
    static const std::vector<Job> jobs = [] {
        std::vector<Job> planned;
        PlanOptions options;
        options.order = Order::Shortest;
        options.direction = Direction::Climb;
        for (const Job& job : AllDrawings()) {
            Job copy{job.name + " planned", {}};
            Collect collect(copy.paths);
            PlanningSink planner(options, collect);
            for (Path path : job.paths) planner.Add(std::move(path));
            planner.Finish();
            planned.push_back(std::move(copy));
        }
        return planned;
    }();
    return jobs;
}

TEST(ControllerChecks, DrawingsToCheck) {
    // bracket, first-steps and 19 of the 21 real drawings (two hold only faces).
    EXPECT_GE(AllDrawings().size(),
              3u + (std::filesystem::is_directory(ORVALIA_CORPUS) ? 19u : 0u));
}

Profile Configured(const std::string& name) {
    Profile profile = BuiltInProfile(name);
    profile.cut.feed = 600;
    profile.cut.depth = 1.5;
    profile.cut.stepDown = 0.5;
    profile.cut.power = 800;
    return profile;
}

std::string ProgramOf(const Profile& profile, std::vector<Path> paths) {
    std::string text;
    std::unique_ptr<ProgramSink> sink = CreateProgramMemorySink(text);
    ProgramWriter writer(profile, *sink);
    for (Path& path : paths) writer.Add(std::move(path));
    writer.Finish();
    sink->Commit();
    return text;
}

std::string TraceOf(const Profile& profile, std::vector<Path> paths) {
    RecordingMachine machine;
    ProgramWriter writer(profile, machine);
    for (Path& path : paths) writer.Add(std::move(path));
    writer.Finish();
    return machine.trace;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ControllerChecks, LinuxCncRunsTheLinuxCncMillProgram) {
    NEED_TOOL(OnPath("rs274"), "LinuxCNC's rs274 (Debian linuxcnc-uspace)");
    struct Check {
        std::string name;
        Profile profile;
        const std::vector<Path>* paths;
        bool measured;  // rs274 prints four decimals of the program's unit: in inches that is
                        // 0.00254 mm, coarser than the check, so an inch program is only run
    };
    const std::vector<Job> fixtures = Jobs();
    std::vector<Check> checks;
    for (const Job& job : fixtures) {
        checks.push_back({job.name, Configured("linuxcnc-mill"), &job.paths, true});
        checks.push_back({job.name + " in inches", Configured("linuxcnc-mill"), &job.paths, false});
        checks.back().profile.inch = true;
        // Arcs as chords, for controllers without arcs.
        checks.push_back({job.name + " in chords", Configured("linuxcnc-mill"), &job.paths, true});
        checks.back().profile.arcs = ArcStyle::Segments;
        checks.back().profile.arcTolerance = 0.005;
    }
    for (const std::vector<Job>* drawings : {&AllDrawings(), &PlannedDrawings()}) {
        for (const Job& job : *drawings) {
            checks.push_back({job.name, Configured("linuxcnc-mill"), &job.paths, true});
        }
    }
    // Every program run at once, each by its own interpreter with a home folder of its own: it
    // truncates and maps a tool file there, which two of them must not share.
    std::string script;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const std::string file = Scratch("rs274-" + std::to_string(i));
        std::filesystem::create_directories(file);
        WriteFile(file + ".ngc", ProgramOf(checks[i].profile, *checks[i].paths));
        script += "(cd " + file + " && HOME=" + file + " rs274 -g " + file + ".ngc </dev/null >" +
                  file + ".out 2>" + file + ".err; echo $? >" + file + ".rc) & ";
    }
    ASSERT_EQ(std::system(("sh -c '" + script + "wait'").c_str()), 0);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(checks[i].name);
        const std::string file = Scratch("rs274-" + std::to_string(i));
        ASSERT_EQ(Slurp(file + ".rc"), "0\n") << Slurp(file + ".err");
        ASSERT_EQ(Slurp(file + ".err"), "executing\n");
        const std::vector<Motion> motions = FromRs274(Slurp(file + ".out"));
        if (checks[i].profile.arcs == ArcStyle::Segments) {
            EXPECT_TRUE(std::none_of(motions.begin(), motions.end(),
                                     [](const Motion& m) { return m.kind >= 2; }));
        }
        if (checks[i].measured) {
            ExpectSameMotions(FromTrace(TraceOf(checks[i].profile, *checks[i].paths)), motions);
        }
    }
}

TEST(ControllerChecks, GrblProgramsKeepGrblsRules) {
    std::vector<Job> jobs = Jobs();
    jobs.insert(jobs.end(), AllDrawings().begin(), AllDrawings().end());
    for (const std::string_view name : {"grbl-mill", "grbl-laser", "grbl-plasma"}) {
        for (const Job& job : jobs) {
            SCOPED_TRACE(std::string(name) + " " + job.name);
            const std::vector<std::string> problems =
                testing::grbl::Check(ProgramOf(Configured(std::string(name)), job.paths));
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
    }
}

// Paths of any numbers at all, for every profile: a program that keeps the controller's rules,
// or a Failure saying why not; never a crash or a program that breaks them.
TEST(ControllerChecks, AnyPathsMakeASoundProgramOrAFailure) {
    std::uint64_t seed = 17;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    const double odd[] = {
        0,   -0.0, 1e-300, 0.0005, 0.00049999,   99999.9995,
        1e5, 1e9,  1e12,   1e300,  std::nan(""), std::numeric_limits<double>::infinity()};
    auto value = [&] {
        const double scale = std::pow(10.0, static_cast<double>(next() % 7) - 7);
        const double v = (next() % 40 == 0) ? odd[next() % std::size(odd)]
                                            : static_cast<double>(next() % 2000000) * scale;
        return next() % 2 ? v : -v;
    };
    int written = 0, failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<Path> paths;
        for (int p = 0; p < 3; ++p) {
            Path path;
            Point at{value(), value()};
            for (int k = 0; k < 4; ++k) {
                const Point to{value(), value()};
                if (next() % 2) {
                    path.segments.push_back(Segment::MakeLine(at, to));
                } else {
                    path.segments.push_back(Segment::MakeArc(
                        at, to, {(at.x + to.x) / 2, (at.y + to.y) / 2}, next() % 2));
                }
                at = to;
            }
            paths.push_back(std::move(path));
        }
        for (const std::string_view name : BuiltInProfileNames()) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            try {
                const std::string program = ProgramOf(Configured(std::string(name)), paths);
                ++written;
                if (name.rfind("grbl", 0) == 0) {
                    const std::vector<std::string> problems = testing::grbl::Check(program);
                    ASSERT_TRUE(problems.empty()) << problems.front();
                }
            } catch (const Failure&) {
                ++failed;
            }
        }
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(failed, 0);
}

// The checker itself finds what grbl refuses or cuts short.
TEST(ControllerChecks, GrblRulesFindWhatGrblRefuses) {
    struct Case {
        const char* program;
        const char* problem;
    } cases[] = {
        {"G21\nG1 X1 Y1\n", "line 2: a feed move before any feed rate"},
        {"G71\n", "line 1: grbl does not know G71"},
        {"G64 P0.01\n", "line 1: grbl does not know G64"},
        {"G0 X00012.3456\n", "line 1: more than 8 digits in X00012.3456"},
        {"G0 G1 X1 F1\n", "line 1: two words of the motion group"},
        {"G0 X1 X2\n", "line 1: the word X twice"},
        {"N10000000 G0 X1\n", "line 1: N beyond 1 to 9,999,999"},
        {"G1 F100 X1 (a comment\n", "line 1: a comment is not closed"},
        {"G0 X1.5 Y1.5 Z1.5 (comments and blanks are not counted)           \n"
         "G0X11111.111Y22222.222Z33333.333I44444.444J55555.555K66666.666P77777.777R88888.888\n",
         "line 2: longer than 79 characters"},
        {"G1 F100\nG2 X10 Y0 I1 J0\n", "line 2: an arc whose end is off its circle"},
        {"G1 F100\nG2 X0 Y0 I5 J0\n", "line 2: an arc that ends where it starts"},
        {"G4\n", "line 1: G4 without P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::vector<std::string> problems = testing::grbl::Check(c.program);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front(), c.problem);
    }
    EXPECT_TRUE(
        testing::grbl::Check("G21 G90 G17 G94\nG0 Z5\nM3 S1000\nG1 Z-1 F100\nG2 X2 Y0 I1 J0\n"
                             "G4 P0.5\nM5\nM2\n")
            .empty());
}

TEST(ControllerChecks, CncjsToolpathFollowsTheGrblPrograms) {
    NEED_TOOL(OnPath("node"), "node");
    NEED_TOOL(std::filesystem::exists(kNodeTools + "/node_modules/gcode-toolpath"),
              "npm's gcode-toolpath in tests/node/node_modules");
    // Every program of every grbl profile, fed to one run of the generator.
    struct Check {
        std::string name, file;
        Profile profile;
        const std::vector<Path>* paths;
    };
    const std::vector<Job> fixtures = Jobs();
    std::vector<Check> checks;
    for (const std::string_view name : {"grbl-mill", "grbl-laser", "grbl-plasma"}) {
        for (const bool inch : {false, true}) {
            for (const Job& job : fixtures) {
                Profile profile = Configured(std::string(name));
                profile.inch = inch;
                checks.push_back({std::string(name) + " " + job.name + (inch ? " in inches" : ""),
                                  "", profile, &job.paths});
            }
        }
        for (const Job& job : AllDrawings()) {
            checks.push_back({std::string(name) + " " + job.name, "", Configured(std::string(name)),
                              &job.paths});
        }
    }
    for (const Job& job : PlannedDrawings()) {
        checks.push_back({"grbl-laser " + job.name, "", Configured("grbl-laser"), &job.paths});
    }
    std::string files;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        checks[i].file = Scratch("cncjs" + std::to_string(i) + ".nc");
        WriteFile(checks[i].file, ProgramOf(checks[i].profile, *checks[i].paths));
        files += " " + checks[i].file;
    }
    const Outcome run =
        Shell("node " + kNodeTools + "/toolpath_motions.js" + files, Scratch("cncjs"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> outputs;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("program ", 0) == 0) {
            outputs.emplace_back();
        } else if (!outputs.empty()) {
            outputs.back() += line + "\n";
        }
    }
    ASSERT_EQ(outputs.size(), checks.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(checks[i].name);
        ExpectSameMotions(FromTrace(TraceOf(checks[i].profile, *checks[i].paths)),
                          FromToolpath(outputs[i]));
    }
}

}  // namespace
}  // namespace orvalia::cam

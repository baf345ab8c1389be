#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "dxf/analysis.h"
#include "dxf/reading.h"
#include "support/test_support.h"

extern char** environ;

namespace orvalia {
namespace {

namespace fs = std::filesystem;
using testing::Drawing;
using testing::Entity;
using testing::Pairs;

const std::string kFixtures = ORVALIA_FIXTURES;

struct Result {
    int status = -1;  // the exit status; -1 when the command did not exit (a crash)
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
    long peakKiB = 0;  // the largest resident set it had
};

// Runs the batch command as a process, in a folder of its own, stdout and stderr apart.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("orvalia-cli-test-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    // How a command is started beside its arguments.
    struct Start {
        std::vector<std::string> environment;  // NAME=VALUE, adding to or overriding the test's
        std::string input;                     // its standard input, when given
        int errFd = -1;                        // its stderr, when not the file "stderr"
        bool shell = false;                    // run by /bin/sh -c args[0], the command $1...
    };

    // Starts the batch command; Wait collects it.
    pid_t Launch(std::vector<std::string> args) const { return Launch(std::move(args), Start()); }
    pid_t Launch(std::vector<std::string> args, const Start& start) const {
        if (start.shell) {
            args.insert(args.begin() + 1, ORVALIA_CLI);
            args.insert(args.begin(), {"/bin/sh", "-c"});
            args.insert(args.begin() + 3, "sh");  // $0
        } else {
            args.insert(args.begin(), ORVALIA_CLI);
        }
        std::vector<std::string> variables = start.environment;
        for (char** e = environ; *e; ++e) {
            const std::string_view variable = *e;
            const std::string_view name = variable.substr(0, variable.find('='));
            bool overridden = false;
            for (const std::string& own : start.environment) {
                overridden |= own.substr(0, own.find('=')) == name;
            }
            if (!overridden) variables.emplace_back(variable);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = Path("stdout"), err = Path("stderr");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (start.errFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, start.errFd, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        if (!start.input.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, start.input.c_str(), O_RDONLY, 0);
        }
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return 0;
        }
        return pid;
    }

    Result Wait(pid_t pid) const {
        Result result;
        if (pid == 0) return result;
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        result.peakKiB = usage.ru_maxrss;
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
        result.out = testing::ReadFile(Path("stdout"));
        result.err = testing::ReadFile(Path("stderr"));
        return result;
    }

    Result Run(std::vector<std::string> args, std::vector<std::string> environment = {},
               const std::string& input = "") const {
        return Wait(Launch(std::move(args), Start{std::move(environment), input}));
    }

    // The names in the test's folder, hidden ones too.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// A message box as stderr shows it: its CR LF as LF, then a line end.
std::string Shown(std::string_view message) {
    std::string shown(message);
    for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
        shown.replace(at, 2, "\n");
    return shown + "\n";
}

const std::string kPlateLayers =
    "5 layer names found: \r\nOUTLINE\r\nHOLES\r\n0\r\nNOTES\r\nFACES\r\n";

TEST_F(Cli, JsonReportsWhatTheAnalysisFound) {
    const Result r = Run({kFixtures + "/view/plate.dxf", "--pass", "plot", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"min_x\": 0, \"min_y\": 0, \"min_z\": 0, \"max_x\": 100, \"max_y\": 60, "
              "\"max_z\": 15, \"display_scale\": 71, "
              "\"layers\": [\"OUTLINE\", \"HOLES\", \"0\", \"NOTES\", \"FACES\"], "
              "\"has_blocks\": true, \"has_faces\": true, "
              "\"messages\": [\"5 layer names found: \\r\\nOUTLINE\\r\\nHOLES\\r\\n0\\r\\nNOTES"
              "\\r\\nFACES\\r\\n\", \"DXF-File contains blocks - not full supported!\", "
              "\"Found 3DFace data - will be plotted only on XY-projection, or use 3DFACE to "
              "plot projections on XY, XZ and YZ planes\"], "
              "\"text_boxes\": {\"TextScaling\": \"71\", \"TextMinX\": \"0\", \"TextMinY\": "
              "\"0\", \"TextMaxX\": \"100\", \"TextMaxY\": \"60\"}, \"mode\": \"exact\"}\n");
    // Every message box goes to stderr as it happens, in order.
    EXPECT_EQ(r.err, Shown(kPlateLayers) + Shown(kBlocksNotice) + Shown(kFacesNotice));
}

TEST_F(Cli, AFailedAnalysisIsAFileErrorWithExitStatus1) {
    struct Case {
        const char* name;
        std::string dxf;
        std::string reason;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"an empty file", "", "the file is empty", {}},
        {"a non-numeric code",
         Drawing(Entity("LINE", {{"8", "0"}, {"1O", "5"}})),
         "group code \"1O\" at line 9 is not a number",
         {}},
        {"an empty last line",
         Drawing(Entity("LINE", {{"11", "5"}})) + "\r\n",
         "the file ends after the group code at line 13, without its value: an ASCII DXF file "
         "with CR/LF line ends is needed",
         {std::string(kFileErrorMessage)}},
        {"an LF-only file",
         "0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nEOF\n",
         "the file ends after the group code at line 1, without its value: an ASCII DXF file "
         "with CR/LF line ends is needed",
         {std::string(kFileErrorMessage)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dxf = Write("bad.dxf", c.dxf);
        const std::string log = Path("bad.log");
        const std::string iso = Write("OUT.ISO", "the previous program");
        const Result r = Run(
            {dxf, "--pass", "plot", "--pass", "iso", "--iso", iso, "--canvas-log", log, "--json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(testing::ReadFile(iso), "the previous program");
        std::string messages, json;
        for (const std::string& m : c.messages) {
            messages += Shown(m);
            json +=
                "\"File Error: \\r\\n The file has to be in ASCII-format and the CR/LF\\r\\n"
                " must be used (windows, not unix text file)\"";
        }
        EXPECT_EQ(r.err, messages + "file error: " + c.reason + "\n");
        std::string reason = c.reason;
        for (std::size_t at = 0; (at = reason.find('"', at)) != std::string::npos; at += 2) {
            reason.insert(at, "\\");
        }
        EXPECT_EQ(r.out, "{\"error\": \"file error\", \"reason\": \"" + reason +
                             "\", \"messages\": [" + json + "], \"mode\": \"exact\"}\n");
        EXPECT_FALSE(fs::exists(log)) << "a failed Open writes nothing";
    }
}

TEST_F(Cli, AUsageErrorIsExitStatus2) {
    const std::string dxf = Write("d.dxf", Drawing(""));
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{}, "no drawing given"},
        {{dxf, "--pass", "print"}, "unknown pass \"print\" (plot, iso or faces)"},
        {{dxf, "--pass"}, "--pass needs plot, iso or faces"},
        {{dxf, "--scale"}, "--scale needs a text"},
        {{dxf, "--size", "0x4812"},
         "--size needs WxH in twips, such as 7212x4812, at most "
         "122880 each way"},
        {{dxf, "--size", "7212"}, "--size needs WxH in twips, such as 7212x4812"},
        // A canvas at or inside its margins has no room to draw in: a scale of zero or less.
        {{dxf, "--size", "1x1"},
         "--size 1x1 leaves no drawing area inside the margins of 100 "
         "twips: the least size is 101x101"},
        {{dxf, "--size", "7212x100"},
         "--size 7212x100 leaves no drawing area inside the "
         "margins of 100 twips: the least size is 101x101"},
        {{dxf, "--frobnicate"},
         "unknown option --frobnicate (a drawing whose name begins with "
         "- goes after --)"},
        {{dxf, dxf}, "only one drawing at a time"},
        {{dxf, "--order", "fastest"}, "--order needs file or shortest"},
        {{dxf, "--direction", "up"}, "--direction needs keep, climb or conventional"},
        {{dxf, "--join-tolerance", "-1"},
         "--join-tolerance needs millimetres, 0 or more, such as 0.001"},
        {{dxf, "--join-tolerance", "nan"},
         "--join-tolerance needs millimetres, 0 or more, such as 0.001"},
        {{dxf, "--start", "1"}, "--start needs X,Y in millimetres, such as 0,0"},
        {{dxf, "--start", "1,1e999"}, "--start needs X,Y in millimetres, such as 0,0"},
        {{dxf, "--", "-x.dxf"}, "only one drawing at a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        for (const bool json : {false, true}) {
            std::vector<std::string> args = c.args;
            // --json counts wherever it stands before --, even first.
            if (json) args.insert(args.begin(), "--json");
            const Result r = Run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, json ? "{\"error\": \"usage\", \"reason\": \"" +
                                        testing::JsonEscaped(c.reason) + "\"}\n"
                                  : "");
            EXPECT_EQ(r.err.rfind("orvalia-cli: " + c.reason + "\n", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("usage: orvalia-cli FILE.dxf"), std::string::npos);
        }
    }
}

// -- ends the options: what follows is the drawing, whatever it begins with.
TEST_F(Cli, DoubleDashEndsTheOptions) {
    Write("-x.dxf", Drawing(Entity("LINE", {{"11", "100"}, {"21", "50"}})));
    const Result plain = Run({"-x.dxf", "--pass", "plot"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_NE(plain.err.find("unknown option -x.dxf"), std::string::npos) << plain.err;
    const Result r = Run({"--pass", "plot", "--json", "--", Path("-x.dxf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"max_x\": 100, \"max_y\": 50"), std::string::npos) << r.out;
    // After --, --json is a name, not an option.
    const Result name = Run({"--", "--json"});
    EXPECT_EQ(name.status, 1);
    EXPECT_EQ(name.out, "");
    EXPECT_EQ(name.err, "file error: cannot open \"--json\": No such file or directory\n");
}

// Any two of the drawing, the program, the image and the log that are one file would lose
// one of them: refused before anything is opened for writing.
TEST_F(Cli, OutputsThatAreTheSameFileAsTheInputOrEachOtherAreRefused) {
    const std::string drawing = Drawing(Entity("LINE", {{"11", "100"}, {"21", "50"}}));
    const std::string dxf = Write("d.dxf", drawing);
    const std::string program = Write("OUT.ISO", "the previous program");
    const std::string log = Write("old.log", "the previous log");
    fs::create_symlink(dxf, Path("link.dxf"));
    fs::create_hard_link(program, Path("hard.iso"));
    fs::create_directories(Path("sub"));
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {{dxf, "--iso", dxf}, "the drawing and the program (--iso) are the same file"},
        {{dxf, "--iso", Path("link.dxf")}, "the drawing and the program (--iso) are the same file"},
        {{dxf, "--pass", "plot", "--canvas-log", Path("sub/../d.dxf")},
         "the drawing and the canvas log (--canvas-log) are the same file"},
        {{dxf, "--iso", program, "--png", Path("hard.iso")},
         "the program (--iso) and the image (--png) are the same file"},
        {{dxf, "--iso", program, "--canvas-log", program},
         "the program (--iso) and the canvas log (--canvas-log) are the same file"},
        {{dxf, "--pass", "plot", "--png", log, "--canvas-log", log},
         "the image (--png) and the canvas log (--canvas-log) are the same file"},
        {{dxf, "--pass", "plot", "--png", Path("new.png"), "--canvas-log", Path("./new.png")},
         "the image (--png) and the canvas log (--canvas-log) are the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out.rfind("{\"error\": \"usage\", \"reason\": \"" + c.reason, 0), 0u) << r.out;
        EXPECT_EQ(testing::ReadFile(dxf), drawing);
        EXPECT_EQ(testing::ReadFile(program), "the previous program");
        EXPECT_EQ(testing::ReadFile(log), "the previous log");
        EXPECT_FALSE(fs::exists(Path("new.png")));
    }
    // With --json, stdout holds the JSON object only.
    const Result toStdout = Run({dxf, "--pass", "plot", "--canvas-log", "/dev/stdout", "--json"});
    EXPECT_EQ(toStdout.status, 2);
    EXPECT_EQ(toStdout.out,
              "{\"error\": \"usage\", \"reason\": \"the canvas log (--canvas-log) "
              "would go to stdout, which holds the JSON object only\"}\n");
    // The program is only an output when an ISO pass runs.
    const Result plot = Run({dxf, "--pass", "plot", "--canvas-log", Path("OUT.ISO")});
    EXPECT_EQ(plot.status, 0) << plot.err;
}

TEST_F(Cli, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: orvalia-cli FILE.dxf", 0), 0u);
    for (const char* flag : {"--pass plot|iso|faces", "--scale", "--min-x", "--min-y", "--size",
                             "--iso", "--png", "--canvas-log", "--json", "--version", "Exit status",
                             "-- ends the options", "7410x5220", "\\x1b", "128 MiB", "16 MiB"}) {
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    }
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orvalia-cli ", 0), 0u);
}

// The view flags are typed into the text boxes: the plot reads them as the window does, and
// the JSON reports the boxes as they stand while its numbers stay those of the analysis.
TEST_F(Cli, ViewFlagsBehaveAsTextTypedIntoTheBoxes) {
    struct Case {
        std::vector<std::string> flags;
        std::string log;
        std::string boxes;
    };
    const std::string dxf =
        Write("line.dxf",
              Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "100"}, {"21", "50"}})));
    const Case cases[] = {
        {{},
         "line 50 4762 7150 1212\n",
         "\"TextScaling\": \"71\", \"TextMinX\": \"0\", \"TextMinY\": \"0\""},
        {{"--scale", "12,5"},
         "line 50 4762 1300 4137\n",
         "\"TextScaling\": \"12,5\", \"TextMinX\": \"0\", \"TextMinY\": \"0\""},
        {{"--scale", "abc"},
         "line 50 4762 50 4762\n",
         "\"TextScaling\": \"abc\", \"TextMinX\": \"0\", \"TextMinY\": \"0\""},
        {{"--scale", "1", "--min-x", "-10", "--min-y", "5,5 mm"},
         "line 60 4767.5 160 4717.5\n",
         "\"TextScaling\": \"1\", \"TextMinX\": \"-10\", \"TextMinY\": \"5,5 mm\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        std::vector<std::string> args = {dxf,           "--pass", "plot", "--canvas-log",
                                         Path("v.log"), "--json"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testing::ReadFile(Path("v.log")), c.log);
        EXPECT_EQ(r.out.rfind("{\"min_x\": 0, \"min_y\": 0, \"min_z\": 0, \"max_x\": 100, "
                              "\"max_y\": 50, \"max_z\": 0, \"display_scale\": 71, ",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("\"text_boxes\": {" + c.boxes +
                             ", \"TextMaxX\": \"100\", "
                             "\"TextMaxY\": \"50\"}, \"mode\": \"exact\"}\n"),
                  std::string::npos)
            << r.out;
    }
}

// The canvas log holds every operation, one a line, each number the single value handed over
// with 9 significant digits: the same trace the recording canvas gives in the window's passes.
TEST_F(Cli, CanvasLogOfThePlotAndFacesPasses) {
    const std::string golden = testing::Golden("view/plate.plot-faces.log");
    ASSERT_FALSE(golden.empty());
    const Result both = Run({kFixtures + "/view/plate.dxf", "--pass", "plot", "--pass", "faces",
                             "--canvas-log", Path("both.log")});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(testing::ReadFile(Path("both.log")), golden);

    // The projection alone: the same lines as after the plot, since the plot took the same
    // view from the boxes as the analysis left.
    const Result faces =
        Run({kFixtures + "/view/plate.dxf", "--pass", "faces", "--canvas-log", Path("faces.log")});
    EXPECT_EQ(faces.status, 0) << faces.err;
    const std::size_t plotLines = 16;
    std::size_t at = 0;
    for (std::size_t i = 0; i < plotLines; ++i) at = golden.find('\n', at) + 1;
    EXPECT_EQ(testing::ReadFile(Path("faces.log")), golden.substr(at));
}

// The log file used to be flushed once more after it was closed, which crashed the command or
// corrupted its memory whenever a canvas log was written.
TEST_F(Cli, TheCanvasLogIsNotTouchedAfterItIsClosed) {
    const Result r = Run({kFixtures + "/view/plate.dxf", "--pass", "plot", "--pass", "faces",
                          "--canvas-log", Path("c.log"), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.rfind("{\"min_x\": 0", 0) == 0 && r.out.ends_with("}\n")) << r.out;
}

TEST_F(Cli, AFailingPassIsExitStatus1WithItsReason) {
    const std::string dxf = Write("line.dxf", Drawing(Entity("LINE", {{"11", "100"}})));
    const Result r = Run({dxf, "--pass", "plot", "--scale", "1E39", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "file error: plot pass: the display scale 1e+39 is beyond single precision\n");
    EXPECT_NE(r.out.find(", \"error\": \"plot pass failed\", \"reason\": \"the display scale "
                         "1e+39 is beyond single precision\"}\n"),
              std::string::npos)
        << r.out;
}

// The log and the image are written as the program is: complete or not at all, every write
// checked. A target that is not a regular file is written as a stream, checked as well.
TEST_F(Cli, ALogOrImageThatCannotBeWrittenIsAFileErrorAndKeepsThePreviousOne) {
    const std::string dxf = Write(
        "d.dxf", Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "100"}, {"21", "50"}})));
    const std::string log = Write("old.log", "the previous log");
    const std::string png = Write("old.png", "the previous image");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {"a log on a full device",
         {"--canvas-log", "/dev/full"},
         "cannot write \"/dev/full\": No space left on device"},
        {"a log in no folder",
         {"--canvas-log", Path("nodir/p.log"), "--png", png},
         "cannot write \"" + Path("nodir/p.log") + "\": No such file or directory"},
        {"an image on a full device",
         {"--canvas-log", log, "--png", "/dev/full"},
         "cannot write \"/dev/full\": No space left on device"},
        {"an image in no folder",
         {"--canvas-log", log, "--png", Path("nodir/p.png")},
         "cannot write \"" + Path("nodir/p.png") + "\": No such file or directory"},
        {"a failed pass",
         {"--canvas-log", log, "--png", png, "--scale", "1e39"},
         "the display scale 1e+39 is beyond single precision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {dxf, "--pass", "plot", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The reasons in the C locale's words: the image's toolkit takes the user's locale.
        const Result r = Run(args, {"LC_ALL=C"});
        if (r.status == 2 && r.err.find("no PNG output") != std::string::npos) continue;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("file error: ", 0), 0u) << r.err;
        EXPECT_NE(r.out.find("\"reason\": \"" + testing::JsonEscaped(c.reason) + "\"}\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(testing::ReadFile(log), "the previous log");
        EXPECT_EQ(testing::ReadFile(png), "the previous image");
        for (const auto& entry : fs::directory_iterator(folder_)) {
            EXPECT_EQ(entry.path().filename().string().rfind(".old", 0), std::string::npos)
                << "left behind: " << entry.path();
        }
    }
    // A stream target keeps working, for scripts that pipe the log.
    const Result streamed = Run({dxf, "--pass", "plot", "--canvas-log", "/dev/stdout"});
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, "line 50 4762 7150 1212\n");
}

// A drawing that is not a regular file is read once, into memory, and every command reads
// that copy: a pipe does not hang the second command, nor give a writer that starts over the
// chance to put the drawing twice into the program.
TEST_F(Cli, ADrawingFromAPipeIsReadOnceForEveryCommand) {
    const std::string drawing =
        Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "100"}, {"21", "50"}}));
    const std::string file = Write("d.dxf", drawing);
    const std::string fifo = Path("d.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that gives the drawing to every reader that opens the pipe, until stopped.
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        while (!stop) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0 || stop) {
                if (fd >= 0) ::close(fd);
                break;
            }
            EXPECT_EQ(::write(fd, drawing.data(), drawing.size()), ssize_t(drawing.size()));
            ::close(fd);
            // Time for the reader to see the end before the writer starts over.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const Result piped = Run({fifo, "--pass", "plot", "--pass", "iso", "--iso", Path("p.iso"),
                              "--canvas-log", Path("p.log")});
    stop = true;
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // lets a waiting writer go
    writer.join();
    const Result plain = Run({file, "--pass", "plot", "--pass", "iso", "--iso", Path("f.iso"),
                              "--canvas-log", Path("f.log")});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(testing::ReadFile(Path("p.iso")) == testing::ReadFile(Path("f.iso")));
    EXPECT_TRUE(testing::ReadFile(Path("p.log")) == testing::ReadFile(Path("f.log")));

    // Standard input, named "-", the same way, even when it is a file.
    const Result standard =
        Run({"-", "--pass", "plot", "--pass", "iso", "--iso", Path("s.iso")}, {}, file);
    EXPECT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(testing::ReadFile(Path("s.iso")), testing::ReadFile(Path("f.iso")));
}

// An input without end fails at the line cap, quickly and with flat memory.
TEST_F(Cli, AnEndlessInputFailsAtTheLineCap) {
    const Result r = Run({"/dev/zero", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "file error: line 1 is longer than 16 MiB, more than any drawing's line\n");
    EXPECT_NE(r.out.find("\"reason\": \"line 1 is longer than 16 MiB"), std::string::npos);
    EXPECT_LT(r.peakKiB, 256 * 1024);
}

std::string ManyLines(int count) {
    std::string entities;
    for (int i = 0; i < count; ++i) {
        entities += Entity("LINE", {{"10", std::to_string(i % 100)},
                                    {"20", "0"},
                                    {"11", "5"},
                                    {"21", std::to_string(i % 7)}});
    }
    return Drawing(entities);
}

// A signal while the program is being written leaves no temporary file and the previous
// program as it was: an unnamed temporary cannot be left behind at all, not even by SIGKILL;
// a named one (file systems without O_TMPFILE) is removed by the handlers.
TEST_F(Cli, SignalsLeaveNoTemporaryFileAndThePreviousProgram) {
    const std::string dxf = Write("d.dxf", ManyLines(20000));
    struct Case {
        int signal;
        bool named;
    };
    std::vector<Case> cases;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        cases.push_back({signal, false});
        if (signal != SIGKILL) cases.push_back({signal, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.named ? ", named" : ", unnamed"));
        const std::string program = Write("p.iso", "the previous program");
        const std::string fifo = Path("log.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Start start;
        if (c.named) start.environment.push_back("ORVALIA_NAMED_TEMPORARIES=1");
        const pid_t pid =
            Launch({dxf, "--pass", "iso", "--iso", program, "--canvas-log", fifo}, start);
        // The log is streamed to the pipe while the program is written: once its first piece
        // arrives, the program's file exists; with nobody reading on, the command waits.
        const int log = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(log, 0);
        bool started = false;
        // A guard, not a measure: a command that never writes must not hang the test.
        for (int waited = 0; !started && waited < 600; ++waited) {
            pollfd ready{log, POLLIN, 0};
            char first;
            if (::poll(&ready, 1, 100) == 1 && (ready.revents & POLLIN)) {
                started = ::read(log, &first, 1) == 1;
            } else if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                break;
            }
        }
        if (!started) {
            ::kill(pid, SIGKILL);
            ::close(log);
            FAIL() << "the command did not start writing: " << Wait(pid).err;
        }
        const std::vector<std::string> during = Names();
        const auto hidden = std::count_if(during.begin(), during.end(),
                                          [](const std::string& n) { return n[0] == '.'; });
        EXPECT_EQ(hidden, c.named ? 1 : 0) << ::testing::PrintToString(during);
        ::kill(pid, c.signal);
        const Result r = Wait(pid);
        ::close(log);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{"d.dxf", "log.fifo", "p.iso", "stderr", "stdout"}));
        EXPECT_EQ(testing::ReadFile(program), "the previous program");
        fs::remove(fifo);
    }
}

// SIGXFSZ and SIGPIPE are write errors: reported, with the previous program kept.
TEST_F(Cli, AFileSizeLimitOrAClosedStderrIsAWriteError) {
    const std::string dxf = Write("d.dxf", ManyLines(200));
    const std::string program = Write("p.iso", "the previous program");
    Start limited;
    limited.shell = true;
    const Result r =
        Wait(Launch({"ulimit -f 2 && exec \"$@\"", dxf, "--iso", program, "--json"}, limited));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "file error: iso pass: cannot write \"" + program +
                         "\": " + std::strerror(EFBIG) + "\n");
    EXPECT_NE(r.out.find("\"reason\": \"cannot write"), std::string::npos) << r.out;
    EXPECT_EQ(testing::ReadFile(program), "the previous program");
    EXPECT_EQ(Names(), (std::vector<std::string>{"d.dxf", "p.iso", "stderr", "stdout"}));

    // Messages to a stderr nobody reads any more: the command goes on and writes its program.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    Start closed;
    closed.errFd = ends[1];
    const pid_t pid = Launch({kFixtures + "/view/plate.dxf", "--iso", program}, closed);
    ::close(ends[1]);
    const Result piped = Wait(pid);
    EXPECT_EQ(piped.signal, 0);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(testing::ReadFile(program).rfind("N00000 G90;", 0), 0u);
}

// A replaced program keeps the permissions of the file it replaces; a symbolic link stays
// and the program goes where it points, also when nothing stands there yet.
TEST_F(Cli, AReplacedProgramKeepsItsModeAndLinksAreWrittenThrough) {
    const std::string dxf = Write("d.dxf", ManyLines(2));
    const std::string program = Write("p.iso", "the previous program");
    fs::permissions(program,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(Run({dxf, "--iso", program}).status, 0);
    EXPECT_EQ(fs::status(program).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(testing::ReadFile(program).rfind("N00000 G90;", 0), 0u);

    fs::create_symlink("out/target.iso", Path("dangling.iso"));
    fs::create_directories(Path("out"));
    const Result r = Run({dxf, "--iso", Path("dangling.iso")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Path("dangling.iso")));
    EXPECT_EQ(testing::ReadFile(Path("out/target.iso")), testing::ReadFile(program));

    // A regular file in the memory file system under /dev is replaced as any other, not taken
    // for a stream as /dev/stdout is.
    std::error_code error;
    const fs::path memory =
        fs::path("/dev/shm") / ("orvalia-cli-test-" + std::to_string(::getpid()));
    if (!fs::create_directory(memory, error)) return;  // no such file system here
    const std::string inMemory = (memory / "p.iso").string();
    std::ofstream(inMemory) << "the previous program";
    const Result again = Run({dxf, "--iso", inMemory});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(testing::ReadFile(inMemory), testing::ReadFile(program));
    fs::remove_all(memory);
}

// Texts are decoded as the preview decodes them, UTF-8 when they are, else Latin-1, and the JSON
// is UTF-8: "ö" either way.
TEST_F(Cli, JsonTextsAreUtf8AsThePreviewDecodesThem) {
    const std::string dxf =
        Write("d.dxf", Drawing(Entity("LINE", {{"8", "\xC3\xB6"}, {"11", "1"}, {"21", "1"}}) +
                               Entity("LINE", {{"8", "\xF6l"}, {"11", "2"}, {"21", "2"}}) +
                               Entity("LINE", {{"8", "a\x1b[2J"}, {"11", "3"}, {"21", "3"}})));
    const Result r = Run({dxf, "--pass", "plot", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["layers"], (std::vector<std::string>{"\xC3\xB6", "\xC3\xB6l", "a\x1b[2J"}));
    EXPECT_NE(r.out.find("\"a\\u001b[2J\""), std::string::npos) << r.out;
    // On stderr the drawing's control bytes are escaped: the ESC cannot reach the terminal.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("\na\\x1b[2J\n"), std::string::npos) << r.err;
}

// Whatever the drawing, and whatever is wrong with the command line, --json prints one JSON
// object on stdout and nothing else, in valid UTF-8.
TEST_F(Cli, JsonIsOneObjectInUtf8ForEveryDrawingAndUsageError) {
    std::vector<std::string> drawings;
    for (const std::string& root :
         {std::string(ORVALIA_CORPUS), kFixtures, std::string(ORVALIA_EXAMPLES)}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().string();
            if (it->is_regular_file() && !name.ends_with(".md")) drawings.push_back(name);
        }
    }
    ASSERT_GT(drawings.size(), 10u);
    if (!testing::HaveCorpus()) std::cerr << testing::CorpusMissing() << "\n";
    std::vector<std::vector<std::string>> runs;
    for (const std::string& drawing : drawings) {
        for (const char* mode : {"exact", "cam"}) {
            runs.push_back({drawing, "--mode", mode, "--pass", "plot", "--pass", "faces", "--pass",
                            "iso", "--iso", Path("p.iso"), "--json"});
        }
    }
    for (const auto& usage : std::vector<std::vector<std::string>>{
             {"--json"},
             {"--json", "--pass", "x", kFixtures + "/view/plate.dxf"},
             {kFixtures + "/view/plate.dxf", "--size", "1x1", "--json"},
             {kFixtures + "/view/plate.dxf", "--iso", kFixtures + "/view/plate.dxf", "--json"},
             {"--json", "--\xff\x1b"}}) {
        runs.push_back(usage);
    }
    for (const auto& args : runs) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Run(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << r.err;
        ASSERT_TRUE(r.out.ends_with("}\n")) << r.out.substr(0, 300);
        try {
            const auto json = nlohmann::json::parse(r.out);
            EXPECT_TRUE(json.is_object());
            EXPECT_EQ(json.contains("error"), r.status != 0);
        } catch (const nlohmann::json::exception& error) {
            ADD_FAILURE() << error.what() << "\n" << r.out.substr(0, 300);
        }
    }
}

// The batch default is the window's canvas at start; --size 7410x5220, the window's canvas once
// laid out at 96 dpi, proposes the scale the window proposes.
TEST_F(Cli, TheDocumentedWindowSizeProposesTheWindowsScale) {
    const std::string drawing =
        Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "33"}, {"21", "17"}}));
    const std::string dxf = Write("d.dxf", drawing);
    for (const auto& [width, height] : {std::pair{7212, 4812}, std::pair{7410, 5220}}) {
        SCOPED_TRACE(width);
        testing::Desk desk(static_cast<float>(width), static_cast<float>(height));
        ASSERT_EQ(desk.Open(drawing), "");
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const Result r =
            Run(width == 7212
                    ? std::vector<std::string>{dxf, "--pass", "plot", "--json"}
                    : std::vector<std::string>{dxf, "--pass", "plot", "--size", size, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["display_scale"].get<float>(),
                  desk.state.DisplayScale);
    }
}

// A text's control bytes cannot make lines of their own in the log: a LF inside a TEXT value
// would inject "line" and "clear" operations.
TEST_F(Cli, TheLogShowsATextsControlBytesEscaped) {
    const std::string dxf = Write(
        "t.dxf",
        Drawing(Entity(
            "TEXT", {{"1", "a\nline 0 0 99999 99999\nclear\x1b\\P"}, {"10", "1"}, {"20", "1"}})));
    const Result r = Run({dxf, "--pass", "plot", "--canvas-log", Path("t.log")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = testing::ReadFile(Path("t.log"));
    EXPECT_NE(log.find("\ntext a\\nline 0 0 99999 99999\\nclear\\x1b\\\\P\n"), std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;  // the mark and the text
}

TEST_F(Cli, PngIsTheCanvasAt15TwipsToThePixel) {
    const Result r = Run({kFixtures + "/view/plate.dxf", "--pass", "plot", "--png", Path("p.png")});
    if (r.status == 2) GTEST_SKIP() << "built without the PNG writer";
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string png = testing::ReadFile(Path("p.png"));
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto be32 = [&](std::size_t at) {
        return (unsigned char)png[at] << 24 | (unsigned char)png[at + 1] << 16 |
               (unsigned char)png[at + 2] << 8 | (unsigned char)png[at + 3];
    };
    EXPECT_EQ(be32(16), 481u);  // 7212 twips
    EXPECT_EQ(be32(20), 321u);  // 4812 twips
}

}  // namespace
}  // namespace orvalia

namespace orvalia {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The cam road's tour: in drawing order as the drawing has it, in the shortest order joined,
// holes first and shorter; the preview draws every rapid move, the JSON reports the tour.
TEST_F(Cli, TheShortestOrderCutsHolesFirstAndShowsItsTour) {
    const std::string dxf = kFixtures + "/view/plate.dxf";
    const Result file = Run({dxf, "--mode", "cam", "--iso", Path("file.iso"), "--canvas-log",
                             Path("file.log"), "--json"});
    const Result shortest =
        Run({dxf, "--mode", "cam", "--order", "shortest", "--start", "-10,-10", "--iso",
             Path("shortest.iso"), "--canvas-log", Path("shortest.log"), "--json"});
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(shortest.status, 0) << shortest.err;
    EXPECT_NE(file.out.find("\"rapid_length_unplanned\": "), std::string::npos);
    EXPECT_EQ(file.out.find("\"holes\": "), std::string::npos) << file.out;
    EXPECT_NE(shortest.out.find("\"holes_before_outline\": "), std::string::npos);
    auto number = [](const std::string& json, const std::string& key) {
        const std::size_t at = json.find("\"" + key + "\": ");
        return at == std::string::npos ? -1.0 : std::stod(json.substr(at + key.size() + 4));
    };
    EXPECT_GT(number(shortest.out, "holes"), 0);
    EXPECT_EQ(number(shortest.out, "holes"), number(shortest.out, "holes_before_outline"));
    EXPECT_EQ(number(file.out, "rapid_length"), number(file.out, "rapid_length_unplanned"));
    EXPECT_LE(number(shortest.out, "rapid_length"), number(shortest.out, "rapid_length_unplanned"));
    EXPECT_NEAR(number(shortest.out, "cut_length"), number(file.out, "cut_length"), 0.01);
    // A rapid move before each contour cut, but for those of no length (a path that starts
    // where the one before ended).
    const std::string fileLog = testing::ReadFile(Path("file.log"));
    const std::string shortestLog = testing::ReadFile(Path("shortest.log"));
    EXPECT_GT(Count(fileLog, "rapid "), 0u);
    EXPECT_LE(Count(fileLog, "rapid "), static_cast<std::size_t>(number(file.out, "contours")));
    EXPECT_EQ(Count(shortestLog, "rapid "),
              static_cast<std::size_t>(number(shortest.out, "contours")));
    EXPECT_EQ(Count(testing::ReadFile(Path("shortest.iso")), "G00"),
              static_cast<std::size_t>(number(shortest.out, "contours")));
    // The exact road never draws one.
    const Result exact = Run({dxf, "--iso", Path("exact.iso"), "--canvas-log", Path("exact.log")});
    ASSERT_EQ(exact.status, 0);
    EXPECT_EQ(Count(testing::ReadFile(Path("exact.log")), "rapid"), 0u);
}

}  // namespace
}  // namespace orvalia

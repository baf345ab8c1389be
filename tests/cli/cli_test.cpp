#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
    std::string out, err;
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

    Result Run(std::vector<std::string> args) const {
        args.insert(args.begin(), ORVALIA_CLI);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = Path("stdout"), err = Path("stderr");
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid;
        Result result;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
        result.out = testing::ReadFile(out);
        result.err = testing::ReadFile(err);
        return result;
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
         "group code \"\" at line 13 is not a number",
         {std::string(kFileErrorMessage)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dxf = Write("bad.dxf", c.dxf);
        const std::string log = Path("bad.log");
        const std::string iso = Path("OUT.ISO");
        const Result r = Run(
            {dxf, "--pass", "plot", "--pass", "iso", "--iso", iso, "--canvas-log", log, "--json"});
        EXPECT_EQ(r.status, 1);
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
        EXPECT_FALSE(fs::exists(iso));
    }
}

TEST_F(Cli, AUsageErrorIsExitStatus2) {
    const std::string dxf = Write("d.dxf", Drawing(""));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {dxf, "--pass", "print"},
        {dxf, "--pass"},
        {dxf, "--scale"},
        {dxf, "--size", "0x4812"},
        {dxf, "--size", "7212"},
        {dxf, "--frobnicate"},
        {dxf, dxf},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("orvalia-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: orvalia-cli FILE.dxf"), std::string::npos);
    }
}

TEST_F(Cli, HelpAndVersion) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: orvalia-cli FILE.dxf", 0), 0u);
    for (const char* flag :
         {"--pass plot|iso|faces", "--scale", "--min-x", "--min-y", "--size", "--iso", "--png",
          "--canvas-log", "--json", "--version", "Exit status"}) {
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
    const std::string golden = testing::ReadFile(kFixtures + "/view/plate.plot-faces.log");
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
    const std::string lfOnly = Write("lf.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n0\nEOF\n");
    const std::string crlf = kFixtures + "/view/plate.dxf";
    for (const std::string& dxf : {lfOnly, crlf}) {
        SCOPED_TRACE(dxf);
        const Result r = Run(
            {dxf, "--pass", "plot", "--pass", "faces", "--canvas-log", Path("c.log"), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.rfind("{\"min_x\": 0", 0) == 0 && r.out.ends_with("}\n")) << r.out;
    }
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

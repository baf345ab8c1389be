#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "iso/iso_pass.h"
#include "platform/program_sink.h"
#include "platform/recording_canvas.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

namespace fs = std::filesystem;
using testing::Desk;
using testing::Drawing;
using testing::FakeWindow;
using testing::Pairs;

const std::string kLine =
    Drawing(Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}));
const std::string kPrevious = "N00000 G90; # the program that was there before \r\n";

std::string Golden(const std::string& name) {
    return testing::Golden("iso/" + name + ".iso");
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder that is the current directory while it lives, where OUT.ISO goes.
class ScratchFolder {
  public:
    ScratchFolder() : previous_(fs::current_path()) {
        std::string pattern = (fs::temp_directory_path() / "orvalia-iso-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::current_path(path_);
    }
    ~ScratchFolder() {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

  private:
    fs::path previous_;
    fs::path path_;
};

// What a folder holds, names, kinds and file contents, one entry a line: a leftover temporary
// file or a replaced program shows here.
std::string Snapshot(const fs::path& folder = ".") {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string text = entry.path().filename().string();
        if (entry.is_symlink())
            text += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            text += " = " + testing::ReadFile(entry.path());
        else if (entry.is_directory())
            text += " [" + Snapshot(entry.path()) + "]";
        else
            text += " (special)";
        entries.push_back(text);
    }
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& entry : entries) all += entry + "\n";
    return all;
}

// A session over the real disk, the drawing saved as drawing.dxf in the current folder.
struct DiskDesk {
    std::string Open(const std::string& dxf) {
        WriteFile("drawing.dxf", dxf);
        return OpenDrawing(session, "drawing.dxf");
    }
    std::string Iso() { return RunPass(session, Button::CmdGCode, CmdGCode_Click); }

    Main state;
    FakeWindow window;
    RecordingCanvas canvas{7212, 4812};
    DiskFiles files;
    Session session{state, window, canvas, files};
};

// A disk that fills up: the kernel refuses to let a file grow beyond `bytes` (EFBIG), for
// root as for anyone, without a mount.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*handler_)(int) = SIG_DFL;
};

TEST(IsoOutput, ProgramGoesToTheCurrentFolderAndEachPassReplacesIt) {
    ScratchFolder folder;
    DiskDesk desk;
    ASSERT_EQ(desk.Open(kLine), "");
    WriteFile("OUT.ISO", std::string(10000, 'x'));  // longer than the new program
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(desk.Iso(), "");
        EXPECT_EQ(Snapshot(),
                  "OUT.ISO = " + Golden("single_line") + "\ndrawing.dxf = " + kLine + "\n");
    }
}

struct FailureCase {
    const char* name;
    std::string dxf;
    const char* output;    // the caption of LabelGFile
    const char* reason;    // part of the message
    rlim_t fileSizeLimit;  // 0: none
    void (*arrange)();     // puts what stands at the output before the pass
};

// A failed pass leaves everything in the folder as it was, the previous program byte for byte
// and no temporary file, and says why.
void ExpectFailedPassChangesNothing(const FailureCase& c) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    DiskDesk desk;
    ASSERT_EQ(desk.Open(c.dxf), "");
    desk.window.captions[Label::LabelGFile] = c.output;
    c.arrange();
    const std::string before = Snapshot();
    std::string failure;
    {
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimit) limit.emplace(c.fileSizeLimit);
        failure = desk.Iso();
    }
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
    EXPECT_EQ(desk.window.captions[Label::LabelMessage], "ISO-Code failed: " + failure);
    // Where the disk is at fault, no line of the drawing is named.
    if (failure.rfind("cannot ", 0) == 0) {
        EXPECT_EQ(failure.find(" near line "), std::string::npos) << failure;
    }
    EXPECT_EQ(desk.window.GetBackColour(Button::CmdGCode), BackColour());
    EXPECT_EQ(Snapshot(), before);
}

void PreviousProgram() {
    WriteFile("OUT.ISO", kPrevious);
}

// Enough blocks to fill the writer's buffer, so that the disk fills up in the middle of the
// pass and not at its end.
std::string ManyLines() {
    std::string entities;
    for (int i = 0; i < 20000; ++i) {
        const std::string x = std::to_string(i);
        entities += Pairs({{"0", "LINE"}, {"10", x}, {"20", "0"}, {"11", x}, {"21", "5"}});
    }
    return Drawing(entities);
}

// Each of these fails for root too: CI runs the tests as root, for whom a read-only folder is
// writable.
TEST(IsoOutput, FailedPassKeepsThePreviousProgramAndSaysWhy) {
    const FailureCase cases[] = {
        {"disk full at the end", kLine, "OUT.ISO", "File too large", 64, PreviousProgram},
        {"disk full half-way", ManyLines(), "OUT.ISO", "File too large", 1 << 16, PreviousProgram},
        {"folder missing", kLine, "no-such-folder/OUT.ISO", "No such file or directory", 0,
         PreviousProgram},
        {"output is a folder", kLine, "OUT.ISO", "not a regular file", 0,
         [] { fs::create_directory("OUT.ISO"); }},
        {"coordinate too large",
         Drawing(Pairs({{"0", "POINT"},
                        {"10", "2"},
                        {"20", "3"},
                        {"0", "LINE"},
                        {"10", "1e13"},
                        {"20", "0"}})),
         "OUT.ISO", "the coordinate 1e+13 cannot be written", 0, PreviousProgram},
    };
    for (const FailureCase& c : cases) ExpectFailedPassChangesNothing(c);
}

// The rename of the finished program used to put a plain file wherever the name led: over a
// pipe, or for root over a device such as /dev/null.
TEST(IsoOutput, RenameDoesNotReplaceAPipeOrDeviceAtTheOutput) {
    ExpectFailedPassChangesNothing({"output is a pipe", kLine, "OUT.ISO", "not a regular file", 0,
                                    [] { ASSERT_EQ(::mkfifo("OUT.ISO", 0666), 0); }});
}

// It also replaced a symbolic link, so that a link to where the machine picks its program up
// was cut; now the program replaces the file that the link names.
TEST(IsoOutput, RenameDoesNotReplaceASymbolicLinkAtTheOutput) {
    ScratchFolder folder;
    DiskDesk desk;
    ASSERT_EQ(desk.Open(kLine), "");
    fs::create_directory("machine");
    WriteFile("machine/PART.ISO", kPrevious);
    fs::create_symlink("machine/PART.ISO", "OUT.ISO");
    ASSERT_EQ(desk.Iso(), "");
    EXPECT_EQ(Snapshot(), "OUT.ISO -> machine/PART.ISO\ndrawing.dxf = " + kLine +
                              "\nmachine [PART.ISO = " + Golden("single_line") + "\n]\n");
}

TEST(IsoOutput, FailingSinkKeepsThePreviousProgramAndTheNextPassSucceeds) {
    Desk desk;
    ASSERT_EQ(desk.Open(kLine), "");
    ASSERT_EQ(desk.Iso(), "");
    const std::string previous = desk.files.program;
    desk.files.failWrites = true;
    EXPECT_EQ(desk.Iso(), "cannot write: No space left on device");
    EXPECT_EQ(desk.files.program, previous);
    EXPECT_EQ(desk.window.captions[Label::LabelMessage],
              "ISO-Code failed: cannot write: No space left on device");
    EXPECT_EQ(desk.window.GetBackColour(Button::CmdGCode), BackColour());
    desk.files.failWrites = false;
    EXPECT_EQ(desk.Iso(), "");
    EXPECT_EQ(desk.window.GetBackColour(Button::CmdGCode), BackColour(kGreen));
}

}  // namespace
}  // namespace orvalia

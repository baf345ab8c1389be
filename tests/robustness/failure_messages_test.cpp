// What the user reads when a command fails: the reason in plain words, the status line naming
// the command that failed, and no "file error" where no file is at fault.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "commands/commands.h"
#include "support/test_support.h"
#include "view/plot_pass.h"

namespace orvalia {
namespace {

using testing::Drawing;
using testing::Entity;

// Files whose drawing takes more memory than there is.
class NoMemoryFiles final : public testing::MemoryFiles {
  public:
    // Throws before there is any source to read from, so whichever command asks for the drawing
    // runs out of memory at once.
    std::unique_ptr<ByteSource> OpenInput(const std::string&) override { throw std::bad_alloc(); }
};

// Each case opens a good drawing first and only then spoils one thing, so the failure belongs to
// the command and not to the opening.
TEST(FailureMessages, SayWhatFailedInTheUsersWords) {
    const std::string line =
        Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "100"}, {"21", "50"}}));
    struct Case {
        const char* name;
        void (*arrange)(testing::Desk&);
        std::string (*run)(testing::Desk&);
        std::string reason;
        std::string status;
    };
    // Clearing the inputs after a successful opening makes 3DFACE fail because a pass opens the
    // drawing again by its name. 1e40 is a valid double but exceeds the largest float, about
    // 3.4e38.
    const Case cases[] = {
        {"a scale out of range, no file at fault",
         [](testing::Desk& d) { d.window.texts[TextBox::TextScaling] = "1e40"; },
         [](testing::Desk& d) { return d.Plot(); },
         "the display scale 1e+40 is beyond single precision",
         "plot failed: the display scale 1e+40 is beyond single precision"},
        {"a full disk, which no line of the drawing explains",
         [](testing::Desk& d) { d.files.failWrites = true; },
         [](testing::Desk& d) { return d.Iso(); }, "cannot write: No space left on device",
         "ISO-Code failed: cannot write: No space left on device"},
        {"a drawing gone since it was opened", [](testing::Desk& d) { d.files.inputs.clear(); },
         [](testing::Desk& d) { return d.Faces(); },
         "cannot open \"drawing.dxf\": No such file or directory",
         "3DFACE failed: cannot open \"drawing.dxf\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Desk desk;
        ASSERT_EQ(desk.Open(line), "");
        c.arrange(desk);
        // The command returns the bare reason; the status line puts the name of the command and
        // "failed: " in front of the same words.
        EXPECT_EQ(c.run(desk), c.reason);
        EXPECT_EQ(desk.window.Caption(Label::LabelMessage), c.status);
    }
}

// The session is put together by hand so that it can use the files that throw. Both ways into the
// program must turn std::bad_alloc into a sentence instead of letting it escape.
TEST(FailureMessages, OutOfMemoryIsSaidSo) {
    Main state;
    testing::FakeWindow window;
    RecordingCanvas canvas(7212, 4812);
    NoMemoryFiles files;
    Session session{state, window, canvas, files};
    EXPECT_EQ(OpenDrawing(session, "big.dxf"), "there is not enough memory for this drawing");
    EXPECT_EQ(window.Caption(Label::LabelMessage), "file error");
    // Run although the opening failed: the pass asks for the input itself and meets the same
    // exception. Its caption carries the reason, while the one after opening says just "file
    // error".
    EXPECT_EQ(RunPass(session, Button::cmdPLOT, cmdPLOT_Click),
              "there is not enough memory for this drawing");
    EXPECT_EQ(window.Caption(Label::LabelMessage),
              "plot failed: there is not enough memory for this drawing");
}

}  // namespace
}  // namespace orvalia

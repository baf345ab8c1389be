#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "commands/commands.h"
#include "dxf/reading.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = ORVALIA_CORPUS;

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"real", "real-crlf"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(kCorpus / folder, error)) {
            if (entry.is_regular_file())
                files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::size_t Count(const std::string& log, const std::string& op) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = log.find(op, at)) != std::string::npos; at += op.size()) {
        if (at == 0 || log[at - 1] == '\n') ++n;
    }
    return n;
}

// What a user would do with the drawing: open it, plot it, and project its faces when the
// 3DFACE button allows. Each command ends normally or reports its failure as the window would.
struct UserRun {
    explicit UserRun(const std::string& bytes) {
        opened = desk.Open(bytes);
        if (!opened.empty()) {
            EXPECT_EQ(desk.window.Caption(Label::LabelMessage), "file error");
            return;
        }
        EXPECT_EQ(desk.window.Caption(Label::LabelMessage), "DXF file analysis done");
        plotted = desk.Plot();
        Reported(plotted, Button::cmdPLOT);
        plotLog = desk.canvas.Log();
        if (desk.window.enabled.at(Button::cmd3DFACE)) {
            desk.canvas.ForgetLog();
            projected = desk.Faces();
            Reported(projected, Button::cmd3DFACE);
            facesLog = desk.canvas.Log();
        }
    }
    void Reported(const std::string& failure, Button button) {
        if (failure.empty()) {
            EXPECT_EQ(desk.window.GetBackColour(button), kGreen);
        } else {
            EXPECT_EQ(desk.window.Caption(Label::LabelMessage), PassFailureStatus(button, failure));
            EXPECT_EQ(desk.window.GetBackColour(button), BackColour());
        }
    }

    testing::Desk desk;
    std::string opened, plotted, projected;
    std::string plotLog, facesLog;
};

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, OpensPlotsAndProjectsOrReports) {
    const std::string bytes = testing::ReadFile((kCorpus / GetParam()).string());
    ASSERT_FALSE(bytes.empty());
    UserRun run(bytes);
    const bool lfOnly = bytes.find('\r') == std::string::npos;
    if (lfOnly) {
        // The whole file reads as one line: the reader says why, and the Open fails.
        EXPECT_EQ(run.opened.rfind("the file ends after the group code at line 1,", 0), 0u)
            << run.opened;
        EXPECT_EQ(run.desk.window.messages.at(0), std::string(kFileErrorMessage));
        EXPECT_FALSE(run.desk.window.enabled.at(Button::cmdPLOT));
        EXPECT_FALSE(run.desk.window.enabled.at(Button::CmdGCode));
    }
}

INSTANTIATE_TEST_SUITE_P(RealDrawings, Corpus, ::testing::ValuesIn(CorpusFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// Without the corpus the tests above have no cases, which would pass unseen: say so here, and
// under CI=true fail.
TEST(CorpusPresence, TheCorpusIsBesideTheProjectOrTheSkipSaysWhy) {
    if (!testing::HaveCorpus()) GTEST_SKIP() << testing::CorpusMissing();
    EXPECT_FALSE(CorpusFiles().empty());
}

// A few CR/LF drawings looked at more closely: their extents, the fitted view, and what the
// passes drew, against the entities the files hold.
TEST(CorpusSpotCheck, CrLfDrawingsComeOutAsTheyShould) {
    struct Case {
        const char* file;
        float minX, maxX, minY, maxY;
        std::size_t lines, arcs, circles, texts;
        bool polylines;  // polyline segments come on top of the lines and arcs counted
    };
    const Case cases[] = {
        // A laser-cut panel: 491 lines and 96 polylines.
        {"visicut_7aStolbHG2AnbauKlein_innen.dxf", 11, 192, 46.9999f, 164, 491, 0, 0, 0, true},
        // A pattern of 10 arcs.
        {"librecad_pattern_arcs.dxf", 20, 110, 2.5f, 95, 0, 10, 0, 0, false},
        // 16 texts, each marked and printed, among 10 lines and 32 circles.
        {"ezdxf_text_alignments.dxf", 0, 35, -1.5f, 15, 10 + 16, 0, 32, 16, false},
        // A cube of 12 faces, drawn with four edges each.
        {"skymakerolof_threeDFaces.dxf", -10, 10, -10, 10, 12 * 4, 0, 0, 0, false},
        // 5 lines, 2 arcs, 3 circles.
        {"ezdxf_issue1106.dxf", 1.14e-13f, 855, -985, 880.02f, 5, 2, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!testing::HaveCorpus()) GTEST_SKIP() << testing::CorpusMissing();
        const std::string bytes = testing::ReadFile((kCorpus / "real-crlf" / c.file).string());
        UserRun run(bytes);
        ASSERT_EQ(run.opened, "");
        EXPECT_EQ(run.plotted, "");
        EXPECT_EQ(run.projected, "");
        EXPECT_TRUE(run.desk.window.messages.empty() ||
                    run.desk.window.messages[0] != kFileErrorMessage);

        const Main& s = run.desk.state;
        EXPECT_NEAR(s.MinX, c.minX, 1e-3);
        EXPECT_NEAR(s.MaxX, c.maxX, 1e-3);
        EXPECT_NEAR(s.MinY, c.minY, 1e-3);
        EXPECT_NEAR(s.MaxY, c.maxY, 1e-3);
        // The fitted view fills the canvas, within the rounding of a large scale.
        const double fill = std::max(s.DisplayScale * (double(s.MaxX) - s.MinX) / (7212 - 100),
                                     s.DisplayScale * (double(s.MaxY) - s.MinY) / (4812 - 100));
        EXPECT_GT(fill, 0.9);
        EXPECT_LT(fill, 1.06);

        const std::size_t lines = Count(run.plotLog, "line ");
        const std::size_t arcs = Count(run.plotLog, "arc ");
        if (c.polylines) {
            EXPECT_GT(lines + arcs, c.lines + c.arcs);
            EXPECT_GE(lines, c.lines);
        } else {
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(arcs, c.arcs);
        }
        EXPECT_EQ(Count(run.plotLog, "circle "), c.circles);
        EXPECT_EQ(Count(run.plotLog, "text "), c.texts);
        // The projection draws each face edge the plot drew, three times.
        const bool faces = run.desk.window.enabled.at(Button::cmd3DFACE);
        EXPECT_EQ(Count(run.facesLog, "line "), faces ? 3 * lines : 0);
    }
}

}  // namespace
}  // namespace orvalia

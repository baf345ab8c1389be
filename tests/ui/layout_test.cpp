// The layout: the picture area follows the window's client area and the scale is refitted.

#include <cmath>

#include "window_fixture.h"

namespace orvalia::testing {
namespace {

using Layout = WindowTest;

// Resizes the window so that its client area is `height` pixels high.
void SetClientHeight(MainWindow& window, int height) {
    window.resize(window.width(), height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.height() == height; }));
}

// The size the batch command's help gives for matching the window: once laid out at 96 dpi, the
// picture area is 7410 x 5220 twips, larger than the 7212 x 4812 it starts with.
TEST_F(Layout, TheCanvasAfterTheFirstLayoutIsTheDocumentedOne) {
    if (window->logicalDpiX() != 96 || window->logicalDpiY() != 96) GTEST_SKIP() << "not 96 dpi";
    EXPECT_FLOAT_EQ(window->Picture().Width(), 7410);
    EXPECT_FLOAT_EQ(window->Picture().Height(), 5220);
}

TEST_F(Layout, ATallerWindowRefitsTheScaleRoundedDownAndKeepsThePicture) {
    // Narrow in X, so the height decides: scale = (canvas height - 100) / 10.
    Open(Write(
        "tall.dxf",
        Drawing(Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "1"}, {"21", "10"}}))));
    Click(Button::cmdPLOT);
    const QImage before = window->Picture().Image().copy();
    Widget(TextBox::TextMinX)->setText("-3");

    const int client = 601;  // at 96 dpi: (9015 - 1560 - 100) / 10 = 735.5
    SetClientHeight(*window, client);
    const double height = client * 1440.0 / window->logicalDpiY() - 1560;
    EXPECT_NEAR(window->Picture().Height(), height, 0.01);
    const double fit = std::floor((height - 100) / 10);
    EXPECT_EQ(window->State().DisplayScale, static_cast<float>(fit));
    EXPECT_EQ(Widget(TextBox::TextScaling)->text().toStdString(),
              std::to_string(static_cast<int>(fit)));
    EXPECT_EQ(Widget(TextBox::TextMinX)->text().toStdString(), "-3");  // the others keep theirs

    // Not redrawn: what was drawn stays where it was, the new room is blank.
    const QImage after = window->Picture().Image();
    EXPECT_EQ(after.copy(before.rect()), before);
    EXPECT_EQ(window->GetBackColour(Button::cmdPLOT), kGreen);
}

TEST_F(Layout, APictureHiddenByASmallerWindowIsThereAgainWhenItGrows) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    const QImage before = window->Picture().Image().copy();
    const int height = window->height();
    SetClientHeight(*window, height - 200);
    EXPECT_LT(window->Picture().Image().height(), before.height());
    SetClientHeight(*window, height);
    EXPECT_EQ(window->Picture().Image(), before);
}

TEST_F(Layout, AWindowTooSmallForThePictureGivesItNoSize) {
    window->resize(40, 30);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->height() < 100; }));
    EXPECT_EQ(window->Picture().Height(), 0);
    EXPECT_EQ(Widget(TextBox::TextScaling)->text().toStdString(), "1");
    Open(Example("first-steps.dxf"));
    Click(Button::cmdPLOT);
    EXPECT_EQ(window->GetBackColour(Button::cmdPLOT), kGreen);
}

TEST_F(Layout, ARefitBeyondWhatTheAnalysisRoundsNeverFails) {
    // So small that the analysis cannot round its scale (a file error), which leaves its
    // extents behind; the layout's refit of them must not fail.
    Open(Write(
        "tiny.dxf",
        Drawing(
            Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "0.0001"}, {"21", "0.0001"}}))));
    EXPECT_EQ(Status(), "file error");
    SetClientHeight(*window, window->height() + 40);
    const float scale = window->State().DisplayScale;
    EXPECT_GT(scale, 32767.5f);
    EXPECT_EQ(scale, std::floor(scale));
    EXPECT_FALSE(Widget(TextBox::TextScaling)->text().isEmpty());

    // And with extents that no scale can fit: the largest the scale can hold.
    Open(Write("point.dxf",
               Drawing(Pairs(
                   {{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "1e-40"}, {"21", "1e-40"}}))));
    SetClientHeight(*window, window->height() + 40);
    EXPECT_TRUE(std::isfinite(window->State().DisplayScale));
}

}  // namespace
}  // namespace orvalia::testing

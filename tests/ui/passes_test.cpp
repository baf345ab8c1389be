// The plot, ISO-Code and 3DFACE buttons: their colours, their failures, and one command
// at a time.

#include <QClipboard>
#include <QImage>

#include "commands/commands.h"
#include "window_fixture.h"

namespace orvalia::testing {
namespace {

using Passes = WindowTest;

// Clicks the pass buttons and checks their colours, the status line, the program written and the
// picture drawn. A pass turns its button yellow, lets pending events be handled, and ends in
// green, or in the default colour if it fails. The tests look into the middle of a pass through a
// callback set before the click. This drawing holds both a line and a face, so that the 3DFACE
// button is enabled along with the other two.
const std::string kFaces = Drawing(Pairs({{"0", "LINE"},
                                          {"10", "0"},
                                          {"20", "0"},
                                          {"11", "40"},
                                          {"21", "30"},
                                          {"0", "3DFACE"},
                                          {"10", "0"},
                                          {"20", "0"},
                                          {"30", "0"},
                                          {"11", "40"},
                                          {"21", "0"},
                                          {"31", "10"},
                                          {"12", "40"},
                                          {"22", "30"},
                                          {"32", "10"}}));

struct PassButton {
    Button button;
    const char* name;
};
constexpr PassButton kPassButtons[] = {
    {Button::cmdPLOT, "plot"}, {Button::CmdGCode, "ISO-Code"}, {Button::cmd3DFACE, "3DFACE"}};

// The colour the button shows on its face, left of its caption.
QColor Shown(QPushButton* button) {
    // grab paints the widget into a picture, so the colour checked is the one really painted and
    // not only the one stored.
    const QImage face = button->grab().toImage();
    return face.pixelColor(4, face.height() / 2);
}

// The style shades the face, so the colour is told by its strong and its weak channels.
bool Yellow(const QColor& c) {
    return c.red() > 200 && c.green() > 200 && c.blue() < 150;
}
// Red tells the two apart: yellow needs it above 200 and green below 150, so no colour passes both
// tests.
bool Green(const QColor& c) {
    return c.green() > 200 && c.red() < 150 && c.blue() < 150;
}

// value() is the strongest of the three channels, so a pixel counts as dark only if red, green and
// blue are all below 128. Pure red, with a value of 255, is not counted.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).value() < 128;
    }
    return dark;
}

TEST_F(Passes, AButtonShowsYellowWhileItsPassRunsAndGreenAfter) {
    ProgramGoesToTheFolder();
    Open(Write("faces.dxf", kFaces));
    for (const PassButton& pass : kPassButtons) {
        SCOPED_TRACE(pass.name);
        BackColour during;
        QColor shownDuring;
        // Set anew for each button, since the callback writes to variables that live for one round
        // only.
        WhenEventsAreHandled([&] {
            during = window->GetBackColour(pass.button);
            shownDuring = Shown(Widget(pass.button));
        });
        Click(pass.button);
        EXPECT_EQ(during, kYellow);
        EXPECT_TRUE(Yellow(shownDuring)) << shownDuring.name().toStdString();
        EXPECT_EQ(window->GetBackColour(pass.button), kGreen);
        const QColor shownAfter = Shown(Widget(pass.button));
        EXPECT_TRUE(Green(shownAfter)) << shownAfter.name().toStdString();
        // The text is still the one from opening the file.
        EXPECT_EQ(Status(), "DXF file analysis done");  // a pass that works says nothing
    }
}

TEST_F(Passes, TheIsoButtonWritesTheProgram) {
    ProgramGoesToTheFolder();
    Open(Write(
        "line.dxf",
        Drawing(Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}))));
    Click(Button::CmdGCode);
    // The tool goes to the line's start with G00, then cuts to its end at (10, 5) with G01. Blocks
    // are numbered from N00000 in steps of one, coordinates have four digits before the point and
    // three after, and lines end in CR LF.
    EXPECT_EQ(ReadFile(folder.filePath("OUT.ISO").toStdString()),
              "N00000 G90; # absolute coordinates \r\n"
              "N00001 G71; # metric programming unit \r\n"
              "N00002 G00 X0000.000 Y0000.000;\r\n"
              "N00003 G01 X0010.000 Y0005.000;\r\n"
              "N00004 M02; # program end \r\n");
}

// Two clicks in quick succession: the second arrives while the first pass lets pending events
// be handled. It must wait for the first to end, or its blocks would be numbered into the
// first program.
TEST_F(Passes, AClickWhileAPassRunsIsHandledAfterIt) {
    ProgramGoesToTheFolder();
    Open(Write(
        "line.dxf",
        Drawing(Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}))));
    bool clickedWhileRunning = false;
    WhenEventsAreHandled([&] {
        // Yellow at this moment proves that the second click really arrives inside the first pass.
        clickedWhileRunning = window->GetBackColour(Button::CmdGCode) == kYellow;
        Click(Button::CmdGCode);
    });
    Click(Button::CmdGCode);
    EXPECT_TRUE(clickedWhileRunning);
    const std::string first = ReadFile(folder.filePath("OUT.ISO").toStdString());
    // The first program is whole, from its first block to its M02 end, although a click came in
    // between.
    EXPECT_EQ(first.substr(0, 6), "N00000");
    EXPECT_NE(first.find("N00004 M02"), std::string::npos);
    // The second pass follows once the first is over.
    window->SetBackColour(Button::CmdGCode, kDefault);
    // The second click is still waiting and its pass runs here. The colour was reset just before,
    // so green can only come from this second run.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->GetBackColour(Button::CmdGCode), kGreen);
    // The same text again means that numbering restarted at N00000 and that the file was replaced,
    // not added to.
    EXPECT_EQ(ReadFile(folder.filePath("OUT.ISO").toStdString()), first);
}

struct FailingPass {
    const char* name;
    Button button;
    std::function<void()> spoil;  // makes the pass fail
};

TEST_F(Passes, AFailingPassSaysWhyAndLeavesTheWindowUsable) {
    const QString path = Write("faces.dxf", kFaces);
    // Each spoil runs after the drawing is open and before the click. The passes take the file,
    // the view boxes and the program's path at the click, so a change made in between reaches
    // them.
    const FailingPass cases[] = {
        {"vanished file", Button::cmdPLOT, [&] { QFile::remove(path); }},
        {"vanished file, ISO", Button::CmdGCode, [&] { QFile::remove(path); }},
        {"vanished file, 3DFACE", Button::cmd3DFACE, [&] { QFile::remove(path); }},
        {"scale beyond single precision", Button::cmdPLOT,
         [this] { Widget(TextBox::TextScaling)->setText("1e39"); }},
        {"scale beyond single precision, 3DFACE", Button::cmd3DFACE,
         [this] { Widget(TextBox::TextScaling)->setText("1e39"); }},
        {"origin beyond single precision", Button::CmdGCode,
         [this] { Widget(TextBox::TextMinX)->setText("-1e39"); }},
        {"program folder missing", Button::CmdGCode,
         [this] {
             window->SetCaption(Label::LabelGFile,
                                folder.filePath("no such folder/OUT.ISO").toStdString());
         }},
    };
    for (const FailingPass& pass : cases) {
        SCOPED_TRACE(pass.name);
        // Undoes what an earlier case may have spoiled: the program's path is set back here, and
        // the drawing is written again below.
        ProgramGoesToTheFolder();
        Write("faces.dxf", kFaces);
        Open(path);
        ASSERT_EQ(Status(), "DXF file analysis done");
        pass.spoil();
        Click(pass.button);
        // The command that failed and why; no "file error" where no file is at fault.
        EXPECT_EQ(Status().rfind(PassFailureStatus(pass.button, ""), 0), 0u) << Status();
        // Neither yellow nor green: the button must not look as if its pass were still running or
        // had worked.
        EXPECT_EQ(window->GetBackColour(pass.button), kDefault);
        EXPECT_TRUE(Enabled(pass.button));
        EXPECT_TRUE(Enabled(Button::cmdOpen));
    }
    // Still usable: the drawing opens and plots again.
    Write("faces.dxf", kFaces);
    Open(path);
    Click(Button::cmdPLOT);
    EXPECT_EQ(window->GetBackColour(Button::cmdPLOT), kGreen);
}

TEST_F(Passes, AbsurdViewValuesNeverEndTheProgram) {
    // Values that single precision holds but that put the drawing far off the canvas.
    ProgramGoesToTheFolder();
    Open(Write("faces.dxf", kFaces));
    // Negative, huge, zero, not a number, and tiny.
    for (const char* text : {"-1e30", "3e38", "0", "DisplayScale", "1e-30"}) {
        SCOPED_TRACE(text);
        Widget(TextBox::TextScaling)->setText(text);
        for (const PassButton& pass : kPassButtons) {
            Click(pass.button);
            // A pass may work or fail on these values. Yellow would mean that it stopped halfway
            // without setting its final colour.
            EXPECT_NE(window->GetBackColour(pass.button), kYellow);
        }
        EXPECT_TRUE(Enabled(Button::cmdOpen));
    }
}

TEST_F(Passes, ClrThenCopyPutsTheEmptyCanvasOnTheClipboard) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    Click(Button::cmdCOPY);
    const QImage plotted = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(plotted.isNull());
    EXPECT_EQ(plotted.size(), window->Picture().Image().size());
    // Shows that the copy holds a drawing; otherwise the white picture after CLR would prove
    // nothing.
    EXPECT_GT(DarkPixels(plotted), 1000);

    Click(Button::cmdCLR);
    Click(Button::cmdCOPY);
    const QImage cleared = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(cleared.isNull());
    EXPECT_EQ(cleared.size(), plotted.size());
    // Built in the format the clipboard gave back, because images of different formats never
    // compare equal.
    QImage white(cleared.size(), cleared.format());
    white.fill(Qt::white);
    EXPECT_EQ(cleared, white);
}

TEST_F(Passes, ThePictureAreaShowsWhatThePassesDrew) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    QWidget* picture = window->findChild<QWidget*>(QStringLiteral("Picture1"));
    const int drawn = DarkPixels(window->Picture().Image());
    // Besides showing that something was drawn, this keeps the tolerance below from shrinking to
    // nothing.
    EXPECT_GT(drawn, 1000);
    // The widget's own painting is compared with the canvas it shows, within a fiftieth: for 2000
    // dark pixels, 40 more or fewer.
    EXPECT_NEAR(DarkPixels(picture->grab().toImage()), drawn, drawn / 50);
    Click(Button::cmdCLR);
    // No dark pixel may remain, so CLR must reach the widget on show as well as the canvas behind
    // it.
    EXPECT_EQ(DarkPixels(picture->grab().toImage()), 0);
}

}  // namespace
}  // namespace orvalia::testing

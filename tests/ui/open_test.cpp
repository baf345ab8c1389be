// The Open command: its dialog, its status texts and enabling, and its failure path.

#include <QFileInfo>

#include "window_fixture.h"

namespace orvalia::testing {
namespace {

using OpenCommand = WindowTest;

// Opens small drawings written to the test's folder and checks what the window shows during the
// analysis, after it, after a cancelled dialog and after a bad file. This line reaches to (100,
// 50) and has no faces; the drawing below it holds a single 3DFACE, so opening one after the other
// shows which state is renewed. The dialogs object records the filters, folders and messages it
// was given, and the tests read them there. What happens in the middle of an analysis is seen
// through a callback, which must be set before Open.
const std::string kLine = Drawing(
    Pairs({{"0", "LINE"}, {"8", "0"}, {"10", "0"}, {"20", "0"}, {"11", "100"}, {"21", "50"}}));
// In DXF the codes 10, 20 and 30 are x, y and z of the first corner, 11 to 31 of the second, and
// so on. This face has the corners (0, 0, 0), (10, 0, 5) and (10, 10, 5), and gives no fourth.
const std::string kFace = Drawing(Pairs({{"0", "3DFACE"},
                                         {"8", "0"},
                                         {"10", "0"},
                                         {"20", "0"},
                                         {"30", "0"},
                                         {"11", "10"},
                                         {"21", "0"},
                                         {"31", "5"},
                                         {"12", "10"},
                                         {"22", "10"},
                                         {"32", "5"}}));

TEST_F(OpenCommand, StatusPassesFromAnalysingToDoneAndTheButtonsFollow) {
    const QString path = Write("line.dxf", kLine);
    std::string statusWhileAnalysing;
    // They start as true so that the checks below also fail if the callback never runs.
    bool openWhileAnalysing = true, plotWhileAnalysing = true, isoWhileAnalysing = true;
    // The analysis lets pending events be handled once, so that its status text shows.
    WhenEventsAreHandled([&] {
        statusWhileAnalysing = Status();
        openWhileAnalysing = Enabled(Button::cmdOpen);
        plotWhileAnalysing = Enabled(Button::cmdPLOT);
        isoWhileAnalysing = Enabled(Button::CmdGCode);
    });
    Open(path);

    EXPECT_EQ(statusWhileAnalysing, "Analysing DXF file - please wait");
    // All three are disabled while the analysis handles events, so a click in that moment cannot
    // start another command.
    EXPECT_FALSE(openWhileAnalysing);
    EXPECT_FALSE(plotWhileAnalysing);
    EXPECT_FALSE(isoWhileAnalysing);
    EXPECT_EQ(Status(), "DXF file analysis done");
    EXPECT_EQ(Widget(Label::LabelMessage)->text().toStdString(), "DXF file analysis done");
    EXPECT_EQ(Widget(Label::LabelFileName)->text(), path);
    EXPECT_TRUE(Enabled(Button::cmdOpen));
    EXPECT_TRUE(Enabled(Button::cmdPLOT));
    EXPECT_TRUE(Enabled(Button::CmdGCode));
    EXPECT_FALSE(Enabled(Button::cmd3DFACE));
    // The extents come from the drawing itself: the line ends at (100, 50).
    EXPECT_EQ(Widget(TextBox::TextMaxX)->text().toStdString(), "100");
    EXPECT_EQ(Widget(TextBox::TextMaxY)->text().toStdString(), "50");
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(OpenCommand, TheDialogListsThreeFiltersAndStartsInTheFolderOfTheLastFile) {
    Open(Write("line.dxf", kLine));
    // Brings the dialog up a second time without choosing a file, just to record the folder it
    // starts in.
    Cancel();
    ASSERT_EQ(dialogs->filters.size(), 2u);
    EXPECT_EQ(dialogs->filters[0],
              (QStringList{"DXF Files (*.dxf)", "TXT Files (*.txt)", "All Files (*)"}));
    EXPECT_TRUE(dialogs->folders[0].isEmpty());  // the current folder
    // Canonical paths are compared because the same folder can be reached under two names, for
    // instance through a symbolic link.
    EXPECT_EQ(QFileInfo(dialogs->folders[1]).canonicalFilePath(),
              QFileInfo(folder.path()).canonicalFilePath());
}

TEST_F(OpenCommand, OpeningAnotherFileGivesThePassButtonsTheDefaultColourAgain) {
    // Set before the ISO-Code click, so that the program is written into the test's folder.
    ProgramGoesToTheFolder();
    Open(Write("face.dxf", kFace));
    Click(Button::cmdPLOT);
    Click(Button::CmdGCode);
    Click(Button::cmd3DFACE);
    for (const Button button : {Button::cmdPLOT, Button::CmdGCode, Button::cmd3DFACE}) {
        EXPECT_EQ(window->GetBackColour(button), kGreen);
    }
    Open(Write("line.dxf", kLine));
    for (const Button button : {Button::cmdPLOT, Button::CmdGCode, Button::cmd3DFACE}) {
        SCOPED_TRACE(ControlName(button).data());
        EXPECT_EQ(window->GetBackColour(button), kDefault);
        // Qt sets this attribute on a widget with a palette of its own. The button must drop its
        // palette altogether, not merely be painted in a colour that looks like the default.
        EXPECT_FALSE(Widget(button)->testAttribute(Qt::WA_SetPalette));
    }
}

TEST_F(OpenCommand, The3DFaceButtonFollowsWhetherTheDrawingHoldsFaces) {
    Open(Write("face.dxf", kFace));
    EXPECT_TRUE(Enabled(Button::cmd3DFACE));
    // The faces are announced in a message box, the only one this drawing brings up.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(dialogs->messages[0].startsWith("Found 3DFace data"));
    Open(Write("line.dxf", kLine));
    EXPECT_FALSE(Enabled(Button::cmd3DFACE));
}

TEST_F(OpenCommand, MessageBoxesShowTheNoticeWithItsLineBreaks) {
    Open(Example("bracket.dxf"));
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // The whole text is compared, including the blank after the colon and the line break after the
    // last name.
    EXPECT_EQ(dialogs->messages[0], "4 layer names found: \nOUTLINE\nSLOT\nMARKS\nTEXT\n");
}

TEST_F(OpenCommand, CancellingIsAFailureThatChangesNothingElse) {
    const QString path = Write("line.dxf", kLine);
    Open(path);
    // Typed by the user and not yet read by a pass; cancelling must not overwrite it with the
    // value from the analysis.
    Widget(TextBox::TextScaling)->setText("12,5");
    // A copy of the state, so that it keeps the values from before the cancel.
    const Main before = window->State();
    Cancel();
    EXPECT_EQ(Status(), "file error");
    EXPECT_EQ(window->Caption(Label::LabelFileName), path.toStdString());
    EXPECT_EQ(Widget(TextBox::TextScaling)->text().toStdString(), "12,5");
    EXPECT_EQ(Widget(TextBox::TextMaxX)->text().toStdString(), "100");
    EXPECT_EQ(window->State().DisplayScale, before.DisplayScale);
    EXPECT_EQ(window->State().MaxX, before.MaxX);
    EXPECT_TRUE(Enabled(Button::cmdOpen));
    // The earlier drawing is still the current one, so its passes stay available, unlike after a
    // bad file.
    EXPECT_TRUE(Enabled(Button::cmdPLOT));
    EXPECT_TRUE(Enabled(Button::CmdGCode));
}

TEST_F(OpenCommand, CancellingAtStartLeavesThePassesDisabled) {
    Cancel();
    EXPECT_EQ(Status(), "file error");
    // No file was chosen, so the label still has its starting text.
    EXPECT_EQ(window->Caption(Label::LabelFileName), "DXF ASCII Input file");
    EXPECT_TRUE(Enabled(Button::cmdOpen));
    EXPECT_FALSE(Enabled(Button::cmdPLOT));
    EXPECT_FALSE(Enabled(Button::CmdGCode));
}

struct BadFile {
    const char* name;
    std::string bytes;
};

TEST_F(OpenCommand, ABadFileIsAFileErrorAndLeavesOnlyOpenEnabled) {
    // In the second file "abc" stands where a group code is due, after two good pairs, so reading
    // fails inside the entities section and not at the first line.
    const BadFile cases[] = {
        {"empty.dxf", ""},
        {"code.dxf", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\nabc\r\nLINE\r\n"},
        {"missing.dxf", ""},  // removed below: the dialog named a file that is gone
    };
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        Open(Write("face.dxf", kFace));  // a good file first: 3DFACE enabled
        ASSERT_TRUE(Enabled(Button::cmd3DFACE));
        const QString path = Write(bad.name, bad.bytes);
        // Write has just created the file, so it must be deleted again before Open is given its
        // path.
        if (std::string(bad.name) == "missing.dxf") QFile::remove(path);
        Open(path);
        EXPECT_EQ(Status(), "file error");
        EXPECT_FALSE(Widget(Label::LabelMessage)->toolTip().isEmpty());  // says why
        // The label already names the file that failed. After a cancel it would still name the
        // earlier one.
        EXPECT_EQ(window->Caption(Label::LabelFileName), path.toStdString());
        EXPECT_TRUE(Enabled(Button::cmdOpen));
        EXPECT_FALSE(Enabled(Button::cmdPLOT));
        EXPECT_FALSE(Enabled(Button::CmdGCode));
        EXPECT_TRUE(Enabled(Button::cmd3DFACE));  // keeps its state
    }
    // Nothing was left open: the next file opens.
    Open(Write("line.dxf", kLine));
    EXPECT_EQ(Status(), "DXF file analysis done");
    // A success must also clear the reason left by the last failure, or the tooltip would
    // contradict the status.
    EXPECT_TRUE(Widget(Label::LabelMessage)->toolTip().isEmpty());
}

// Long values would show their end, hiding the sign and the leading digits ("-19.44513" read
// "9.44513"): every box shows its text from the first character after the program sets it.
TEST_F(OpenCommand, TheBoxesShowTheirValuesFromTheFirstCharacter) {
    // The values are longer than usual, with signs, many digits and an exponent, so that a box may
    // be too narrow for them.
    Open(Write("long.dxf", Drawing(Pairs({{"0", "LINE"},
                                          {"10", "-19.44513"},
                                          {"20", "-4.22995e-14"},
                                          {"11", "1015.459"},
                                          {"21", "-0.000123456"}}))));
    ASSERT_EQ(Status(), "DXF file analysis done");
    for (const TextBox box : {TextBox::TextScaling, TextBox::TextMinX, TextBox::TextMinY,
                              TextBox::TextMaxX, TextBox::TextMaxY}) {
        SCOPED_TRACE(std::string(ControlName(box)));
        EXPECT_FALSE(Widget(box)->text().isEmpty());
        // A line edit scrolls to keep its cursor in view, and setText leaves the cursor at the
        // end. Only a cursor moved back to 0 brings the first characters into sight.
        EXPECT_EQ(Widget(box)->cursorPosition(), 0);
    }
    EXPECT_TRUE(Widget(TextBox::TextMinX)->text().startsWith("-19"))
        << Widget(TextBox::TextMinX)->text().toStdString();
}

// A failure's reason is often longer than the status line: the line is cut with an ellipsis,
// and its tooltip holds the whole text.
TEST_F(OpenCommand, ALongStatusIsElidedWithTheWholeTextInItsTooltip) {
    const std::string reason(300, 'x');
    window->SetCaption(Label::LabelMessage, reason);
    const QString shown = Widget(Label::LabelMessage)->text();
    EXPECT_LT(shown.size(), 300);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(Widget(Label::LabelMessage)->toolTip().toStdString(), reason);
    // Caption gives back the text that was set, not the shortened one on show, so callers never
    // see the ellipsis.
    EXPECT_EQ(window->Caption(Label::LabelMessage), reason);
    window->SetCaption(Label::LabelMessage, "DXF file analysis done");
    EXPECT_EQ(Widget(Label::LabelMessage)->text().toStdString(), "DXF file analysis done");
    EXPECT_TRUE(Widget(Label::LabelMessage)->toolTip().isEmpty());
}

TEST_F(OpenCommand, TextBoxesShowTheUsersDecimalComma) {
    // A default-constructed QLocale takes the current default, which is put back at the end.
    const QLocale before;
    // Must come before Open, which writes the numbers into the boxes in the locale of that moment.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(window->DecimalSeparator(), ',');
    Open(Write(
        "small.dxf",
        Drawing(Pairs(
            {{"0", "LINE"}, {"10", "0.5"}, {"20", "0.25"}, {"11", "1000.5"}, {"21", "500.75"}}))));
    EXPECT_EQ(Widget(TextBox::TextMinX)->text().toStdString(), "0,5");
    EXPECT_EQ(Widget(TextBox::TextMinY)->text().toStdString(), "0,25");
    // The thousands get no dot, although German usage has one: the box shows "1000,5" and not
    // "1.000,5".
    EXPECT_EQ(Widget(TextBox::TextMaxX)->text().toStdString(), "1000,5");
    // About 7 on a canvas of the start size: the scale keeps its fraction.
    EXPECT_TRUE(Widget(TextBox::TextScaling)->text().contains(u','));
    // The passes read them back, and what the user types in the same way.
    Widget(TextBox::TextScaling)->setText("12,5");
    Click(Button::cmdPLOT);
    EXPECT_EQ(window->GetBackColour(Button::cmdPLOT), kGreen);
    // The plot read "12,5" as twelve and a half. Reading that stopped at the comma would give 12.
    EXPECT_FLOAT_EQ(window->State().DisplayScale, 12.5f);
    EXPECT_FLOAT_EQ(window->State().MinX, 0.5f);
    EXPECT_FLOAT_EQ(window->State().MinY, 0.25f);
    // The default locale belongs to the whole process, so leaving it German would change the tests
    // that run later.
    QLocale::setDefault(before);
    // Back to the locale the test found, which CI also sets to one with a decimal comma.
    EXPECT_EQ(window->DecimalSeparator(), before.decimalPoint() == QStringLiteral(",") ? ',' : '.');
}

}  // namespace
}  // namespace orvalia::testing

// The window around the form: menus, title, status bar, remembered settings, and the form
// unchanged inside it.

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "commands/commands.h"
#include "desktop_fixture.h"
#include "ui/about.h"
#include "ui/app_settings.h"
#include "ui/recent_files.h"

namespace orvalia::testing {
namespace {

using Shell = DesktopTest;

// Exercises the outer window around the embedded form: layout, title, menus, status bar and what
// it remembers between runs. Actions go in through the menus, the keyboard or the form's buttons,
// and results are read from the form's captions and the shell's own parts, which have to tell the
// same story. Restarts are made by destroying the shell and calling Start(), so only stored
// settings carry over. This drawing feeds most of the tests: three lines, a circle and a HATCH, of
// which the HATCH is not counted, so a pass reports four entities.
const std::string kLines =
    Drawing(Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}) +
            Entity("LINE", {{"10", "10"}, {"20", "5"}, {"11", "20"}, {"21", "0"}}) +
            Entity("HATCH", {{"10", "1"}, {"20", "1"}}) +
            Entity("CIRCLE", {{"10", "5"}, {"20", "5"}, {"40", "2"}}) +
            Entity("LINE", {{"10", "0"}, {"20", "0"}, {"11", "0"}, {"21", "9"}}));

// Reads the paths from the actions' data, not their texts. An action without data gives an empty
// string, so an extra entry such as a separator would show up in the comparison.
QStringList RecentEntries(QMenu& menu) {
    QStringList paths;
    for (QAction* action : menu.actions()) paths << action->data().toString();
    return paths;
}

// Opens a second form without the shell and compares the two. The shell may add height for its
// bars but must take nothing from the form, because the proposed scale depends on the canvas size.
TEST_F(Shell, TheFormKeepsItsClientAreaCanvasAndProposedScale) {
    MainWindow bare(std::make_unique<FakeDialogs>());
    bare.show();
    // Sizes are compared only once the window is on screen, when its first layout has been done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare));
    EXPECT_EQ(Form().size(), bare.size());
    EXPECT_EQ(Form().Picture().Width(), bare.Picture().Width());
    EXPECT_EQ(Form().Picture().Height(), bare.Picture().Height());
    EXPECT_GT(shell->height(), bare.height());  // grown by the bars
    EXPECT_EQ(shell->width(), bare.width());
    for (const char* name : {"cmdOpen", "TextScaling", "Picture1", "LabelMessage"}) {
        SCOPED_TRACE(name);
        const QWidget* inside = Form().findChild<QWidget*>(QString::fromLatin1(name));
        const QWidget* alone = bare.findChild<QWidget*>(QString::fromLatin1(name));
        // A widget's geometry is relative to its parent, so the bars above the form do not shift
        // these numbers.
        EXPECT_EQ(inside->geometry(), alone->geometry());
    }
    // The same drawing gets the same proposed scale.
    const QString path = Example("bracket.dxf");
    Open(path);
    bare.OpenFile(path);
    EXPECT_EQ(Widget(TextBox::TextScaling)->text(),
              bare.findChild<QLineEdit*>(QStringLiteral("TextScaling"))->text());
}

TEST_F(Shell, TheTitleNamesTheDrawing) {
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("DXF Orvalia"));
    const QString path = Write("bracket copy.dxf", ReadFile(ORVALIA_EXAMPLES "/bracket.dxf"));
    Open(path);
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("DXF Orvalia \u2014 bracket copy.dxf"));
    Open(folder.filePath("missing.dxf"));  // a file error
    // A failed Open must also take the old name out of the title, since that drawing is no longer
    // the open one.
    EXPECT_EQ(shell->windowTitle(), QStringLiteral("DXF Orvalia"));
}

TEST_F(Shell, CtrlQQuits) {
    shell->activateWindow();
    // Qt delivers a shortcut only in the active window, so the key must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.get()));
    QTest::keyClick(shell.get(), Qt::Key_Q, Qt::ControlModifier);
    // Closing hides the window; the shell object itself lives on in the fixture and can still be
    // asked.
    EXPECT_FALSE(shell->isVisible());
}

// Follows the list through its whole life: filling, overflow, a repeated file, a restart, deleted
// files and a choice from the menu.
TEST_F(Shell, RecentFilesSurviveARestartAndLoseMissingFiles) {
    EXPECT_FALSE(shell->RecentMenu().isEnabled());
    std::vector<QString> paths;
    // Twelve files for ten places: after the loop the list runs from d11 down to d2, and d0 and d1
    // have dropped out.
    for (int i = 0; i < 12; ++i) {
        paths.push_back(Write(QStringLiteral("d%1.dxf").arg(i), kLines));
        Open(paths.back());
    }
    // d3 moves from the ninth place to the front, so the list still has ten entries and d2 stays
    // last.
    Open(paths[3]);                        // again: to the front, once
    Open(folder.filePath("missing.dxf"));  // not opened: not listed
    const QStringList expected = {paths[3], paths[11], paths[10], paths[9], paths[8],
                                  paths[7], paths[6],  paths[5],  paths[4], paths[2]};
    EXPECT_EQ(RecentEntries(shell->RecentMenu()), expected);

    shell.reset();
    Start();
    EXPECT_EQ(RecentEntries(shell->RecentMenu()), expected);
    QFile::remove(paths[11]);
    QFile::remove(paths[2]);
    // The signal is sent by hand, so the menu drops missing files as it would on opening, without
    // a popup that waits for the user.
    emit shell->RecentMenu().aboutToShow();
    QStringList left = expected;
    left.removeAll(paths[11]);
    left.removeAll(paths[2]);
    EXPECT_EQ(RecentEntries(shell->RecentMenu()), left);
    // The stored list must lose the files too, not just the menu, or they would return at the next
    // start.
    EXPECT_EQ(RecentFiles(), left);

    // Choosing one opens it.
    shell->RecentMenu().actions().at(1)->trigger();
    // With d11 gone, the entry at index 1 is d10, right behind d3.
    EXPECT_EQ(Form().Caption(Label::LabelFileName), left[1].toStdString());
    EXPECT_EQ(Form().Caption(Label::LabelMessage), "DXF file analysis done");
    EXPECT_EQ(RecentFiles().front(), left[1]);
}

// Tests the list function alone, without a window or stored settings.
TEST(RecentFiles, NewestFirstOnceAndTen) {
    QStringList list;
    for (int i = 0; i < 11; ++i) list = WithRecent(list, QStringLiteral("/d/%1.dxf").arg(i));
    EXPECT_EQ(list.size(), kRecentFiles);
    EXPECT_EQ(list.front(), QStringLiteral("/d/10.dxf"));
    // Eleven paths went in, 0 to 10, so the oldest, 0, was pushed out and 1 is last.
    EXPECT_EQ(list.back(), QStringLiteral("/d/1.dxf"));
    // Number 5 is already listed: it is moved, not added, so the list keeps ten entries and loses
    // none.
    list = WithRecent(list, QStringLiteral("/d/5.dxf"));
    EXPECT_EQ(list.size(), kRecentFiles);
    EXPECT_EQ(list.front(), QStringLiteral("/d/5.dxf"));
    EXPECT_EQ(list.count(QStringLiteral("/d/5.dxf")), 1);
}

// The canvas is measured in twips, 1440 to the inch: at 96 dpi the width of 700 pixels becomes
// 10500.
TEST_F(Shell, SizeAndPositionAreRemembered) {
    shell->resize(700, 650);
    shell->move(40, 30);
    // The window system may apply the size later; without the wait, `before` could hold the old
    // geometry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->size() == QSize(700, 650); }));
    const QRect before = shell->geometry();
    shell->close();
    shell.reset();
    Start();
    EXPECT_EQ(shell->geometry(), before);
    // The picture follows the remembered size, the form is laid out for it.
    EXPECT_NEAR(Form().Picture().Width(), Form().width() * 1440.0 / Form().logicalDpiX(), 0.01);
}

TEST_F(Shell, TheStatusBarCountsWhatTheLastPassDidAndWhereTheProgramWent) {
    const QString program = folder.filePath("OUT.ISO");
    Form().SetCaption(Label::LabelGFile, program.toStdString());
    Open(Write("lines.dxf", kLines));
    Click(Button::cmdPLOT);
    // Four of the five entities count; the HATCH does not.
    EXPECT_EQ(shell->Counts().text(), QStringLiteral("4 entities, 0 blocks"));
    EXPECT_TRUE(shell->statusBar()->currentMessage().isEmpty());

    // Two header blocks, two per line, three for the circle, the end block.
    Click(Button::CmdGCode);
    // 2 + 3 × 2 + 3 + 1 = 12.
    EXPECT_EQ(shell->Counts().text(), QStringLiteral("4 entities, 12 blocks"));
    EXPECT_EQ(shell->statusBar()->currentMessage(),
              QStringLiteral("12 blocks written to ") + QFileInfo(program).absoluteFilePath());

    // A failure says what failed, in the status bar as in the form.
    const QString nowhere = folder.filePath("missing/OUT.ISO");
    // The folder does not exist, so the file cannot be created.
    Form().SetCaption(Label::LabelGFile, nowhere.toStdString());
    Click(Button::CmdGCode);
    const std::string status = Form().Caption(Label::LabelMessage);
    // With an empty reason the function returns only the fixed beginning. What follows it in the
    // form's message is the reason, which the status bar must repeat after its own words.
    const std::string prefix = PassFailureStatus(Button::CmdGCode, "");
    ASSERT_EQ(status.rfind(prefix, 0), 0u);
    EXPECT_EQ(shell->statusBar()->currentMessage(),
              QStringLiteral("No program written to ") + nowhere + QStringLiteral(": ") +
                  QString::fromStdString(status.substr(prefix.size())));
    // A failed pass resets the counts, so the 12 blocks of the run before do not linger.
    EXPECT_EQ(shell->Counts().text(), QStringLiteral("0 entities, 0 blocks"));
}

TEST_F(Shell, TheMenusReachTheCommands) {
    QStringList titles;
    for (QAction* menu : shell->menuBar()->actions()) titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Settings", "&Help"}));

    const QString path = Write("lines.dxf", kLines);
    dialogs->answers.push_back(path);
    // Looks through the menus in order for the first item whose text begins this way. The
    // ampersand that marks the mnemonic is part of the text and has to be given; anything after
    // the beginning, such as dots, is ignored.
    auto action = [&](const char* text) -> QAction* {
        for (QAction* menu : shell->menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->text().startsWith(QString::fromUtf8(text))) return item;
            }
        }
        ADD_FAILURE() << text;
        return nullptr;
    };
    action("&Open")->trigger();
    EXPECT_EQ(Form().Caption(Label::LabelFileName), path.toStdString());
    action("&Fit")->trigger();
    // Fit draws the plot as well, which the green plot button shows.
    EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
    const float scale = Form().State().DisplayScale;
    action("Zoom &In")->trigger();
    EXPECT_NEAR(Form().State().DisplayScale, scale * 1.25, 1e-3);
    action("Zoom &Out")->trigger();
    // Zooming out divides by the same 1.25, so one step each way ends at the starting scale.
    EXPECT_NEAR(Form().State().DisplayScale, scale, 1e-3);
    action("&Clear")->trigger();
    EXPECT_EQ(Form().Picture().Image().pixelColor(5, 5), QColor(Qt::white));
    action("&About")->trigger();
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0], AboutText());
}

TEST(About, NamesTheVersionAndTheLicences) {
    const QString text = AboutText();
    // The line feed is part of the comparison, so nothing may follow the version on the first
    // line.
    EXPECT_TRUE(text.startsWith(QStringLiteral("DXF Orvalia " ORVALIA_VERSION "\n")));
    // qVersion() names the Qt library that is running, which can differ from the one compiled
    // against.
    EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(text.contains(QStringLiteral("LGPL")));
    EXPECT_TRUE(text.contains(QStringLiteral("toml++")));  // linked for the profile files
}

}  // namespace
}  // namespace orvalia::testing

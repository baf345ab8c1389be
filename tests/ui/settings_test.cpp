// The Settings menu: its choices fill the commands' CamSettings, are remembered, and with the
// whole drawing read, Open, plot, ISO-Code and 3DFACE work on the cam road.

#include <QAction>
#include <QMenu>

#include "cam/machine/profile.h"
#include "commands/commands.h"
#include "desktop_fixture.h"
#include "ui/cam_settings_store.h"
#include "ui/settings_menu.h"

namespace orvalia::testing {
namespace {

using Settings = DesktopTest;

// Drives the Settings menu of the whole window and checks that three places agree after each
// choice: the menu's check marks, the form's CamChoices() and, where the choice must last, what
// LoadCamSettings() or a restarted window gives back. A restart is shell.reset() followed by
// Start(), so the new window can take its state only from what was stored. Dialog answers are
// queued in `dialogs` before the action that asks for them. The commands are then clicked and
// judged by captions, button colours, the count of opened files and the text of the written
// program. Drawings are built from pairs of group code and value, each on a line that ends in LF.
std::string P(const char* code, const char* value) {
    return std::string(code) + "\n" + value + "\n";
}

// What CAD programs write today: LF line ends, a closed LWPOLYLINE with a bulge, a 3D face.
const std::string kModern =
    P("0", "SECTION") + P("2", "ENTITIES") + P("0", "LWPOLYLINE") + P("8", "0") + P("90", "4") +
    P("70", "1") + P("10", "0") + P("20", "0") + P("10", "40") + P("20", "0") + P("42", "1") +
    P("10", "40") + P("20", "20") + P("10", "0") + P("20", "20") + P("0", "3DFACE") + P("8", "0") +
    P("10", "0") + P("20", "0") + P("30", "0") + P("11", "10") + P("21", "0") + P("31", "5") +
    P("12", "10") + P("22", "10") + P("32", "5") + P("13", "0") + P("23", "10") + P("33", "0") +
    P("0", "ENDSEC") + P("0", "EOF");

// Counts pixels whose HSV value, the largest of red, green and blue, is below 128; the comparison
// adds 0 or 1. Pure red has the value 255 and so does not count as dark. Callers ask only for a
// minimum, since the exact number depends on the canvas size and on how lines are drawn.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) dark += image.pixelColor(x, y).value() < 128;
    }
    return dark;
}

TEST_F(Settings, TheWholeDrawingSwitchIsRememberedAndOffByDefault) {
    QAction& whole = shell->Settings().WholeDrawing();
    EXPECT_TRUE(whole.isCheckable());
    EXPECT_FALSE(whole.isChecked());
    EXPECT_EQ(Form().CamChoices().mode, CamSettings::Mode::Exact);
    // trigger() acts like a click: it flips the check mark and emits triggered(), while
    // setChecked() would emit only toggled().
    whole.trigger();
    EXPECT_EQ(Form().CamChoices().mode, CamSettings::Mode::Cam);
    EXPECT_EQ(LoadCamSettings().mode, CamSettings::Mode::Cam);
    // The old window has to be gone before Start(), so nothing live can carry the choice over.
    // From here on the action is fetched from the new shell; `whole` belongs to the old one.
    shell.reset();
    Start();
    EXPECT_TRUE(shell->Settings().WholeDrawing().isChecked());
    EXPECT_EQ(Form().CamChoices().mode, CamSettings::Mode::Cam);
    shell->Settings().WholeDrawing().trigger();
    EXPECT_EQ(LoadCamSettings().mode, CamSettings::Mode::Exact);
}

// Takes one drawing through both roads. It fails on the form's road first, which shows that the
// later success comes from the switch and not from the file.
TEST_F(Settings, WithTheWholeDrawingReadEveryCommandWorksOnTheCamRoad) {
    const QString path = Write("modern.dxf", kModern);
    Form().SetCaption(Label::LabelGFile, folder.filePath("OUT.ISO").toStdString());
    // The form's own road does not read LF line ends.
    Open(path);
    // This failure also leaves the form without an open drawing, which the next step relies on.
    EXPECT_EQ(Form().Caption(Label::LabelMessage), "file error");

    // Switched with the drawing named: read again, on the cam road.
    shell->Settings().WholeDrawing().trigger();
    // The old message still stands: the switch alone does not retry a file that failed, so Open is
    // needed again.
    EXPECT_EQ(Form().Caption(Label::LabelMessage), "file error");  // it was not opened
    Open(path);
    // rfind with position 0 can match only at the start, so this is a prefix test; on this road
    // the message may go on after these words.
    EXPECT_EQ(Form().Caption(Label::LabelMessage).rfind("DXF file analysis done", 0), 0u);
    // The bulge of 1 belongs to the side from (40,0) to (40,20). A bulge is the tangent of a
    // quarter of the arc's angle, so 1 means a half circle: chord 20, radius 10, centre (40,10).
    // It runs counterclockwise and bows to the right, reaching 40 + 10 = 50; a straight side would
    // give 40.
    EXPECT_EQ(Widget(TextBox::TextMaxX)->text(), QStringLiteral("50"));  // the bulge's bow
    EXPECT_TRUE(Widget(Button::cmd3DFACE)->isEnabled());

    Click(Button::cmdPLOT);
    EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
    EXPECT_GT(DarkPixels(Form().Picture().Image()), 500);
    // One LWPOLYLINE and one 3DFACE make the two entities. Plotting writes no program, hence 0
    // blocks.
    EXPECT_EQ(shell->Counts().text(), QStringLiteral("2 entities, 0 blocks"));

    Click(Button::CmdGCode);
    EXPECT_EQ(Form().GetBackColour(Button::CmdGCode), kGreen);
    const std::string program = ReadFile(folder.filePath("OUT.ISO").toStdString());
    // G03 is the counterclockwise arc, the direction of a positive bulge. The spaces around it
    // make the search match a whole word.
    EXPECT_NE(program.find(" G03 "), std::string::npos);  // the bulge, as an arc
    // Each block ends in a line feed, the last one too, so counting line feeds gives the number of
    // blocks the status bar must show.
    const auto lines = std::count(program.begin(), program.end(), '\n');
    EXPECT_EQ(shell->Counts().text(), QStringLiteral("2 entities, %1 blocks").arg(lines));
    EXPECT_EQ(shell->statusBar()->currentMessage(),
              QStringLiteral("%1 blocks written to %2").arg(lines).arg(folder.filePath("OUT.ISO")));

    // The canvas is cleared first, so the dark pixels counted below come from 3DFACE and not from
    // the plot before it.
    Click(Button::cmdCLR);
    Click(Button::cmd3DFACE);
    EXPECT_EQ(Form().GetBackColour(Button::cmd3DFACE), kGreen);
    EXPECT_GT(DarkPixels(Form().Picture().Image()), 50);

    // Navigation works the same on this road.
    const float scale = Form().State().DisplayScale;
    // One zoom step multiplies the scale by 1.25. The scale is a float, so the result is compared
    // with a tolerance.
    Form().ZoomBy(MainWindow::kZoomStep);
    EXPECT_NEAR(Form().State().DisplayScale, scale * 1.25, 1e-3);
}

// Counts file openings to show that each switch, in either direction, reads the open drawing
// exactly once more.
TEST_F(Settings, SwitchingTheRoadReadsTheOpenDrawingAgain) {
    const QString path = Example("bracket.dxf");
    Open(path);
    const int opened = files->opened;
    shell->Settings().WholeDrawing().trigger();
    EXPECT_EQ(files->opened, opened + 1);
    // The drawing keeps its name through the second reading, so to the user it is still the same
    // open file.
    EXPECT_EQ(Form().Caption(Label::LabelFileName), path.toStdString());
    EXPECT_EQ(Form().Caption(Label::LabelMessage).rfind("DXF file analysis done", 0), 0u);
    shell->Settings().WholeDrawing().trigger();
    EXPECT_EQ(files->opened, opened + 2);
    // On the form's road the message is exactly this text, so it is compared whole rather than by
    // its beginning.
    EXPECT_EQ(Form().Caption(Label::LabelMessage), "DXF file analysis done");
}

}  // namespace
}  // namespace orvalia::testing

namespace orvalia::testing {
namespace {

using Machine = DesktopTest;

// Finds a profile by the item's data and not by its text, because the two can differ: a profile
// file shows its file name but holds its full path. A miss records a failure with the name and
// returns null, so a caller must be sure of the name or check the result.
QAction* ProfileItem(SettingsMenu& menu, const char* name) {
    for (QAction* item : menu.ProfileItems()) {
        if (item->data().toString() == QString::fromLatin1(name)) return item;
    }
    ADD_FAILURE() << name;
    return nullptr;
}

TEST_F(Machine, TheProfileIsChosenInTheMenuRememberedAndNamesTheProgram) {
    SettingsMenu& menu = shell->Settings();
    std::vector<std::string> names;
    for (QAction* item : menu.ProfileItems())
        names.push_back(item->data().toString().toStdString());
    // Vectors compare element by element, so the menu must offer the profiles in the same order as
    // BuiltInProfileNames(), not just the same set.
    EXPECT_EQ(names, std::vector<std::string>(cam::BuiltInProfileNames().begin(),
                                              cam::BuiltInProfileNames().end()));
    EXPECT_FALSE(menu.MachineNumbers().isEnabled());  // the form's road has no profiles
    EXPECT_TRUE(ProfileItem(menu, "iso")->isChecked());

    menu.WholeDrawing().trigger();
    EXPECT_TRUE(menu.MachineNumbers().isEnabled());
    EXPECT_EQ(Form().Caption(Label::LabelGFile), "OUT.ISO");
    ProfileItem(menu, "linuxcnc-mill")->trigger();
    EXPECT_EQ(Form().CamChoices().machine.profile, "linuxcnc-mill");
    EXPECT_EQ(Form().Caption(Label::LabelGFile), "OUT.ngc");  // the default name follows
    EXPECT_TRUE(ProfileItem(menu, "linuxcnc-mill")->isChecked());
    // The profiles exclude each other: choosing one must take the check mark from the one before.
    EXPECT_FALSE(ProfileItem(menu, "iso")->isChecked());

    // The numbers from the dialog, remembered with the profile.
    cam::ProfileChoice numbers = Form().CamChoices().machine;
    numbers.cut.feed = 600;
    numbers.cut.depth = 1.5;
    // The answer is queued before the trigger, because the fake dialog replies at once while the
    // action runs.
    dialogs->machine.push_back(numbers);
    menu.MachineNumbers().trigger();
    // Compares the whole choice, so the profile must survive the dialog along with the new feed
    // and depth.
    EXPECT_EQ(Form().CamChoices().machine, numbers);
    shell.reset();
    Start();
    EXPECT_EQ(Form().CamChoices().machine, numbers);
    EXPECT_TRUE(ProfileItem(shell->Settings(), "linuxcnc-mill")->isChecked());
    EXPECT_EQ(Form().Caption(Label::LabelGFile), "OUT.ngc");

    // A name the user gave stays; back on the form's road the program is OUT.ISO again.
    shell->Settings().WholeDrawing().trigger();
    // The name follows the road before the profile: linuxcnc-mill is still chosen, yet without the
    // whole drawing the default is OUT.ISO.
    EXPECT_EQ(Form().Caption(Label::LabelGFile), "OUT.ISO");
    const std::string mine = folder.filePath("mine.ISO").toStdString();
    Form().SetCaption(Label::LabelGFile, mine);
    shell->Settings().WholeDrawing().trigger();
    // Back on the cam road a default name would become OUT.ngc. This one was set by the user, so
    // it stays, even with an extension that differs from the profile's.
    EXPECT_EQ(Form().Caption(Label::LabelGFile), mine);
}

// Clicks ISO-Code three times: with no answer queued, with one queued, and again with the numbers
// already known.
TEST_F(Machine, ISOCodeAsksForTheNumbersAProfileNeeds) {
    shell->Settings().WholeDrawing().trigger();
    ProfileItem(shell->Settings(), "linuxcnc-mill")->trigger();
    Form().SetCaption(Label::LabelGFile, folder.filePath("OUT.ngc").toStdString());
    Open(Example("bracket.dxf"));

    // Cancelled: no program, and the form says what is missing.
    Click(Button::CmdGCode);
    // No answer was queued, which the fake dialog treats as Cancel, but it still records what it
    // was shown. The assertion stops the test before the first record is read.
    ASSERT_EQ(dialogs->machineShown.size(), 1u);
    const QString problem = dialogs->machineShown[0].second;
    EXPECT_TRUE(problem.contains(QStringLiteral("feed"))) << problem.toStdString();
    EXPECT_EQ(Form().Caption(Label::LabelMessage),
              PassFailureStatus(Button::CmdGCode, problem.toStdString()));
    // Cancelling must come before the output file is created, so not even an empty one may be left
    // behind.
    EXPECT_FALSE(QFile::exists(folder.filePath("OUT.ngc")));

    // Answered: the program is written for the machine, and the numbers are kept.
    cam::ProfileChoice numbers = Form().CamChoices().machine;
    numbers.cut.feed = 600;
    numbers.cut.depth = 1.5;
    dialogs->machine.push_back(numbers);
    Click(Button::CmdGCode);
    EXPECT_EQ(Form().GetBackColour(Button::CmdGCode), kGreen);
    const std::string program = ReadFile(folder.filePath("OUT.ngc").toStdString());
    EXPECT_NE(program.find("G21"), std::string::npos);
    // The feed of 600 entered above appears unchanged, in the millimetres that G21 selects.
    EXPECT_NE(program.find("F600"), std::string::npos);
    // Numbers given while a command runs are stored just like those entered through the menu.
    EXPECT_EQ(LoadCamSettings().machine, numbers);
    EXPECT_EQ(Form().CamChoices().machine, numbers);
    // Not asked again.
    Click(Button::CmdGCode);
    // Two showings in all, the cancelled one and the answered one; the third click finds feed and
    // depth set and goes straight to writing.
    EXPECT_EQ(dialogs->machineShown.size(), 2u);
}

// The profile's identity is the file's path: it is what CamChoices() holds and what the new menu
// item carries as data. Only the item's text is shortened to the file name.
TEST_F(Machine, AProfileFileIsChosenByItsPath) {
    shell->Settings().WholeDrawing().trigger();
    const QString path = Write("router.toml", "base = \"grbl-mill\"\n");
    // Answers the file dialog that the next action opens.
    dialogs->answers.push_back(path);
    shell->Settings().ProfileFile().trigger();
    EXPECT_EQ(Form().CamChoices().machine.profile, path.toStdString());
    QAction* item = ProfileItem(shell->Settings(), path.toStdString().c_str());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(item->text(), QStringLiteral("router.toml"));
}

}  // namespace
}  // namespace orvalia::testing

namespace orvalia::testing {
namespace {

using Toolpath = DesktopTest;

// The same search by data as for profiles, but over a given list, so it serves both the order and
// the direction items. A miss records a failure and returns null.
QAction* Item(const std::vector<QAction*>& items, const char* key) {
    for (QAction* item : items) {
        if (item->data().toString() == QString::fromLatin1(key)) return item;
    }
    ADD_FAILURE() << key;
    return nullptr;
}

// Proves the order by its effect: the same drawing is turned into a program twice, and only the
// menu choice differs between the runs.
TEST_F(Toolpath, TheOrderIsChosenInTheMenuRememberedAndCutsInThatOrder) {
    SettingsMenu& menu = shell->Settings();
    std::vector<std::string> keys;
    for (QAction* item : menu.OrderItems()) keys.push_back(item->data().toString().toStdString());
    ASSERT_EQ(keys.size(), cam::OrderChoices().size());
    EXPECT_TRUE(Item(menu.OrderItems(), "file")->isChecked());
    EXPECT_TRUE(Item(menu.DirectionItems(), "keep")->isChecked());

    // The far line first in the file; the tour from the origin cuts the near one first.
    const QString path =
        Write("two.dxf", P("0", "SECTION") + P("2", "ENTITIES") + P("0", "LINE") + P("8", "0") +
                             P("10", "100") + P("20", "100") + P("11", "110") + P("21", "100") +
                             P("0", "LINE") + P("8", "0") + P("10", "1") + P("20", "0") +
                             P("11", "2") + P("21", "0") + P("0", "ENDSEC") + P("0", "EOF"));
    const std::string program = folder.filePath("OUT.ISO").toStdString();
    Form().SetCaption(Label::LabelGFile, program);
    // Switched on before Open, since this drawing has LF line ends, which only the cam road reads.
    menu.WholeDrawing().trigger();
    Open(path);
    // Writes the program anew at each call and compares where the two start points first appear in
    // it. X0100.000 starts the far line and X0001.000 the near one, so the smaller position tells
    // which is cut first.
    auto farFirst = [&] {
        Click(Button::CmdGCode);
        EXPECT_EQ(Form().GetBackColour(Button::CmdGCode), kGreen);
        const std::string text = ReadFile(program);
        return text.find("X0100.000") < text.find("X0001.000");
    };
    EXPECT_TRUE(farFirst());
    Item(menu.OrderItems(), "shortest")->trigger();
    EXPECT_EQ(Form().CamChoices().plan.order, cam::Order::Shortest);
    // From the origin the near line starts 1 away and the far one about 141, so the shortest tour
    // begins with the near line. The drawing is not opened by hand again; the new order holds from
    // the next click.
    EXPECT_FALSE(farFirst());
    Item(menu.DirectionItems(), "climb")->trigger();
    EXPECT_EQ(Form().CamChoices().plan.direction, cam::Direction::Climb);

    shell.reset();
    Start();
    EXPECT_EQ(Form().CamChoices().plan.order, cam::Order::Shortest);
    EXPECT_EQ(Form().CamChoices().plan.direction, cam::Direction::Climb);
    EXPECT_TRUE(Item(shell->Settings().OrderItems(), "shortest")->isChecked());
    // The default must not be checked beside the restored choice.
    EXPECT_FALSE(Item(shell->Settings().OrderItems(), "file")->isChecked());
    EXPECT_TRUE(Item(shell->Settings().DirectionItems(), "climb")->isChecked());
}

}  // namespace
}  // namespace orvalia::testing

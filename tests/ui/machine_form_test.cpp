// The machine dialog's fields read back into the profile choice, or say what is wrong.

#include <QLineEdit>

#include "ui/machine_dialog.h"
#include "ui/machine_form.h"
#include "window_fixture.h"

namespace orvalia::testing {
namespace {

// Follows the machine settings from text fields to a profile choice and back, then through the
// dialog that edits them. ReadForm returns an empty string when it filled the choice, and
// otherwise a message, leaving the choice as it was. FormOf goes the other way, so the second test
// joins the two in a round trip. The last test works the dialog's own widgets, found by object
// name, and calls Accept twice to see it refuse first and then close.
TEST(MachineForm, FieldsReadBackOrSayWhatIsWrong) {
    struct Case {
        const char* name;
        MachineForm form;
        const char* problem;  // empty: read
        std::optional<double> feed, depth;
    };
    // The depth " 1,5 " has blanks and a decimal comma and must still read as 1.5. "6OO" ends in
    // two capital letters, and "600mm" begins with a valid number, so reading only the leading
    // digits would wrongly give 600.
    const Case cases[] = {
        {"a mill with its numbers",
         {"linuxcnc-mill", {{"feed", "600"}, {"depth", " 1,5 "}}},
         "",
         600,
         1.5},
        {"the iso profile needs none", {"iso", {}}, "", std::nullopt, std::nullopt},
        {"not a number",
         {"linuxcnc-mill", {{"feed", "6OO"}, {"depth", "1"}}},
         "Feed: \"6OO\" is not a number",
         std::nullopt,
         std::nullopt},
        {"a number and more",
         {"linuxcnc-mill", {{"feed", "600mm"}, {"depth", "1"}}},
         "Feed: \"600mm\" is not a number",
         std::nullopt,
         std::nullopt},
        {"a negative depth",
         {"linuxcnc-mill", {{"feed", "600"}, {"depth", "-1"}}},
         "Depth: depth must be above zero",
         std::nullopt,
         std::nullopt},
        {"no such profile",
         {"lathe", {}},
         "there is no machine profile \"lathe\"",
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cam::ProfileChoice choice;
        choice.cut.spindle = 12000;  // kept when the form fails
        const std::string problem = ReadForm(c.form, choice);
        if (*c.problem == 0) {
            EXPECT_EQ(problem, "");
            EXPECT_EQ(choice.profile, c.form.profile);
            EXPECT_EQ(choice.cut.feed, c.feed);
            EXPECT_EQ(choice.cut.depth, c.depth);
            EXPECT_EQ(choice.cut.spindle, std::nullopt);  // the form's, not the old one's
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_EQ(choice.cut.spindle, 12000);
        }
    }
    // A mill profile without its feed says so.
    cam::ProfileChoice choice;
    // The map has no feed entry at all here, unlike the cases above, where the text was there but
    // wrong.
    EXPECT_NE(ReadForm({"grbl-mill", {{"depth", "2"}}}, choice).find("feed"), std::string::npos);
}

TEST(MachineForm, TheFieldsShowTheChoiceInTheUsersNumbers) {
    cam::ProfileChoice choice{"grbl-laser", {}, true};
    choice.cut.feed = 1200.5;
    choice.cut.power = 800;
    const MachineForm form = FormOf(choice, ',');
    EXPECT_EQ(form.profile, "grbl-laser");
    EXPECT_TRUE(form.inch);
    EXPECT_EQ(form.numbers.at("feed"), "1200,5");
    EXPECT_EQ(form.numbers.at("power"), "800");
    // An unset number still gets an entry, with empty text; at() would throw if the key were
    // missing.
    EXPECT_EQ(form.numbers.at("depth"), "");
    cam::ProfileChoice back;
    EXPECT_EQ(ReadForm(form, back), "");
    // The whole choice is compared, so the blank fields must read back as unset and not as zero.
    EXPECT_EQ(back, choice);
}

TEST(MachineDialog, KeepsOpenOnAWrongValueAndGreysWhatTheMachineDoesNotUse) {
    MachineDialog dialog(nullptr, cam::ProfileChoice{"grbl-laser", {}, false}, QString(), '.');
    auto* depth = dialog.findChild<QLineEdit*>(QStringLiteral("depth"));
    auto* power = dialog.findChild<QLineEdit*>(QStringLiteral("power"));
    auto* feed = dialog.findChild<QLineEdit*>(QStringLiteral("feed"));
    // Stops here if a field was not found, since the lines below dereference all three pointers.
    ASSERT_TRUE(depth && power && feed);
    EXPECT_FALSE(depth->isEnabled());  // a laser has no Z
    EXPECT_TRUE(power->isEnabled());
    feed->setText("1000");
    // Power is still blank, so this Accept must refuse and name it.
    dialog.Accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Problem().contains(QStringLiteral("power")))
        << dialog.Problem().toStdString();
    power->setText("750");
    dialog.Accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Choice().cut.power, 750);
    EXPECT_EQ(dialog.Choice().cut.feed, 1000);
}

}  // namespace
}  // namespace orvalia::testing

/*
 * Checks how a machine profile gets from TOML text to a Profile and back. Fixture files cover
 * overriding a built-in base, failures by file, line and field, and files that are not a profile
 * at all. A round trip through ProfileToToml and ProfileFromToml guards against a field that is
 * written but not read, or the reverse. The later tests cover numbers chosen over the profile's
 * own, randomly damaged text, and how a name is told from a file path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cam/machine/profile_file.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace orvalia::cam {
namespace {

const std::string kProfiles = ORVALIA_FIXTURES "/profiles/";

// Turns the outcome into a string, so that a load that wrongly succeeds shows up as "no failure"
// in the comparison. Only Failure is caught; another exception type leaves the helper and fails
// the test.
std::string FailureOf(const std::string& path) {
    try {
        LoadProfileFile(path);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(ProfileFile, OverridesTheFieldsItNames) {
    const Profile router = LoadProfileFile(kProfiles + "router.toml");
    // Starting from the base means a field that the fixture leaves out has to keep the base's
    // value, and a field that changes without being listed below breaks the comparison.
    Profile expected = BuiltInProfile("grbl-mill");
    expected.name = "router";
    expected.header = {"G21 G90 G17 G94", "G54"};
    expected.footer = {"M30"};
    expected.blockNumbers = true;
    expected.blockStart = 100;
    expected.blockStep = 5;
    expected.comments = CommentStyle::Semicolon;
    expected.cut.feed = 800;
    expected.cut.plungeFeed = 200;
    expected.cut.depth = 2;
    expected.cut.stepDown = 1;
    expected.cut.spindle = 18000;
    expected.cut.safeZ = 3;
    EXPECT_TRUE(router == expected) << ProfileToToml(router);
}

// Every field written and read back: each built-in profile, and one with every field changed.
TEST(ProfileFile, RoundTripOfEveryField) {
    for (const std::string_view name : BuiltInProfileNames()) {
        SCOPED_TRACE(name);
        const Profile profile = BuiltInProfile(name);
        EXPECT_TRUE(ProfileFromToml(ProfileToToml(profile), std::string(name) + ".toml") ==
                    profile);
    }
    Profile odd = BuiltInProfile("linuxcnc-mill");
    // Quotes here and the backslash in the header need escaping in TOML strings, so the writer's
    // escaping and the reader's unescaping have to agree. The empty header line must survive as an
    // element of its own.
    odd.name = "odd \"one\"";
    odd.programFile = "PART.tap";
    odd.kind = MachineKind::Plasma;
    odd.header = {"G21 \\ G90", "(a \"quoted\" comment)", ""};
    // An empty list is a value: it has to come back empty and not as the footer of the base.
    odd.footer = {};
    odd.lineEnd = "\r";
    odd.blockNumbers = true;
    odd.blockStart = 7;
    odd.blockStep = 3;
    odd.blockDigits = 4;
    odd.blockLimit = 5000;
    odd.wordSeparator = "";
    odd.blockEnd = " ;";
    odd.arcBlockEnd = ";;";
    odd.numbers = {2, 3, false, 9};
    odd.inchDecimals = 6;
    odd.maxLineLength = 70;
    odd.comments = CommentStyle::None;
    odd.rapidWord = "G00";
    odd.feedWord = "G01";
    odd.cwArcWord = "G02";
    odd.ccwArcWord = "G03";
    odd.dwellWord = "G04";
    odd.toolOnWord = "M07";
    odd.toolOffWord = "M09";
    odd.metricWord = "G71";
    odd.inchWord = "G70";
    odd.arcs = ArcStyle::Segments;
    odd.arcTolerance = 0.002;
    odd.pathTolerance = 0.05;
    odd.inch = true;
    odd.cut.feed = 1234.5;
    // Neither 0.1 nor 0.3 is exact in binary, so the text has to carry enough digits to read back
    // as the same double.
    odd.cut.plungeFeed = 0.1;
    odd.cut.safeZ = 12.25;
    odd.cut.depth = 0.3;
    odd.cut.stepDown = 0.1;
    odd.cut.spindle = 24000;
    odd.cut.power = 255;
    // Zero is a chosen pierce time, distinct from one that is not set, so the writer may not drop
    // it.
    odd.cut.pierce = 0;
    odd.rapidFeed = 9000;
    Profile back = ProfileFromToml(ProfileToToml(odd), "odd.toml");
    EXPECT_TRUE(back == odd) << ProfileToToml(odd) << "\n---\n" << ProfileToToml(back);
}

TEST(ProfileFile, BadFilesNameTheFileLineAndField) {
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"unknown_field", "unknown_field.toml:3: there is no field \"feeed\" in a machine profile"},
        {"depth_is_text", "depth_is_text.toml:3: the field \"depth\" must be a number"},
        {"no_base",
         "no_base.toml:1: the field \"base\" is missing: the built-in profile to start from (iso, "
         "linuxcnc-mill, grbl-mill, grbl-laser, grbl-plasma)"},
        {"unknown_base", "unknown_base.toml:1: the field \"base\" must name a built-in profile"},
        {"header_not_an_array",
         "header_not_an_array.toml:2: the field \"header\" must be an array of strings"},
        {"too_many_decimals",
         "too_many_decimals.toml:2: the field \"decimals\" must be from 0 to 6"},
        {"negative_feed", "negative_feed.toml:2: the field \"feed\" must be above zero"},
        {"unknown_line_end",
         "unknown_line_end.toml:2: the field \"line_end\" must be one of \"crlf\", \"lf\", \"cr\""},
        {"header_with_line_break",
         "header_with_line_break.toml:2: the field \"header\" must not hold control characters"},
        {"table_instead_of_field",
         "table_instead_of_field.toml:2: there is no field \"numbers\" in a machine profile"},
        {"block_step_not_whole",
         "block_step_not_whole.toml:2: the field \"block_step\" must be a whole number"},
        {"unknown_kind",
         "unknown_kind.toml:2: the field \"kind\" must be one of \"plain\", \"mill\", \"laser\", "
         "\"plasma\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(FailureOf(kProfiles + "bad/" + c.file + ".toml"), kProfiles + "bad/" + c.message);
    }
    // What the TOML reader itself says: the line and its own description.
    for (const char* file : {"feed_twice", "unterminated_string"}) {
        SCOPED_TRACE(file);
        const std::string message = FailureOf(kProfiles + "bad/" + file + ".toml");
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with the file's path and a colon.
        EXPECT_EQ(message.rfind(kProfiles + "bad/" + file + ".toml:", 0), 0u) << message;
    }
    // Skipping kProfiles and the four characters of "bad/" leaves the file name; the 18 characters
    // compared are exactly "feed_twice.toml:3:", which pins the line but not the description after
    // it.
    EXPECT_EQ(FailureOf(kProfiles + "bad/feed_twice.toml").substr(kProfiles.size() + 4, 18),
              "feed_twice.toml:3:");
}

TEST(ProfileFile, FileThatCannotBeAProfile) {
    EXPECT_EQ(FailureOf(kProfiles + "missing.toml"),
              "cannot open the profile \"" + kProfiles + "missing.toml\"");
    // This path is the directory that holds the bad fixtures. It must fail too, but the text of
    // the failure is left open.
    EXPECT_NE(FailureOf(kProfiles + "bad"), "no failure");
}

// The numbers chosen on the command line or in the window win over the profile's own.
TEST(ProfileFile, ChosenNumbersOverrideTheProfile) {
    ProfileChoice choice;
    choice.profile = kProfiles + "router.toml";
    choice.cut.feed = 1500;
    // Zero must count as a chosen number here; a test for non-zero would lose it.
    choice.cut.pierce = 0;
    choice.inch = true;
    Profile expected = LoadProfileFile(kProfiles + "router.toml");
    expected.cut.feed = 1500;
    expected.cut.pierce = 0;
    expected.inch = true;
    EXPECT_TRUE(ResolveProfile(choice) == expected);
    choice.profile = "grbl-plasma";
    // The choice still holds its feed of 1500 and its pierce of 0, but a depth was never chosen,
    // and resolving must leave it unset and not invent one.
    EXPECT_EQ(ResolveProfile(choice).cut.depth, std::nullopt);
    EXPECT_EQ(ResolveProfile(choice).programFile, "OUT.nc");
    choice.profile = "linuxcnc-mill";
    EXPECT_EQ(ResolveProfile(choice).programFile, "OUT.ngc");
    EXPECT_EQ(ResolveProfile(ProfileChoice{}).programFile, "OUT.ISO");
    choice.profile = "mach3";
    EXPECT_THROW(ResolveProfile(choice), Failure);
}

// Any bytes at all: a profile or a Failure with the file's name, never another exception.
TEST(ProfileFile, MangledFilesAreAProfileOrAFailure) {
    const std::string good = testing::ReadFile(kProfiles + "router.toml");
    // The fixed seed gives the same 3000 texts on each run, so a failure can be reproduced.
    std::uint64_t seed = 7;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The multiplication wraps modulo 2^64, which is well defined for unsigned types. The low
        // bits of such a generator repeat quickly, so the upper 31 are used.
        return seed >> 33;
    };
    const std::string bytes = "\"'[]{}=.,#\n\r\t\\ 0x1e9-+_aZ\x00\xff\xc3";
    for (int i = 0; i < 3000; ++i) {
        std::string text = good;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            // Adding one lets an edit fall at the very end, and keeps the modulus above zero once
            // an earlier edit has emptied the text.
            const std::size_t at = next() % (text.size() + 1);
            switch (next() % 3) {
                case 0:
                    text.insert(at, 1, bytes[next() % bytes.size()]);
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1 + next() % 8);
                    break;
                default:
                    // Cuts the text off at a random point, possibly at 0.
                    text.resize(at);
            }
        }
        try {
            // The profile is thrown away because success is as good as a Failure here; what
            // matters is that nothing else is thrown.
            ProfileFromToml(text, "mangled.toml");
        } catch (const Failure& failure) {
            ASSERT_EQ(std::string(failure.what()).rfind("mangled.toml:", 0), 0u) << failure.what();
        }
    }
}

TEST(ProfileFile, NameOrFile) {
    EXPECT_TRUE(FindProfile("grbl-laser") == BuiltInProfile("grbl-laser"));
    EXPECT_EQ(FindProfile(kProfiles + "router.toml").name, "router");
    // The bare name is neither built in nor marked as a file by its ending, so it is refused even
    // though router.toml is among the fixtures.
    EXPECT_THROW(FindProfile("router"), Failure);
    EXPECT_TRUE(NamesProfileFile("/home/me/Router.TOML"));
    EXPECT_FALSE(NamesProfileFile("toml"));
}

}  // namespace
}  // namespace orvalia::cam

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cam/machine/number_format.h"

namespace orvalia::cam {

// What the tool does, which decides the moves around each cut:
// - Plain: a rapid to each path's start and its cuts, nothing else (no Z, feed or tool words);
// - Mill: a safe Z, passes down to a depth with a plunge at its own feed, the spindle on for the
//   whole program;
// - Laser: no Z, the tool on at a power before each cut and off after it;
// - Plasma: as the laser, with a pierce delay after the torch is lit.
enum class MachineKind : std::uint8_t { Plain, Mill, Laser, Plasma };
enum class CommentStyle : std::uint8_t { None, Parentheses, Semicolon };
enum class ArcStyle : std::uint8_t { CentreIJ, Segments };

// The numbers of a cut that a user sets (on the command line, in the window's dialog or in a
// profile file); those not set take the profile's or their documented defaults.
struct CutNumbers {
    std::optional<double> feed;        // mm/min
    std::optional<double> plungeFeed;  // mm/min; default: half the feed
    std::optional<double> safeZ;       // mm above the work; default kDefaultSafeZ
    std::optional<double> depth;       // mm, total, positive down
    std::optional<double> stepDown;    // mm a pass; default: the whole depth at once
    std::optional<double> spindle;     // rpm; default kDefaultSpindle
    std::optional<double> power;       // the S value of a laser or torch
    std::optional<double> pierce;      // s; default kDefaultPierce on a plasma table, else none
    friend bool operator==(const CutNumbers&, const CutNumbers&) = default;
};

// Everything that makes the program of one kind of machine. Plain data: the built-in profiles
// fill it, a profile file overrides any field, the window's dialog edits the numbers.
// Lengths are in millimetres and feeds in mm/min whatever `inch` says; the writer converts.
struct Profile {
    std::string name;                    // "iso", or the profile file's name
    std::string programFile = "OUT.nc";  // the program's name unless the user names it
    MachineKind kind = MachineKind::Plain;

    // Blocks written before the first path and after the last, each after its block number.
    // {units}, {tolerance}, {safe_z}, {feed}, {spindle} and {power} stand for the values.
    std::vector<std::string> header;
    std::vector<std::string> footer;
    std::string lineEnd = "\r\n";

    bool blockNumbers = false;
    std::int64_t blockStart = 10;
    std::int64_t blockStep = 10;
    int blockDigits = 0;                // zero padding of the number
    std::int64_t blockLimit = 9999999;  // the largest number the controller reads

    std::string wordSeparator = " ";
    std::string blockEnd;     // after the words of a block
    std::string arcBlockEnd;  // after the words of an arc block
    NumberFormat numbers;
    // The longest block the controller reads, blanks and comments not counted (0: no limit).
    int maxLineLength = 0;
    int inchDecimals = 5;  // of lengths in an inch program: 0.00001 in is 0.000254 mm
    CommentStyle comments = CommentStyle::Parentheses;

    std::string rapidWord = "G0";
    std::string feedWord = "G1";
    std::string cwArcWord = "G2";
    std::string ccwArcWord = "G3";
    std::string dwellWord = "G4";
    std::string toolOnWord = "M3";
    std::string toolOffWord = "M5";
    std::string metricWord = "G21";
    std::string inchWord = "G20";  // empty: the profile writes millimetres only

    ArcStyle arcs = ArcStyle::CentreIJ;
    double arcTolerance = 0.01;   // mm: the chord error of arcs written as segments
    double pathTolerance = 0.01;  // mm: {tolerance}, the blending a controller may allow
    bool inch = false;

    // The numbers of the cut. Which are needed depends on the kind (see below).
    CutNumbers cut;
    double rapidFeed = 3000;  // mm/min, only for the run time estimate

    friend bool operator==(const Profile&, const Profile&) = default;
};

// The values a header or footer text may name in braces.
inline constexpr std::string_view kTextFields[] = {"units", "tolerance", "safe_z",
                                                   "feed",  "spindle",   "power"};

// More passes than this are a mistake in the numbers (a step of a micrometre), not a cut, and
// would only make an endless program.
inline constexpr int kMostPasses = 1000;

inline constexpr double kDefaultSafeZ = 5;
inline constexpr double kDefaultSpindle = 10000;
inline constexpr double kDefaultPierce = 0.5;

// The built-in profiles, in the order a list shows them.
std::span<const std::string_view> BuiltInProfileNames();
// One built-in profile; a name that is none of them is a Failure that lists them.
Profile BuiltInProfile(std::string_view name);
bool IsBuiltInProfile(std::string_view name);
// One line for a list: "linuxcnc-mill  LinuxCNC mill or router: G21, Z passes, M3/M5".
std::string_view BuiltInProfileSummary(std::string_view name);

// The numbers a user sets, for the command line, the profile file and the window's dialog.
struct ProfileNumber {
    std::string_view key;    // "plunge_feed": the profile file's key; the flag is --plunge-feed
    std::string_view label;  // "Plunge feed"
    std::string_view unit;   // "mm/min"
    std::optional<double> CutNumbers::*field;
    bool allowZero;  // false: the value must be above zero
};
std::span<const ProfileNumber> ProfileNumbers();
// Whether a number matters to a kind of machine, and whether it must be given.
bool UsesNumber(MachineKind kind, std::string_view key);
bool NeedsNumber(MachineKind kind, std::string_view key);
// A value for one number, checked: empty when it may be set, else why not.
std::string CheckNumber(const ProfileNumber& number, double value);

std::string_view KindName(MachineKind kind);

// What the user chose: a profile by name or file, and numbers that override its own.
struct ProfileChoice {
    std::string profile = "iso";  // a built-in name, or a file ending in ".toml"
    CutNumbers cut;
    bool inch = false;
    friend bool operator==(const ProfileChoice&, const ProfileChoice&) = default;
};
// (ResolveProfile in profile_file.h makes the profile of a choice.)

// Empty when the profile can write a program; else the first problem, as a message for the
// user ("the profile linuxcnc-mill needs a feed (--feed, mm/min)"). A missing number is a usage
// error of the command that asked for the profile.
std::string ProfileError(const Profile& profile);

// The values the writer uses, defaults applied.
double PlungeFeedOf(const Profile& profile);
double SafeZOf(const Profile& profile);
double StepDownOf(const Profile& profile);
double SpindleOf(const Profile& profile);
double PierceOf(const Profile& profile);

}  // namespace orvalia::cam

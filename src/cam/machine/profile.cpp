/*
 * Builds the built-in machine profiles and decides whether a profile can write a program. A
 * profile starts in BuiltInProfile, may then be changed by its caller, and is judged whole by
 * ProfileError, which checks the numbers first because a later test divides by one of them. The
 * table in ProfileNumbers ties each number's key, label and unit to its member, so the checks loop
 * over it instead of naming members. The small functions at the end turn unset numbers into the
 * values in force.
 */
#include "cam/machine/profile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

// A name added here also needs its summary at the same index below and a branch in BuiltInProfile;
// without the branch, IsBuiltInProfile would accept a name that BuiltInProfile throws on.
constexpr std::array<std::string_view, 5> kNames = {"iso", "linuxcnc-mill", "grbl-mill",
                                                    "grbl-laser", "grbl-plasma"};
constexpr std::array<std::string_view, 5> kSummaries = {
    "numbered ISO blocks as the exact road writes them: G90, G71, G00/G01/G02/G03, M02",
    "LinuxCNC mill or router: G21, safe Z, depth in passes, M3 S/M5, arcs with I J, M2",
    "grbl 1.1 mill or router: 8 digits a number at most, 79 characters a line, Z passes",
    "grbl 1.1 laser in laser mode: no Z, M4 S<power> before each cut and M5 after it",
    "grbl 1.1 plasma torch: no Z, M3 S<power>, a pierce delay G4 P, M5 after each cut",
};

// The largest block number the exact road writes: it stops one below the 32-bit limit.
constexpr std::int64_t kIsoBlockLimit = std::numeric_limits<std::int32_t>::max() - 1;
// grbl reads N up to 9,999,999; LinuxCNC's interpreter refuses numbers above 99,999.
constexpr std::int64_t kGrblBlockLimit = 9999999;
constexpr std::int64_t kLinuxCncBlockLimit = 99999;
// grbl's number reader keeps eight digits and silently drops the rest.
constexpr int kGrblDigits = 8;
// grbl's line buffer holds 80 characters with the terminator, blanks and comments left out.
constexpr int kGrblLongestLine = 79;

Profile Iso() {
    Profile p;
    p.name = "iso";
    p.programFile = "OUT.ISO";
    p.kind = MachineKind::Plain;
    p.header = {"G90; # absolute coordinates ", "G71; # metric programming unit "};
    p.footer = {"M02; # program end "};
    p.lineEnd = "\r\n";
    p.blockNumbers = true;
    p.blockStart = 0;
    p.blockStep = 1;
    p.blockDigits = 5;
    p.blockLimit = kIsoBlockLimit;
    p.blockEnd = ";";
    p.arcBlockEnd = "; ";
    p.numbers = {3, 4, false, 0};
    p.comments = CommentStyle::None;
    p.rapidWord = "G00";
    p.feedWord = "G01";
    p.cwArcWord = "G02";
    p.ccwArcWord = "G03";
    p.dwellWord = "G04";
    p.toolOnWord = "";
    p.toolOffWord = "";
    p.metricWord = "G71";
    // An empty inch word makes ProfileError refuse this profile once inch is set.
    p.inchWord = "";
    return p;
}

// Common ground of the profiles other than iso: what neither this nor the caller sets keeps
// Profile's defaults, such as G21/G20, M3/M5 and block numbers off.
Profile Gcode(std::string name, MachineKind kind) {
    Profile p;
    p.name = std::move(name);
    p.kind = kind;
    p.lineEnd = "\n";
    p.footer = {"M2"};
    return p;
}

Profile LinuxCncMill() {
    Profile p = Gcode("linuxcnc-mill", MachineKind::Mill);
    p.programFile = "OUT.ngc";
    p.header = {"{units} G90 G17 G94 G40 G49 G80", "G64 P{tolerance}"};
    p.blockLimit = kLinuxCncBlockLimit;
    p.numbers = {4, 1, true, 0};
    p.inchDecimals = 5;
    return p;
}

Profile Grbl(std::string name, MachineKind kind) {
    Profile p = Gcode(std::move(name), kind);
    p.header = {"{units} G90 G17 G94"};
    p.blockLimit = kGrblBlockLimit;
    p.numbers = {3, 1, true, kGrblDigits};
    p.maxLineLength = kGrblLongestLine;
    p.inchDecimals = 5;
    return p;
}

// std::to_chars without a precision gives the shortest text that reads back as the same double, so
// 0.1 stays "0.1" in a message; 32 characters hold the longest such text.
std::string ShortText(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string TextFieldList() {
    std::string list;
    for (const std::string_view field : kTextFields) {
        list += (list.empty() ? "{" : ", {") + std::string(field) + "}";
    }
    return list;
}

}  // namespace

std::span<const std::string_view> BuiltInProfileNames() {
    return kNames;
}

bool IsBuiltInProfile(std::string_view name) {
    for (const std::string_view known : kNames) {
        if (known == name) return true;
    }
    return false;
}

std::string_view BuiltInProfileSummary(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return kSummaries[i];
    }
    return {};
}

Profile BuiltInProfile(std::string_view name) {
    if (name == "iso") return Iso();
    if (name == "linuxcnc-mill") return LinuxCncMill();
    if (name == "grbl-mill") return Grbl("grbl-mill", MachineKind::Mill);
    if (name == "grbl-laser") {
        Profile p = Grbl("grbl-laser", MachineKind::Laser);
        p.toolOnWord = "M4";  // laser mode's dynamic power: off while the machine stands
        return p;
    }
    if (name == "grbl-plasma") return Grbl("grbl-plasma", MachineKind::Plasma);
    std::string known;
    for (const std::string_view n : kNames) known += (known.empty() ? "" : ", ") + std::string(n);
    throw Failure("there is no machine profile \"" + Printable(name) + "\" (built in: " + known +
                  "; a profile file's name ends in .toml)");
}

// The order counts: ProfileError reports the first missing or bad number in it. The table is
// static, so references to its entries may be kept for the life of the program, as the field table
// of the profile files does.
std::span<const ProfileNumber> ProfileNumbers() {
    static const ProfileNumber numbers[] = {
        {"feed", "Feed", "mm/min", &CutNumbers::feed, false},
        {"plunge_feed", "Plunge feed", "mm/min", &CutNumbers::plungeFeed, false},
        {"safe_z", "Safe Z", "mm", &CutNumbers::safeZ, false},
        {"depth", "Depth", "mm", &CutNumbers::depth, false},
        {"step_down", "Step down", "mm", &CutNumbers::stepDown, false},
        {"spindle", "Spindle speed", "rpm", &CutNumbers::spindle, false},
        {"power", "Power", "S", &CutNumbers::power, false},
        {"pierce", "Pierce delay", "s", &CutNumbers::pierce, true},
    };
    return numbers;
}

// A mill is answered by exclusion, so a number added to the table counts as used by mills unless
// it is named here.
bool UsesNumber(MachineKind kind, std::string_view key) {
    switch (kind) {
        case MachineKind::Plain:
            return key == "feed";  // the run time estimate only
        case MachineKind::Mill:
            return key != "power" && key != "pierce";
        case MachineKind::Laser:
            return key == "feed" || key == "power";
        case MachineKind::Plasma:
            return key == "feed" || key == "power" || key == "pierce";
    }
    return false;
}

// Each number needed is also one that UsesNumber reports for that kind. The other numbers a kind
// uses have a fallback in the functions at the end, such as half the feed for the plunge.
bool NeedsNumber(MachineKind kind, std::string_view key) {
    switch (kind) {
        case MachineKind::Plain:
            return false;
        case MachineKind::Mill:
            return key == "feed" || key == "depth";
        case MachineKind::Laser:
        case MachineKind::Plasma:
            return key == "feed" || key == "power";
    }
    return false;
}

// Each message starts with the key and one blank, and the profile file reader cuts off exactly
// that much, so a new message must keep this form.
std::string CheckNumber(const ProfileNumber& number, double value) {
    // A value beyond this is no setting of any machine (a feed of 10^9 mm/min, a depth of a
    // kilometre), and would only overflow the program's number format later.
    constexpr double kLargestSetting = 1e6;
    // Must come first: NaN compares false with both limits below and would pass as a good value.
    if (!std::isfinite(value)) return std::string(number.key) + " must be a number";
    // With 0, pierce passes because its entry allows zero, while feed gives "feed must be above
    // zero".
    if (value < 0 || (value == 0 && !number.allowZero)) {
        return std::string(number.key) +
               (number.allowZero ? " must not be negative" : " must be above zero");
    }
    if (value > kLargestSetting) return std::string(number.key) + " is too large";
    return {};
}

std::string_view KindName(MachineKind kind) {
    switch (kind) {
        case MachineKind::Plain:
            return "plain";
        case MachineKind::Mill:
            return "mill";
        case MachineKind::Laser:
            return "laser";
        case MachineKind::Plasma:
            return "plasma";
    }
    return "plain";
}

std::string ProfileError(const Profile& profile) {
    for (const ProfileNumber& number : ProfileNumbers()) {
        // A number that is set is checked even if this kind of machine has no use for it; one that
        // is unset is a problem only where NeedsNumber says so.
        const std::optional<double>& value = profile.cut.*number.field;
        if (value) {
            std::string problem = CheckNumber(number, *value);
            if (!problem.empty()) return "the profile " + profile.name + ": " + problem;
        } else if (NeedsNumber(profile.kind, number.key)) {
            std::string flag(number.key);
            for (char& c : flag) c = c == '_' ? '-' : c;
            std::string label(number.label);
            for (char& c : label)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return "the profile " + profile.name + " needs a " + label + " (--" + flag + ", " +
                   std::string(number.unit) + ")";
        }
    }
    for (const auto* texts : {&profile.header, &profile.footer}) {
        for (const std::string& text : *texts) {
            for (std::size_t open = text.find('{'); open != std::string::npos;
                 open = text.find('{', open + 1)) {
                const std::size_t close = text.find('}', open);
                // For "{units} G90" open is 0 and close is 6, so the five characters from 1 on
                // give "units". Without a closing brace the name runs to the end of the text and
                // the field counts as unknown.
                const std::string name = text.substr(
                    open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
                bool known = close != std::string::npos;
                bool named = false;
                for (const std::string_view field : kTextFields) named |= field == name;
                known = known && named;
                if (!known) {
                    return "the profile " + profile.name + " has no value {" + Printable(name) +
                           "} for its header or footer (" + TextFieldList() + ")";
                }
            }
        }
    }
    // The division needs the loop over the numbers to have run, as that refuses a step of zero. A
    // depth of 10 mm in steps of 0.005 mm makes 2000 passes and is refused; steps of 0.02 mm make
    // 500 and pass.
    if (profile.kind == MachineKind::Mill && profile.cut.depth && profile.cut.stepDown &&
        *profile.cut.depth / *profile.cut.stepDown > kMostPasses) {
        return "the profile " + profile.name + ": a depth of " + ShortText(*profile.cut.depth) +
               " mm in steps of " + ShortText(*profile.cut.stepDown) + " mm is more than " +
               std::to_string(kMostPasses) + " passes";
    }
    if (profile.inch && profile.inchWord.empty()) {
        return "the profile " + profile.name + " writes millimetres only";
    }
    // The negated comparison refuses NaN as well as zero and below.
    if (profile.arcs == ArcStyle::Segments && !(profile.arcTolerance > 0)) {
        return "the profile " + profile.name + ": arc_tolerance must be above zero";
    }
    if (profile.numbers.decimals < 0 || profile.numbers.decimals > kMostDecimals ||
        profile.inchDecimals < 0 || profile.inchDecimals > kMostDecimals) {
        return "the profile " + profile.name + ": decimals must be from 0 to " +
               std::to_string(kMostDecimals);
    }
    if (profile.blockNumbers && (profile.blockStep < 1 || profile.blockStart < 0 ||
                                 profile.blockStart > profile.blockLimit)) {
        return "the profile " + profile.name +
               ": block numbers need a step above zero and a start from 0 to the limit";
    }
    return {};
}

// A feed of 600 gives a plunge of 300 unless one is set; with neither set the result is 0.
double PlungeFeedOf(const Profile& profile) {
    return profile.cut.plungeFeed ? *profile.cut.plungeFeed : profile.cut.feed.value_or(0) / 2;
}
double SafeZOf(const Profile& profile) {
    return profile.cut.safeZ.value_or(kDefaultSafeZ);
}
// A step as large as the depth or larger means a single pass: depth 3 with step 5 gives 3, while
// depth 6 with step 2 gives 2. Without a depth the result is 0, whatever the step.
double StepDownOf(const Profile& profile) {
    const double depth = profile.cut.depth.value_or(0);
    return profile.cut.stepDown && *profile.cut.stepDown < depth ? *profile.cut.stepDown : depth;
}
double SpindleOf(const Profile& profile) {
    return profile.cut.spindle.value_or(kDefaultSpindle);
}
// A pierce that is set wins for any kind, even when it is 0; the kind only picks the default.
double PierceOf(const Profile& profile) {
    if (profile.cut.pierce) return *profile.cut.pierce;
    return profile.kind == MachineKind::Plasma ? kDefaultPierce : 0;
}

}  // namespace orvalia::cam

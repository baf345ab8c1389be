/*
 * Reads a G-code program line by line and simulates just enough controller state to judge it. Each
 * line is stripped of blanks and comments, split into letter-and-number words, then checked for
 * modal conflicts and for whether its move makes sense. Three things carry over from block to
 * block: the current position, the active motion word and whether a feed rate has been given, so
 * lines must be checked in program order. A problem is recorded and checking goes on, so one call
 * can report several problems, even for one line.
 */
#pragma once

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// grbl 1.1's rules for a program, as its parser applies them block by block: what it accepts
// and what it would cut short or refuse. Returns the problems, "line N: ...", empty when none.
namespace orvalia::testing::grbl {

// grbl's line buffer holds 80 characters with its terminator.
inline constexpr std::size_t kLongestLine = 79;
// Its number reader keeps eight digits and drops the rest.
inline constexpr int kMostDigits = 8;
inline constexpr long kLargestLineNumber = 9999999;
// It refuses an arc whose end is off its circle by more than 0.005 mm and 0.1 % of the radius.
inline constexpr double kArcRadiusError = 0.005;
inline constexpr double kArcRadiusRatio = 0.001;

struct Word {
    char letter;
    // The text as written, sign included, because group lookup compares spelling rather than
    // value.
    std::string number;
    double value;
};

// The modal group of a G or M word, or empty when grbl does not know the word.
inline std::string GroupOf(char letter, const std::string& n) {
    // Matching is by exact text once leading zeros are dropped: "01" finds "1" and "038.2" finds
    // "38.2", but "1.0" and "+1" are unknown.
    static const std::vector<std::pair<std::string, std::set<std::string>>> g = {
        {"motion", {"0", "1", "2", "3", "38.2", "38.3", "38.4", "38.5", "80"}},
        {"non-modal", {"4", "10", "28", "28.1", "30", "30.1", "53", "92", "92.1"}},
        {"plane", {"17", "18", "19"}},
        {"distance", {"90", "91"}},
        {"arc distance", {"91.1"}},
        {"feed mode", {"93", "94"}},
        {"units", {"20", "21"}},
        {"cutter", {"40"}},
        {"tool length", {"43.1", "49"}},
        {"coordinates", {"54", "55", "56", "57", "58", "59"}},
        {"control", {"61"}},
    };
    static const std::vector<std::pair<std::string, std::set<std::string>>> m = {
        {"stopping", {"0", "1", "2", "30"}},
        {"spindle", {"3", "4", "5"}},
        {"coolant", {"7", "8", "9"}},
        {"override", {"56"}},
    };
    // grbl reads G00 as G0: the number, not its text, names the word.
    std::string plain = n;
    while (plain.size() > 1 && plain[0] == '0' && plain[1] != '.') plain.erase(0, 1);
    // Any letter other than G is looked up in the M table, so callers must pass only G or M.
    for (const auto& [name, words] : letter == 'G' ? g : m) {
        if (words.count(plain)) return name;
    }
    return {};
}

inline std::vector<std::string> Check(std::string_view program) {
    std::vector<std::string> problems;
    bool feedSet = false;
    // The position starts at the origin and the motion as G0, so a first block of "X5" counts as a
    // rapid move and needs no feed.
    double at[3] = {0, 0, 0};
    std::string motion = "0";
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // A final newline does not produce an extra empty line, and an empty program has no lines to
    // check.
    while (start < program.size()) {
        std::size_t end = program.find('\n', start);
        if (end == std::string_view::npos) end = program.size();
        std::string_view raw = program.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        auto problem = [&](const std::string& what) {
            problems.push_back("line " + std::to_string(lineNumber) + ": " + what);
        };
        // What the parser keeps: no blanks, no comments, upper case.
        std::string kept;
        // Reset for each line, so a comment left open ends with its line and the next line is read
        // as code.
        bool inComment = false;
        for (const char c : raw) {
            if (inComment) {
                if (c == ')') inComment = false;
                continue;
            }
            // A semicolon inside parentheses is comment text and does not end the line. A stray
            // ")" outside a comment is kept, and fails below as a word without a letter.
            if (c == '(') {
                inComment = true;
            } else if (c == ';') {
                break;
            } else if (c != ' ' && c != '\t') {
                kept += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (inComment) problem("a comment is not closed");
        // Measured after stripping, so blanks and comments do not count towards the limit.
        if (kept.size() > kLongestLine) problem("longer than 79 characters");
        std::vector<Word> words;
        for (std::size_t i = 0; i < kept.size();) {
            const char letter = kept[i++];
            if (letter < 'A' || letter > 'Z') {
                problem(std::string("a word must start with a letter: ") + letter);
                break;
            }
            const std::size_t from = i;
            if (i < kept.size() && (kept[i] == '-' || kept[i] == '+')) ++i;
            int digits = 0;
            bool point = false;
            while (i < kept.size() && (std::isdigit(static_cast<unsigned char>(kept[i])) ||
                                       (kept[i] == '.' && !point))) {
                if (kept[i] == '.')
                    point = true;
                else
                    ++digits;
                ++i;
            }
            const std::string number = kept.substr(from, i - from);
            // A sign or point alone is not a number. Reading stops here, but the words already
            // collected from the line are still checked.
            if (digits == 0) {
                problem(std::string("the word ") + letter + " has no number");
                break;
            }
            // Sign and point are not counted but leading zeros are: "-12345.678" has eight digits
            // and passes, "012345.678" has nine.
            if (digits > kMostDigits)
                problem("more than 8 digits in " + std::string(1, letter) + number);
            words.push_back({letter, number, std::strtod(number.c_str(), nullptr)});
        }
        std::set<std::string> groups;
        std::set<char> letters;
        std::string blockMotion;
        bool axes = false, hasIJ = false, hasP = false;
        // An axis the block does not name keeps its current coordinate.
        double target[3] = {at[0], at[1], at[2]};
        double ij[2] = {0, 0};
        for (const Word& w : words) {
            if (w.letter == 'G' || w.letter == 'M') {
                const std::string group = GroupOf(w.letter, w.number);
                if (group.empty()) {
                    problem(std::string("grbl does not know ") + w.letter + w.number);
                    continue;
                }
                // The set lives for one block: "G0 G1" clashes within motion, while "G90 G91.1"
                // passes because the two belong to different groups.
                if (!groups.insert(std::string(1, w.letter) + group).second) {
                    problem("two words of the " + group + " group");
                }
                if (group == "motion")
                    blockMotion = GroupOf('G', w.number) == "motion" ? w.number : "";
                // Compared by value so that "04" is recognised too. G4 is not in the motion group,
                // so it needs its own mark here.
                if (w.letter == 'G' && std::strtod(w.number.c_str(), nullptr) == 4)
                    blockMotion = "4";
                continue;
            }
            if (std::string_view("FIJKLNPRSTXYZ").find(w.letter) == std::string_view::npos) {
                problem(std::string("grbl does not know the word ") + w.letter);
                continue;
            }
            if (!letters.insert(w.letter).second)
                problem(std::string("the word ") + w.letter + " twice");
            switch (w.letter) {
                case 'X':
                    target[0] = w.value;
                    axes = true;
                    break;
                case 'Y':
                    target[1] = w.value;
                    axes = true;
                    break;
                case 'Z':
                    target[2] = w.value;
                    axes = true;
                    break;
                case 'I':
                    ij[0] = w.value;
                    hasIJ = true;
                    break;
                case 'J':
                    ij[1] = w.value;
                    hasIJ = true;
                    break;
                case 'F':
                    // F0 neither counts as a feed rate nor cancels an earlier one.
                    if (w.value > 0) feedSet = true;
                    break;
                case 'P':
                    hasP = true;
                    break;
                case 'N':
                    if (w.value < 1 || w.value > kLargestLineNumber)
                        problem("N beyond 1 to 9,999,999");
                    break;
                default:
                    break;
            }
        }
        // A dwell leaves both the active motion and the position alone: after "G1 X1 F100" and "G4
        // P1", a bare "X2" is still a G1 move.
        if (blockMotion == "4") {
            if (!hasP) problem("G4 without P");
            continue;
        }
        if (!blockMotion.empty()) {
            while (blockMotion.size() > 1 && blockMotion[0] == '0') blockMotion.erase(0, 1);
            motion = blockMotion;
        }
        // G0 and G1 without a target do nothing; an arc needs one in the plane.
        if (!axes) {
            // Tests this block's own word, not the active motion, so a block holding only F or M
            // words is fine while an arc is active.
            if (blockMotion == "2" || blockMotion == "3") problem("an arc without a target");
            continue;
        }
        // All words have been read by now, so an F later in the same block still counts.
        if ((motion == "1" || motion == "2" || motion == "3") && !feedSet) {
            problem("a feed move before any feed rate");
        }
        if (motion == "2" || motion == "3") {
            if (!hasIJ) problem("an arc without I or J");
            const double cx = at[0] + ij[0], cy = at[1] + ij[1];
            const double r1 = std::hypot(at[0] - cx, at[1] - cy);
            const double r2 = std::hypot(target[0] - cx, target[1] - cy);
            // The error must exceed both limits. With a radius of 100, an end off by 0.05 passes,
            // being under 0.1; with a radius of 1, one off by 0.004 passes, being under 0.005. The
            // two limits meet at a radius of 5.
            if (std::fabs(r1 - r2) > kArcRadiusError && std::fabs(r1 - r2) > kArcRadiusRatio * r1) {
                problem("an arc whose end is off its circle");
            }
            if (target[0] == at[0] && target[1] == at[1])
                problem("an arc that ends where it starts");
        }
        // The position advances even after a problem, so the next block is judged from where this
        // one was meant to end.
        for (int k = 0; k < 3; ++k) at[k] = target[k];
    }
    return problems;
}

}  // namespace orvalia::testing::grbl

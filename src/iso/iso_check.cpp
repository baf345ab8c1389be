/*
 * Checks a finished program in one walk from its first line to its last and stops at the first
 * problem. Each line passes through the same steps: its line end, the forbidden texts, the block
 * number, and then the block itself as a header, the end block or a move. Between lines the walk
 * carries the tool's position, because an arc block gives its centre relative to the point where
 * the previous move ended. The order of the steps decides which message a line with several faults
 * gets.
 */
#include "iso/iso_check.h"

#include "platform/failure.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvalia {

namespace {

// These begin with a blank because they are compared with what remains of a line once its block
// number is cut off.
constexpr std::string_view kFirstHeader = " G90; # absolute coordinates ";
constexpr std::string_view kSecondHeader = " G71; # metric programming unit ";
constexpr std::string_view kEndBlock = " M02; # program end ";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Text for a message: cut short, control bytes shown as \xNN.
std::string Quote(std::string_view text) {
    return "\"" + Printable(text, 60) + "\"";
}

std::string Number(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}

// "N" and the block number as the writer gives it: at least five digits, zero-padded.
std::string BlockNumberText(std::int64_t number) {
    std::string digits = std::to_string(number);
    // Padding stops at five digits: 42 gives N00042, while 100000 gives N100000.
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    return "N" + digits;
}

// Where a word would be forbidden: "nan", "inf" in any case, or a ",". Returns what was found.
std::optional<std::string_view> ForbiddenText(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ',') return ",";
        // The last two characters of a line cannot begin a three-letter word, so they are tested
        // for a comma only.
        if (i + 3 <= line.size()) {
            const char a = Lower(line[i]), b = Lower(line[i + 1]), c = Lower(line[i + 2]);
            if (a == 'n' && b == 'a' && c == 'n') return "nan";
            if (a == 'i' && b == 'n' && c == 'f') return "inf";
        }
    }
    return std::nullopt;
}

// Reads one coordinate at `rest`: an optional "-", at least four digits (more only without a
// leading zero), ".", exactly three digits.
std::optional<double> ReadCoordinate(std::string_view& rest) {
    // `rest` moves past the number only on success; on failure it is left as it was.
    std::size_t i = 0;
    if (i < rest.size() && rest[i] == '-') ++i;
    const std::size_t digitsFrom = i;
    while (i < rest.size() && IsDigit(rest[i])) ++i;
    const std::size_t integerDigits = i - digitsFrom;
    if (integerDigits < 4) return std::nullopt;
    // So 0012.500 and 12345.678 pass, but 00012.500 does not.
    if (integerDigits > 4 && rest[digitsFrom] == '0') return std::nullopt;
    if (i >= rest.size() || rest[i] != '.') return std::nullopt;
    ++i;
    for (int k = 0; k < 3; ++k, ++i) {
        if (i >= rest.size() || !IsDigit(rest[i])) return std::nullopt;
    }
    if (i < rest.size() && IsDigit(rest[i])) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + i, value);
    if (result.ec != std::errc() || result.ptr != rest.data() + i) return std::nullopt;
    rest.remove_prefix(i);
    return value;
}

// i and j are offsets from the arc's start point and stay 0 for a straight move.
struct Move {
    bool arc = false;
    bool clockwise = false;
    double x = 0, y = 0, i = 0, j = 0;
};

// Parses the text of an entity block after its number, or says what is wrong with it.
std::optional<std::string> ParseMove(std::string_view text, Move& move) {
    std::string_view rest = text;
    constexpr std::string_view kWords[] = {" G00 ", " G01 ", " G02 ", " G03 "};
    int word = -1;
    for (int k = 0; k < 4; ++k) {
        // substr shortens its count at the end of the text, so a block shorter than the G word
        // simply does not match.
        if (rest.substr(0, kWords[k].size()) == kWords[k]) word = k;
    }
    if (word < 0) {
        return "a block the ISO pass does not write: " + Quote(text) +
               " (expected G00, G01, G02 or G03, or the end block)";
    }
    rest.remove_prefix(kWords[word].size());
    move.arc = word >= 2;
    move.clockwise = word == 2;

    // Consumes one address letter and its value from the front of `rest`, so the calls below must
    // follow the order of the words in the block. The letter includes the blank before it, except
    // for X, whose blank already belongs to the G word.
    auto address = [&](std::string_view letter, double& into) -> std::optional<std::string> {
        if (rest.substr(0, letter.size()) != letter) {
            return "expected " + Quote(letter) + " at " + Quote(rest) + " in " + Quote(text);
        }
        rest.remove_prefix(letter.size());
        const std::optional<double> value = ReadCoordinate(rest);
        if (!value) {
            // Takes the last character only, so that the message names Y rather than a blank and
            // Y.
            return "the " + std::string(letter.substr(letter.size() - 1)) +
                   " value is not of the form 0000.000 in " + Quote(text);
        }
        into = *value;
        return std::nullopt;
    };
    if (auto problem = address("X", move.x)) return problem;
    if (auto problem = address(" Y", move.y)) return problem;
    if (move.arc) {
        if (auto problem = address(" I", move.i)) return problem;
        if (auto problem = address(" J", move.j)) return problem;
    }
    const std::string_view ending = move.arc ? "; " : ";";
    if (rest != ending) {
        return "the block must end in " + Quote(ending) + " right after its last value, not " +
               Quote(rest);
    }
    return std::nullopt;
}

}  // namespace

std::optional<IsoProblem> CheckIsoProgram(std::string_view program) {
    if (program.empty()) return IsoProblem{1, "the program is empty"};

    std::int64_t line = 0;  // 1-based number of the line being checked
    bool ended = false;     // the end block has been read
    bool known = false;     // the tool's position is known (a G00 or G01 came before)
    double atX = 0, atY = 0;
    std::size_t from = 0;
    while (from < program.size()) {
        ++line;
        const std::size_t stop = program.find_first_of("\r\n", from);
        if (stop == std::string_view::npos) {
            return IsoProblem{line, "the last line has no CR LF line end"};
        }
        // The search stops at whichever line-end byte comes first, so a line feed found here has
        // no carriage return before it.
        if (program[stop] == '\n') return IsoProblem{line, "a line feed without a carriage return"};
        if (stop + 1 >= program.size() || program[stop + 1] != '\n') {
            return IsoProblem{line, "a carriage return without a line feed"};
        }
        const std::string_view text = program.substr(from, stop - from);
        from = stop + 2;

        if (ended) return IsoProblem{line, "a block after the end block: " + Quote(text)};
        if (const auto word = ForbiddenText(text)) {
            return IsoProblem{line, "\"" + std::string(*word) + "\" in " + Quote(text)};
        }

        // The block number: line k carries number k - 1.
        const std::string due = BlockNumberText(line - 1);
        if (text.substr(0, due.size()) != due ||
            (text.size() > due.size() && IsDigit(text[due.size()]))) {
            // n counts the N and the digits after it; 1 or less means there is no number to quote,
            // only a lone N or nothing.
            std::size_t n = text.empty() || text[0] != 'N' ? 0 : 1;
            while (n < text.size() && IsDigit(text[n])) ++n;
            if (n <= 1) return IsoProblem{line, "no block number at the start of " + Quote(text)};
            return IsoProblem{line, "block number " + std::string(text.substr(0, n)) + " where " +
                                        due + " was due"};
        }
        const std::string_view block = text.substr(due.size());

        if (line == 1) {
            if (block != kFirstHeader) {
                return IsoProblem{line, "the first block must be " + Quote(kFirstHeader) +
                                            ", not " + Quote(block)};
            }
            continue;
        }
        if (line == 2) {
            if (block != kSecondHeader) {
                return IsoProblem{line, "the second block must be " + Quote(kSecondHeader) +
                                            ", not " + Quote(block)};
            }
            continue;
        }
        if (block == kEndBlock) {
            ended = true;
            continue;
        }

        Move move;
        if (auto problem = ParseMove(block, move)) return IsoProblem{line, *problem};
        if (move.arc) {
            if (!known) {
                return IsoProblem{line,
                                  "an arc block without a start point: no G00 or G01 came "
                                  "before it"};
            }
            // From (10, 0) with I -10 and J 0 the centre is (0, 0); an end point of (0, 10) then
            // gives 10 for both radii.
            const double cx = atX + move.i;
            const double cy = atY + move.j;
            const double toStart = std::hypot(move.i, move.j);
            const double toEnd = std::hypot(move.x - cx, move.y - cy);
            // The relative part of the tolerance follows the largest value involved, since
            // rounding errors of doubles grow with it.
            const double size = std::max(
                {std::fabs(atX), std::fabs(atY), std::fabs(move.x), std::fabs(move.y), toStart});
            const double tolerance = kArcRadiusTolerance + kArcRelativeTolerance * size;
            // Written as a negated comparison so that a NaN, such as the difference of two
            // infinite radii, counts as a problem.
            if (!(std::fabs(toStart - toEnd) <= tolerance)) {
                return IsoProblem{line, "the arc's centre (" + Number(cx) + ", " + Number(cy) +
                                            ") lies " + Number(toStart) + " from its start (" +
                                            Number(atX) + ", " + Number(atY) + ") but " +
                                            Number(toEnd) + " from its end"};
            }
        }
        // An arc gets this far only when the position was already known, so it is a G00 or G01
        // that first sets this. The end point of any move is the start of the next.
        known = true;
        atX = move.x;
        atY = move.y;
    }
    if (line < 2) return IsoProblem{line, "the program ends before its second header block"};
    // Here the input ended cleanly after a complete line, so only the absence of the end block can
    // show that the program was cut short.
    if (!ended)
        return IsoProblem{line, "the program ends without the end block " + Quote(kEndBlock)};
    return std::nullopt;
}

}  // namespace orvalia

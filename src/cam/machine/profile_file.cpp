/*
 * Turns TOML text into machine profiles and back, and makes the profile a user's choice stands
 * for. Both directions run through one table, built by Fields, that pairs each key with a function
 * that reads it and one that writes it, so a field added there is at once read and written.
 * Reading starts from the built-in profile named by "base" and lets each other key override one
 * value; the numbers of a ProfileChoice go on last. Values are checked here one at a time, while
 * rules between fields are left to ProfileError, which the caller has to ask.
 */
#include "cam/machine/profile_file.h"

#include <toml++/toml.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

// A profile is a few hundred bytes; a file far beyond that is not one, and is not read whole.
constexpr std::size_t kLargestProfileFile = 1 << 20;
// Blocks of header or footer text, and the words of a profile, stay within this.
constexpr std::size_t kLargestText = 200;
// Counted for each array apart: a header and a footer may hold 100 blocks each.
constexpr std::size_t kMostTextBlocks = 100;

// The problem with one value, or empty.
using Reader = std::function<std::string(Profile&, const toml::node&)>;
using Writer = std::function<void(const Profile&, std::string&)>;

// A reader changes the profile only when it succeeds. Otherwise it returns the end of a sentence,
// "must be ...", which ProfileFromToml puts after the quoted key. The key is a view, so it has to
// point to text that outlives the table: a literal or a key of ProfileNumbers.
struct Field {
    std::string_view key;
    Reader read;
    Writer write;
};

// Writes a TOML basic string. Quotes, backslashes and control characters are escaped, because TOML
// does not allow them bare there; other bytes, UTF-8 included, go out as they are.
void PutString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A whole value comes out without a point, 600 as "600", which TOML reads as an integer. That
// still reads back, because RealOf accepts integers too.
void PutReal(std::string& out, double value) {
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// A text written into the program: printable, on one line, of a sensible length.
std::string CheckText(std::string_view text) {
    // The size is in bytes, so a letter that takes two bytes in UTF-8 counts twice. A text of
    // exactly 200 bytes passes.
    if (text.size() > kLargestText)
        return "must be at most " + std::to_string(kLargestText) + " characters";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "must not hold control characters";
    }
    return {};
}

// The member pointer is captured by value, so the functions stay valid after this one returns.
// mayBeEmpty is false for names and for the motion words, while a tool or dwell word may be empty.
Field Text(std::string_view key, std::string Profile::*member, bool mayBeEmpty = true) {
    return {key,
            [member, mayBeEmpty](Profile& p, const toml::node& node) -> std::string {
                const auto value = node.value<std::string>();
                if (!node.is_string() || !value) return "must be a string";
                if (!mayBeEmpty && value->empty()) return "must not be empty";
                std::string problem = CheckText(*value);
                if (!problem.empty()) return problem;
                p.*member = *value;
                return {};
            },
            [member](const Profile& p, std::string& out) { PutString(out, p.*member); }};
}

Field Texts(std::string_view key, std::vector<std::string> Profile::*member) {
    return {key,
            [member](Profile& p, const toml::node& node) -> std::string {
                const toml::array* array = node.as_array();
                if (!array) return "must be an array of strings";
                if (array->size() > kMostTextBlocks) {
                    return "must have at most " + std::to_string(kMostTextBlocks) + " blocks";
                }
                // The blocks are gathered aside first, so a bad item leaves the profile's own
                // blocks untouched. A good array replaces the base's blocks rather than adding to
                // them, and an empty one removes them.
                std::vector<std::string> texts;
                for (const toml::node& item : *array) {
                    if (!item.is_string()) return "must be an array of strings";
                    std::string text = *item.value<std::string>();
                    std::string problem = CheckText(text);
                    if (!problem.empty()) return problem;
                    texts.push_back(std::move(text));
                }
                p.*member = std::move(texts);
                return {};
            },
            [member](const Profile& p, std::string& out) {
                out += '[';
                for (std::size_t i = 0; i < (p.*member).size(); ++i) {
                    if (i) out += ", ";
                    PutString(out, (p.*member)[i]);
                }
                out += ']';
            }};
}

Field Flag(std::string_view key, bool Profile::*member) {
    return {key,
            [member](Profile& p, const toml::node& node) -> std::string {
                // The type must match: 1 or "true" in quotes is refused.
                if (!node.is_boolean()) return "must be true or false";
                p.*member = *node.value<bool>();
                return {};
            },
            [member](const Profile& p, std::string& out) { out += p.*member ? "true" : "false"; }};
}

// The cast to Int is unchecked, so least and most must lie within Int's range. A block_step of 0
// is answered with "must be from 1 to 1000", both ends being allowed.
template <class Int>
Field Integer(std::string_view key, Int Profile::*member, std::int64_t least, std::int64_t most) {
    return {key,
            [member, least, most](Profile& p, const toml::node& node) -> std::string {
                if (!node.is_integer()) return "must be a whole number";
                const std::int64_t value = *node.value<std::int64_t>();
                if (value < least || value > most) {
                    return "must be from " + std::to_string(least) + " to " + std::to_string(most);
                }
                p.*member = static_cast<Int>(value);
                return {};
            },
            [member](const Profile& p, std::string& out) { out += std::to_string(p.*member); }};
}

// The same for the number format, which sits inside the profile and is reached through p.numbers.
// The type of the member pointer picks the overload, so calls for both look alike in Fields.
Field Integer(std::string_view key, int NumberFormat::*member, std::int64_t least,
              std::int64_t most) {
    return {
        key,
        [member, least, most](Profile& p, const toml::node& node) -> std::string {
            if (!node.is_integer()) return "must be a whole number";
            const std::int64_t value = *node.value<std::int64_t>();
            if (value < least || value > most) {
                return "must be from " + std::to_string(least) + " to " + std::to_string(most);
            }
            p.numbers.*member = static_cast<int>(value);
            return {};
        },
        [member](const Profile& p, std::string& out) { out += std::to_string(p.numbers.*member); }};
}

// Accepts integers as well as floats, so feed = 600 and feed = 600.0 mean the same. TOML's nan and
// inf are floats and get through here; each caller's range check has to refuse them.
std::optional<double> RealOf(const toml::node& node) {
    if (!node.is_number()) return std::nullopt;
    return node.value<double>();
}

Field Tolerance(std::string_view key, double Profile::*member) {
    return {key,
            [member](Profile& p, const toml::node& node) -> std::string {
                const std::optional<double> value = RealOf(node);
                if (!value) return "must be a number";
                // Below a micrometre a chord or blend is no longer a tolerance a machine has.
                if (!(*value >= 1e-4 && *value <= 100)) return "must be from 0.0001 to 100 (mm)";
                p.*member = *value;
                return {};
            },
            [member](const Profile& p, std::string& out) { PutReal(out, p.*member); }};
}

// The entry is captured by reference, so it must live as long as the field table; those of
// ProfileNumbers are static. The writer dereferences the optional, so it may only be called for a
// number that is set, which ProfileToToml makes sure of.
Field Number(const ProfileNumber& number) {
    return {
        number.key,
        [&number](Profile& p, const toml::node& node) -> std::string {
            const std::optional<double> value = RealOf(node);
            if (!value) return "must be a number";
            std::string problem = CheckNumber(number, *value);
            // Cuts the key and the blank after it from CheckNumber's message, as the caller adds
            // the key itself: "feed must be above zero" loses 4 + 1 characters and becomes "must
            // be above zero".
            if (!problem.empty()) return problem.substr(number.key.size() + 1);
            p.cut.*number.field = *value;
            return {};
        },
        [&number](const Profile& p, std::string& out) { PutReal(out, *(p.cut.*number.field)); }};
}

// The array of names is captured by reference and so needs static storage, as kKinds and its
// neighbours have.
template <class Enum, std::size_t N>
Field Choice(std::string_view key, Enum Profile::*member,
             const std::pair<std::string_view, Enum> (&names)[N]) {
    return {key,
            [member, &names](Profile& p, const toml::node& node) -> std::string {
                // Collected during the search and used only when nothing matched, by which time
                // the loop has passed every name: "must be one of "ij", "segments"" for the arcs.
                std::string all;
                for (const auto& [name, value] : names) {
                    all += (all.empty() ? "\"" : ", \"") + std::string(name) + "\"";
                    if (node.is_string() && *node.value<std::string>() == name) {
                        p.*member = value;
                        return {};
                    }
                }
                return "must be one of " + all;
            },
            [member, &names](const Profile& p, std::string& out) {
                // Looks the name up by value. A value without a row would write nothing after the
                // equals sign, and the text would no longer parse, so a new enum value needs its
                // row in the table as well.
                for (const auto& [name, value] : names) {
                    if (p.*member == value) PutString(out, name);
                }
            }};
}

constexpr std::pair<std::string_view, MachineKind> kKinds[] = {{"plain", MachineKind::Plain},
                                                               {"mill", MachineKind::Mill},
                                                               {"laser", MachineKind::Laser},
                                                               {"plasma", MachineKind::Plasma}};
constexpr std::pair<std::string_view, CommentStyle> kComments[] = {
    {"none", CommentStyle::None},
    {"parentheses", CommentStyle::Parentheses},
    {"semicolon", CommentStyle::Semicolon}};
constexpr std::pair<std::string_view, ArcStyle> kArcs[] = {{"ij", ArcStyle::CentreIJ},
                                                           {"segments", ArcStyle::Segments}};

// A field of its own because the line end is set by name: the characters themselves are control
// characters, which CheckText refuses. The writer finds the name by exact comparison, so lineEnd
// has to be one of these three texts.
Field LineEnd() {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}};
    return {"line_end",
            [](Profile& p, const toml::node& node) -> std::string {
                for (const auto& [name, end] : names) {
                    if (node.is_string() && *node.value<std::string>() == name) {
                        p.lineEnd = end;
                        return {};
                    }
                }
                return "must be one of \"crlf\", \"lf\", \"cr\"";
            },
            [](const Profile& p, std::string& out) {
                for (const auto& [name, end] : names) {
                    if (p.lineEnd == end) PutString(out, name);
                }
            }};
}

// Built once, on the first call, and shared from then on. The order here is the order of the lines
// ProfileToToml writes; reading goes by key and does not depend on it. "base" is not in the table,
// since it picks the starting profile instead of setting a member.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = [] {
        // Block numbers a controller reads are 32-bit at most.
        constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int32_t>::max() - 1;
        std::vector<Field> f = {
            Text("name", &Profile::name, false),
            Text("program_file", &Profile::programFile, false),
            Choice("kind", &Profile::kind, kKinds),
            Texts("header", &Profile::header),
            Texts("footer", &Profile::footer),
            LineEnd(),
            Flag("block_numbers", &Profile::blockNumbers),
            Integer("block_start", &Profile::blockStart, 0, kLargestNumber),
            Integer("block_step", &Profile::blockStep, 1, 1000),
            Integer("block_digits", &Profile::blockDigits, 0, 10),
            Integer("block_limit", &Profile::blockLimit, 1, kLargestNumber),
            Text("word_separator", &Profile::wordSeparator),
            Text("block_end", &Profile::blockEnd),
            Text("arc_block_end", &Profile::arcBlockEnd),
            Integer("decimals", &NumberFormat::decimals, 0, kMostDecimals),
            Integer("integer_digits", &NumberFormat::integerDigits, 1, 10),
            {"trim_zeros",
             [](Profile& p, const toml::node& node) -> std::string {
                 if (!node.is_boolean()) return "must be true or false";
                 p.numbers.trimZeros = *node.value<bool>();
                 return {};
             },
             [](const Profile& p, std::string& out) {
                 out += p.numbers.trimZeros ? "true" : "false";
             }},
            Integer("max_digits", &NumberFormat::maxDigits, 0, 30),
            Integer("inch_decimals", &Profile::inchDecimals, 0, kMostDecimals),
            Integer("max_line_length", &Profile::maxLineLength, 0, 100000),
            Choice("comments", &Profile::comments, kComments),
            Text("rapid_word", &Profile::rapidWord, false),
            Text("feed_word", &Profile::feedWord, false),
            Text("cw_arc_word", &Profile::cwArcWord, false),
            Text("ccw_arc_word", &Profile::ccwArcWord, false),
            Text("dwell_word", &Profile::dwellWord),
            Text("tool_on", &Profile::toolOnWord),
            Text("tool_off", &Profile::toolOffWord),
            Text("metric_word", &Profile::metricWord),
            Text("inch_word", &Profile::inchWord),
            Choice("arcs", &Profile::arcs, kArcs),
            Tolerance("arc_tolerance", &Profile::arcTolerance),
            Tolerance("path_tolerance", &Profile::pathTolerance),
            Flag("inch", &Profile::inch),
        };
        for (const ProfileNumber& number : ProfileNumbers()) f.push_back(Number(number));
        // Not part of ProfileNumbers: it is a plain member with a default rather than an optional
        // cut number, so ProfileToToml writes it every time.
        f.push_back({"rapid_feed",
                     [](Profile& p, const toml::node& node) -> std::string {
                         const std::optional<double> value = RealOf(node);
                         if (!value) return "must be a number";
                         if (!(*value > 0 && *value <= 1e6)) return "must be above zero";
                         p.rapidFeed = *value;
                         return {};
                     },
                     [](const Profile& p, std::string& out) { PutReal(out, p.rapidFeed); }});
        return f;
    }();
    return fields;
}

// The choice is mostly for the reader of the file, as the fields written after it override the
// base's values. The view may point into profile.name, so it must not outlive the profile.
std::string_view BaseFor(const Profile& profile) {
    if (IsBuiltInProfile(profile.name)) return profile.name;
    switch (profile.kind) {
        case MachineKind::Plain:
            return "iso";
        case MachineKind::Mill:
            return "linuxcnc-mill";
        case MachineKind::Laser:
            return "grbl-laser";
        case MachineKind::Plasma:
            return "grbl-plasma";
    }
    return "iso";
}

// "shop/router.toml" gives "router". The size test keeps a file called just ".toml" from ending up
// with an empty name.
std::string StemOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() > 5 && NamesProfileFile(name)) name.remove_suffix(5);
    return std::string(name);
}

// Being noreturn, it lets ProfileFromToml go on after a check as if the value were good, for
// instance dereferencing base.
[[noreturn]] void Fail(std::string_view fileName, std::uint32_t line, const std::string& what) {
    throw Failure(std::string(fileName) + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

Profile ProfileFromToml(std::string_view text, std::string_view fileName) {
    toml::table table;
    try {
        table = toml::parse(text, fileName);
    } catch (const toml::parse_error& error) {
        // Turned into a Failure so that bad syntax reaches the caller in the same form, file:line:
        // problem, as a bad field.
        Fail(fileName, error.source().begin.line, std::string(error.description()));
    }
    // Looked up before the other keys, wherever it stands in the file, because they override the
    // profile it names.
    const toml::node* base = table.get("base");
    if (!base) {
        Fail(
            fileName,
            1, "the field \"base\" is missing: the built-in profile to start from (" + [] {
                std::string names;
                for (const std::string_view n : BuiltInProfileNames()) {
                    names += (names.empty() ? "" : ", ") + std::string(n);
                }
                return names;
            }() + ")");
    }
    if (!base->is_string() || !IsBuiltInProfile(*base->value<std::string>())) {
        Fail(fileName, base->source().begin.line,
             "the field \"base\" must name a built-in profile");
    }
    Profile profile = BuiltInProfile(*base->value<std::string>());
    // Only a default: a "name" field in the file replaces it in the loop below.
    profile.name = StemOf(fileName);

    // The problem on the first line that has one, whatever order the table keeps its keys in.
    std::uint32_t firstLine = 0;
    std::string firstProblem;
    auto note = [&](std::uint32_t line, std::string problem) {
        if (firstProblem.empty() || line < firstLine) {
            firstLine = line;
            firstProblem = std::move(problem);
        }
    };
    for (const auto& [key, node] : table) {
        if (key.str() == "base") continue;
        const std::uint32_t line = key.source().begin.line;
        const Field* field = nullptr;
        for (const Field& f : Fields()) {
            if (f.key == key.str()) field = &f;
        }
        if (!field) {
            note(line, "there is no field \"" + Printable(key.str()) + "\" in a machine profile");
            continue;
        }
        // A bad field does not end the loop, since a key visited later may stand on an earlier
        // line. The half-changed profile never gets out, because Fail throws once the loop is
        // done.
        std::string problem = field->read(profile, node);
        if (!problem.empty())
            note(line, "the field \"" + std::string(field->key) + "\" " + problem);
    }
    if (!firstProblem.empty()) Fail(fileName, firstLine, firstProblem);
    return profile;
}

Profile LoadProfileFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot open the profile \"" + path + "\"");
    // One byte more than the limit: if that byte gets filled the file is too large, while a file
    // of exactly 1 MiB still passes. No more than this is ever read.
    std::string text(kLargestProfileFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eof and fail, which is the normal case here, so only bad
    // counts as an error. gcount then tells how much of the buffer is the file.
    if (in.bad()) throw Failure("cannot read the profile \"" + path + "\"");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestProfileFile) {
        throw Failure("the profile \"" + path + "\" is larger than a profile can be (1 MiB)");
    }
    // The path serves twice: it starts each message, and its stem is the profile's default name.
    return ProfileFromToml(text, path);
}

std::string ProfileToToml(const Profile& profile) {
    std::string out = "# A machine profile: a built-in one with every field as below.\nbase = ";
    PutString(out, BaseFor(profile));
    out += '\n';
    for (const Field& field : Fields()) {
        // Finds out whether the field is one of the optional cut numbers. TOML has no null, so an
        // unset number can only be left out, and its writer must not run.
        const ProfileNumber* number = nullptr;
        for (const ProfileNumber& n : ProfileNumbers()) {
            if (n.key == field.key) number = &n;
        }
        if (number && !(profile.cut.*number->field)) continue;  // not set: the flags may set it
        out += field.key;
        out += " = ";
        field.write(profile, out);
        out += '\n';
    }
    return out;
}

// Ignores case, so "Router.TOML" counts as well. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which bytes above 0x7f are where char is signed.
bool NamesProfileFile(std::string_view nameOrPath) {
    if (nameOrPath.size() < 5) return false;
    std::string tail(nameOrPath.substr(nameOrPath.size() - 5));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".toml";
}

// The ending alone decides, without a look at the disk: "router" is taken for a built-in name even
// if such a file exists. An unknown name and a file that cannot be opened both end in a Failure.
Profile FindProfile(const std::string& nameOrPath) {
    return NamesProfileFile(nameOrPath) ? LoadProfileFile(nameOrPath) : BuiltInProfile(nameOrPath);
}

// The later source wins: the built-in base, then the file's fields, then the user's numbers. With
// a feed of 800 in the file and 600 chosen the result is 600, and a depth the user left unset
// stays the file's. The chosen numbers are copied unchecked; ProfileError tests them with the
// rest.
Profile ResolveProfile(const ProfileChoice& choice) {
    Profile profile = FindProfile(choice.profile);
    for (const ProfileNumber& number : ProfileNumbers()) {
        if (choice.cut.*number.field) profile.cut.*number.field = choice.cut.*number.field;
    }
    // Can only turn inches on: a choice without them leaves a file's own inch = true in force.
    if (choice.inch) profile.inch = true;
    return profile;
}

}  // namespace orvalia::cam

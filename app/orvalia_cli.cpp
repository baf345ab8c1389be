// orvalia-cli: the window's commands without the window, for scripts and for a machine
// without a display. It opens the drawing as the Open command does, then runs the passes.

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cam/machine/profile.h"
#include "commands/cam_commands.h"
#include "commands/commands.h"
#include "dxf/main_state.h"
#include "dxf/session.h"
#include "iso/iso_pass.h"
#include "platform/failure.h"
#include "platform/file_identity.h"
#include "platform/memory_window.h"
#include "platform/output_file.h"
#include "platform/program_sink.h"
#include "platform/recording_canvas.h"
#include "platform/temporaries.h"
#include "platform/utf8.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

#ifdef ORVALIA_WITH_PNG
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>

#include "ui/image_canvas.h"
#endif

namespace {

using namespace orvalia;

// Carries out one batch run: the command line becomes an Options, the outputs are compared with
// each other and with the drawing, the drawing is opened, and the passes run in the order given.
// The passes share one Session over the state, the in-memory window, the canvas and the files, so
// what one leaves in the boxes or on the canvas meets the next. The first failure is kept, stops
// further passes and sets the exit status. The log and the image are committed last, and messages
// go to stderr so that --json can have stdout to itself.
constexpr const char* kUsage =
    R"(usage: orvalia-cli FILE.dxf [--pass plot|iso|faces]... [--scale TEXT] [--min-x TEXT]
                   [--min-y TEXT] [--size WxH] [--iso PATH] [--png PATH]
                   [--canvas-log PATH] [--json] [--mode exact|cam] [--max-segments N]
                   [--profile NAME|FILE.toml] [--feed MM/MIN] [--plunge-feed MM/MIN]
                   [--safe-z MM] [--depth MM] [--step-down MM] [--spindle RPM] [--power S]
                   [--pierce S] [--inch] [--list-profiles] [--tolerance MM]
                   [--order file|shortest] [--join-tolerance MM] [--join-per-layer]
                   [--start X,Y] [--direction keep|climb|conventional]
                   [--help] [--version]

Opens FILE.dxf as the window's Open command does (the analysis: extents, layers, blocks,
3D faces, a display scale fitted to the canvas), then runs the passes. FILE.dxf may be - for
standard input; standard input, a pipe or a device is read once into memory, at most 128 MiB.
No line of a drawing may be longer than 16 MiB. -- ends the options (a drawing named -x.dxf).

  --pass plot|iso|faces  run a pass, as the "plot", "ISO-Code" or "3DFACE" button does; may be
                         given several times, the passes run in that order on one canvas.
                         Without --pass the ISO pass runs: the drawing becomes OUT.ISO.
  --scale TEXT           the text of the scale box (TextScaling), as if typed by the user
  --min-x TEXT           the text of the MinX box (TextMinX)
  --min-y TEXT           the text of the MinY box (TextMinY)
  --size WxH             the canvas in twips (15 twips to the pixel), default 7212x4812, the
                         window's canvas at start; from 101x101 (the margins are 100) to
                         122880 (8192 pixels) each way. Once laid out, the window's canvas is
                         larger (7410x5220 at 96 dpi) and proposes another scale: --size
                         7410x5220 proposes the window's
  --iso PATH, -o PATH    where the ISO pass writes the program, default OUT.ISO in the
                         current folder (cam: the profile's OUT.ISO, OUT.ngc or OUT.nc); the
                         previous file stays until the program is complete and the new one
                         keeps its permissions; a symbolic link is written through, a dangling
                         one too
  --png PATH             write the canvas as the window shows it, as a PNG image
                         (the log and the image are written as the program is, whole or not at
                         all; a pipe or a device such as /dev/stdout is written as a stream)
  --canvas-log PATH      write every canvas operation, one a line: "line X1 Y1 X2 Y2",
                         "arc CX CY R START END", "circle CX CY R", "text STRING", "clear"
  --json                 print what the analysis found and the text boxes as one JSON object
                         in UTF-8; any failure, a usage error too, prints {"error": ...,
                         "reason": ...}; stdout holds nothing else
  --mode exact|cam       exact (the default): the drawing read as described here; cam: the
                         whole drawing read into a model (any line ends, HEADER units, layers,
                         blocks, LWPOLYLINE, MINSERT, extrusion) and cut as paths of lines and
                         arcs in millimetres; frozen and off layers and the kinds it does not
                         cut are left out and reported on stderr in one line
  --max-segments N       cam: the segments and block copies a drawing may expand to before it
                         fails (default 10000000)
  --profile NAME|FILE    cam: the machine the program is for, a built-in profile (iso, the
                         default: the blocks described here; linuxcnc-mill; grbl-mill;
                         grbl-laser; grbl-plasma) or a TOML profile file that starts from one
                         (base = "NAME") and overrides any of its fields
  --feed MM/MIN          cam: the cutting feed; a mill, laser or plasma profile needs it
  --plunge-feed MM/MIN   cam, mills: the feed down into the work (default: half the feed)
  --safe-z MM            cam, mills: the height of rapid moves above the work (default 5)
  --depth MM             cam, mills: the total cut depth, positive down; a mill needs it
  --step-down MM         cam, mills: the depth of one pass (default: the whole depth at once)
  --spindle RPM          cam, mills: the spindle speed (default 10000)
  --power S              cam, laser and plasma: the S value of the tool; they need it
  --pierce S             cam, plasma: the pierce delay in seconds (default 0.5)
  --inch                 cam: the program in inches (G20), its values converted
  --list-profiles        the built-in machine profiles, one a line
  --tolerance MM         cam: how far the arcs cut for an ellipse or spline may stand off the
                         curve, in mm (default 0.002; from 0.0001 to 10)
  --order file|shortest  cam: the paths in drawing order (the default), or joined into
                         contours and cut holes first with the shortest rapid travel found
  --join-tolerance MM    cam, shortest: ends this close are joined (default 0.001)
  --join-per-layer       cam, shortest: only pieces of one layer are joined
  --start X,Y            cam: where the tool stands before the first cut (default 0,0)
  --direction keep|climb|conventional
                         cam, shortest: closed contours as drawn (the default), or outlines
                         clockwise and holes counter-clockwise (climb), or the other way round
  --help, --version      this text; the version

Message boxes (the reader's message, the analysis notices) go to stderr as they happen.
Texts of the drawing there and in the log's text lines show their control bytes escaped
(\n, \r, \t, else \xNN such as \x1b) and a backslash as \\, so that they read back.
Exit status: 0 success, 1 the file or a pass failed (with "file error" and the reason on
stderr), 2 a usage error.
)";

// The window as the batch command keeps it: in memory, with message boxes on stderr.
class BatchWindow final : public MemoryWindow {
  public:
    // Escaping touches only what stderr shows: the base class gets the text unchanged, because the
    // JSON output does its own escaping of the messages.
    void ShowMessage(std::string_view text) override {
        // The box's CR LF becomes one line end; any other control byte comes from the drawing
        // and is shown escaped. In one sweep: a layer list can hold a million lines.
        std::string shown;
        // The extra byte is for the closing line end. Escapes can outgrow the reservation, and the
        // string then simply grows.
        shown.reserve(text.size() + 1);
        // The test is <= so that an empty text, or the empty rest after a final CR LF, still gets
        // its turn; substr at the very end is valid and empty. For "a\r\nb" the pieces start at 0
        // and 3, and the next start, 6, lies past the size 4 and ends the loop.
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t to = text.find("\r\n", from);
            // Without a further CR LF the rest of the text is the last piece. No line end is added
            // for it here; the one after the loop closes it.
            if (to == std::string_view::npos) to = text.size();
            AppendShown(shown, text.substr(from, to - from));
            if (to < text.size()) shown += '\n';
            from = to + 2;
        }
        shown += '\n';
        // Written by length in one call, after the whole message has been put together, so a long
        // layer list does not cost one write a line.
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        MemoryWindow::ShowMessage(text);
    }
};

// A JSON string of a text of the drawing or a message, in UTF-8 as the preview decodes it.
std::string Json(std::string_view raw) {
    // Converted before escaping, so that the loop sees UTF-8. Bytes from 0x80 up belong to longer
    // characters and are copied as they are.
    const std::string text = DrawingTextToUtf8(raw);
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass a plain
        // "below 0x20" test; as unsigned it is 195 and is left alone.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Nine significant digits are enough for a float to read back as the same float: 0.1f is written
// 0.100000001, while 7212 stays 7212. to_chars ignores the locale, so the decimal separator is a
// point, as JSON requires.
std::string JsonNumber(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::general, 9);
    return std::string(text, result.ptr);
}

// Writes the separator before each item but the first, so an empty list gives [] and there is no
// trailing comma. The items are escaped here; callers pass raw texts.
std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Json(items[i]);
    return out + "]";
}

// CR LF ends a name here, it does not merely separate two: "A\r\nB\r\n" gives A and B, and a tail
// without CR LF is dropped. Whoever builds such a list must end the last name too, as main does
// for the cam road.
std::vector<std::string> LayerNames(const std::string& layerList) {
    std::vector<std::string> names;
    for (std::size_t from = 0, to; (to = layerList.find("\r\n", from)) != std::string::npos;
         from = to + 2) {
        names.push_back(layerList.substr(from, to - from));
    }
    return names;
}

// What the command line asks for. An optional tells "not given" from "given as an empty text",
// which matters for the boxes: an empty --scale is still put into its box. ParseOptions completes
// the defaults that depend on other flags, the pass list and the cam program's path, so the fields
// are final only after it has returned without a problem.
struct Options {
    std::string file;
    std::vector<std::string> passes;
    std::optional<std::string> scale, minX, minY, iso, png, canvasLog;
    float width = 7212, height = 4812;
    bool json = false;
    bool help = false, version = false, listProfiles = false;
    bool machineFlags = false;  // a flag of the machine profiles was given
    CamSettings cam;
};

// Succeeds only when the whole text is a number above zero. "10x" stops before the end, " 10" and
// "+10" do not start as from_chars expects, and a number too large for 64 bits sets ec. A refused
// 0 has already been stored in out, so callers must not use out after false.
bool ParseCount(const std::string& text, std::int64_t& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && out > 0;
}

// A curve tolerance: below 0.0001 mm the fit would chase the last digits of the program's
// 0.001 mm numbers; above 10 mm it would no longer be the drawing.
bool ParseTolerance(const std::string& text, double& out) {
    // The two range tests also refuse what from_chars reads as nan or inf: nan fails every
    // comparison, and inf is above 10.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && out >= 0.0001 &&
           out <= 10;
}

// A finite number, the whole text (no blanks, a point as the decimal separator).
bool ParseMillimetres(const std::string& text, double& out) {
    // from_chars accepts "inf" and "nan" as numbers, hence the extra test for a finite value; the
    // sign is left to the caller.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           std::isfinite(out);
}

// Fixed notation with three decimals and no locale: 12.5 becomes 12.500. The result goes into the
// JSON as a bare number, so it must not be quoted or grouped.
std::string Millimetres(double value) {
    char number[64];
    const auto result =
        std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 3);
    return std::string(number, result.ptr);
}

// The cam road's keys of the JSON object.
std::string CamJson(const CamReport& report) {
    // A fragment, not an object: it begins with a comma because main prints it straight after the
    // text boxes, and it leaves the outer object open so that main can still add the error keys
    // before the closing brace.
    std::string out = ", \"mode\": \"cam\", \"units\": {\"name\": " + Json(report.units) +
                      ", \"insunits\": " + std::to_string(report.unitsCode) + ", \"to_mm\": ";
    char number[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so a factor of 25.4 appears as 25.4.
    out.append(number, std::to_chars(number, number + sizeof number, report.toMillimetres).ptr);
    out += "}, \"entities\": {";
    // Empty before the first key and a comma afterwards, so that an empty map gives {} and no
    // comma trails. The skipped kinds below use the same device twice, as each kind holds its own
    // object of reasons and counts.
    const char* comma = "";
    for (const auto& [kind, count] : report.entities) {
        out += comma + Json(kind) + ": " + std::to_string(count);
        comma = ", ";
    }
    out += "}, \"skipped\": {";
    comma = "";
    for (const auto& [kind, reasons] : report.skipped) {
        out += comma + Json(kind) + ": {";
        const char* inner = "";
        for (const auto& [reason, count] : reasons) {
            out += inner + Json(reason) + ": " + std::to_string(count);
            inner = ", ";
        }
        out += "}";
        comma = ", ";
    }
    out += "}, \"blocks_expanded\": " + std::to_string(report.blocksExpanded) +
           ", \"hidden_layers\": " + JsonList(report.hiddenLayers) +
           ", \"paths\": " + std::to_string(report.paths) +
           ", \"segments\": " + std::to_string(report.segments) +
           ", \"curve_pieces\": " + std::to_string(report.curvePieces);
    // The machine: the profile of the program written and its run time at the feeds.
    out +=
        ", \"profile\": " + (report.profile.empty() ? std::string("null") : Json(report.profile)) +
        ", \"run_time_s\": ";
    // The key is already written, so both branches must supply a value: one decimal when the time
    // is known, else null.
    if (report.runTime) {
        out.append(number, std::to_chars(number, number + sizeof number, *report.runTime,
                                         std::chars_format::fixed, 1)
                               .ptr);
    } else {
        out += "null";
    }
    // The contour figures exist only when a toolpath was planned, and the hole counts only when
    // the plan was nested. Otherwise the keys are absent, not zero, so a reader of the JSON must
    // test for them.
    if (report.toolpath) {
        const cam::PlanReport& plan = *report.toolpath;
        out += ", \"contours\": " + std::to_string(plan.contours) +
               ", \"cut_length\": " + Millimetres(plan.cutLength) +
               ", \"rapid_length\": " + Millimetres(plan.rapidLength) +
               ", \"rapid_length_unplanned\": " + Millimetres(plan.rapidLengthUnplanned);
        if (plan.nested) {
            out += ", \"holes\": " + std::to_string(plan.holes) +
                   ", \"holes_before_outline\": " + std::to_string(plan.holesBeforeOutline);
        }
    }
    return out;
}

// The room that the scale's fit keeps free along each edge of the canvas, twips.
constexpr float kCanvasMargins = 100;
// The largest canvas the image may have: 8192 pixels each way.
constexpr float kLargestCanvas = 122880;

// Reads the size of --size; an empty answer when it is fine, else what is wrong with it.
std::string ParseSize(const std::string& text, float& width, float& height) {
    // Width and height are written while the text is read, also when it is then refused. The
    // caller must drop both on a non-empty answer, which ParseOptions does by ending with the
    // usage error.
    const std::string needed = "--size needs WxH in twips, such as 7212x4812";
    // Split at the first x of either case. In "10x20x30" the second part is "20x30", which is not
    // read to its end and is refused.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return needed;
    // The upper limit is tested here, the lower one only after both numbers are known, because it
    // has a message of its own. Fractions pass: 7212.5 is a valid width.
    auto number = [](std::string_view s, float& out) {
        const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
        return result.ec == std::errc() && result.ptr == s.data() + s.size() && out > 0 &&
               out <= kLargestCanvas;
    };
    if (!number(std::string_view(text).substr(0, x), width) ||
        !number(std::string_view(text).substr(x + 1), height)) {
        return needed + ", at most 122880 each way";
    }
    // The fit divides what is left inside the margins: nothing, or less than nothing, would
    // give a scale of zero or below.
    if (width <= kCanvasMargins || height <= kCanvasMargins) {
        // Reached by numbers that are well formed but too small: 100x4812 is refused, since a
        // width equal to the margins leaves nothing to divide.
        return "--size " + Printable(text) + " leaves no drawing area inside the margins of " +
               "100 twips: the least size is 101x101";
    }
    return {};
}

// The number of a cut that a flag such as --plunge-feed sets, or none.
const cam::ProfileNumber* NumberFlag(const std::string& arg) {
    // The flags are derived from the profile table, so a key plunge_feed answers to --plunge-feed
    // and a new key in the table becomes a flag without a change here. The pointer returned leads
    // into that table, not to a copy, so the table must outlive the caller's use of it.
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        std::string flag = "--" + std::string(number.key);
        std::replace(flag.begin(), flag.end(), '_', '-');
        if (arg == flag) return &number;
    }
    return nullptr;
}

// A number as typed, whole: "600", "1.5", "-2e1"; never by the locale.
bool ParseNumber(const std::string& text, double& out) {
    // Checks the form only. The permitted range depends on which number it is, so ParseOptions
    // hands the value to cam::CheckNumber next.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string ListProfiles() {
    std::string list;
    for (const std::string_view name : cam::BuiltInProfileNames()) {
        std::string line(name);
        // Pads the name to 16 columns so that the summaries line up: linuxcnc-mill has 13
        // characters and gets 3 blanks. resize also cuts, so a built-in name of 16 characters or
        // more would need a wider column.
        line.resize(16, ' ');
        list += line + std::string(cam::BuiltInProfileSummary(name)) + "\n";
    }
    return list;
}

// Reads the command line; an empty answer when it is sound, else the usage error.
std::string ParseOptions(int argc, char** argv, Options& options) {
    bool optionsEnd = false;
    // The index is shared with the value helper below, which moves it past the argument it takes.
    // The loop then goes on with the argument after that.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument whatever it looks like, since a value may begin with a dash, as
        // in --min-x -5. At the end of the line it returns false and leaves the target untouched,
        // and the caller words the error.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        // A lone - is the drawing on standard input, not an option. The test for an empty argument
        // must stand before arg[0]; an empty name leaves the file unset and ends below as "no
        // drawing given".
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!options.file.empty()) return "only one drawing at a time";
            options.file = arg;
        } else if (arg == "--") {
            // From here on arguments are drawing names, even one spelled --json. AsksForJson stops
            // at the same place.
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--pass") {
            std::optional<std::string> pass;
            if (!value(pass)) return "--pass needs plot, iso or faces";
            // main relies on this check: its pass loop takes a name that is neither plot nor iso
            // for faces.
            if (*pass != "plot" && *pass != "iso" && *pass != "faces") {
                return "unknown pass \"" + Printable(*pass) + "\" (plot, iso or faces)";
            }
            options.passes.push_back(*pass);
        } else if (arg == "--scale") {
            if (!value(options.scale)) return "--scale needs a text";
        } else if (arg == "--min-x") {
            if (!value(options.minX)) return "--min-x needs a text";
        } else if (arg == "--min-y") {
            if (!value(options.minY)) return "--min-y needs a text";
        } else if (arg == "--profile") {
            std::optional<std::string> profile;
            if (!value(profile) || profile->empty()) return "--profile needs a name or a file";
            options.cam.machine.profile = *profile;
            // Only noted here. Whether the flag fits the mode is decided after the loop, because
            // --mode may come later on the line.
            options.machineFlags = true;
        } else if (arg == "--list-profiles") {
            options.listProfiles = true;
        } else if (arg == "--inch") {
            options.cam.machine.inch = true;
            // Stands in for a whole family of flags. The comparisons run from top to bottom, so a
            // table key equal to one of the flags tested above would never get here.
            options.machineFlags = true;
        } else if (const cam::ProfileNumber* number = NumberFlag(arg)) {
            std::optional<std::string> text;
            double parsed = 0;
            if (!value(text) || !ParseNumber(*text, parsed)) {
                return arg + " needs a number (" + std::string(number->unit) + ")";
            }
            if (std::string problem = cam::CheckNumber(*number, parsed); !problem.empty()) {
                // Swaps the table's key for the flag as typed: for the key feed the first 4
                // characters go and --feed takes their place. This counts on the problem text
                // beginning with the key.
                return arg + problem.substr(number->key.size());
            }
            // The table entry holds a pointer to a member, and -> binds tighter than .*, so this
            // stores the value in the field of the cut that the entry names.
            options.cam.machine.cut.*number->field = parsed;
            options.machineFlags = true;
        } else if (arg == "--iso" || arg == "-o") {
            if (!value(options.iso)) return "--iso needs a path";
        } else if (arg == "--png") {
            if (!value(options.png)) return "--png needs a path";
        } else if (arg == "--canvas-log") {
            if (!value(options.canvasLog)) return "--canvas-log needs a path";
        } else if (arg == "--mode") {
            std::optional<std::string> mode;
            if (!value(mode) || (*mode != "exact" && *mode != "cam"))
                return "--mode needs exact or cam";
            options.cam.mode = *mode == "cam" ? CamSettings::Mode::Cam : CamSettings::Mode::Exact;
        } else if (arg == "--max-segments") {
            std::optional<std::string> n;
            if (!value(n) || !ParseCount(*n, options.cam.maxSegments))
                return "--max-segments needs a whole number from 1 on";
        } else if (arg == "--tolerance") {
            std::optional<std::string> t;
            if (!value(t) || !ParseTolerance(*t, options.cam.tolerance))
                return "--tolerance needs a distance in mm from 0.0001 to 10";
        } else if (arg == "--order") {
            std::optional<std::string> order;
            // A missing value and an unknown word both end as nullopt and share one message.
            // --direction works the same way.
            const auto parsed = value(order) ? cam::ParseOrder(*order) : std::nullopt;
            if (!parsed) return "--order needs file or shortest";
            options.cam.plan.order = *parsed;
        } else if (arg == "--direction") {
            std::optional<std::string> direction;
            const auto parsed = value(direction) ? cam::ParseDirection(*direction) : std::nullopt;
            if (!parsed) return "--direction needs keep, climb or conventional";
            options.cam.plan.direction = *parsed;
        } else if (arg == "--join-tolerance") {
            std::optional<std::string> mm;
            // The tolerance is stored in the plan before its sign is tested; a negative one ends
            // the run with the usage error, so it is not used. Zero is allowed.
            if (!value(mm) || !ParseMillimetres(*mm, options.cam.plan.joinTolerance) ||
                options.cam.plan.joinTolerance < 0)
                return "--join-tolerance needs millimetres, 0 or more, such as 0.001";
        } else if (arg == "--join-per-layer") {
            options.cam.plan.joinPerLayer = true;
        } else if (arg == "--start") {
            std::optional<std::string> at;
            // A missing value is treated like a missing comma. "10,20" splits at 2 into 10 and 20;
            // "1,2,3" fails because "2,3" is not one number, and "0, 5" because of the blank.
            const std::size_t comma = value(at) ? at->find(',') : std::string::npos;
            if (comma == std::string::npos ||
                !ParseMillimetres(at->substr(0, comma), options.cam.plan.start.x) ||
                !ParseMillimetres(at->substr(comma + 1), options.cam.plan.start.y))
                return "--start needs X,Y in millimetres, such as 0,0";
        } else if (arg == "--size") {
            std::optional<std::string> size;
            if (!value(size)) return "--size needs WxH in twips, such as 7212x4812";
            if (std::string problem = ParseSize(*size, options.width, options.height);
                !problem.empty()) {
                return problem;
            }
        } else {
            return "unknown option " + Printable(arg, 200) +
                   " (a drawing whose name begins "
                   "with - goes after --)";
        }
    }
    // These three need no drawing, so the checks below must not run for them. A faulty option
    // earlier or later on the line has already returned its error.
    if (options.help || options.version || options.listProfiles) return {};
    if (options.file.empty()) return "no drawing given";
    if (options.passes.empty()) options.passes.push_back("iso");
    // Refused, not ignored: the exact mode makes no use of a feed or a depth, and a program
    // written without them would look as if they had been applied.
    if (options.machineFlags && options.cam.mode != CamSettings::Mode::Cam) {
        return "the machine profile and its numbers need --mode cam";
    }
    if (options.cam.mode == CamSettings::Mode::Cam) {
        // Checked before anything is read: a missing depth or power is the command's fault.
        if (std::string problem = CamProfileProblem(options.cam); !problem.empty()) return problem;
        // In cam mode the path is therefore set from here on, and main hands it over like a typed
        // one. It comes after the profile check because the default name depends on the profile.
        if (!options.iso) options.iso = CamProgramFile(options.cam);
    }
    return {};
}

// Whether --json stands among the options, wherever it is: even a usage error answers in JSON.
bool AsksForJson(int argc, char** argv) {
    // Runs before ParseOptions, which stops at the first fault and may not have reached --json by
    // then. Like the parser it stops at --, after which --json is a drawing name.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") return false;
        if (std::string_view(argv[i]) == "--json") return true;
    }
    return false;
}

// A usage error shows the problem and the synopsis; the whole text would push the problem out of
// sight.
int Usage(const std::string& problem, bool json) {
    // The synopsis ends at the first blank line of kUsage; the + 1 keeps the line end of its last
    // line. A blank line put into the synopsis would cut it short here. The view is not terminated
    // at that point, hence the explicit length in the format.
    const std::string_view usage = kUsage;
    const std::string_view synopsis = usage.substr(0, usage.find("\n\n") + 1);
    std::fprintf(stderr, "orvalia-cli: %s\n%.*s(orvalia-cli --help tells more)\n", problem.c_str(),
                 static_cast<int>(synopsis.size()), synopsis.data());
    if (json) std::printf("{\"error\": \"usage\", \"reason\": %s}\n", Json(problem).c_str());
    return 2;
}

// The outputs that must not be the same file as each other or as the drawing, named for the
// message. Compared before anything is opened for writing.
std::string SameFileProblem(const Options& options) {
    // The first text of a pair goes into the message, and "the drawing" also serves as a mark
    // further down, so both places must change together.
    std::vector<std::pair<std::string, std::string>> files;  // what, path
    if (options.file != "-") files.emplace_back("the drawing", options.file);
    // Without an ISO pass no program is written, so a path given with --iso is not compared. The
    // fallback OUT.ISO is for the exact mode, where the path may still be unset.
    const bool writesProgram =
        std::find(options.passes.begin(), options.passes.end(), "iso") != options.passes.end();
    if (writesProgram) files.emplace_back("the program (--iso)", options.iso.value_or("OUT.ISO"));
    if (options.png) files.emplace_back("the image (--png)", *options.png);
    if (options.canvasLog) files.emplace_back("the canvas log (--canvas-log)", *options.canvasLog);
    std::vector<FileIdentity> identities;
    // Each file is identified once, then each pair is compared: four files give six pairs. The
    // first pair that matches is reported.
    for (const auto& file : files) identities.push_back(IdentifyFile(file.second));
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            if (identities[i].SameAs(identities[j])) {
                return files[i].first + " and " + files[j].first + " are the same file, \"" +
                       Printable(files[j].second, 200) + "\"";
            }
        }
    }
    // With --json, stdout holds the one JSON object and nothing else.
    struct stat out;
    // Compares device and inode, which finds a file that stdout was redirected to as well as
    // /dev/stdout itself. A character device such as a terminal is exempt.
    if (options.json && ::fstat(1, &out) == 0 && !S_ISCHR(out.st_mode)) {
        for (const auto& file : files) {
            struct stat about;
            // The drawing is only read and is left out. When stat fails, as for an output that
            // does not exist yet, the path cannot be where stdout goes.
            if (file.first != "the drawing" && ::stat(file.second.c_str(), &about) == 0 &&
                about.st_dev == out.st_dev && about.st_ino == out.st_ino) {
                return file.first + " would go to stdout, which holds the JSON object only";
            }
        }
    }
    return {};
}

}  // namespace

// The order of the steps is part of the behaviour: usage faults return 2 before anything is
// opened, a failed Open returns 1 with a short JSON object, and later failures go through fail so
// that the outputs are dropped together and the full object is still printed.
int main(int argc, char** argv) {
    CleanUpOnSignals();
    Options options;
    // Set ahead of the parsing, so that a fault found before --json is reached is also answered in
    // JSON.
    options.json = AsksForJson(argc, argv);
    if (std::string problem = ParseOptions(argc, argv, options); !problem.empty()) {
        return Usage(problem, options.json);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("orvalia-cli 0.1.0");
        return 0;
    }
    if (options.listProfiles) {
        std::fputs(ListProfiles().c_str(), stdout);
        return 0;
    }
    if (std::string problem = SameFileProblem(options); !problem.empty()) {
        return Usage(problem, options.json);
    }

#ifdef ORVALIA_WITH_PNG
    // Declared before the image, so destroyed after it: the canvas must not outlive the
    // application whose fonts it draws with.
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<ImageCanvas> image;
    if (options.png) {
        // Text needs the toolkit's fonts; no display is needed for that.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // The toolkit's notes about the platform it runs on are not the drawing's messages.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg || type == QtCriticalMsg) {
                std::fprintf(stderr, "orvalia-cli: %s\n", text.toLocal8Bit().constData());
            }
        });
        // QGuiApplication keeps references to the argument count and array for as long as it
        // lives, so they are static. The drawing's own command line is not shown to the toolkit.
        static int qtArgc = 1;
        static char name[] = "orvalia-cli";
        static char* qtArgv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        image = std::make_unique<ImageCanvas>(options.width, options.height);
    }
    // Null when no image is asked for; the choice of the canvas below depends on that.
    Canvas* drawn = image.get();
#else
    // Refused before the drawing is read, so that no pass writes a program in a run that could not
    // be completed.
    if (options.png) {
        std::fprintf(stderr, "orvalia-cli: this build has no PNG output\n");
        return 2;
    }
    Canvas* drawn = nullptr;
#endif
    NullCanvas blank(options.width, options.height);
    // The recorder is given the image canvas, which may be null. With both a log and an image the
    // passes draw on the recorder, and the image is saved from the canvas behind it.
    RecordingCanvas recorder(options.width, options.height, drawn);
    // The log takes precedence, then the image, then a canvas that shows nothing. The casts give
    // the branches one common type, which the conditional needs to yield a reference.
    Canvas& canvas = options.canvasLog ? static_cast<Canvas&>(recorder)
                     : drawn           ? *drawn
                                       : static_cast<Canvas&>(blank);

    BatchWindow window;
    DiskFiles files;
    Main state;
    // The session works on the locals above; main reads the outcome back from state and window, so
    // these must live as long as it does.
    Session session{state, window, canvas, files};
    // RunPass takes no path, so in the exact mode this caption is how --iso reaches the pass.
    // Without --iso the window's own caption stands.
    if (options.iso) window.SetCaption(Label::LabelGFile, *options.iso);

    Findings findings;
    CamReport report;
    const bool cam = options.cam.mode == CamSettings::Mode::Cam;
    const std::string mode = cam ? "cam" : "exact";
    // The ISO pass alone, on a canvas nobody sees, with the boxes as the Open fills them: the
    // cam road writes the program in the Open's reading of the drawing.
    const bool oneReading = cam && options.passes == std::vector<std::string>{"iso"} &&
                            !options.png && !options.canvasLog && !options.scale && !options.minX &&
                            !options.minY;
    // Kept apart from the Open's failure. When the program is written during the Open, a fault in
    // writing it is reported by the pass loop as a failed iso pass, not as a drawing that could
    // not be opened.
    std::string isoFailure;
    const std::string openFailure =
        cam ? CamOpenDrawing(session, options.file, options.cam, &report,
                             oneReading ? &isoFailure : nullptr)
            : OpenDrawing(session, options.file, &findings);
    // Leaves before the log and the image exist. The JSON object is a short one: extents, layers
    // and boxes would have no meaning without a drawing, but the messages shown so far are
    // included.
    if (!openFailure.empty()) {
        std::fprintf(stderr, "file error: %s\n", openFailure.c_str());
        if (options.json) {
            std::printf(
                "{\"error\": \"file error\", \"reason\": %s, \"messages\": %s, \"mode\": \"%s\"}\n",
                Json(openFailure).c_str(), JsonList(window.messages).c_str(), mode.c_str());
        }
        return 1;
    }
    if (cam && !report.LeftOut().empty()) std::fprintf(stderr, "%s\n", report.LeftOut().c_str());
    if (cam) report.profile = CamProfileName(options.cam);
    // Only OpenDrawing fills the findings, so the cam road copies its own here and the JSON code
    // below serves both. The names get the CR LF endings that LayerNames looks for.
    if (cam) {
        findings.layerList.clear();
        for (const std::string& layer : report.layers) findings.layerList += layer + "\r\n";
        findings.hasBlocks = report.hasBlocks;
        findings.hasFaces = report.hasFaces;
    }

    // What failed after the drawing opened: a pass, or writing the log or the image.
    std::string failure, failedWhat;
    // The first failure wins, since later ones may only follow from it. An empty failure text
    // means success everywhere below, so the reason passed in must not be empty.
    auto fail = [&](const std::string& what, const std::string& reason) {
        if (!failure.empty()) return;
        failure = reason;
        failedWhat = what;
    };

    // The log is made only once the drawing has opened: a failed Open writes nothing. The
    // analysis does not draw, so nothing is lost by starting it here.
    std::unique_ptr<OutputFile> log;
    if (options.canvasLog) {
        try {
            log = std::make_unique<OutputFile>(*options.canvasLog, OutputFile::NonRegular::Stream);
            // The recorder gets a bare pointer, so the log must stay alive until the recorder has
            // been flushed after the passes.
            recorder.StreamTo(log.get());
        } catch (const Failure& problem) {
            fail("file error", problem.what());
        }
    }

    // The JSON reports the extents and the scale the analysis found; the passes may change
    // the view state after it (a plot takes it from the boxes).
    const Main analysed = state;

    // Set after the Open, which fills these boxes itself and would overwrite them, and before the
    // passes, which take their view from them. The texts are not checked here, just as if they had
    // been typed.
    if (options.scale) window.SetText(TextBox::TextScaling, *options.scale);
    if (options.minX) window.SetText(TextBox::TextMinX, *options.minX);
    if (options.minY) window.SetText(TextBox::TextMinY, *options.minY);

    for (const std::string& name : options.passes) {
        // Also covers a log that could not be created: no pass of the loop runs then.
        if (!failure.empty()) break;
        std::string passFailure;
        // CamOpenDrawing has already written the program in this case. Only its result is
        // collected, as a real pass would read the drawing and write the program a second time.
        if (oneReading)
            passFailure = isoFailure;
        else if (cam)
            passFailure = RunCamPass(session,
                                     name == "plot"  ? CamPass::Plot
                                     : name == "iso" ? CamPass::Iso
                                                     : CamPass::Faces,
                                     options.cam, &report);
        else if (name == "plot")
            passFailure = RunPass(session, Button::cmdPLOT, cmdPLOT_Click);
        else if (name == "iso")
            passFailure = RunPass(session, Button::CmdGCode, CmdGCode_Click);
        else
            passFailure = RunPass(session, Button::cmd3DFACE, cmd3DFACE_Click);
        if (!passFailure.empty()) {
            // Reported at once and with the name of the pass, so fail gets another label than
            // "file error", and the line near the end does not print the same reason again.
            std::fprintf(stderr, "file error: %s pass: %s\n", name.c_str(), passFailure.c_str());
            fail(name + " pass failed", passFailure);
        }
    }

    // The log and the image take their names only once all is done and written; after any
    // failure the previous ones stay as they were.
    if (log) {
        // Problems in writing the log come to light here and not while drawing. It runs after a
        // failed pass too, but fail then keeps the pass's reason.
        if (const std::string& problem = recorder.Flush(); !problem.empty()) {
            fail("file error", problem);
        }
    }
    std::unique_ptr<OutputFile> png;
#ifdef ORVALIA_WITH_PNG
    // The image is encoded in memory first, so an encoding failure creates no output file. Only
    // then is the file made and filled, still without taking its name.
    if (image && failure.empty()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image->Image().save(&buffer, "PNG")) {
            fail("file error", "cannot write \"" + Printable(*options.png, 4096) +
                                   "\": the image cannot be encoded as PNG");
        } else {
            try {
                png = std::make_unique<OutputFile>(*options.png, OutputFile::NonRegular::Stream);
                png->Write(
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            } catch (const Failure& error) {
                fail("file error", error.what());
            }
        }
    }
#endif
    // Tested once more because the flush or the image may have failed since the passes. A commit
    // that throws skips the one after it.
    if (failure.empty()) {
        try {
            if (png) png->Commit();
            if (log) log->Commit();
        } catch (const Failure& error) {
            fail("file error", error.what());
        }
    }
    png.reset();
    log.reset();
    // Prints only the failures that have not been shown yet; a failed pass has already printed its
    // own line.
    if (failedWhat == "file error") std::fprintf(stderr, "file error: %s\n", failure.c_str());
    const int status = failure.empty() ? 0 : 1;

    // Printed in pieces that together form one object, so each piece has to supply the comma
    // towards its neighbour. The extents and the scale come from the copy taken after the Open,
    // the box texts from the window as the passes left it: a --scale text appears in TextScaling,
    // not in display_scale.
    if (options.json) {
        std::printf(
            "{\"min_x\": %s, \"min_y\": %s, \"min_z\": %s, \"max_x\": %s, \"max_y\": %s, "
            "\"max_z\": %s, \"display_scale\": %s, ",
            JsonNumber(analysed.MinX).c_str(), JsonNumber(analysed.MinY).c_str(),
            JsonNumber(analysed.MinZ).c_str(), JsonNumber(analysed.MaxX).c_str(),
            JsonNumber(analysed.MaxY).c_str(), JsonNumber(analysed.MaxZ).c_str(),
            JsonNumber(analysed.DisplayScale).c_str());
        std::printf("\"layers\": %s, \"has_blocks\": %s, \"has_faces\": %s, \"messages\": %s, ",
                    JsonList(LayerNames(findings.layerList)).c_str(),
                    findings.hasBlocks ? "true" : "false", findings.hasFaces ? "true" : "false",
                    JsonList(window.messages).c_str());
        std::printf(
            "\"text_boxes\": {\"TextScaling\": %s, \"TextMinX\": %s, \"TextMinY\": %s, "
            "\"TextMaxX\": %s, \"TextMaxY\": %s}",
            Json(window.Text(TextBox::TextScaling)).c_str(),
            Json(window.Text(TextBox::TextMinX)).c_str(),
            Json(window.Text(TextBox::TextMinY)).c_str(),
            Json(window.Text(TextBox::TextMaxX)).c_str(),
            Json(window.Text(TextBox::TextMaxY)).c_str());
        std::printf("%s", cam ? CamJson(report).c_str() : ", \"mode\": \"exact\"");
        // A failure after the Open adds its two keys to the complete object, so what the analysis
        // found is still reported along with exit status 1.
        if (!failure.empty()) {
            std::printf(", \"error\": %s, \"reason\": %s", Json(failedWhat).c_str(),
                        Json(failure).c_str());
        }
        std::printf("}\n");
    }
    return status;
}

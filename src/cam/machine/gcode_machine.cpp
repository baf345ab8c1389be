#include "cam/machine/gcode_machine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/failure.h"

namespace orvalia::cam {

namespace {

constexpr double kMillimetresPerInch = 25.4;
// A comment quotes at most this much of a name from the drawing.
constexpr std::size_t kCommentRoom = 60;

NumberFormat LengthFormat(const Profile& profile) {
    NumberFormat format = profile.numbers;
    if (profile.inch) format.decimals = profile.inchDecimals;
    return format;
}

// An arc's end and centre written on their own could put the centre 0.0014 mm nearer one end
// than the other (three decimals), and a controller then cuts a spiral or refuses the block. So
// the pair is chosen among the grid points around each (`step` apart, the written numbers'),
// those within kArcPointShift of where they truly are (and always the nearest): first a pair
// whose centre is equidistant within a quarter step, nearest the truth; else the most nearly
// equidistant pair.
struct ArcPoints {
    Point end, centre;
};

// The programs are held to their points within 0.001 mm; a shifted point stays a little
// inside that, so that the rounding of the check itself cannot take it out.
constexpr double kArcPointShift = 0.0009;  // mm

// std::round, inline: the library call costs more than the rest of the rounding of an arc.
[[gnu::always_inline]] inline double Round(double x) {
    constexpr double kWhole = 4503599627370496.0;  // 2^52: from here on every double is whole
    if (!(std::fabs(x) < kWhole)) return std::round(x);
    const auto whole = static_cast<double>(static_cast<std::int64_t>(x));  // exact, towards 0
    const double rest = x - whole;                                         // exact
    // With the sign of x, as std::round keeps it for a zero too.
    return std::copysign(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole, x);
}

// Round(x / step) by a product with the step's inverse, which spares the division's wait: the
// product differs from the quotient by a few units in the last place (under 1e-15 of it),
// which only matters next to a half, where the quotient decides. Round's steps, with the
// truncation the test of the half has made.
[[gnu::always_inline]] inline double Cell(double x, double step, double inverse) {
    constexpr double kWhole = 4503599627370496.0;  // 2^52
    const double y = x * inverse;
    if (std::fabs(y) < kWhole) {
        const auto whole = static_cast<double>(static_cast<std::int64_t>(y));  // exact
        const double rest = y - whole;                                         // exact
        if (std::fabs(std::fabs(rest) - 0.5) > std::fabs(y) * 1e-15) {
            return std::copysign(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole, y);
        }
    }
    return Round(x / step);
}

ArcPoints EquidistantArc(Point start, Point end, Point centre, double step, double inverse,
                         double shift) {
    // The written values are far below the square root of the largest double: no need for the
    // slower std::hypot.
    auto distance = [](Point a, Point b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    };
    // Grid indices of the nearest points.
    const Point endCell{Cell(end.x, step, inverse), Cell(end.y, step, inverse)};
    const Point centreCell{Cell(centre.x, step, inverse), Cell(centre.y, step, inverse)};
    const Point nearestEnd{endCell.x * step, endCell.y * step};
    const Point nearestCentre{centreCell.x * step, centreCell.y * step};
    const double nearestRadius = distance(start, nearestCentre);
    const double nearestGap = std::fabs(distance(nearestEnd, nearestCentre) - nearestRadius);
    if (nearestGap <= step / 4) return {nearestEnd, nearestCentre};
    // The candidates around a point, each with its distance from it; every distance below is
    // found once and compared as it was found.
    struct Candidate {
        double x, y;
        double shifted;  // from where the point truly is
    };
    const double reach = shift * (1 + 1e-9);
    // With a shift below the step (as at three decimals), a neighbour on the far side of a
    // point's cell lies more than a step away along one axis: only the three towards the point
    // can be near. Far from the origin the grid's own rounding grows, and all eight are tried.
    constexpr double kNearOrigin = 1e6;  // program units
    const bool towards = reach < 0.99 * step;
    auto around = [&](Point p, Point cell, Point nearest, Candidate* out) {
        int n = 0;
        out[n++] = {nearest.x, nearest.y, distance(nearest, p)};
        auto consider = [&](int kx, int ky) {
            const Point q{(cell.x + kx) * step, (cell.y + ky) * step};
            // Most neighbours are farther than the shift along one axis alone; the margin
            // covers the few units in the last place of the distance's rounding.
            if (std::fabs(q.x - p.x) > reach || std::fabs(q.y - p.y) > reach) return;
            const double shifted = distance(q, p);
            if (shifted <= shift) out[n++] = {q.x, q.y, shifted};
        };
        if (towards && std::fabs(p.x) < kNearOrigin && std::fabs(p.y) < kNearOrigin) {
            // The three towards the point, in the order of the whole square's scan below (by
            // kx, then ky), which the ties between candidates go by.
            const int kx = p.x > nearest.x ? 1 : -1, ky = p.y > nearest.y ? 1 : -1;
            if (kx > 0) consider(0, ky);
            if (ky > 0) {
                consider(kx, 0);
                consider(kx, ky);
            } else {
                consider(kx, ky);
                consider(kx, 0);
            }
            if (kx < 0) consider(0, ky);
            return n;
        }
        for (int kx = -1; kx <= 1; ++kx) {
            for (int ky = -1; ky <= 1; ++ky) {
                if (kx || ky) consider(kx, ky);
            }
        }
        return n;
    };
    Candidate ends[9], centres[9];  // filled as found: no need to clear them first
    const int endCount = around(end, endCell, nearestEnd, ends);
    const int centreCount = around(centre, centreCell, nearestCentre, centres);
    double radii[9];  // from the start to each centre
    radii[0] = nearestRadius;
    for (int c = 1; c < centreCount; ++c) radii[c] = distance(start, {centres[c].x, centres[c].y});
    // The nearest pair, first in the order of comparison, is not equidistant (above).
    int bestEnd = 0, bestCentre = 0;
    bool bestGood = false;
    double bestKey = nearestGap < INFINITY ? nearestGap : INFINITY;
    for (int e = 0; e < endCount; ++e) {
        for (int c = e == 0 ? 1 : 0; c < centreCount; ++c) {
            const double shifted = ends[e].shifted + centres[c].shifted;
            // Once a pair is equidistant, only one nearer the truth can take its place: a pair
            // that cannot be is not measured.
            if (bestGood && !(shifted < bestKey)) continue;
            const double gap = std::fabs(
                distance({ends[e].x, ends[e].y}, {centres[c].x, centres[c].y}) - radii[c]);
            const bool good = gap <= step / 4;
            const double key = good ? shifted : gap;
            if ((good && !bestGood) || (good == bestGood && key < bestKey)) {
                bestEnd = e;
                bestCentre = c;
                bestGood = good;
                bestKey = key;
            }
        }
    }
    return {{ends[bestEnd].x, ends[bestEnd].y}, {centres[bestCentre].x, centres[bestCentre].y}};
}

// What the controller keeps of a block: no blanks, no comments.
std::size_t Kept(std::string_view block) {
    std::size_t kept = 0;
    bool comment = false;
    for (const char c : block) {
        if (comment) {
            comment = c != ')';
        } else if (c == '(') {
            comment = true;
        } else if (c == ';') {
            break;
        } else if (c != ' ' && c != '\t') {
            ++kept;
        }
    }
    return kept;
}

}  // namespace

GcodeMachine::GcodeMachine(const Profile& profile, ProgramSink& sink)
    : profile_(profile),
      sink_(&sink),
      text_(nullptr),
      scale_(profile.inch ? 1 / kMillimetresPerInch : 1),
      lengths_(LengthFormat(profile)),
      plain_(profile.numbers),
      cutting_words_(profile.kind != MachineKind::Plain),
      block_(own_block_),
      listed_(false),
      next_number_(profile.blockStart) {
    Setup();
}

GcodeMachine::GcodeMachine(const Profile& profile, BlockText& text, std::size_t room)
    : profile_(profile),
      sink_(nullptr),
      text_(&text),
      scale_(profile.inch ? 1 / kMillimetresPerInch : 1),
      lengths_(LengthFormat(profile)),
      plain_(profile.numbers),
      cutting_words_(profile.kind != MachineKind::Plain),
      block_(text.text),
      listed_(profile.blockNumbers || profile.maxLineLength > 0),
      room_(room),
      next_number_(profile.blockStart) {
    Setup();
}

GcodeMachine::FixedWord GcodeMachine::Fixed(std::string_view text) {
    FixedWord word;
    word.text = text;
    if (!text.empty() && text.size() <= sizeof word.bytes)
        std::memcpy(word.bytes, text.data(), text.size());
    return word;
}

void GcodeMachine::Setup() {
    step_ = std::pow(10.0, -lengths_.Format().decimals);
    inverse_step_ = 1 / step_;
    separator_ = Fixed(profile_.wordSeparator);
    rapid_ = Fixed(profile_.rapidWord);
    feed_word_ = Fixed(profile_.feedWord);
    cw_arc_ = Fixed(profile_.cwArcWord);
    ccw_arc_ = Fixed(profile_.ccwArcWord);
    tool_on_ = Fixed(profile_.toolOnWord);
    tool_off_ = Fixed(profile_.toolOffWord);
    dwell_ = Fixed(profile_.dwellWord);
    block_end_ = Fixed(profile_.blockEnd);
    arc_block_end_ = Fixed(profile_.arcBlockEnd);
    line_end_ = Fixed(profile_.lineEnd);
    no_end_ = Fixed({});
    // Each piece of a block may copy 16 bytes beyond itself; the number's word 32.
    constexpr std::size_t kOver = 16;
    number_room_ = NumberRoomOf(profile_);
    std::size_t longest = 0;
    for (const FixedWord* word : {&rapid_, &feed_word_, &cw_arc_, &ccw_arc_, &tool_on_, &tool_off_,
                                  &dwell_, &block_end_, &arc_block_end_, &line_end_}) {
        longest = std::max(longest, word->text.size());
    }
    const std::size_t value = separator_.text.size() + 1 +
                              std::max(NumberRoom(lengths_.Format()), NumberRoom(plain_.Format())) +
                              kOver;
    // A number, a word, at most six values (X Y I J F, or Z F), the block's end and the line's.
    block_room_ = number_room_ + 3 * (longest + kOver) + separator_.text.size() + 6 * value;
}

std::size_t GcodeMachine::NumberRoomOf(const Profile& profile) {
    return 1 + static_cast<std::size_t>(std::max(profile.blockDigits, 24)) + 32;
}

std::int64_t GcodeMachine::TakeNumber(const Profile& profile, std::int64_t& next) {
    if (next > profile.blockLimit) throw Failure("the program has too many blocks");
    const std::int64_t number = next;
    next += profile.blockStep;
    return number;
}

void GcodeMachine::StartBlock() {
    if (text_) {  // numbered when Put into the program
        from_ = block_.size();
        cursor_ = block_.Room(block_room_);
        deferred_ = profile_.blockNumbers;
        return;
    }
    block_.clear();
    cursor_ = block_.Room(block_room_);
    if (!profile_.blockNumbers) return;
    number_ = TakeNumber();
    cursor_ = WriteBlockNumber(profile_, word_, cursor_, number_);
}

char* GcodeMachine::WriteBlockNumber(const Profile& profile, NumberWord& word, char* at,
                                     std::int64_t number) {
    const auto width = static_cast<std::size_t>(std::max(profile.blockDigits, 0));
    if (width + 24 > sizeof word.text) {  // wider than any controller reads: digit by digit
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        *at++ = 'N';
        if (width > length) {
            std::memset(at, '0', width - length);
            at += width - length;
        }
        std::memcpy(at, digits, length);
        return at + length;
    }
    // A program numbers its blocks one step apart: the word before plus the step, in decimal,
    // costs a digit or two where writing the number afresh costs all of them.
    if (!(word.number >= 0 && number > word.number && number - word.number == profile.blockStep &&
          AdvanceWord(profile.blockStep, word))) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        const auto length = static_cast<std::size_t>(end - digits);
        const std::size_t padding = width > length ? width - length : 0;
        word.text[0] = 'N';
        std::memset(word.text + 1, '0', padding);
        std::memcpy(word.text + 1 + padding, digits, length);
        word.size = 1 + padding + length;
    }
    word.number = number;
    if (word.size <= 32) {  // one fixed move, within NumberRoomOf
        std::memcpy(at, word.text, 32);
    } else {
        std::memcpy(at, word.text, word.size);
    }
    return at + word.size;
}

bool GcodeMachine::AdvanceWord(std::int64_t step, NumberWord& word) {
    // Mostly the last digit alone moves.
    if (step < 10 && word.size > 1 && word.text[word.size - 1] + step <= '9') {
        word.text[word.size - 1] = static_cast<char>(word.text[word.size - 1] + step);
        return true;
    }
    std::int64_t carry = step;
    for (std::size_t at = word.size; carry > 0;) {
        if (at == 1) return false;  // a digit more than the word has
        --at;
        const std::int64_t sum = (word.text[at] - '0') + carry % 10;
        carry = carry / 10 + (sum >= 10);
        word.text[at] = static_cast<char>('0' + sum % 10);
    }
    return true;
}

void GcodeMachine::Abandon() {
    if (!text_) {
        if (profile_.blockNumbers) next_number_ = number_;
        return;
    }
    block_.Truncate(from_);
    cursor_ = block_.data() + from_;
    // Begun, the block took its number: the program may have had none left for it.
    if (deferred_) text_->blocks.push_back({block_.size(), 0, BlockText::Kind::Probe});
    deferred_ = false;
}

void GcodeMachine::Word(const FixedWord& word) {
    if (Begun()) cursor_ = Copy(cursor_, separator_);
    cursor_ = Copy(cursor_, word);
}

void GcodeMachine::Text(std::string_view text) {
    cursor_ = block_.Room(cursor_, text.size() + block_room_);
    if (Begun()) cursor_ = Copy(cursor_, separator_);
    if (!text.empty()) std::memcpy(cursor_, text.data(), text.size());
    cursor_ += text.size();
}

double GcodeMachine::Value(char address, double value, const NumberWriter& format) {
    if (Begun()) cursor_ = Copy(cursor_, separator_);
    *cursor_++ = address;
    const char what[] = {address, '\0'};
    double written;
    cursor_ = format.Write(cursor_, value, what, written);
    return written;
}

void GcodeMachine::TooLong(const Profile& profile, std::string_view block) {
    throw Failure("the block \"" + Printable(block, 100) + "\" is longer than the " +
                  std::to_string(profile.maxLineLength) +
                  " characters the profile's controller reads");
}

void GcodeMachine::Put() {
    char* const begin = block_.data() + from_;
    const std::string_view block(begin, static_cast<std::size_t>(cursor_ - begin));
    if (text_) {
        const std::size_t kept = profile_.maxLineLength > 0 ? Kept(block) : 0;
        cursor_ = Copy(cursor_, line_end_);
        if (static_cast<std::size_t>(cursor_ - block_.data()) > room_) {
            cursor_ = begin;
            deferred_ = false;
            throw Full{};
        }
        block_.Commit(cursor_);
        if (listed_) {
            text_->blocks.push_back(
                {block_.size(), static_cast<std::uint32_t>(std::min<std::size_t>(kept, UINT32_MAX)),
                 deferred_ ? BlockText::Kind::Numbered : BlockText::Kind::Unnumbered});
        }
        ++text_->count;
        deferred_ = false;
        from_ = block_.size();
        ++blocks_;
        return;
    }
    if (profile_.maxLineLength > 0 &&
        Kept(block) > static_cast<std::size_t>(profile_.maxLineLength)) {
        TooLong(profile_, block);
    }
    block_.Commit(cursor_);
    sink_->WriteLineEnded(block, profile_.lineEnd);
    ++blocks_;
}

void GcodeMachine::Put(const BlockText& text) {
    const std::string_view lineEnd = profile_.lineEnd;
    if (text.blocks.empty()) {  // neither numbers nor a longest line to mind
        if (text.count > 0) sink_->WriteBlocks(text.text.View(), text.count, lineEnd);
        blocks_ += text.count;
        return;
    }
    // Numbered apart from the number this program is at: written as they are. Otherwise (not
    // numbered apart, or from another number) numbered here.
    const NumberedBlocks* numbered = text.numbered ? &*text.numbered : nullptr;
    if (!numbered || (profile_.blockNumbers && numbered->start != next_number_)) {
        Number(profile_, text, next_number_, own_numbered_);
        numbered = &own_numbered_;
    }
    next_number_ = numbered->next;
    // The blocks before a failure are written, as they would have been one at a time.
    if (numbered->count > 0) {
        sink_->WriteBlocks(profile_.blockNumbers ? numbered->text.View()
                                                 : text.text.View().substr(0, numbered->end),
                           numbered->count, lineEnd);
    }
    blocks_ += numbered->count;
    if (numbered->failure) std::rethrow_exception(numbered->failure);
}

void GcodeMachine::Number(const Profile& profile, BlockText& text, std::int64_t start,
                          TextBuffer&& room) {
    if (text.blocks.empty()) return;
    NumberedBlocks& numbered = text.numbered.emplace();
    numbered.text = std::move(room);
    Number(profile, text, start, numbered);
}

void GcodeMachine::Number(const Profile& profile, const BlockText& text, std::int64_t start,
                          NumberedBlocks& out) {
    const std::string_view all = text.text.View();
    const std::string_view lineEnd = profile.lineEnd;
    const auto longest = static_cast<std::size_t>(profile.maxLineLength);
    const bool numbered = profile.blockNumbers;
    const std::size_t room = NumberRoomOf(profile);
    out.start = start;
    out.failure = nullptr;
    // Without numbers the text goes as it is; with them, a copy with the numbers in.
    TextBuffer& copy = out.text;
    copy.clear();
    if (numbered) {
        copy.reserve(all.size() + text.blocks.size() *
                                      (2 + std::max<std::size_t>(
                                               static_cast<std::size_t>(profile.blockDigits), 20)));
    }
    NumberWord word;
    std::int64_t next = start;
    std::size_t from = 0;  // of the block in `all`
    std::int64_t count = 0;
    std::size_t done = 0;  // of `copy`, the blocks counted
    try {
        for (const BlockText::Block& block : text.blocks) {
            if (block.kind == BlockText::Kind::Probe) {
                if (next > profile.blockLimit) TakeNumber(profile, next);  // its failure
                continue;
            }
            const std::string_view words = all.substr(from, block.end - from);
            std::size_t kept = block.kept;
            if (numbered) {
                const std::size_t mark = copy.size();
                char* const begin = copy.Room(room + words.size());
                char* at = begin;
                if (block.kind == BlockText::Kind::Numbered)
                    at = WriteBlockNumber(profile, word, at, TakeNumber(profile, next));
                kept +=
                    static_cast<std::size_t>(at - begin);  // every character of a number is kept
                if (!words.empty()) std::memcpy(at, words.data(), words.size());
                copy.Commit(at + words.size());
                if (longest > 0 && kept > longest) {
                    TooLong(profile, copy.View().substr(mark, copy.size() - mark - lineEnd.size()));
                }
            } else if (longest > 0 && kept > longest) {
                TooLong(profile, words.substr(0, words.size() - lineEnd.size()));
            }
            from = block.end;
            done = copy.size();
            ++count;
        }
    } catch (...) {
        copy.Truncate(done);
        out.failure = std::current_exception();
    }
    out.end = from;
    out.count = count;
    out.next = next;
}

void GcodeMachine::FeedWord() {
    if (!cutting_words_ || !feed_due_) return;
    Value('F', feed_ * scale_, lengths_);
    feed_due_ = false;
}

std::string GcodeMachine::Expand(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            out += text[i];
            continue;
        }
        const std::size_t close = text.find('}', i);
        const std::string_view name = close == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(text).substr(i + 1, close - i - 1);
        if (name == "units") {
            out += profile_.inch ? profile_.inchWord : profile_.metricWord;
        } else if (name == "tolerance") {
            AppendNumber(out, profile_.pathTolerance * scale_, lengths_.Format(), "tolerance");
        } else if (name == "safe_z") {
            AppendNumber(out, SafeZOf(profile_) * scale_, lengths_.Format(), "safe Z");
        } else if (name == "feed") {
            AppendNumber(out, profile_.cut.feed.value_or(0) * scale_, lengths_.Format(), "feed");
        } else if (name == "spindle") {
            AppendNumber(out, SpindleOf(profile_), plain_.Format(), "spindle");
        } else if (name == "power") {
            AppendNumber(out, profile_.cut.power.value_or(0), plain_.Format(), "power");
        } else {  // ProfileError has refused any other name
            throw Failure("the profile " + profile_.name + " has no value \"" +
                          Printable(text.substr(i)) + "\" for its header or footer");
        }
        i = close;
    }
    return out;
}

void GcodeMachine::TextBlock(const std::string& text) {
    StartBlock();
    Text(Expand(text));
    EndBlock(no_end_);
}

void GcodeMachine::BeginProgram() {
    for (const std::string& text : profile_.header) TextBlock(text);
}

void GcodeMachine::EndProgram() {
    for (const std::string& text : profile_.footer) TextBlock(text);
}

void GcodeMachine::Comment(std::string_view text) {
    if (profile_.comments == CommentStyle::None) return;
    // Only printable ASCII, and nothing that would end or nest the comment.
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kCommentRoom; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        shown +=
            c < 0x20 || c > 0x7e || c == '(' || c == ')' || c == ';' ? '_' : static_cast<char>(c);
    }
    if (text_) {
        from_ = block_.size();
        deferred_ = false;
    } else {
        block_.clear();
    }
    cursor_ = block_.Room(block_room_);
    Text(profile_.comments == CommentStyle::Parentheses ? "(" + shown + ")" : "; " + shown);
    Put();
}

void GcodeMachine::SetFeedRate(double feed) {
    if (feed != feed_) feed_due_ = true;
    feed_ = feed;
}

void GcodeMachine::Traverse(Point to) {
    StartBlock();
    Word(rapid_);
    Point written;
    written.x = Value('X', to.x * scale_, lengths_);
    written.y = Value('Y', to.y * scale_, lengths_);
    EndBlock(block_end_);
    at_ = written;
    feed_due_ = true;
}

void GcodeMachine::TraverseZ(double z) {
    StartBlock();
    Word(rapid_);
    Value('Z', z * scale_, lengths_);
    EndBlock(block_end_);
    feed_due_ = true;
}

void GcodeMachine::Feed(Point to) {
    StartBlock();
    Word(feed_word_);
    Point written;
    written.x = Value('X', to.x * scale_, lengths_);
    written.y = Value('Y', to.y * scale_, lengths_);
    // A cut that writes as no move at all is left out where nothing but a feed would be lost
    // (the next move carries it); the plain profile writes every move as the exact road does.
    if (cutting_words_ && at_ && written == *at_) {
        Abandon();
        return;
    }
    FeedWord();
    EndBlock(block_end_);
    at_ = written;
}

void GcodeMachine::FeedZ(double z) {
    StartBlock();
    Word(feed_word_);
    Value('Z', z * scale_, lengths_);
    FeedWord();
    EndBlock(block_end_);
}

void GcodeMachine::ArcFeed(Point end, Point centre, bool ccw) {
    if (!at_) {
        Feed(end);  // no start to measure the centre from: cannot happen after a traverse
        return;
    }
    // The centre is given from the start as the controller has it, the point last written.
    const Point start = *at_;
    StartBlock();
    Word(ccw ? ccw_arc_ : cw_arc_);
    const Point to{end.x * scale_, end.y * scale_}, about{centre.x * scale_, centre.y * scale_};
    const ArcPoints at =
        EquidistantArc(start, to, about, step_, inverse_step_, kArcPointShift * scale_);
    Point written;
    written.x = Value('X', at.end.x, lengths_);
    written.y = Value('Y', at.end.y, lengths_);
    const double i = Value('I', at.centre.x - start.x, lengths_);
    const double j = Value('J', at.centre.y - start.y, lengths_);
    if (written == start || (i == 0 && j == 0)) {
        Abandon();
        Feed(end);
        return;
    }
    FeedWord();
    EndBlock(arc_block_end_);
    at_ = written;
}

void GcodeMachine::ToolOn(double power) {
    if (!cutting_words_ || profile_.toolOnWord.empty()) return;
    StartBlock();
    Word(tool_on_);
    Value('S', power, plain_);
    EndBlock(block_end_);
}

void GcodeMachine::ToolOff() {
    if (!cutting_words_ || profile_.toolOffWord.empty()) return;
    StartBlock();
    Word(tool_off_);
    EndBlock(block_end_);
}

void GcodeMachine::Dwell(double seconds) {
    if (!cutting_words_ || profile_.dwellWord.empty()) return;
    StartBlock();
    Word(dwell_);
    Value('P', seconds, plain_);
    EndBlock(block_end_);
}

}  // namespace orvalia::cam

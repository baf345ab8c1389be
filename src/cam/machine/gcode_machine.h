#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cam/machine/machine.h"
#include "cam/machine/profile.h"
#include "cam/machine/text_buffer.h"
#include "platform/program_sink.h"

namespace orvalia::cam {

// The blocks of a BlockText as the program has them from the number `start` on: with their
// numbers in, checked against the limit and the longest line, up to the first failure.
struct NumberedBlocks {
    std::int64_t start = 0;
    TextBuffer text;             // the blocks with their numbers (a profile with numbers)
    std::size_t end = 0;         // without numbers: where the blocks end in BlockText::text
    std::int64_t count = 0;      // of the blocks
    std::int64_t next = 0;       // the number after them
    std::exception_ptr failure;  // of the block after them
};

// Blocks made apart from the program (on another thread), without their block numbers:
// GcodeMachine::Put gives them their numbers in the program's order, with the checks that
// need the number (the limit, the longest line).
struct BlockText {
    enum class Kind : std::uint8_t {
        Numbered,
        Unnumbered,  // a comment, or every block of a profile without numbers
        Probe,       // a numbered block begun and left: only the number's limit is checked
    };
    struct Block {
        std::size_t end;     // of its text in `text`, the line end included
        std::uint32_t kept;  // what the controller keeps of it (0 without a line length)
        Kind kind;
    };
    TextBuffer text;            // the blocks, each ended by the profile's line end
    std::vector<Block> blocks;  // only for a profile with numbers or a longest line
    std::int64_t count = 0;     // of the blocks in `text`
    // Numbered apart too (GcodeMachine::Number), from the number the program was expected to
    // be at: Put takes them as they are where it is.
    std::optional<NumberedBlocks> numbered;
};

// The canonical machine as the text of one profile's controller, block by block into a program
// sink. It knows the limits of the text: a value that does not fit the number format is a
// Failure, and an arc whose written end is its written start (which a controller would read as a
// full turn) or whose centre offsets write as zero becomes a straight move.
class GcodeMachine final : public Machine {
  public:
    GcodeMachine(const Profile& profile, ProgramSink& sink);
    // Into `text`, for a GcodeMachine of the same profile to Put into its program later. Any
    // state the blocks depend on must be set by the calls themselves: this machine starts as
    // one whose program has just begun.
    // A block that would take the text beyond `room` bytes is not made: Full is thrown.
    GcodeMachine(const Profile& profile, BlockText& text, std::size_t room);
    struct Full {};

    void BeginProgram() override;
    void EndProgram() override;
    void Comment(std::string_view text) override;
    void SetFeedRate(double feed) override;
    void Traverse(Point to) override;
    void TraverseZ(double z) override;
    void Feed(Point to) override;
    void FeedZ(double z) override;
    void ArcFeed(Point end, Point centre, bool ccw) override;
    void ToolOn(double power) override;
    void ToolOff() override;
    void Dwell(double seconds) override;

    std::int64_t Blocks() const { return blocks_; }
    // The number the next numbered block takes.
    std::int64_t NextNumber() const { return next_number_; }

    // Blocks made by a machine of the same profile into a BlockText, numbered and checked as
    // if this machine had made them here.
    void Put(const BlockText& text);
    // Numbers and checks `text`'s blocks as Put would from `start` on, into text.numbered, so
    // that Put only writes them: for any thread, apart from the program. The numbered text goes
    // into `room` (a buffer spent before, whose pages are already the process's).
    static void Number(const Profile& profile, BlockText& text, std::int64_t start,
                       TextBuffer&& room = {});
    // Into a BlockText: the block begun when a call failed is left out, as the program would
    // have it (a numbered one still needed its number).
    void Interrupted() { Abandon(); }

  private:
    // A word of the profile, copied as one 16-byte move where it is that short (the room of a
    // block leaves space for the bytes beyond it).
    struct FixedWord {
        char bytes[16] = {};
        std::string_view text;
    };
    static FixedWord Fixed(std::string_view text);
    [[gnu::always_inline]] static char* Copy(char* at, const FixedWord& word) {
        if (word.text.size() <= sizeof word.bytes) {
            std::memcpy(at, word.bytes, sizeof word.bytes);
        } else {
            std::memcpy(at, word.text.data(), word.text.size());
        }
        return at + word.text.size();
    }
    void Setup();

    void StartBlock();
    void Abandon();  // the block begun is left out
    bool Begun() const {
        return static_cast<std::size_t>(cursor_ - block_.data()) > from_ || deferred_;
    }
    void Word(const FixedWord& word);
    void Text(std::string_view text);  // a word of any length
    // The address and the value in program units; returns the value as written.
    double Value(char address, double value, const NumberWriter& format);
    void EndBlock(const FixedWord& end) {
        cursor_ = Copy(cursor_, end);
        Put();
    }
    void Put();  // the block as it stands, checked
    std::int64_t TakeNumber() { return TakeNumber(profile_, next_number_); }
    // The number `next` stands at, which then moves a step on; a Failure beyond the limit.
    static std::int64_t TakeNumber(const Profile& profile, std::int64_t& next);
    // The last block number's word ("N00042"), from which the next is made.
    struct NumberWord {
        std::int64_t number = -1;
        char text[48] = {};
        std::size_t size = 0;
    };
    // The room a block number's word is written into.
    static std::size_t NumberRoomOf(const Profile& profile);
    // The block number's word at `at`, which has NumberRoomOf room; returns its end.
    static char* WriteBlockNumber(const Profile& profile, NumberWord& word, char* at,
                                  std::int64_t number);
    // The word by a step; false where it needs another digit.
    static bool AdvanceWord(std::int64_t step, NumberWord& word);
    static void Number(const Profile& profile, const BlockText& text, std::int64_t start,
                       NumberedBlocks& out);
    [[noreturn]] static void TooLong(const Profile& profile, std::string_view block);
    void FeedWord();
    void TextBlock(const std::string& text);
    std::string Expand(const std::string& text);

    const Profile& profile_;
    ProgramSink* sink_;
    BlockText* text_;       // instead of the sink
    double scale_;          // program units per millimetre
    NumberWriter lengths_;  // X, Y, Z, I, J and F
    double step_;           // the last written place of a length
    double inverse_step_;   // 1 / step_
    NumberWriter plain_;    // S and P
    bool cutting_words_;    // F, S and tool words are written
    TextBuffer own_block_;
    TextBuffer& block_;  // the block being made, from from_ on: own_block_ or text_->text
    std::size_t from_ = 0;
    char* cursor_ = nullptr;       // where the block being made goes on, within block_'s room
    std::size_t number_room_ = 0;  // of a block number's word
    std::size_t block_room_ = 0;   // of a block of fixed words and numbers
    FixedWord separator_, rapid_, feed_word_, cw_arc_, ccw_arc_, tool_on_, tool_off_, dwell_,
        block_end_, arc_block_end_, line_end_, no_end_;
    bool deferred_ = false;  // the block has a number to come (into a BlockText)
    bool listed_;            // text_ lists its blocks
    std::size_t room_ = 0;   // of text_
    std::int64_t next_number_;
    std::int64_t number_ = 0;  // of the block begun
    NumberWord word_;
    NumberedBlocks own_numbered_;  // Put's, for blocks not numbered apart from where it is
    std::int64_t blocks_ = 0;
    std::optional<Point> at_;  // as written, in program units
    double feed_ = 0;          // mm/min
    bool feed_due_ = true;     // the next feed move carries F
};

}  // namespace orvalia::cam

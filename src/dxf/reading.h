#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dxf/group_pair.h"
#include "dxf/pass.h"
#include "platform/failure.h"

namespace orvalia {

// The reader's message when the file ends right after a code line.
inline constexpr std::string_view kFileErrorMessage =
    "File Error: \r\n The file has to be in ASCII-format and the CR/LF\r\n"
    " must be used (windows, not unix text file)";

// Reads the next group into pass.state.CurrentPair: a code line and a value line; tabs become
// spaces and both are trimmed of spaces. When the file ends after the code line, it shows
// kFileErrorMessage and then fails, so that the command reading stops there. Reading at the
// end of the input is a Failure.
inline void ReadGroupPair(Pass& pass);

// Reads pairs until one whose value is exactly "ENTITIES" has been read or the input ends.
void SkipToEntities(Pass& pass);

// Where a handler tests for the end of input: before looking at the code (the usual order),
// or only after the group-0 test (3D faces, so that a face closed by the last pair counts).
enum class EndTest { BeforeCode, AfterCodeZero };

// The reading loop every entity handler shares. It reads the entity's pairs up to the group-0
// pair that begins the next entity, which it leaves in CurrentPair, and hands every other pair,
// its value normalised to decimal points, to onGroup(code, value). Returns false when the input
// ended first: the entity is then incomplete and must not be drawn or written.
template <class OnGroup>
bool ReadEntity(Pass& pass, EndTest order, OnGroup&& onGroup) {
    GroupPair& pair = pass.state.CurrentPair;
    for (;;) {
        ReadGroupPair(pass);
        int code;
        if (order == EndTest::BeforeCode) {
            if (pass.input.AtEnd()) return false;
            code = GroupCode(pair);
            if (code == 0) return true;
        } else {
            code = GroupCode(pair);
            if (code == 0) return true;
            if (pass.input.AtEnd()) return false;
        }
        NormaliseDecimalComma(pair.value);
        onGroup(code, std::string_view(pair.value));
    }
}

// One line of a pass's dispatch table: the kind a value names, and its handler.
struct Dispatch {
    std::string_view kind;
    void (*handler)(Pass&);
};

// The walk every pass makes after the section seek: reads the pair after the seek's, then, to
// the end of the file, calls the handler whose kind the value of CurrentPair names (whatever its
// group code, and past ENDSEC too) or reads the next pair. A handler leaves in CurrentPair the
// pair to look at next.
// A failure that does not say where in the file it happened (a number too large, a point
// that maps beyond the canvas's range) gets the line of the pair last read, which lies at or
// just after the entity at fault.
Failure NearLine(const Failure& failure, const GroupPair& last);

template <std::size_t N>
void DispatchEntities(Pass& pass, const Dispatch (&table)[N]) {
    try {
        if (!pass.input.AtEnd()) ReadGroupPair(pass);
        while (!pass.input.AtEnd()) {
            const std::string_view value = pass.state.CurrentPair.value;
            const Dispatch* match = nullptr;
            for (const Dispatch& entry : table) {
                if (value == entry.kind) {
                    match = &entry;
                    break;
                }
            }
            if (match) {
                ++pass.entities;
                match->handler(pass);
            } else {
                ReadGroupPair(pass);
            }
        }
    } catch (const Failure& failure) {
        throw NearLine(failure, pass.state.CurrentPair);
    }
}

}  // namespace orvalia

namespace orvalia {

// The parts of ReadGroupPair, inline: it runs for every pair of every pass.
namespace detail {

static_assert(GroupReader::kRoom >= 16, "a lent text has 16 bytes to read");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Eight bytes from p, the first in the lowest bits.
inline std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of `word` that is a space, exactly.
inline std::uint64_t Spaces(std::uint64_t word) {
    const std::uint64_t x = word ^ (kOnes * ' ');
    return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

std::string_view TrimSpaces(std::string_view line);

// TrimSpaces for a line in the reader's buffer, which may be read eight bytes at a time: the
// leading spaces (none, or the one or two of a right-aligned code) are counted at once.
inline std::string_view TrimInBuffer(std::string_view line) {
    const std::uint64_t others = ~Spaces(Load8(line.data())) & kHighs;
    const std::size_t first = static_cast<std::size_t>(std::countr_zero(others)) >> 3;
    if (others == 0 || first >= line.size()) return TrimSpaces(line);
    std::size_t last = line.size();
    while (line[last - 1] == ' ') --last;  // stops at the non-space at `first`
    return line.substr(first, last - first);
}

// Tabs count as spaces, and only spaces are trimmed.
void StoreWithTabs(PairText& into, std::string_view line);

// The code line. Nearly every code is one to three plain digits: those are read straight from
// the buffer, without a branch on their length.
inline void StoreCode(GroupPair& pair, GroupReader& input, std::string_view line) {
    if (!input.LineInBuffer() || input.LineMayHoldTab()) {
        if (input.LineMayHoldTab())
            StoreWithTabs(pair.code, line);
        else
            pair.code = TrimSpaces(line);
        ParseGroupCode(pair);
        return;
    }
    // A code line is short: its first eight bytes show the leading spaces and the digits.
    const std::uint64_t first8 = Load8(line.data());
    const std::uint64_t others = ~Spaces(first8) & kHighs;
    const std::size_t first = static_cast<std::size_t>(std::countr_zero(others)) >> 3;
    if (others == 0 || line.size() > 8 || first >= line.size() || line.back() == ' ') {
        const std::string_view code = TrimInBuffer(line);
        pair.code.Borrow(input.LineData(code), code.size(), input.LineMayHoldComma());
        ParseGroupCode(pair);
        return;
    }
    const std::size_t length = line.size() - first;
    pair.code.Borrow(input.LineData(line) + first, length, input.LineMayHoldComma());
    const std::uint64_t word = first8 >> (8 * first);
    const auto d0 = static_cast<unsigned>(word & 0xFF) - '0';
    const auto d1 = static_cast<unsigned>(word >> 8 & 0xFF) - '0';
    const auto d2 = static_cast<unsigned>(word >> 16 & 0xFF) - '0';
    const bool plain =
        (length - 1 < 3) & (d0 < 10) & ((length < 2) | (d1 < 10)) & ((length < 3) | (d2 < 10));
    if (!plain) {
        ParseGroupCode(pair);
        return;
    }
    const unsigned n = length == 1 ? d0 : length == 2 ? d0 * 10 + d1 : d0 * 100 + d1 * 10 + d2;
    pair.codeIsNumber = true;
    pair.codeNumber = n;
    pair.codeValue = static_cast<int>(n);
}

inline void StoreValue(PairText& into, GroupReader& input, std::string_view line) {
    if (input.LineMayHoldTab()) {
        StoreWithTabs(into, line);
    } else if (input.LineInBuffer()) {
        const std::string_view text = TrimInBuffer(line);
        into.Borrow(input.LineData(text), text.size(), input.LineMayHoldComma());
    } else {
        into = TrimSpaces(line);
    }
}

// The file ended after a code line: the message, then a Failure.
[[noreturn]] void EndAfterCode(Pass& pass);

}  // namespace detail

inline void ReadGroupPair(Pass& pass) {
    GroupPair& pair = pass.state.CurrentPair;
    GroupReader& input = pass.input;
    input.Lend(pair);
    const std::string_view code = input.ReadLine();
    detail::StoreCode(pair, input, code);
    pair.line = input.LineNumber();
    if (input.AtEnd()) detail::EndAfterCode(pass);
    const std::string_view value = input.ReadLine();
    detail::StoreValue(pair.value, input, value);
}

}  // namespace orvalia

#pragma once

#include <string_view>

#include "dxf/failure.h"
#include "dxf/group_pair.h"
#include "dxf/pass.h"

namespace orvalia {

// The reader's message when the file ends right after a code line.
inline constexpr std::string_view kFileErrorMessage =
    "File Error: \r\n The file has to be in ASCII-format and the CR/LF\r\n"
    " must be used (windows, not unix text file)";

// Reads the next group into pass.state.CurrentPair: a code line and, unless the file ended
// after it (which shows kFileErrorMessage and leaves the value empty), a value line; tabs
// become spaces and both are trimmed of spaces. Reading at the end of the input is a Failure.
void ReadGroupPair(Pass& pass);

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
            const std::string& value = pass.state.CurrentPair.value;
            const Dispatch* match = nullptr;
            for (const Dispatch& entry : table) {
                if (value == entry.kind) {
                    match = &entry;
                    break;
                }
            }
            if (match)
                match->handler(pass);
            else
                ReadGroupPair(pass);
        }
    } catch (const Failure& failure) {
        throw NearLine(failure, pass.state.CurrentPair);
    }
}

}  // namespace orvalia

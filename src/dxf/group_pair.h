#pragma once

#include <cstdint>
#include <string>

namespace orvalia {

// One DXF group: the code line and the value line, tabs turned into spaces and trimmed.
// The code stays text; its numeric reading is worked out once when the pair is read, so that
// the many comparisons a handler makes do not convert it again.
struct GroupPair {
    std::string code;
    std::string value;

    // Filled by the reader from `code`.
    bool codeIsNumber = false;
    double codeNumber = 0;
    // Line of the file the code line came from (1-based), for messages.
    std::int64_t line = 0;
};

// Works out codeIsNumber and codeNumber from pair.code.
void ParseGroupCode(GroupPair& pair);

// The code as an integer for comparison with the handlers' code tables. A code that is not a
// number cannot be compared: that is a Failure naming the line. A number that is not a whole
// number (or lies outside int) equals no code and is returned as kNoGroupCode.
int GroupCode(const GroupPair& pair);
inline constexpr int kNoGroupCode = -2147483647 - 1;

// Decimal-comma normalisation: every "," becomes ".".
void NormaliseDecimalComma(std::string& text);

}  // namespace orvalia

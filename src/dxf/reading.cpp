#include "dxf/reading.h"

namespace orvalia {

namespace detail {

std::string_view TrimSpaces(std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && line[first] == ' ') ++first;
    while (last > first && line[last - 1] == ' ') --last;
    return line.substr(first, last - first);
}

// Tabs count as spaces, and only spaces are trimmed.
void StoreWithTabs(PairText& into, std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
    while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
    into = line.substr(first, last - first);
    for (char* c = into.data(); c != into.data() + into.size(); ++c) {
        if (*c == '\t') *c = ' ';
    }
}

void EndAfterCode(Pass& pass) {
    pass.window.ShowMessage(kFileErrorMessage);
    GroupPair& pair = pass.state.CurrentPair;
    pair.value.clear();
    // After the message, nothing the command would go on to do can be trusted: a file with
    // other line ends is one line here, and a cut file has lost its end.
    throw Failure("the file ends after the group code at line " + std::to_string(pair.line) +
                      ", without its value: an ASCII DXF file with CR/LF line ends is needed",
                  pair.line);
}

}  // namespace detail

Failure NearLine(const Failure& failure, const GroupPair& last) {
    if (failure.Line() || failure.WhatFailed() == Failure::Cause::System) return failure;
    return Failure(failure.what() + (" near line " + std::to_string(last.line)), last.line);
}

void SkipToEntities(Pass& pass) {
    ReadGroupPair(pass);
    while (!pass.input.AtEnd() && pass.state.CurrentPair.value != "ENTITIES") {
        ReadGroupPair(pass);
    }
}

}  // namespace orvalia

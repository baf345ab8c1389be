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
    pass.state.CurrentPair.value.clear();
}

}  // namespace detail

Failure NearLine(const Failure& failure, const GroupPair& last) {
    const std::string what = failure.what();
    if (what.find(" line ") != std::string::npos) return failure;
    return Failure(what + " near line " + std::to_string(last.line));
}

void SkipToEntities(Pass& pass) {
    ReadGroupPair(pass);
    while (!pass.input.AtEnd() && pass.state.CurrentPair.value != "ENTITIES") {
        ReadGroupPair(pass);
    }
}

}  // namespace orvalia

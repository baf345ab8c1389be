#include "dxf/reading.h"

#include <cstring>

namespace orvalia {

namespace {

// Tabs count as spaces, and only spaces are trimmed.
void StoreTrimmed(std::string& into, std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
    while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
    into.assign(line.data() + first, last - first);
    if (std::memchr(into.data(), '\t', into.size())) {
        for (char& c : into) {
            if (c == '\t') c = ' ';
        }
    }
}

}  // namespace

void ReadGroupPair(Pass& pass) {
    GroupPair& pair = pass.state.CurrentPair;
    StoreTrimmed(pair.code, pass.input.ReadLine());
    pair.line = pass.input.LineNumber();
    ParseGroupCode(pair);
    if (pass.input.AtEnd()) {
        pass.window.ShowMessage(kFileErrorMessage);
        pair.value.clear();
        return;
    }
    StoreTrimmed(pair.value, pass.input.ReadLine());
}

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

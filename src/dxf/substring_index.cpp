/*
 * Builds a suffix automaton one byte at a time and answers a query by walking it from state 0, the
 * root. Each appended byte adds a state for the whole text so far, kept in last_, and sometimes a
 * second one split off an existing state. Edges of all states share one vector and are chained by
 * index, so growth of the vector does not break the chains.
 */
#include "dxf/substring_index.h"

#include "platform/failure.h"

namespace orvalia {

SubstringIndex::SubstringIndex() {
    states_.push_back({0, -1, -1});
}

std::int32_t SubstringIndex::Next(std::int32_t state, unsigned char byte) const {
    for (std::int32_t e = states_[state].edges; e >= 0; e = edges_[e].next) {
        if (edges_[e].byte == byte) return edges_[e].to;
    }
    return -1;
}

void SubstringIndex::SetNext(std::int32_t state, unsigned char byte, std::int32_t to) {
    for (std::int32_t e = states_[state].edges; e >= 0; e = edges_[e].next) {
        if (edges_[e].byte == byte) {
            edges_[e].to = to;
            return;
        }
    }
    edges_.push_back({to, states_[state].edges, byte});
    states_[state].edges = static_cast<std::int32_t>(edges_.size() - 1);
}

void SubstringIndex::Extend(unsigned char byte) {
    // Two states per byte at most: past this the indices would not fit.
    if (states_.size() > 0x3fffffff) throw Failure("too many layer names");
    const auto cur = static_cast<std::int32_t>(states_.size());
    states_.push_back({states_[last_].length + 1, -1, -1});
    std::int32_t p = last_;
    // Gives the new byte to the suffixes that could not yet be continued with it, longest first,
    // until one already could.
    while (p >= 0 && Next(p, byte) < 0) {
        SetNext(p, byte, cur);
        p = states_[p].link;
    }
    if (p < 0) {
        states_[cur].link = 0;
    } else {
        const std::int32_t q = Next(p, byte);
        // If q's longest text is just p's plus the byte, q can be the link as it stands; otherwise
        // q also holds longer texts and must be split.
        if (states_[p].length + 1 == states_[q].length) {
            states_[cur].link = q;
        } else {
            // Appending "abb" splits here: at the last "b", p is the root and q the state of "ab"
            // with length 2, so a clone of length 1 takes over "b".
            const auto clone = static_cast<std::int32_t>(states_.size());
            states_.push_back({states_[p].length + 1, states_[q].link, -1});
            for (std::int32_t e = states_[q].edges; e >= 0; e = edges_[e].next) {
                const Edge edge = edges_[e];  // a copy: the push below may move the edges
                SetNext(clone, edge.byte, edge.to);
            }
            while (p >= 0 && Next(p, byte) == q) {
                SetNext(p, byte, clone);
                p = states_[p].link;
            }
            states_[q].link = clone;
            states_[cur].link = clone;
        }
    }
    last_ = cur;
}

// Successive texts run together: after "AB" and "CD", Contains("BC") is true, so a caller that
// minds must append a separator.
void SubstringIndex::Append(std::string_view text) {
    for (const char c : text) Extend(static_cast<unsigned char>(c));
}

bool SubstringIndex::Contains(std::string_view text) const {
    std::int32_t state = 0;
    for (const char c : text) {
        state = Next(state, static_cast<unsigned char>(c));
        if (state < 0) return false;
    }
    return true;
}

}  // namespace orvalia

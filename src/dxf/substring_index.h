#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvalia {

// Answers "does this text occur anywhere in what has been appended so far?" in time that
// grows with the text asked about, not with all that was appended: a suffix automaton. The
// analysis asks it for every new layer name, which against a growing list of a hundred
// thousand names made a search of the whole list each time, and a large drawing hang.
// Memory: about 50 bytes for every byte appended.
class SubstringIndex {
  public:
    SubstringIndex();
    void Append(std::string_view text);
    // The empty text occurs in any text.
    bool Contains(std::string_view text) const;

  private:
    struct State {
        std::int32_t length;  // of the longest text that ends in this state
        std::int32_t link;    // the state of its longest suffix that ends elsewhere; -1 at the root
        std::int32_t edges;   // first of its outgoing edges, -1 for none
    };
    struct Edge {
        std::int32_t to;
        std::int32_t next;  // the state's next edge
        unsigned char byte;
    };

    std::int32_t Next(std::int32_t state, unsigned char byte) const;
    void SetNext(std::int32_t state, unsigned char byte, std::int32_t to);
    void Extend(unsigned char byte);

    std::vector<State> states_;
    std::vector<Edge> edges_;
    std::int32_t last_ = 0;
};

}  // namespace orvalia

#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace orvalia::cam {

// Text that grows at its end through a pointer: room is made once for a whole block of a
// program, and its words are written without the check of size and capacity that every append
// to a std::string makes. Room that is never written to costs no memory.
class TextBuffer {
  public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer& other) { *this = other; }
    TextBuffer(TextBuffer&& other) noexcept { *this = std::move(other); }
    TextBuffer& operator=(const TextBuffer& other) {
        if (this != &other) {
            clear();
            Append(other.View());
        }
        return *this;
    }
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = other.capacity_ = 0;
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::string_view View() const { return {data_.get(), size_}; }

    void clear() { size_ = 0; }
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) Grow(data_.get() + size_, capacity - size_);
    }
    // Shortens the text to `size`.
    void Truncate(std::size_t size) {
        if (size < size_) size_ = size;
    }
    // Where the text ends, with room for `n` characters after it.
    char* Room(std::size_t n) { return Room(data_.get() + size_, n); }
    // The same after characters written beyond the end up to `end` (from an earlier Room, not
    // yet committed), which stay.
    char* Room(char* end, std::size_t n) {
        if (static_cast<std::size_t>(data_.get() + capacity_ - end) < n) return Grow(end, n);
        return end;
    }
    // The text now ends at `end`, written through a pointer from Room.
    void Commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void Append(std::string_view text) {
        if (text.empty()) return;
        char* at = Room(text.size());
        std::memcpy(at, text.data(), text.size());
        Commit(at + text.size());
    }

  private:
    char* Grow(char* end, std::size_t n) {
        const auto used = static_cast<std::size_t>(end - data_.get());
        std::size_t capacity = capacity_ < 256 ? 256 : 2 * capacity_;
        if (capacity < used + n) capacity = used + n;
        // Not initialised: pages of it that are never written are never touched.
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (used > 0) std::memcpy(data.get(), data_.get(), used);
        data_ = std::move(data);
        capacity_ = capacity;
        return data_.get() + used;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace orvalia::cam

// The fuzz input of every target, read front to back; past its end every
// read gives zeros, so any input, even an empty one, is a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    /// Four bytes, the first the lowest.
    uint32_t Word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(Byte()) << (8 * i);
        return w;
    }
    /// Two words, the first the lower half.
    uint64_t Word64() {
        uint64_t w = Word();
        w |= static_cast<uint64_t>(Word()) << 32;
        return w;
    }
    /// Any float at all, NaNs and infinities too: a word's bit pattern.
    float FloatBits() {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
    /// Any double at all: a Word64's bit pattern.
    double DoubleBits() {
        const uint64_t w = Word64();
        double d;
        std::memcpy(&d, &w, sizeof d);
        return d;
    }
    /// Up to `maxBytes` bytes of any value, the length read first.
    std::string Text(size_t maxBytes) {
        const size_t n = Byte() % (maxBytes + 1);
        std::string s;
        for (size_t i = 0; i < n && !Done(); ++i) s += static_cast<char>(Byte());
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz

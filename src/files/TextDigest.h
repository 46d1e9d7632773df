#pragma once
// A digest of bytes that does not depend on how they are cut into pieces: what a ray file check
// keeps of a file, and what a pattern keeps of the file it was read from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A running digest of text: bytes, lines and a 64-bit hash that does not depend on how the
// text is cut into pieces.
class TextDigest {
public:
    void Add(std::string_view text);
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t Lines() const { return lines_; }
    std::uint64_t Hash() const;
    std::string HashText() const;  // Hash as sixteen lower-case hexadecimal digits
    bool operator==(const TextDigest& o) const
    {
        return bytes_ == o.bytes_ && lines_ == o.lines_ && Hash() == o.Hash();
    }

private:
    static constexpr std::size_t kStep = 32;
    std::array<std::uint64_t, 4> lanes_{0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                        0x082EFA98EC4E6C89ull};
    std::array<unsigned char, kStep> tail_{};
    std::size_t tailSize_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t lines_ = 0;
    void Mix(const unsigned char* block);
};

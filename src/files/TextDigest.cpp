/*
 * Computes the running digest as a block hash: text is gathered into 32-byte blocks, and each
 * block is mixed into four 64-bit lanes, one little-endian word per lane. Add carries a partial
 * block in tail_ between calls, so the lanes see the same blocks however the text is cut. Hash
 * folds the byte count, the finalized lanes and the leftover tail bytes into one value without
 * changing the state, so Add may go on after it.
 */
#include "files/TextDigest.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;

std::uint64_t Rotl(std::uint64_t v, int n)
{
    // Only called with shifts 31 and 27, so neither half of the rotation shifts by 64.
    return (v << n) | (v >> (64 - n));
}

// Little-endian on every machine: a check reads the same wherever the files are moved.
std::uint64_t Load64(const unsigned char* p)
{
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    }
    return v;
}

std::uint64_t Final(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

}  // namespace

void TextDigest::Mix(const unsigned char* block)
{
    for (std::size_t i = 0; i < lanes_.size(); ++i) lanes_[i] = Rotl(lanes_[i] ^ Load64(block + 8 * i) * kP1, 31) * kP2;
}

void TextDigest::Add(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    bytes_ += n;
    lines_ += static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    // First tops up a partial block; a piece too short to fill it is only kept in tail_, and
    // nothing is mixed.
    if (tailSize_ > 0) {
        const std::size_t take = std::min(n, kStep - tailSize_);
        std::copy(p, p + take, tail_.begin() + static_cast<std::ptrdiff_t>(tailSize_));
        tailSize_ += take;
        p += take;
        n -= take;
        if (tailSize_ < kStep) return;
        Mix(tail_.data());
        tailSize_ = 0;
    }
    for (; n >= kStep; p += kStep, n -= kStep) Mix(p);
    std::copy(p, p + n, tail_.begin());
    tailSize_ = n;
}

std::uint64_t TextDigest::Hash() const
{
    std::uint64_t h = bytes_ * kP1;
    for (const std::uint64_t lane : lanes_) h = Rotl(h ^ Final(lane), 27) * kP2;
    // Bytes of an unfinished last block go in one at a time, after the lanes.
    for (std::size_t k = 0; k < tailSize_; ++k) h = (h ^ tail_[k]) * 0x100000001B3ull;
    return Final(h);
}

std::string TextDigest::HashText() const
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Hash()));
    return text;
}

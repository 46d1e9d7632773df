#include "simulation/TextFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdio.h>
#include <system_error>
#include <type_traits>

namespace {

// Enough for any double in fixed notation with a few decimals (the largest has 309 digits).
constexpr std::size_t kNumberBuffer = 400;

template <typename T> bool ParseWhole(std::string_view field, T& value)
{
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    if (field.empty()) return false;
    T parsed{};
    const char* first = field.data();
    const char* last = first + field.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, parsed, std::chars_format::general);
    else
        r = std::from_chars(first, last, parsed);
    if (r.ec != std::errc() || r.ptr != last) return false;
    value = parsed;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals)
{
    char buf[kNumberBuffer];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        // Only a precision far beyond what the files use can get here.
        int n = std::snprintf(buf, sizeof buf, "%.*e", decimals, value);
        out.append(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        return;
    }
    out.append(buf, r.ptr);
}

void AppendGeneral(std::string& out, double value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

namespace {

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

using u128 = unsigned __int128;

constexpr int kMaxPow10 = 38;

struct Pow10Table {
    u128 v[kMaxPow10 + 1];
    constexpr Pow10Table() : v()
    {
        v[0] = 1;
        for (int i = 1; i <= kMaxPow10; ++i) v[i] = v[i - 1] * 10;
    }
};
constexpr Pow10Table kPow10Wide;

// "00", "01", ..., "99".
struct DigitPairs {
    char c[200];
    constexpr DigitPairs() : c()
    {
        for (int i = 0; i < 100; ++i) {
            c[2 * i] = static_cast<char>('0' + i / 10);
            c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Writes the decimal digits of v (at least minDigits, zero padded) at p; returns the end.
// Two digits per step, from the last, in place.
char* PutDigits(char* p, uint64_t v, int minDigits)
{
    // Digits from the bit length (1233 / 4096 ~ log10 2), corrected by one comparison.
    const int t = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;
    int n = t + (t < 20 && v >= kPow10[t]);
    if (n == 0) n = 1;
    if (n < minDigits) n = minDigits;
    char* q = p + n;
    for (; v >= 100; v /= 100) {
        q -= 2;
        std::memcpy(q, kDigitPairs.c + 2 * (v % 100), 2);
    }
    if (v >= 10) {
        q -= 2;
        std::memcpy(q, kDigitPairs.c + 2 * v, 2);
    } else {
        *--q = static_cast<char>('0' + v);
    }
    while (q > p) *--q = '0';
    return p + n;
}

// num / 2^s rounded to the nearest integer, ties to even (printf rounds the exact value so).
u128 RoundShift(u128 num, int s)
{
    if (s == 0) return num;
    const u128 q = num >> s;
    const u128 rem = num & ((static_cast<u128>(1) << s) - 1);
    const u128 half = static_cast<u128>(1) << (s - 1);
    return (rem > half || (rem == half && (q & 1))) ? q + 1 : q;
}

// num / den rounded the same way; den < 2^127.
u128 RoundQuotient(u128 num, u128 den)
{
    const u128 q = num / den;
    const u128 twice = (num % den) * 2;
    return (twice > den || (twice == den && (q & 1))) ? q + 1 : q;
}

// |value| = m * 2^e with m < 2^24; false for zero, infinities and NaN.
bool Decompose(float value, uint32_t& m, int& e)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const uint32_t frac = bits & 0x7FFFFF;
    if (biased == 0xFF || (biased == 0 && frac == 0)) return false;
    if (biased == 0) {  // subnormal
        m = frac;
        e = -149;
    } else {
        m = frac | 0x800000;
        e = biased - 150;
    }
    return true;
}

// round(|value| * 10^k) of the float m * 2^e, exactly; false when it does not fit 128 bits.
bool ScaledRounded(uint32_t m, int e, int k, u128& q)
{
    if (k >= 0) {
        if (k > 30) return false;
        const u128 num = static_cast<u128>(m) * kPow10Wide.v[k];  // < 2^24 * 10^30 < 2^124
        if (e >= 0) {
            if (e > 20 || (num >> (127 - e)) != 0) return false;
            q = num << e;
        } else if (-e >= 126) {
            q = 0;  // num < 2^124 is below half of 2^126
        } else {
            q = RoundShift(num, -e);
        }
        return true;
    }
    const int j = -k;
    if (j > kMaxPow10) return false;
    u128 den = kPow10Wide.v[j];
    u128 num = m;
    if (e >= 0) {
        if (e > 103) return false;  // m * 2^e < 2^127
        num <<= e;
    } else {
        if (-e > 20 || den > (static_cast<u128>(1) << 100)) return false;
        den <<= -e;
    }
    q = RoundQuotient(num, den);
    return true;
}

}  // namespace

namespace {

// The P = 6 significant digits %g writes of a non-zero finite float: digits without trailing
// zeros (nd of them) and the decimal exponent X of the first; false when the exact
// arithmetic does not reach (the double conversion writes those).
bool GeneralDigits(uint32_t m, int e, uint64_t& digits, int& nd, int& X)
{
    constexpr int P = 6;
    // Decimal exponent after rounding to P digits. Estimated from the binary exponent
    // (30103 / 100000 ~ log10 2), then corrected.
    const int log2v = e + (31 - __builtin_clz(m));
    X = (log2v * 30103) / 100000;
    if (log2v < 0) --X;
    u128 q = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 4 || !ScaledRounded(m, e, P - 1 - X, q)) return false;
        if (q < kPow10[P - 1]) {
            --X;
            continue;
        }
        if (q > kPow10[P]) {
            ++X;
            continue;
        }
        if (q == kPow10[P]) {  // rounded up into the next decade
            ++X;
            q = kPow10[P - 1];
        }
        break;
    }
    digits = static_cast<uint64_t>(q);  // P digits
    nd = P;
    while (nd > 1 && digits % 10 == 0) {  // %g drops trailing zeros
        digits /= 10;
        --nd;
    }
    return true;
}

// Powers of ten 10^-50 .. 10^38 as the nearest doubles (exact from 10^0 to 10^22).
constexpr int kMinPow10d = -50, kMaxPow10d = 38;
constexpr double kPow10d[kMaxPow10d - kMinPow10d + 1] = {
    1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36,
    1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21,
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,
    1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,
    1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38};

int BitLength(u128 v)
{
    const uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    return hi ? 128 - __builtin_clzll(hi) : lo ? 64 - __builtin_clzll(lo) : 0;
}

struct Pow5Table {
    u128 v[44];
    int bits[44];
    constexpr Pow5Table() : v(), bits()
    {
        v[0] = 1;
        for (int i = 1; i < 44; ++i) v[i] = v[i - 1] * 5;
        for (int i = 0; i < 44; ++i) {
            int n = 0;
            for (u128 x = v[i]; x; x >>= 1) ++n;
            bits[i] = n;
        }
    }
};
constexpr Pow5Table kPow5;

// The float nearest to mant * 10^k (ties to even) for mant > 0, as a correctly rounded
// reading of the decimal gives it, by exact integer arithmetic; false outside the normal
// floats' range and where the arithmetic does not reach.
[[gnu::noinline]] bool DecimalToFloatExact(uint64_t mant, int k, bool negative, float& read)
{
    // value = (n / d) * 2^shift with n / d held as the quotient q, rem and sticky below.
    u128 q = 0;
    bool sticky = false;
    int exp2 = 0;
    if (k >= 0) {
        if (k >= 44 || BitLength(mant) + kPow5.bits[k] > 127) return false;
        q = static_cast<u128>(mant) * kPow5.v[k];  // exact
        exp2 = k;
    } else {
        const int j = -k;
        if (j >= 44) return false;
        // At least 26 bits of quotient: 24 kept, a rounding bit, one to spare.
        const int s = std::max(0, kPow5.bits[j] + 26 - BitLength(mant));
        if (BitLength(mant) + s > 127) return false;
        const u128 num = static_cast<u128>(mant) << s;
        q = num / kPow5.v[j];
        sticky = num % kPow5.v[j] != 0;
        exp2 = -j - s;
    }
    int len = BitLength(q);
    if (len > 24) {
        const int shift = len - 24;
        const u128 rem = q & ((static_cast<u128>(1) << shift) - 1), half = static_cast<u128>(1) << (shift - 1);
        q >>= shift;
        exp2 += shift;
        if (rem > half || (rem == half && (sticky || (q & 1)))) ++q;
        if (q >> 24) {
            q >>= 1;
            ++exp2;
        }
    } else {
        // sticky is never set here: the quotient had 26 bits at least.
        q <<= 24 - len;
        exp2 -= 24 - len;
    }
    // q in [2^23, 2^24): the value is q * 2^exp2.
    const int biased = exp2 + 23 + 127;
    if (biased < 1 || biased > 254) return false;
    const uint32_t bits =
        (negative ? 0x80000000u : 0u) | static_cast<uint32_t>(biased) << 23 | (static_cast<uint32_t>(q) & 0x7FFFFFu);
    std::memcpy(&read, &bits, sizeof read);
    return true;
}

// The same for any mant, by a double multiplication where that is provably exact.
[[gnu::always_inline]] inline bool DecimalToFloat(uint64_t mant, int k, bool negative, float& read)
{
    if (mant == 0) {
        read = negative ? -0.0f : 0.0f;
        return true;
    }
    if (mant < (uint64_t{1} << 53) && k >= kMinPow10d && k <= kMaxPow10d) {
        // mant is exact and the power is within half an ulp, so the product d is within two
        // ulps of the decimal. Rounding d to a float then gives the float nearest to the
        // decimal unless a point half way between two floats (25 significant bits, so on the
        // double grid) lies within those two ulps: the 29 bits a float drops are then within
        // 2 of 2^28. Outside that margin d and the decimal round alike.
        const double d = static_cast<double>(mant) * kPow10d[k - kMinPow10d];
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        const int biased = static_cast<int>(bits >> 52);  // d > 0
        const uint64_t dropped = bits & ((uint64_t{1} << 29) - 1);
        if (dropped - ((uint64_t{1} << 28) - 2) > 4 && biased > 1023 - 127 && biased < 1023 + 128) {
            const float f = static_cast<float>(d);
            if (f <= std::numeric_limits<float>::max()) {
                read = negative ? -f : f;
                return true;
            }
        }
    }
    return DecimalToFloatExact(mant, k, negative, read);
}

}  // namespace

namespace {

// round(|value| * 10^decimals) of the float m * 2^e (e < 0, decimals <= 9) in 64 bits.
[[gnu::always_inline]] inline uint64_t FixedRounded(uint32_t m, int e, int decimals)
{
    const uint64_t num = uint64_t{m} * kPow10[decimals];  // < 2^24 * 10^9 < 2^54
    const int s = -e;
    if (s >= 64) return 0;  // num is below half of 2^s
    const uint64_t q = num >> s;
    const uint64_t rem = num & ((uint64_t{1} << s) - 1);
    const uint64_t half = uint64_t{1} << (s - 1);
    // Above half, or at half with q odd: without a branch, which the digits would mispredict.
    return q + (rem + (q & 1) > half);
}

// For each biased exponent of a normal float: the decimal exponent Xe of its power of two's
// first digit, and P = 10^(6 - Xe) * 2^(e + 56), e = biased - 150 the exponent of the float's
// last bit, where that is a whole number below 2^64 (values from 2^-57, about 7e-18, to 2^24):
// floor(value * 10^(6 - Xe)) is then (m * P) >> 56 exactly, one 64-bit multiplication.
// P is 0 elsewhere.
struct ScaledPow10Table {
    uint64_t p[256];
    int xe[256];
    constexpr ScaledPow10Table() : p(), xe()
    {
        for (int biased = 1; biased < 255; ++biased) {
            // floor(log2v * 78913 / 2^18) is floor(log2v * 0.30103) for every |log2v| < 400.
            const int Xe = ((biased - 127) * 78913) >> 18;
            xe[biased] = Xe;
            const int k = 6 - Xe, shift = k + (biased - 150) + 56;
            if (k < 0 || k > 27 || shift < 0 || shift >= 64) continue;
            u128 pow5 = 1;
            for (int i = 0; i < k; ++i) pow5 *= 5;
            if ((pow5 << shift) >> 64 == 0) p[biased] = static_cast<uint64_t>(pow5 << shift);
        }
    }
};
constexpr ScaledPow10Table kScaledPow10;

// T = floor(value * 10^(6 - Xe)) of the float m * 2^e (Xe as in the table) with 10^k in up to
// 128 bits, and whether bits of the value lie below T: for what the table does not reach.
// False where this does not reach either.
bool ScaledWide(uint32_t m, int e, uint64_t& T, bool& sticky, int& Xe)
{
    const int log2v = e + (31 - __builtin_clz(m));
    Xe = (log2v * 78913) >> 18;
    const int k = 6 - Xe;
    if (k < 0 || k > 27) return false;
    const u128 num = static_cast<u128>(m) * kPow10Wide.v[k];  // < 2^24 * 10^27 < 2^114
    if (e >= 0) {
        T = static_cast<uint64_t>(num << e);  // below 10^8
        sticky = false;
    } else {
        T = static_cast<uint64_t>(num >> -e);  // -e < 114: T is at least 10^6
        sticky = (num & ((static_cast<u128>(1) << -e) - 1)) != 0;
    }
    return true;
}

// The six significant digits (100000 to 999999) and decimal exponent X of the first that %g
// writes of a non-zero finite float, from one exact product: false where it does not reach
// (the general path writes those).
[[gnu::always_inline]] inline bool SixDigits(float value, uint64_t& digits, int& X)
{
    // The value lies in [10^Xe, 10^(Xe + 2)): T = floor(value * 10^(6 - Xe)) has 7 or 8 digits.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xFF;
    uint64_t T = 0;
    bool sticky = false;
    int Xe = 0;
    if (kScaledPow10.p[biased] != 0) {  // a normal float (the entries of 0 and 255 are 0)
        const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
        const u128 num = static_cast<u128>(m) * kScaledPow10.p[biased];
        T = static_cast<uint64_t>(num >> 56);
        sticky = (static_cast<uint64_t>(num) << 8) != 0;
        Xe = kScaledPow10.xe[biased];
    } else {
        uint32_t m = 0;
        int e = 0;
        if (!Decompose(value, m, e) || !ScaledWide(m, e, T, sticky, Xe)) return false;
    }
    // Whether T has 7 or 8 digits is a coin toss for the branch predictor: the divisor is
    // chosen without a branch, and the division, rounding half up, is a multiplication
    // (exact for T < 2^32); an exact tie is then put back to even. (Masks, not conditional
    // expressions: the compiler makes a branch of those.)
    const uint64_t eight = T >= 10000000u, all = 0 - eight;
    const uint64_t half = 5 + 45 * eight;
    // 2^35 / 10 or 2^37 / 100, rounded up.
    const uint64_t inverse = 0xCCCCCCCDu ^ (all & (0xCCCCCCCDu ^ 0x51EB851Fu));
    const int shift = 35 + 2 * static_cast<int>(eight);
    uint64_t q = ((T + half) * inverse) >> shift;
    if (!sticky && T - (T * inverse >> shift) * (2 * half) == half) q &= ~uint64_t{1};  // to even
    X = Xe + static_cast<int>(eight);
    if (q == 1000000u) {  // rounded up into the next decade
        q = 100000u;
        ++X;
    }
    digits = q;
    return true;
}

// The digits of v < 10^8, zero padded to eight, as the byte values 0..9 with the first digit
// in the lowest byte. The number is split into halves, quarters and digits in all lanes at
// once, by multiplications: (x * 5243) >> 19 is x / 100 for x < 10^4, (x * 103) >> 10 is
// x / 10 for x < 100.
[[gnu::always_inline]] inline uint64_t EightDigits(uint64_t v)
{
    const uint64_t x = v / 10000 | (v % 10000) << 32;
    const uint64_t hundreds = ((x * 5243) >> 19) & 0x0000007F0000007Full;
    const uint64_t y = hundreds | (x - hundreds * 100) << 16;
    const uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000Full;
    return tens | (y - tens * 10) << 8;
}

constexpr uint64_t kZeros = 0x3030303030303030ull;  // '0' in every byte

// The six digits of v < 10^6 as characters, the first in the lowest byte, and "00" above.
[[gnu::always_inline]] inline uint64_t SixDigitChars(uint64_t v)
{
    const uint64_t hundreds = v / 100, top = v / 10000;
    uint16_t pair[3];
    std::memcpy(&pair[0], kDigitPairs.c + 2 * top, 2);
    std::memcpy(&pair[1], kDigitPairs.c + 2 * (hundreds - top * 100), 2);
    std::memcpy(&pair[2], kDigitPairs.c + 2 * (v - hundreds * 100), 2);
    return uint64_t{pair[0]} | uint64_t{pair[1]} << 16 | uint64_t{pair[2]} << 32 | uint64_t{0x3030} << 48;
}

// Stores of eight bytes: a field has room to spare (kFieldChars), and what runs past its end
// is written over by the next characters.
void Put8(char* at, uint64_t bytes)
{
    std::memcpy(at, &bytes, 8);
}

// The fields the short routes do not take, through the general functions.
[[gnu::noinline]] char* PutOtherFixed(char* p, float value, int decimals, float& read, bool& decided)
{
    thread_local std::string other;
    other.clear();
    decided = AppendFixedRead(other, value, decimals, read);
    std::memcpy(p, other.data(), other.size());
    return p + other.size();
}

[[gnu::noinline]] char* PutOtherGeneral(char* p, float value, float& read, bool& decided)
{
    thread_local std::string other;
    other.clear();
    decided = AppendGeneralRead(other, value, read);
    std::memcpy(p, other.data(), other.size());
    return p + other.size();
}

// How %g lays out the six digits of SixDigits with nd of them kept (trailing zeros dropped)
// and first-digit exponent X: a "0.000" lead (fixed form below 1), digits, a point and
// more digits where there are any, an "e-XX" suffix (exponent form, X < -4 or X >= 6).
struct GeneralLayout {
    static constexpr int kMinX = -21, kMaxX = 8;  // SixDigits' range
    struct Parts {
        uint8_t lead, a, point, b, suffix;  // lengths
    };
    Parts parts[kMaxX - kMinX + 1][7];
    char suffix[kMaxX - kMinX + 1][4];
    constexpr GeneralLayout() : parts(), suffix()
    {
        for (int X = kMinX; X <= kMaxX; ++X) {
            const bool exponent = X < -4 || X >= 6;
            for (int nd = 1; nd <= 6; ++nd) {
                Parts& s = parts[X - kMinX][nd];
                s.lead = static_cast<uint8_t>(!exponent && X < 0 ? 1 - X : 0);
                s.a = static_cast<uint8_t>(exponent ? 1 : X >= 0 ? X + 1 : nd);
                s.b = static_cast<uint8_t>(nd > s.a ? nd - s.a : 0);
                s.point = s.b > 0;
                s.suffix = exponent ? 4 : 0;
            }
            const int absX = X < 0 ? -X : X;
            char* e = suffix[X - kMinX];
            e[0] = 'e';
            e[1] = X < 0 ? '-' : '+';
            e[2] = static_cast<char>('0' + absX / 10);
            e[3] = static_cast<char>('0' + absX % 10);
        }
    }
};
constexpr GeneralLayout kGeneralLayout;

// The Put functions write at most kFieldChars characters at p and return the end; with kRead
// they also give the float the text reads as, where decided.
template <bool kRead>
[[gnu::always_inline]] inline char* PutFixed(char* p, float value, int decimals, float& read, bool& decided)
{
    // Normal floats below 2^23 (m * 2^e with e < 0) here, others by the general functions.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xFF;
    if (decimals < 0 || decimals > 9 || biased - 1 >= 149u) return PutOtherFixed(p, value, decimals, read, decided);
    const uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    const int e = static_cast<int>(biased) - 150;
    const uint64_t v = FixedRounded(m, e, decimals);
    const bool negative = std::signbit(value);
    *p = '-';
    p += negative;
    if (decimals == 3 && v < 1000000u) {
        // Angles: "www" "fff" in one register, the whole part's leading zeros shifted out.
        const uint64_t chars = SixDigitChars(v);
        const int whole = 1 + (v >= 10000u) + (v >= 100000u);
        Put8(p, chars >> (8 * (3 - whole)));
        p += whole;
        *p = '.';
        Put8(p + 1, chars >> 24);
        p += 4;
    } else if (decimals == 6 && v < 100000000u) {
        // Distance fractions: "ww" "ffffff".
        const uint64_t chars = EightDigits(v) + kZeros;
        const int whole = 1 + (v >= 10000000u);
        Put8(p, chars >> (8 * (2 - whole)));
        p += whole;
        *p = '.';
        Put8(p + 1, chars >> 16);
        p += 7;
    } else {
        const uint64_t scale = kPow10[decimals];
        const uint64_t whole = v / scale;
        p = PutDigits(p, whole, 1);
        if (decimals > 0) {
            *p++ = '.';
            p = PutDigits(p, v - whole * scale, decimals);
        }
    }
    if constexpr (kRead) decided = DecimalToFloat(v, -decimals, negative, read);
    return p;
}

template <bool kRead> [[gnu::always_inline]] inline char* PutGeneral(char* p, float value, float& read, bool& decided)
{
    uint64_t q = 0;
    int X = 0;
    if (!SixDigits(value, q, X)) return PutOtherGeneral(p, value, read, decided);
    // q's six digits and "00" above. %g drops trailing zeros, which nine values in ten do
    // not have: a branch (not a count after the digits are formed) lets the layout go ahead.
    const uint64_t chars = SixDigitChars(q);
    int nd = 6;
    if (__builtin_expect(q % 10 == 0, 0)) {
        // q's first digit is not 0, so the zero bytes at the top of the digit values count
        // the trailing zeros.
        nd = 8 - __builtin_clzll(chars - kZeros) / 8;
    }
    const bool negative = std::signbit(value);
    *p = '-';
    p += negative;
    // Each part stored whole and the end moved past what is kept, so the form, which varies
    // from field to field, costs no branch.
    const GeneralLayout::Parts& parts = kGeneralLayout.parts[X - GeneralLayout::kMinX][nd];
    std::memcpy(p, "0.000000", 8);
    p += parts.lead;
    Put8(p, chars);
    p += parts.a;
    *p = '.';
    p += parts.point;
    Put8(p, chars >> (8 * parts.a));
    p += parts.b;
    std::memcpy(p, kGeneralLayout.suffix[X - GeneralLayout::kMinX], 4);
    p += parts.suffix;
    if constexpr (kRead) decided = DecimalToFloat(q, X - 5, negative, read);  // the text: q * 10^(X - 5)
    return p;
}

}  // namespace

void FieldWriter::Flush()
{
    out_.append(buf_, p_);
    p_ = buf_;
}

void FieldWriter::Int(long long value)
{
    Room();
    p_ = std::to_chars(p_, p_ + kFieldChars, value).ptr;
}

bool FieldWriter::FixedRead(float value, int decimals, float& read)
{
    if (decimals < 0 || decimals > 9) {  // longer than a field's room
        Flush();
        return AppendFixedRead(out_, value, decimals, read);
    }
    Room();
    bool decided = false;
    p_ = PutFixed<true>(p_, value, decimals, read, decided);
    return decided;
}

bool FieldWriter::GeneralRead(float value, float& read)
{
    Room();
    bool decided = false;
    p_ = PutGeneral<true>(p_, value, read, decided);
    return decided;
}

void FieldWriter::Fixed(float value, int decimals)
{
    if (decimals < 0 || decimals > 9) {  // longer than a field's room
        Flush();
        AppendFixed(out_, value, decimals);
        return;
    }
    Room();
    float read;
    bool decided;
    p_ = PutFixed<false>(p_, value, decimals, read, decided);
}

void FieldWriter::General(float value)
{
    Room();
    float read;
    bool decided;
    p_ = PutGeneral<false>(p_, value, read, decided);
}

bool AppendFixedRead(std::string& out, float value, int decimals, float& read)
{
    uint32_t m = 0;
    int e = 0;
    u128 q = 0;
    if (decimals < 0 || decimals > 9) {
        AppendFixed(out, static_cast<double>(value), decimals);
        return false;
    }
    if (!Decompose(value, m, e)) {
        if (!std::isfinite(value)) {
            AppendFixed(out, static_cast<double>(value), decimals);
            return false;
        }
        q = 0;  // zero, with its sign
    } else if (!ScaledRounded(m, e, decimals, q) || q >= static_cast<u128>(kPow10[19])) {
        AppendFixed(out, static_cast<double>(value), decimals);
        return false;
    }
    char buf[48];
    char* p = buf;
    const uint64_t v = static_cast<uint64_t>(q);
    if (std::signbit(value)) *p++ = '-';
    p = PutDigits(p, v / kPow10[decimals], 1);
    if (decimals > 0) {
        *p++ = '.';
        p = PutDigits(p, v % kPow10[decimals], decimals);
    }
    out.append(buf, p);
    return DecimalToFloat(v, -decimals, std::signbit(value), read);
}

void AppendFixed(std::string& out, float value, int decimals)
{
    float read;
    if (decimals < 0 || decimals > 9) {
        AppendFixedRead(out, value, decimals, read);
        return;
    }
    char buf[FieldWriter::kFieldChars];
    bool decided = false;
    out.append(buf, PutFixed<false>(buf, value, decimals, read, decided));
}

void AppendGeneral(std::string& out, float value)
{
    char buf[FieldWriter::kFieldChars];
    float read;
    bool decided = false;
    out.append(buf, PutGeneral<false>(buf, value, read, decided));
}

bool AppendGeneralRead(std::string& out, float value, float& read)
{
    constexpr int P = 6;
    uint32_t m = 0;
    int e = 0;
    if (!Decompose(value, m, e)) {
        if (!std::isfinite(value)) {
            AppendGeneral(out, static_cast<double>(value));
            return false;
        }
        out += std::signbit(value) ? "-0" : "0";
        read = value;
        return true;
    }
    uint64_t digits = 0;
    int nd = 0, X = 0;
    if (!GeneralDigits(m, e, digits, nd, X)) {
        AppendGeneral(out, static_cast<double>(value));
        return false;
    }
    char buf[32];
    char* p = buf;
    if (std::signbit(value)) *p++ = '-';
    if (X >= -4 && X < P) {
        if (X >= 0) {
            const int intDigits = X + 1;
            if (nd <= intDigits) {
                p = PutDigits(p, digits * kPow10[intDigits - nd], 1);
            } else {
                p = PutDigits(p, digits / kPow10[nd - intDigits], 1);
                *p++ = '.';
                p = PutDigits(p, digits % kPow10[nd - intDigits], nd - intDigits);
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int z = 0; z < -X - 1; ++z) *p++ = '0';
            p = PutDigits(p, digits, nd);
        }
    } else {
        p = PutDigits(p, digits / kPow10[nd - 1], 1);
        if (nd > 1) {
            *p++ = '.';
            p = PutDigits(p, digits % kPow10[nd - 1], nd - 1);
        }
        *p++ = 'e';
        *p++ = X < 0 ? '-' : '+';
        p = PutDigits(p, static_cast<uint64_t>(X < 0 ? -X : X), 2);
    }
    out.append(buf, p);
    return DecimalToFloat(digits, X - (nd - 1), std::signbit(value), read);  // the text: digits * 10^(X - nd + 1)
}

namespace {

// The six digits (100000 to 999999) and first-digit exponent X that %g writes of a float
// m * 2^e below what GeneralDigits reaches, from a product in double: |value| * 10^(5 - X) is
// then within 6e-10 of its exact value (below 10^6, at most five roundings of 2^-53), and its
// rounding is decided unless it lies that close to a half. False there.
bool TinyDigits(uint32_t m, int e, uint64_t& digits, int& X)
{
    const double v = std::ldexp(static_cast<double>(m), e);  // exact
    const int log2v = e + (31 - __builtin_clz(m));
    X = (log2v * 78913) >> 18;  // floor(log2v * log10 2): at most the value's own
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = 5 - X;
        if (k < 0 || k > 2 * kMaxPow10d) return false;
        double d = v;
        if (k > kMaxPow10d) {
            d *= kPow10d[kMaxPow10d - kMinPow10d];
            d *= kPow10d[k - kMaxPow10d - kMinPow10d];
        } else {
            d *= kPow10d[k - kMinPow10d];
        }
        const double whole = std::floor(d);
        if (std::fabs(d - whole - 0.5) < 1e-9) return false;
        uint64_t q = static_cast<uint64_t>(whole) + (d - whole > 0.5);
        if (q < 100000u) {
            --X;
            continue;
        }
        if (q > 1000000u) {
            ++X;
            continue;
        }
        if (q == 1000000u) {  // rounded up into the next decade
            q = 100000u;
            ++X;
        }
        digits = q;
        return true;
    }
    return false;
}

}  // namespace

bool GeneralAsRead(float value, float& read)
{
    uint64_t digits = 0;
    int X = 0;
    if (SixDigits(value, digits, X)) return DecimalToFloat(digits, X - 5, std::signbit(value), read);
    uint32_t m = 0;
    int e = 0;
    if (!Decompose(value, m, e)) {
        if (!std::isfinite(value)) return false;
        read = value;  // zero, with its sign
        return true;
    }
    int nd = 0;
    if (GeneralDigits(m, e, digits, nd, X)) return DecimalToFloat(digits, X - (nd - 1), std::signbit(value), read);
    return e < 0 && TinyDigits(m, e, digits, X) && DecimalToFloat(digits, X - 5, std::signbit(value), read);
}

void AppendInt(std::string& out, long long value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t maxFields)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (count < maxFields) fields[count] = line.substr(start, i - start);
        ++count;
    }
    return count;
}

bool ParseFloat(std::string_view field, float& value)
{
    return ParseWhole(field, value);
}
bool ParseDouble(std::string_view field, double& value)
{
    return ParseWhole(field, value);
}
bool ParseInt(std::string_view field, int32_t& value)
{
    return ParseWhole(field, value);
}
bool ParseUnsigned(std::string_view field, uint32_t& value)
{
    return ParseWhole(field, value);
}

bool ParseInt32Bits(std::string_view field, uint32_t& value)
{
    int64_t wide = 0;
    if (!ParseWhole(field, wide)) return false;
    if (wide < INT32_MIN || wide > static_cast<int64_t>(UINT32_MAX)) return false;
    value = static_cast<uint32_t>(wide);
    return true;
}

bool ReadTextLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c = 0;
    bool any = false;
    // One lock for the whole line: result files are read a line at a time.
    flockfile(f);
    while ((c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    funlockfile(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void SkipWhiteSpace(std::FILE* f)
{
    int c = 0;
    flockfile(f);
    while ((c = getc_unlocked(f)) != EOF) {
        if (!IsBlank(static_cast<char>(c))) {
            std::ungetc(c, f);
            break;
        }
    }
    funlockfile(f);
}

bool WriteText(std::FILE* f, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

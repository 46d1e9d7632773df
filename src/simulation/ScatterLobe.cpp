#include "simulation/ScatterLobe.h"

#include <cmath>
#include <cstdint>

#include <immintrin.h>

float LobeWeight(float cosine)
{
    const float theta = std::acos(cosine) / 3.14159265358979323846f;
    const float sigma = 0.15f;
    return std::exp(-0.5f * theta * theta / (sigma * sigma));
}

namespace {

// The wide path repeats the library's single-precision acos and exp step for step, so that
// every weight has the bits LobeWeight gives (checked for every float in [0, 1]). Intrinsics
// with a mask and an explicit source throughout: the plain ones draw a false
// maybe-uninitialized warning from the compiler's own headers.

// The bits of 2^(i/32) less i << 47: adding j << 47, j = 32 k + i, makes them 2^(k + i/32).
alignas(64) const uint64_t kExp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};

// exp of eight floats well inside the finite range: x 32/ln 2 = k + r, exp x = 2^(k/32) 2^(r/32),
// the second by a cubic, in double precision.
__attribute__((target("avx512f"))) inline __m256 Exp8(__m256 x)
{
    const __m512d invLn2N = _mm512_set1_pd(0x1.71547652b82fep+0 * 32);
    const __m512d shift = _mm512_set1_pd(0x1.8p+52);
    const __m512d c0 = _mm512_set1_pd(0x1.c6af84b912394p-5 / 32 / 32 / 32);
    const __m512d c1 = _mm512_set1_pd(0x1.ebfce50fac4f3p-3 / 32 / 32);
    const __m512d c2 = _mm512_set1_pd(0x1.62e42ff0c52d6p-1 / 32);
    const __m512d z = _mm512_mul_pd(invLn2N, _mm512_maskz_cvtps_pd(0xFF, x));
    __m512d kd = _mm512_add_pd(z, shift);
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, shift);
    const __m512d r = _mm512_sub_pd(z, kd);
    __m512i t = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xFF, _mm512_and_si512(ki, _mm512_set1_epi64(31)),
                                            kExp2Table, 8);
    t = _mm512_add_epi64(t, _mm512_maskz_slli_epi64(0xFF, ki, 47));
    const __m512d s = _mm512_castsi512_pd(t);
    const __m512d zz = _mm512_fmadd_pd(c0, r, c1);
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d y = _mm512_fmadd_pd(c2, r, _mm512_set1_pd(1.0));
    y = _mm512_fmadd_pd(zz, r2, y);
    return _mm512_maskz_cvtpd_ps(0xFF, _mm512_mul_pd(y, s));
}

// acos of sixteen floats in [0, 1]: a rational approximation in z = x^2 below a half, in
// z = (1 - x)/2 through sqrt z from a half on.
__attribute__((target("avx512f"))) inline __m512 Acos16(__m512 x)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const float pio2Hi = 1.5707962513e+00f, pio2Lo = 7.5497894159e-08f;
    const __m512i ix = _mm512_castps_si512(x);
    const __mmask16 small = _mm512_cmplt_epi32_mask(ix, _mm512_set1_epi32(0x3f000000));
    const __mmask16 tiny = _mm512_cmple_epi32_mask(ix, _mm512_set1_epi32(0x32800000));
    const __mmask16 whole = _mm512_cmpeq_epi32_mask(ix, _mm512_set1_epi32(0x3f800000));
    const __m512 z =
        _mm512_mask_blend_ps(small, _mm512_mul_ps(_mm512_sub_ps(one, x), _mm512_set1_ps(0.5f)), _mm512_mul_ps(x, x));
    __m512 p = _mm512_set1_ps(3.4793309169e-05f);
    p = _mm512_add_ps(_mm512_set1_ps(7.9153501429e-04f), _mm512_mul_ps(z, p));
    p = _mm512_add_ps(_mm512_set1_ps(-4.0055535734e-02f), _mm512_mul_ps(z, p));
    p = _mm512_add_ps(_mm512_set1_ps(2.0121252537e-01f), _mm512_mul_ps(z, p));
    p = _mm512_add_ps(_mm512_set1_ps(-3.2556581497e-01f), _mm512_mul_ps(z, p));
    p = _mm512_add_ps(_mm512_set1_ps(1.6666667163e-01f), _mm512_mul_ps(z, p));
    p = _mm512_mul_ps(z, p);
    __m512 q = _mm512_set1_ps(7.7038154006e-02f);
    q = _mm512_add_ps(_mm512_set1_ps(-6.8828397989e-01f), _mm512_mul_ps(z, q));
    q = _mm512_add_ps(_mm512_set1_ps(2.0209457874e+00f), _mm512_mul_ps(z, q));
    q = _mm512_add_ps(_mm512_set1_ps(-2.4033949375e+00f), _mm512_mul_ps(z, q));
    q = _mm512_add_ps(one, _mm512_mul_ps(z, q));
    const __m512 r = _mm512_div_ps(p, q);
    // Below a half: pi/2 - (x - (lo - x r)).
    const __m512 below = _mm512_sub_ps(_mm512_set1_ps(pio2Hi),
                                       _mm512_sub_ps(x, _mm512_sub_ps(_mm512_set1_ps(pio2Lo), _mm512_mul_ps(x, r))));
    // From a half: 2 (d + r s + c), s = sqrt z, d its high bits, c = (z - d^2) / (s + d).
    const __m512 s = _mm512_maskz_sqrt_ps(0xFFFF, z);
    const __m512 df = _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(s), _mm512_set1_epi32(-4096)));
    const __m512 c = _mm512_div_ps(_mm512_sub_ps(z, _mm512_mul_ps(df, df)), _mm512_add_ps(s, df));
    const __m512 above = _mm512_mul_ps(_mm512_set1_ps(2.0f), _mm512_add_ps(df, _mm512_add_ps(_mm512_mul_ps(r, s), c)));
    __m512 out = _mm512_mask_blend_ps(small, above, below);
    out = _mm512_mask_blend_ps(tiny, out, _mm512_set1_ps(pio2Hi + pio2Lo));
    return _mm512_mask_blend_ps(whole, out, _mm512_setzero_ps());
}

__attribute__((target("avx512f"))) void LobeWeightsAvx512(float* v, std::size_t n)
{
    const __m512 pi = _mm512_set1_ps(3.14159265358979323846f);
    const float sigma = 0.15f;
    const __m512 spread = _mm512_set1_ps(sigma * sigma);
    for (std::size_t i = 0; i < n; i += 16) {
        const __mmask16 lanes = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
        const __m512 x = _mm512_maskz_loadu_ps(lanes, v + i);
        // Cosines outside [0, 1], NaN among them, are left to the library.
        const __mmask16 inside = _mm512_mask_cmp_ps_mask(_mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_GE_OQ), x,
                                                         _mm512_set1_ps(1.0f), _CMP_LE_OQ) &
                                 lanes;
        const __m512 theta = _mm512_div_ps(Acos16(x), pi);
        const __m512d e =
            _mm512_castps_pd(_mm512_div_ps(_mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(-0.5f), theta), theta), spread));
        const __m256 lo = Exp8(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, e, 0)));
        const __m256 hi = Exp8(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, e, 1)));
        const __m512d both =
            _mm512_maskz_insertf64x4(0xFF, _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), _mm256_castps_pd(lo), 0),
                                     _mm256_castps_pd(hi), 1);
        _mm512_mask_storeu_ps(v + i, inside, _mm512_castpd_ps(both));
        for (unsigned k = 0, rest = lanes & ~inside; rest != 0; ++k, rest >>= 1)
            if (rest & 1u) v[i + k] = LobeWeight(v[i + k]);
    }
}

}  // namespace

void LobeWeights(float* values, std::size_t n)
{
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide) {
        LobeWeightsAvx512(values, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = LobeWeight(values[i]);
}

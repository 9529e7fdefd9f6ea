// tanh of four doubles side by side, for the kernels built twice (see
// Varianten.h): inlined into each build, the same operations in every lane
// and in both builds (the kernels are built without contracted
// multiply-adds).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qivtarn::tanhVier {

typedef double V4 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) V4 alle(double x) { return V4{x, x, x, x}; }

// tanh of four values at once as expm1(2x) / (expm1(2x) + 2) (beyond ±20 it
// is ±1), costing about one library call: expm1 of 2x is 2^n × expm1(f) +
// (2^n − 1), with n the nearest integer to 2x / ln 2 and expm1 of the rest
// (within ±ln 2 / 2) from its power series; within a few units in the last
// place of the library's.
inline __attribute__((always_inline)) V4 tanh4(V4 x)
{
    typedef long long I4 __attribute__((vector_size(32)));
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hoch = 6.93147180369123816490e-01, kLn2Tief = 1.90821492927058770002e-10;
    const V4 z = x > alle(20.0) ? alle(40.0) : (x < alle(-20.0) ? alle(-40.0) : alle(2.0) * x);
    const V4 magisch = alle(6755399441055744.0); // 1.5 × 2^52: adding it rounds to an integer
    const V4 r = z * alle(kLog2e) + magisch;
    const V4 nd = r - magisch;
    I4 n;
    __builtin_memcpy(&n, &r, sizeof n);
    n -= I4{} + 0x4338000000000000LL;
    // nd × kLn2Hoch is exact: the high part has its low bits clear
    const V4 f = (z - nd * alle(kLn2Hoch)) - nd * alle(kLn2Tief);
    // expm1(f) = f × (1 + f/2! + f²/3! + ... + f^14/15!)
    V4 q = alle(1.0 / 1307674368000.0);
    q = q * f + alle(1.0 / 87178291200.0);
    q = q * f + alle(1.0 / 6227020800.0);
    q = q * f + alle(1.0 / 479001600.0);
    q = q * f + alle(1.0 / 39916800.0);
    q = q * f + alle(1.0 / 3628800.0);
    q = q * f + alle(1.0 / 362880.0);
    q = q * f + alle(1.0 / 40320.0);
    q = q * f + alle(1.0 / 5040.0);
    q = q * f + alle(1.0 / 720.0);
    q = q * f + alle(1.0 / 120.0);
    q = q * f + alle(1.0 / 24.0);
    q = q * f + alle(1.0 / 6.0);
    q = q * f + alle(0.5);
    q = q * f + alle(1.0);
    const V4 em1f = f * q;
    const I4 sb = (n + I4{} + 1023) << 52;
    V4 skala;
    __builtin_memcpy(&skala, &sb, sizeof skala);
    const V4 e = skala * em1f + (skala - alle(1.0));
    const V4 th = e / (e + alle(2.0));
    return x > alle(20.0) ? alle(1.0) : (x < alle(-20.0) ? alle(-1.0) : th);
}

} // namespace qivtarn::tanhVier

#pragma GCC diagnostic pop

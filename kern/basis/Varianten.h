// A per-sample kernel built twice, for the x86-64 baseline and for
// x86-64-v3 (AVX2: floors become single instructions, sums go four lanes
// wide), the build for this CPU chosen once. The kernels are built without
// contracted multiply-adds, so both builds give the same bits. Where the
// second build is not made (other compilers, the thread sanitizer) QIV_V3
// is empty and the baseline runs.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_V3 __attribute__((target("arch=x86-64-v3")))
#define QIV_V3_GEBAUT 1
#else
#define QIV_V3
#define QIV_V3_GEBAUT 0
#endif

namespace qivtarn::varianten {

// v3 where this CPU runs it, else the baseline.
template <class F>
F waehle(F basis, F v3)
{
#if QIV_V3_GEBAUT
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) return v3;
#else
    (void)v3;
#endif
    return basis;
}

} // namespace qivtarn::varianten

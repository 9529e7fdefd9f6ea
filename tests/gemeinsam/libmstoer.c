// Preloaded into a generator: every libm call it makes answers up to
// STOER_ULPS (default 4) ulps off, seeded by STOER_SEED, as another CPU's
// math loops may. A stale-output check that still passes so compares bytes
// that do not depend on the CPU.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

static uint64_t zustand;
static int ulps = -1;

static int versatz(void)
{
    if (ulps < 0) {
        const char* s = getenv("STOER_SEED");
        const char* u = getenv("STOER_ULPS");
        zustand = (s ? strtoull(s, 0, 10) : 1) * 0x9E3779B97F4A7C15ull + 1;
        ulps = u ? atoi(u) : 4;
    }
    zustand ^= zustand << 13;
    zustand ^= zustand >> 7;
    zustand ^= zustand << 17;
    return (int)(zustand % (uint64_t)(2 * ulps + 1)) - ulps;
}

static double d(double x)
{
    if (!isfinite(x) || x == 0)
        return x;
    for (int k = versatz(); k != 0; k += k > 0 ? -1 : 1)
        x = nextafter(x, k > 0 ? INFINITY : -INFINITY);
    return x;
}

static float f(float x)
{
    if (!isfinite(x) || x == 0)
        return x;
    for (int k = versatz(); k != 0; k += k > 0 ? -1 : 1)
        x = nextafterf(x, k > 0 ? INFINITY : -INFINITY);
    return x;
}

#define D1(n) double n(double a) { static double (*r)(double); if (!r) r = dlsym(RTLD_NEXT, #n); return d(r(a)); }
#define D2(n) double n(double a, double b) { static double (*r)(double, double); if (!r) r = dlsym(RTLD_NEXT, #n); return d(r(a, b)); }
#define F1(n) float n(float a) { static float (*r)(float); if (!r) r = dlsym(RTLD_NEXT, #n); return f(r(a)); }
#define F2(n) float n(float a, float b) { static float (*r)(float, float); if (!r) r = dlsym(RTLD_NEXT, #n); return f(r(a, b)); }

D1(sin) D1(cos) D1(tan) D1(asin) D1(acos) D1(atan) D2(atan2) D1(sinh) D1(cosh) D1(tanh) D1(exp) D1(exp2) D1(expm1)
D1(log) D1(log2) D1(log10) D1(log1p) D2(pow) D1(cbrt) D2(hypot)
F1(sinf) F1(cosf) F1(tanf) F1(asinf) F1(acosf) F1(atanf) F2(atan2f) F1(sinhf) F1(coshf) F1(tanhf) F1(expf) F1(exp2f)
F1(expm1f) F1(logf) F1(log2f) F1(log10f) F1(log1pf) F2(powf) F1(cbrtf) F2(hypotf)

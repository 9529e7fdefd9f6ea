// Single-precision tanh, tan and atan for eight values side by side, step
// for step the C library's own (tanhf through expm1f, the tanf kernel,
// atanf), so every lane gives the bits a scalar call gives. Each branch of
// the scalar code is computed for all lanes and the lane's own branch is
// picked; no multiply-add is contracted (the including file is built with
// -ffp-contract=off).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Inlined everywhere, so the vector arguments never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qivtarn::wexen_faust {

namespace tanhbahnen {

typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));

inline __attribute__((always_inline)) F8 alsFloat(I8 i) {
    F8 f;
    std::memcpy(&f, &i, sizeof f);
    return f;
}
inline __attribute__((always_inline)) I8 alsInt(F8 f) {
    I8 i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}
// k into the exponent field; shifted unsigned, as negative k are shifted too
inline __attribute__((always_inline)) I8 exponent(I8 k) { return (I8)((U8)k << 23); }
inline __attribute__((always_inline)) F8 voll(float v) { return F8{v, v, v, v, v, v, v, v}; }
inline __attribute__((always_inline)) I8 volli(int32_t v) { return I8{v, v, v, v, v, v, v, v}; }
inline __attribute__((always_inline)) F8 waehle(I8 maske, F8 ja, F8 nein) {
    return alsFloat((alsInt(ja) & maske) | (alsInt(nein) & ~maske));
}

// expm1f for arguments with |x| below 27 ln2 or positive below 88.7 (all
// that tanhf passes it): the overflow and -1 filters are not reached there.
inline __attribute__((always_inline)) F8 expm1Acht(F8 x) {
    const F8 eins = voll(1.0f);
    const I8 hx0 = alsInt(x);
    const I8 neg = hx0 < 0;
    const I8 hx = hx0 & volli(0x7fffffff);

    // argument reduction
    const I8 reduziert = hx > volli(0x3eb17218);
    const I8 nahe = hx < volli(0x3F851592);
    const F8 ln2hi = voll(6.9313812256e-01f), ln2lo = voll(9.0580006145e-06f);
    // |x| in (0.5 ln2, 1.5 ln2): k = +-1
    const F8 hiN = waehle(neg, x + ln2hi, x - ln2hi);
    const F8 loN = waehle(neg, -ln2lo, ln2lo);
    const I8 kN = neg ? volli(-1) : volli(1);
    // otherwise k from the rounded quotient
    const F8 kf = voll(1.4426950216e+00f) * x + waehle(neg, voll(-0.5f), voll(0.5f));
    const I8 kW = __builtin_convertvector(kf, I8);
    const F8 tW = __builtin_convertvector(kW, F8);
    const F8 hiW = x - tW * ln2hi;
    const F8 loW = tW * ln2lo;
    const F8 hi = waehle(nahe, hiN, hiW);
    const F8 lo = waehle(nahe, loN, loW);
    const I8 kR = nahe ? kN : kW;
    const F8 xr = hi - lo;
    const F8 cr = (hi - xr) - lo;
    const I8 k = reduziert ? kR : volli(0);
    const F8 xx = waehle(reduziert, xr, x);
    const F8 c = waehle(reduziert, cr, voll(0.0f));
    const I8 winzig = ~reduziert & (hx < volli(0x33000000));

    // x is now in the primary range
    const F8 hfx = voll(0.5f) * xx;
    const F8 hxs = xx * hfx;
    const F8 r1 = eins + hxs * (voll(-3.3333335072e-02f) +
                                hxs * (voll(1.5873016091e-03f) +
                                       hxs * (voll(-7.9365076090e-05f) +
                                              hxs * (voll(4.0082177293e-06f) + hxs * voll(-2.0109921195e-07f)))));
    const F8 t = voll(3.0f) - r1 * hfx;
    F8 e = hxs * ((r1 - t) / (voll(6.0f) - xx * t));
    const F8 y0 = xx - (xx * e - hxs); // k == 0
    e = (xx * (e - c) - c);
    e -= hxs;
    const F8 yM1 = voll(0.5f) * (xx - e) - voll(0.5f);                   // k == -1
    const F8 yP1 = waehle(xx < voll(-0.25f), voll(-2.0f) * (e - (xx + voll(0.5f))),
                          eins + voll(2.0f) * (xx - e));                   // k == 1
    // exponent shifts only with the k each branch is taken for
    const I8 weit = (k <= volli(-2)) | (k > volli(56));
    const F8 yA = alsFloat(alsInt(eins - (e - xx)) + exponent(k)) - eins;
    const I8 kMitte = (k >= volli(2)) & (k < volli(23));
    const I8 kM = kMitte ? k : volli(2);
    const F8 tM = alsFloat(volli(0x3f800000) - (volli(0x1000000) >> kM));
    const F8 yM = alsFloat(alsInt(tM - (e - xx)) + exponent(k));
    const I8 kH = ((k >= volli(23)) & (k <= volli(56))) ? k : volli(23);
    const F8 tH = alsFloat(exponent(volli(0x7f) - kH));
    const F8 yH = alsFloat(alsInt((xx - (e + tH)) + eins) + exponent(k));

    F8 y = waehle(kMitte, yM, yH);
    y = waehle(weit, yA, y);
    y = waehle(k == volli(1), yP1, y);
    y = waehle(k == volli(-1), yM1, y);
    y = waehle(k == volli(0), y0, y);
    return waehle(winzig, x, y);
}

} // namespace tanhbahnen

// y[i] = tanhf(x[i]) for eight lanes, bit for bit.
inline __attribute__((always_inline)) void tanhAcht(const float* xe, float* ye) {
    using namespace tanhbahnen;
    F8 x;
    std::memcpy(&x, xe, sizeof x);
    const F8 eins = voll(1.0f), zwei = voll(2.0f);
    const I8 jx = alsInt(x);
    const I8 ix = jx & volli(0x7fffffff);
    const F8 ax = alsFloat(ix);
    const I8 gross = ix >= volli(0x3f800000);
    // one call: expm1f(2|x|) where |x| >= 1, expm1f(-2|x|) below
    const F8 arg = waehle(gross, zwei * ax, -zwei * ax);
    // lanes that take another branch get a harmless argument
    const I8 imBereich = (ix < volli(0x41b00000)) & (ix >= volli(0x24000000));
    const F8 t = expm1Acht(waehle(imBereich, arg, voll(1.0f)));
    const F8 zG = eins - zwei / (t + zwei);
    const F8 zK = -t / (t + zwei);
    F8 z = waehle(gross, zG, zK);
    z = waehle(ix >= volli(0x41b00000), voll(1.0f - 1.0e-30f), z);
    z = waehle(jx < 0, -z, z);
    // |x| < 2^-55: x (1 + x); zero: x; inf and NaN: 1/x +- 1
    z = waehle(ix < volli(0x24000000), x * (eins + x), z);
    z = waehle(ix == volli(0), x, z);
    const F8 nichtEndlich = waehle(jx < 0, eins / x - eins, eins / x + eins);
    z = waehle(ix >= volli(0x7f800000), nichtEndlich, z);
    std::memcpy(ye, &z, sizeof z);
}


// y[i] = tanf(x[i]) for eight lanes, bit for bit: lanes in [0, 0.4375) run
// the library's kernel polynomial side by side (checked against it for every
// float there), any other lane calls std::tan.
inline __attribute__((always_inline)) void tanAcht(const float* xe, float* ye) {
    using namespace tanhbahnen;
    F8 x;
    std::memcpy(&x, xe, sizeof x);
    const I8 hx = alsInt(x);
    const F8 y = voll(0.0f);
    const F8 z = x * x;
    const F8 w = z * z;
    F8 r = voll(1.3333334029e-01f) +
           w * (voll(2.1869488060e-02f) +
                w * (voll(3.5920790397e-03f) +
                     w * (voll(5.8804126456e-04f) + w * (voll(7.8179444245e-05f) + w * voll(2.5907305826e-05f)))));
    const F8 v = z * (voll(5.3968254477e-02f) +
                      w * (voll(8.8632395491e-03f) +
                           w * (voll(1.4562094584e-03f) +
                                w * (voll(2.4646313977e-04f) +
                                     w * (voll(7.1407252108e-05f) + w * voll(-1.8558637748e-05f))))));
    const F8 s = z * x;
    r = y + z * (s * (r + v) + y);
    r += voll(3.3333334327e-01f) * s;
    // below 2^-13 the argument itself
    const F8 erg = waehle(hx < volli(0x39000000), x, x + r);
    std::memcpy(ye, &erg, sizeof erg);
    const I8 fremd = (hx < volli(0)) | (hx >= volli(0x3ee00000));
    bool irgendein = false;
    for (int i = 0; i < 8; ++i) irgendein |= fremd[i] != 0;
    if (irgendein)
        for (int i = 0; i < 8; ++i)
            if (fremd[i]) ye[i] = std::tan(xe[i]);
}

// y[i] = atanf(x[i]) for eight lanes, bit for bit: the library's argument
// reduction and polynomial side by side for 2^-29 <= |x| < 2^25; any other
// lane calls std::atan.
inline __attribute__((always_inline)) void atanAcht(const float* xe, float* ye) {
    using namespace tanhbahnen;
    F8 x0;
    std::memcpy(&x0, xe, sizeof x0);
    const F8 eins = voll(1.0f);
    const I8 hx = alsInt(x0);
    const I8 ix = hx & volli(0x7fffffff);
    const F8 ax = alsFloat(ix);
    const I8 klein = ix < volli(0x3ee00000);
    const I8 id0 = ix < volli(0x3f300000);
    const I8 id1 = ix < volli(0x3f980000);
    const I8 id2 = ix < volli(0x401c0000);
    const F8 x0r = (voll(2.0f) * ax - eins) / (voll(2.0f) + ax);
    const F8 x1r = (ax - eins) / (ax + eins);
    const F8 x2r = (ax - voll(1.5f)) / (eins + voll(1.5f) * ax);
    const F8 x3r = -voll(1.0f) / ax;
    const F8 x = waehle(klein, x0, waehle(id0, x0r, waehle(id1, x1r, waehle(id2, x2r, x3r))));
    const F8 hi = waehle(id0, voll(4.6364760399e-01f),
                         waehle(id1, voll(7.8539812565e-01f), waehle(id2, voll(9.8279368877e-01f), voll(1.5707962513e+00f))));
    const F8 lo = waehle(id0, voll(5.0121582440e-09f),
                         waehle(id1, voll(3.7748947079e-08f), waehle(id2, voll(3.4473217170e-08f), voll(7.5497894159e-08f))));
    const F8 z = x * x;
    const F8 w = z * z;
    const F8 s1 = z * (voll(3.3333334327e-01f) +
                       w * (voll(1.4285714924e-01f) +
                            w * (voll(9.0908870101e-02f) +
                                 w * (voll(6.6610731184e-02f) + w * (voll(4.9768779427e-02f) + w * voll(1.6285819933e-02f))))));
    const F8 s2 = w * (voll(-2.0000000298e-01f) +
                       w * (voll(-1.1111110449e-01f) +
                            w * (voll(-7.6918758452e-02f) + w * (voll(-5.8335702866e-02f) + w * voll(-3.6531571299e-02f)))));
    const F8 yk = x - x * (s1 + s2);
    const F8 zr = hi - ((x * (s1 + s2) - lo) - x);
    F8 erg = waehle(klein, yk, waehle(hx < volli(0), -zr, zr));
    std::memcpy(ye, &erg, sizeof erg);
    const I8 fremd = (ix < volli(0x31000000)) | (ix >= volli(0x4c000000));
    bool irgendein = false;
    for (int i = 0; i < 8; ++i) irgendein |= fremd[i] != 0;
    if (irgendein)
        for (int i = 0; i < 8; ++i)
            if (fremd[i]) ye[i] = std::atan(xe[i]);
}

} // namespace qivtarn::wexen_faust

#pragma GCC diagnostic pop

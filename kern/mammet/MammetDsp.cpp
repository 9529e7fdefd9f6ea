// FFTs, short-time transform, random generator, smoother, peaks, unwrap.
#include "MammetDsp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qivtarn::mammetdsp {
namespace {

constexpr double kPi = 3.14159265358979323846;
const Komplex kI(0.0, 1.0);

// Radix list: fours, at most one two, then odd factors in ascending order;
// the last one may be a prime above the square root.
std::vector<int32_t> radixListe(uint64_t n)
{
    std::vector<int32_t> f;
    uint64_t r = n;
    if (r <= 1) return f;
    while (r % 4 == 0) {
        f.push_back(4);
        r /= 4;
    }
    if (r % 2 == 0) {
        f.push_back(2);
        r /= 2;
    }
    // When d² exceeds the rest, the rest is prime and ends the list: 360 gives 4, 2, 3, 3, 5.
    for (uint64_t d = 3; r > 1; d += 2) {
        if (d * d > r) {
            f.push_back(int32_t(r));
            break;
        }
        while (r % d == 0) {
            f.push_back(int32_t(d));
            r /= d;
        }
    }
    return f;
}

} // namespace

namespace {

inline Komplex mal(Komplex a, Komplex b)
{
    return Komplex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// a·b, or a·conj(b) for the inverse.
template <bool Invers> inline Komplex drehe(Komplex a, Komplex b)
{
    if (Invers)
        return Komplex(a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag());
    return mal(a, b);
}

// a·(-i) forward, a·i inverse.
template <bool Invers> inline Komplex malMinusI(Komplex a)
{
    return Invers ? Komplex(-a.imag(), a.real()) : Komplex(a.imag(), -a.real());
}

// One self-sorting pass of radix p over sub-transforms of length p·m at
// stride s: y[q + s(pj + r)] = w^(jr) · Σ_k x[q + s(j + mk)] · e^(∓2πi kr/p),
// w = e^(∓2πi/(pm)); the twiddles of the pass lie at tw[j(p-1) + r-1].
template <bool Invers>
void pass(int32_t p, uint64_t m, uint64_t s, const Komplex* tw, const Komplex* wurzel, const Komplex* x, Komplex* y)
{
    // Distance between the p inputs of one butterfly. x and y must not overlap, since the outputs
    // land at other positions than the inputs just read.
    const uint64_t sm = s * m;
    if (p == 2) {
        for (uint64_t j = 0; j < m; ++j) {
            const Komplex w1 = tw[j];
            const Komplex* e = x + s * j;
            Komplex* a = y + s * 2 * j;
            for (uint64_t q = 0; q < s; ++q) {
                const Komplex a0 = e[q], a1 = e[q + sm];
                a[q] = a0 + a1;
                a[q + s] = drehe<Invers>(a0 - a1, w1);
            }
        }
    } else if (p == 4) {
        for (uint64_t j = 0; j < m; ++j) {
            const Komplex w1 = tw[3 * j], w2 = tw[3 * j + 1], w3 = tw[3 * j + 2];
            const Komplex* e = x + s * j;
            Komplex* a = y + s * 4 * j;
            for (uint64_t q = 0; q < s; ++q) {
                const Komplex a0 = e[q], a1 = e[q + sm], a2 = e[q + 2 * sm], a3 = e[q + 3 * sm];
                // Multiplying by ∓i merely swaps and negates components, so the radix-4 butterfly
                // itself needs no real multiplication; the twiddles are applied to its outputs.
                const Komplex s0 = a0 + a2, s1 = a0 - a2, s2 = a1 + a3, s3 = malMinusI<Invers>(a1 - a3);
                a[q] = s0 + s2;
                a[q + s] = drehe<Invers>(s1 + s3, w1);
                a[q + 2 * s] = drehe<Invers>(s0 - s2, w2);
                a[q + 3 * s] = drehe<Invers>(s1 - s3, w3);
            }
        }
    } else if (p == 3) {
        const double sn = 0.86602540378443864676; // sin(2π/3)
        for (uint64_t j = 0; j < m; ++j) {
            const Komplex w1 = tw[2 * j], w2 = tw[2 * j + 1];
            const Komplex* e = x + s * j;
            Komplex* a = y + s * 3 * j;
            for (uint64_t q = 0; q < s; ++q) {
                const Komplex a0 = e[q], a1 = e[q + sm], a2 = e[q + 2 * sm];
                const Komplex t1 = a1 + a2, t2 = a0 - 0.5 * t1, t3 = malMinusI<Invers>(sn * (a1 - a2));
                a[q] = a0 + t1;
                a[q + s] = drehe<Invers>(t2 + t3, w1);
                a[q + 2 * s] = drehe<Invers>(t2 - t3, w2);
            }
        }
    } else if (p == 5) {
        const double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410; // cos(2π/5), cos(4π/5)
        const double s1 = 0.95105651629515357212, s2 = 0.58778525229247312917; // sin(2π/5), sin(4π/5)
        for (uint64_t j = 0; j < m; ++j) {
            const Komplex w1 = tw[4 * j], w2 = tw[4 * j + 1], w3 = tw[4 * j + 2], w4 = tw[4 * j + 3];
            const Komplex* e = x + s * j;
            Komplex* a = y + s * 5 * j;
            for (uint64_t q = 0; q < s; ++q) {
                const Komplex a0 = e[q], a1 = e[q + sm], a2 = e[q + 2 * sm], a3 = e[q + 3 * sm], a4 = e[q + 4 * sm];
                // Inputs that mirror each other share a cosine and have opposite sines, so sums
                // and differences are formed once and serve two outputs each.
                const Komplex b1 = a1 + a4, b2 = a2 + a3, d1 = a1 - a4, d2 = a2 - a3;
                const Komplex e1 = a0 + c1 * b1 + c2 * b2, e2 = a0 + c2 * b1 + c1 * b2;
                const Komplex f1 = malMinusI<Invers>(s1 * d1 + s2 * d2), f2 = malMinusI<Invers>(s2 * d1 - s1 * d2);
                a[q] = a0 + b1 + b2;
                a[q + s] = drehe<Invers>(e1 + f1, w1);
                a[q + 2 * s] = drehe<Invers>(e2 + f2, w2);
                a[q + 3 * s] = drehe<Invers>(e2 - f2, w3);
                a[q + 4 * s] = drehe<Invers>(e1 - f1, w4);
            }
        }
    } else {
        // any other radix up to 64: the direct sum, the p-th roots walked without division
        Komplex t[64];
        for (uint64_t j = 0; j < m; ++j) {
            const Komplex* w = tw + (p - 1) * j;
            const Komplex* e = x + s * j;
            Komplex* a = y + s * uint64_t(p) * j;
            for (uint64_t q = 0; q < s; ++q) {
                for (int32_t k = 0; k < p; ++k) t[k] = e[q + uint64_t(k) * sm];
                for (int32_t r = 0; r < p; ++r) {
                    Komplex summe = t[0];
                    int32_t i = 0;
                    for (int32_t k = 1; k < p; ++k) {
                        // i is k · r mod p, kept by addition: for p = 7 and r = 3 it runs 3, 6, 2,
                        // 5, 1, 4.
                        i += r;
                        if (i >= p) i -= p;
                        summe += drehe<Invers>(t[k], wurzel[i]);
                    }
                    // Output 0 has the twiddle 1, which the table leaves out; hence the index r -
                    // 1.
                    a[q + uint64_t(r) * s] = r == 0 ? summe : drehe<Invers>(summe, w[r - 1]);
                }
            }
        }
    }
}

} // namespace

CFFT::CFFT(uint64_t laenge) : n(laenge), faktoren(radixListe(laenge))
{
    // pass() has room for 64 inputs, so a larger prime factor sends the whole length through
    // Bluestein's method. The inner transform has a power of two as its length and so does not end
    // up here again.
    const int32_t groesste = faktoren.empty() ? 0 : *std::max_element(faktoren.begin(), faktoren.end());
    if (n >= 2 && groesste > 64) {
        bluestein = true;
        // The convolution spans 2n - 1 lags, and m must hold them without overlap: n = 67 needs
        // 133 and gets 256.
        m = 1;
        while (m < 2 * n - 1) m *= 2;
        unter = std::make_unique<CFFT>(m);
        chirp.resize(n);
        for (uint64_t k = 0; k < n; ++k) {
            // The chirp repeats when k² grows by 2n, so reducing k² first keeps the angle small
            // and accurate. 128 bits hold the square of any 64-bit k.
            const unsigned __int128 q = (unsigned __int128)k * k % ((unsigned __int128)2 * n);
            chirp[k] = std::polar(1.0, -kPi * double(uint64_t(q)) / double(n));
        }
        std::vector<Komplex> b(m, Komplex(0.0, 0.0));
        b[0] = std::conj(chirp[0]);
        // Negative lags wrap to the end of the array, as the cyclic convolution expects.
        for (uint64_t j = 1; j < n; ++j) b[j] = b[m - j] = std::conj(chirp[j]);
        chirpSpektrum.resize(m);
        unter->lauf(b.data(), chirpSpektrum.data(), false);
        return;
    }
    // Each pass's twiddles in the order it reads them, then its p-th roots.
    uint64_t laengeJetzt = n, s = 1;
    // Each pass splits the remaining length by p and multiplies the stride by it, so p · m · s
    // stays n. For n = 12 the passes are p = 4, m = 3, s = 1 and then p = 3, m = 1, s = 4.
    for (const int32_t p : faktoren) {
        const uint64_t mm = laengeJetzt / uint64_t(p);
        // Offsets are stored rather than pointers, because dreh still grows and may move.
        Stufe st{p, mm, s, dreh.size(), 0};
        for (uint64_t j = 0; j < mm; ++j)
            for (int32_t r = 1; r < p; ++r)
                dreh.push_back(std::polar(1.0, -2.0 * kPi * double(j * uint64_t(r) % laengeJetzt) / double(laengeJetzt)));
        st.wurzel = dreh.size();
        for (int32_t r = 0; r < p; ++r) dreh.push_back(std::polar(1.0, -2.0 * kPi * double(r) / double(p)));
        stufen.push_back(st);
        laengeJetzt = mm;
        s *= uint64_t(p);
    }
}

// Neither direction scales its result; callers of the inverse divide by the length themselves. ein
// and aus may be the same array but must not overlap partly.
void CFFT::lauf(const Komplex* ein, Komplex* aus, bool invers) const
{
    if (n == 0) return;
    if (n == 1) {
        aus[0] = ein[0];
        return;
    }
    if (bluestein) {
        blue(ein, aus, invers);
        return;
    }
    // The passes alternate between aus and a work array so that the last one
    // writes aus; in place, the input is first copied away when the first
    // pass would overwrite it.
    const size_t k = stufen.size();
    std::vector<Komplex> arbeit(n);
    const Komplex* quelle = ein;
    if (ein == aus && k % 2 == 1) {
        std::copy(ein, ein + n, arbeit.begin());
        quelle = arbeit.data();
    }
    for (size_t i = 0; i < k; ++i) {
        // Counted from the end, so the last pass hits aus. Three passes write aus, arbeit, aus,
        // which in place needs the copy above; two write arbeit, aus and do not.
        Komplex* ziel = (k - 1 - i) % 2 == 0 ? aus : arbeit.data();
        const Stufe& st = stufen[i];
        if (invers)
            pass<true>(st.p, st.m, st.s, dreh.data() + st.dreh, dreh.data() + st.wurzel, quelle, ziel);
        else
            pass<false>(st.p, st.m, st.s, dreh.data() + st.dreh, dreh.data() + st.wurzel, quelle, ziel);
        quelle = ziel;
    }
}

void CFFT::blue(const Komplex* ein, Komplex* aus, bool invers) const
{
    std::vector<Komplex> a(m, Komplex(0.0, 0.0));
    // With jk = (j² + k² - (k - j)²) / 2 the transform becomes a convolution with the chirp, done
    // here as a product of spectra. The inverse is the conjugate of the forward transform of the
    // conjugated input.
    for (uint64_t k = 0; k < n; ++k) a[k] = mal(invers ? std::conj(ein[k]) : ein[k], chirp[k]);
    unter->lauf(a.data(), a.data(), false);
    for (uint64_t k = 0; k < m; ++k) a[k] = mal(a[k], chirpSpektrum[k]);
    unter->lauf(a.data(), a.data(), true);
    // Undoes the inner forward and inverse pair alone; the outer transform stays unscaled as in
    // lauf().
    const double skala = 1.0 / double(m);
    for (uint64_t k = 0; k < n; ++k) {
        const Komplex y = mal(a[k] * skala, chirp[k]);
        aus[k] = invers ? std::conj(y) : y;
    }
}

RFFT::RFFT(uint64_t laenge) : n(laenge), gerade(laenge % 2 == 0), cfft(gerade ? laenge / 2 : laenge)
{
    if (gerade && n > 1) {
        dreh.resize(n / 2 + 1);
        for (uint64_t k = 0; k <= n / 2; ++k) dreh[k] = std::polar(1.0, -2.0 * kPi * double(k) / double(n));
    }
}

void RFFT::vor(const double* ein, Komplex* aus) const
{
    if (gerade && n >= 2) {
        // Even and odd samples become real and imaginary parts of a transform of half the length:
        // n = 8 needs 4 complex points and yields 5 bins.
        const uint64_t h = n / 2;
        std::vector<Komplex> z(h);
        for (uint64_t k = 0; k < h; ++k) z[k] = Komplex(ein[2 * k], ein[2 * k + 1]);
        cfft.lauf(z.data(), z.data(), false);
        for (uint64_t k = 0; k <= h; ++k) {
            // The modulo lets k = 0 and k = h both use z[0]. E and O are the spectra of the even
            // and odd samples, told apart by their symmetry.
            const Komplex zk = z[k % h], zr = std::conj(z[(h - k) % h]);
            const Komplex E = (zk + zr) * 0.5, O = -kI * (zk - zr) * 0.5;
            aus[k] = E + dreh[k] * O;
        }
        return;
    }
    // An odd length cannot be halved, so the full transform runs and bins 0 to n / 2 are kept; n =
    // 5 gives three.
    std::vector<Komplex> z(n);
    for (uint64_t k = 0; k < n; ++k) z[k] = Komplex(ein[k], 0.0);
    cfft.lauf(z.data(), z.data(), false);
    for (uint64_t k = 0; k <= n / 2; ++k) aus[k] = z[k];
}

void RFFT::rueck(const Komplex* ein, double* aus) const
{
    if (gerade && n >= 2) {
        const uint64_t h = n / 2;
        std::vector<Komplex> z(h);
        // Reverses the split of vor(). The first and last bin belong to a real signal, so their
        // imaginary parts are ignored.
        z[0] = Komplex((ein[0].real() + ein[h].real()) * 0.5, (ein[0].real() - ein[h].real()) * 0.5);
        for (uint64_t k = 1; k < h; ++k) {
            const Komplex r = std::conj(ein[h - k]);
            const Komplex E = (ein[k] + r) * 0.5, O = std::conj(dreh[k]) * (ein[k] - r) * 0.5;
            z[k] = E + kI * O;
        }
        cfft.lauf(z.data(), z.data(), true);
        // Unlike CFFT, this direction is scaled, so rueck() after vor() returns the input apart
        // from rounding.
        const double skala = 1.0 / double(h);
        for (uint64_t k = 0; k < h; ++k) {
            aus[2 * k] = z[k].real() * skala;
            aus[2 * k + 1] = z[k].imag() * skala;
        }
        return;
    }
    std::vector<Komplex> y(n);
    // The upper bins follow from the lower ones by conjugate symmetry.
    for (uint64_t k = 0; k < n; ++k) y[k] = k <= n / 2 ? ein[k] : std::conj(ein[n - k]);
    y[0] = Komplex(ein[0].real(), 0.0);
    cfft.lauf(y.data(), y.data(), true);
    for (uint64_t k = 0; k < n; ++k) aus[k] = y[k].real() / double(n);
}

// ---- PCG64

namespace {

using U128 = unsigned __int128;

constexpr U128 kMult = (U128(0x2360ED051FC65DA4ull) << 64) | U128(0x4385DF649FCCF645ull);

inline U128 lade(const uint64_t* w) { return (U128(w[1]) << 64) | U128(w[0]); }
inline void speichere(uint64_t* w, U128 v)
{
    w[0] = uint64_t(v);
    w[1] = uint64_t(v >> 64);
}

} // namespace

PCG64::PCG64(uint64_t saat)
{
    // h changes with every call of hashmix, so equal words hash differently and the order of the
    // calls determines the generator's state for a seed.
    uint32_t h = 0x43B0D7E5u;
    auto hashmix = [&h](uint32_t v) {
        v ^= h;
        h *= 0x931E8875u;
        v *= h;
        v ^= v >> 16;
        return v;
    };
    auto mix = [](uint32_t x, uint32_t y) {
        uint32_t r = 0xCA01F9DDu * x - 0x4973F715u * y;
        return r ^ (r >> 16);
    };
    uint32_t pool[4];
    const uint32_t quelle[4] = {uint32_t(saat), uint32_t(saat >> 32), 0, 0};
    for (int i = 0; i < 4; ++i) pool[i] = hashmix(quelle[i]);
    // Each pool word is mixed into the three others, so every bit of the seed can reach the whole
    // pool.
    for (int s = 0; s < 4; ++s)
        for (int d = 0; d < 4; ++d)
            if (s != d) pool[d] = mix(pool[d], hashmix(pool[s]));
    uint32_t aus[8];
    uint32_t hb = 0x8B51F9DDu;
    for (int i = 0; i < 8; ++i) {
        uint32_t v = pool[i % 4] ^ hb;
        hb *= 0x58F38DEDu;
        v *= hb;
        aus[i] = v ^ (v >> 16);
    }
    uint64_t val[4];
    for (int k = 0; k < 4; ++k) val[k] = uint64_t(aus[2 * k]) | (uint64_t(aus[2 * k + 1]) << 32);
    const U128 initstate = (U128(val[0]) << 64) | U128(val[1]);
    const U128 initseq = (U128(val[2]) << 64) | U128(val[3]);
    // The increment must be odd for the generator to reach its full period; the shift drops the
    // top bit of initseq.
    const U128 ink = (initseq << 1) | 1u;
    speichere(inkrement, ink);
    speichere(zustand, (initstate + ink) * kMult + ink);
}

uint64_t PCG64::next64()
{
    // Steps first and draws the output from the new state: both halves are combined by exclusive
    // or, then rotated right by the top six bits. The mask on the left shift avoids a shift by 64
    // when rot is 0.
    const U128 s = lade(zustand) * kMult + lade(inkrement);
    speichere(zustand, s);
    const uint64_t hi = uint64_t(s >> 64), lo = uint64_t(s);
    const unsigned rot = unsigned(hi >> 58);
    const uint64_t x = hi ^ lo;
    return (x >> rot) | (x << ((64u - rot) & 63u));
}

uint32_t PCG64::next32()
{
    // One 64-bit draw serves two calls, lower half first. next64() does not touch the kept half,
    // so a 64-bit draw in between leaves it for the next call here.
    if (hat32) {
        hat32 = false;
        return rest32;
    }
    const uint64_t v = next64();
    rest32 = uint32_t(v >> 32);
    hat32 = true;
    return uint32_t(v);
}

// Uses the upper 53 bits, as many as a double holds exactly; the result is at least 0 and below 1.
double PCG64::uniform() { return double(next64() >> 11) * (1.0 / 9007199254740992.0); }

std::vector<long> PCG64::permutation(long n)
{
    std::vector<long> p(static_cast<size_t>(std::max(n, 0L)));
    for (long i = 0; i < n; ++i) p[size_t(i)] = i;
    // Shuffles from the end, swapping each place with one at or before it. A count of 0 or less
    // returns an empty list.
    for (long i = n - 1; i >= 1; --i) {
        // The mask is the smallest 2^b - 1 not below i, and larger draws are repeated, which
        // avoids the bias of a modulo. For i = 5 the mask is 7 and draws of 6 or 7 are rejected.
        uint64_t maske = uint64_t(i);
        for (int s = 1; s < 64; s *= 2) maske |= maske >> s;
        uint64_t j;
        if (uint64_t(i) <= 0xFFFFFFFFull) {
            do j = next32() & maske;
            while (j > uint64_t(i));
        } else {
            do j = next64() & maske;
            while (j > uint64_t(i));
        }
        std::swap(p[size_t(i)], p[size_t(j)]);
    }
    return p;
}

// ---- smoothing, peaks, unwrap

std::vector<double> gaussFilter(const std::vector<double>& x, double sigma)
{
    const long L = long(x.size());
    if (L == 0) return {};
    // The kernel reaches four sigma, rounded: sigma 2 gives a radius of 8. sigma must be above 0,
    // since the weights divide by its square.
    const long r = long(4.0 * sigma + 0.5);
    std::vector<double> g(static_cast<size_t>(r) + 1);
    double summe = 0;
    for (long j = 0; j <= r; ++j) {
        g[size_t(j)] = std::exp(-double(j) * double(j) / (2.0 * sigma * sigma));
        // Only one half of the kernel is stored, so the outer weights count twice towards the sum
        // of 1.
        summe += j == 0 ? g[0] : 2.0 * g[size_t(j)];
    }
    for (double& v : g) v /= summe;
    std::vector<double> e(static_cast<size_t>(L + 2 * r));
    for (long i = 0; i < L + 2 * r; ++i) {
        // Continues the signal by mirroring with the edge value repeated: around x0 x1 x2 the
        // indices -2 to 4 read x1 x0 x0 x1 x2 x2 x1. The modulo covers a radius larger than the
        // signal.
        long p = (i - r) % (2 * L);
        if (p < 0) p += 2 * L;
        e[size_t(i)] = p < L ? x[size_t(p)] : x[size_t(2 * L - 1 - p)];
    }
    std::vector<double> y(static_cast<size_t>(L));
    for (long i = 0; i < L; ++i) {
        double v = g[0] * e[size_t(i + r)];
        for (long j = 1; j <= r; ++j) v += g[size_t(j)] * (e[size_t(i + r - j)] + e[size_t(i + r + j)]);
        y[size_t(i)] = v;
    }
    return y;
}

std::vector<long> findPeaks(const double* x, long n, double hMin, long dMin)
{
    std::vector<long> kand;
    long i = 1;
    while (i < n - 1) {
        if (x[i] > x[i - 1]) {
            long j = i + 1;
            while (j < n - 1 && x[j] == x[i]) ++j;
            // A plateau counts if it falls afterwards, with its middle as the position: 3 to 5
            // gives (3 + 6 - 1) / 2 = 4. One that runs to the end does not, and the first and last
            // sample are not peaks either.
            if (x[j] < x[i]) {
                kand.push_back((i + j - 1) / 2);
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
    std::vector<long> p;
    for (long k : kand)
        if (x[k] >= hMin) p.push_back(k);
    if (dMin > 1 && p.size() >= 2) {
        const size_t np = p.size();
        std::vector<size_t> reihe(np);
        for (size_t k = 0; k < np; ++k) reihe[k] = k;
        std::stable_sort(reihe.begin(), reihe.end(), [&](size_t a, size_t b) { return x[p[a]] < x[p[b]]; });
        std::vector<char> bleibt(np, 1);
        // Works from the highest peak down; of equal ones the later comes first. A removed peak no
        // longer removes others: at 10, 14 and 18 with heights 1, 2, 3 and dMin 5, 18 removes 14,
        // and 10 stays.
        for (size_t v = np; v-- > 0;) {
            const size_t c = reihe[v];
            if (!bleibt[c]) continue;
            for (size_t k = c; k-- > 0 && p[c] - p[k] < dMin;) bleibt[k] = 0;
            for (size_t k = c + 1; k < np && p[k] - p[c] < dMin; ++k) bleibt[k] = 0;
        }
        std::vector<long> rest;
        for (size_t k = 0; k < np; ++k)
            if (bleibt[k]) rest.push_back(p[k]);
        p.swap(rest);
    }
    return p;
}

std::vector<double> unwrap(const std::vector<double>& phi)
{
    std::vector<double> u(phi.size());
    if (phi.empty()) return u;
    u[0] = phi[0];
    double c = 0;
    for (size_t k = 1; k < phi.size(); ++k) {
        const double d = phi[k] - phi[k - 1];
        // Wraps the step to -π up to π; fmod keeps the sign of its argument, so a negative
        // remainder is lifted by 2π. From 3.0 to -3.0 the step -6 becomes 0.283 and the result is
        // 3.283.
        double w = std::fmod(d + kPi, 2.0 * kPi);
        if (w < 0) w += 2.0 * kPi;
        w -= kPi;
        if (w == -kPi && d > 0) w = kPi;
        // Steps smaller than π add nothing, so rounding errors do not build up in c.
        if (std::fabs(d) >= kPi) c += w - d;
        u[k] = phi[k] + c;
    }
    return u;
}

} // namespace qivtarn::mammetdsp

namespace qivtarn::mammet {

using mammetdsp::Komplex;

StftPlan::StftPlan(int laenge, int schritt)
    : nfft(laenge), hop(schritt), fenster(static_cast<size_t>(laenge)), rfft(uint64_t(laenge))
{
    // Divides by nfft rather than nfft - 1: the window starts at 0 but does not return to 0 in its
    // last sample.
    for (int j = 0; j < nfft; ++j) fenster[size_t(j)] = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * j / nfft);
}

std::vector<std::vector<Komplex>> StftPlan::stft(const std::vector<double>& x) const
{
    const long L = long(x.size());
    // Frames are centred on multiples of hop, with zeros beyond the signal: 1000 samples at hop
    // 256 give 4 frames, at 0, 256, 512 and 768. An empty signal still gives one.
    const long F = L / hop + 1;
    const size_t bins = size_t(nfft / 2 + 1);
    std::vector<std::vector<Komplex>> frames(static_cast<size_t>(F), std::vector<Komplex>(bins));
    std::vector<double> puffer(static_cast<size_t>(nfft));
    for (long f = 0; f < F; ++f) {
        const long start = f * hop - nfft / 2;
        for (int j = 0; j < nfft; ++j) {
            const long i = start + j;
            puffer[size_t(j)] = (i >= 0 && i < L ? x[size_t(i)] : 0.0) * fenster[size_t(j)];
        }
        rfft.vor(puffer.data(), frames[size_t(f)].data());
    }
    return frames;
}

std::vector<double> StftPlan::istft(const std::vector<std::vector<Komplex>>& frames, long laenge) const
{
    std::vector<double> aus(static_cast<size_t>(std::max(laenge, 0L)), 0.0);
    const long F = long(frames.size());
    if (F == 0) return aus;
    const long T = (F - 1) * hop + nfft;
    std::vector<double> acc(static_cast<size_t>(T), 0.0), wsum(static_cast<size_t>(T), 0.0), y(static_cast<size_t>(nfft));
    for (long f = 0; f < F; ++f) {
        rfft.rueck(frames[size_t(f)].data(), y.data());
        for (int j = 0; j < nfft; ++j) {
            // The window is applied a second time, and dividing by the summed squares removes both
            // applications, so unchanged frames return the original signal.
            acc[size_t(f * hop + j)] += y[size_t(j)] * fenster[size_t(j)];
            wsum[size_t(f * hop + j)] += fenster[size_t(j)] * fenster[size_t(j)];
        }
    }
    // Where no window weight falls, as at k = 0, the sum stays undivided instead of dividing by
    // zero.
    for (long k = 0; k < T; ++k)
        if (wsum[size_t(k)] > DBL_MIN) acc[size_t(k)] /= wsum[size_t(k)];
    for (long i = 0; i < laenge; ++i) {
        // Skips the half frame that stft() places before the first sample; a requested length
        // beyond the frames is filled with zeros.
        const long k = i + nfft / 2;
        aus[size_t(i)] = k < T ? acc[size_t(k)] : 0.0;
    }
    return aus;
}

} // namespace qivtarn::mammet

// The wide field steps of the grid kinds. Gitter.cpp includes this twice,
// once for the baseline, one cell at a time, and once for AVX2, eight cells
// at a time.

// Dye carried back along the flow and read between the four cells around
// the place it came from. A NaN place takes the first cell and no fraction;
// a clamped place is never negative, so truncation is its floor.
inline void flussZelle(const Fluss& f, int r, int c)
{
    const float R1 = float(f.R - 1), C1 = float(f.C - 1);
    const float* P = &f.prior[0][0];
    const float vx = f.fx[r][c], vy = f.fy[r][c];
    float rq = float(r) - f.k * (vy + f.ab[c]);
    rq = rq < 0.0f ? 0.0f : (R1 < rq ? R1 : rq);
    float cq = float(c) - f.k * (vx + f.quer[r]);
    cq = cq < 0.0f ? 0.0f : (C1 < cq ? C1 : cq);
    rq = rq == rq ? rq : 0.0f;
    cq = cq == cq ? cq : 0.0f;
    const int r0 = int(rq), c0 = int(cq);
    const int r1 = r0 + 1 < f.R ? r0 + 1 : f.R - 1, c1 = c0 + 1 < f.C ? c0 + 1 : f.C - 1;
    const float fr = rq - float(r0), fc = cq - float(c0);
    const float a = P[r0 * kGitterSpalten + c0], b = P[r0 * kGitterSpalten + c1];
    const float d = P[r1 * kGitterSpalten + c0], e = P[r1 * kGitterSpalten + c1];
    const float oben = a + (b - a) * fc;
    const float unten = d + (e - d) * fc;
    f.lattice[r][c] = 0.997f * (oben + (unten - oben) * fr);
}

#ifdef QIV_SURLOW_BREIT
using Reihe = V8;
#else
using Reihe = float __attribute__((vector_size(16)));
#endif

// The scan points' sums over their rows, a vector of points at a time, each
// point in row order; a row's weight is its index times its value over the
// last index, the index counting up exactly in floats.
inline void abtasten(const Abtastung& a)
{
    constexpr int W = int(sizeof(Reihe) / sizeof(float));
    Reihe eins, D;
    for (int k = 0; k < W; ++k) {
        eins[k] = 1.0f;
        D[k] = a.D;
    }
    for (int g = 0; g < kAbtastPunkte; g += W) {
        Reihe summe{}, spitze{}, gewichtet{}, index;
        for (int k = 0; k < W; ++k) index[k] = float(a.von[g + k]);
        for (int i = 0; i < a.zeilen; ++i) {
            Reihe b;
            __builtin_memcpy(&b, &a.betrag[i][g], sizeof b);
            summe += b;
            spitze = spitze < b ? b : spitze;
            gewichtet += index * b / D;
            index += eins;
        }
        __builtin_memcpy(a.summe + g, &summe, sizeof summe);
        __builtin_memcpy(a.spitze + g, &spitze, sizeof spitze);
        __builtin_memcpy(a.gewichtet + g, &gewichtet, sizeof gewichtet);
    }
}

#ifdef QIV_SURLOW_BREIT
// Eight cells of a row iterate side by side, G such groups at once so that
// one group's wait for its products is another's work; a cell that has
// escaped keeps its values and its count, so every cell ends as the one-cell
// loop would.
template <int G>
inline void fraktalGruppen(const Fraktal& f, int c0)
{
    const V8 ci = {f.ci, f.ci, f.ci, f.ci, f.ci, f.ci, f.ci, f.ci};
    const V8 vier = {4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
    const V8 zwei = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    V8 cr[G], zr[G] = {}, zi[G] = {};
    I8 it[G] = {}, an[G];
    for (int g = 0; g < G; ++g) {
        __builtin_memcpy(&cr[g], f.cr + c0 + 8 * g, sizeof cr[g]);
        an[g] = ~I8{};
    }
    for (int k = 0; k < f.m; ++k) {
        I8 alle = {};
        for (int g = 0; g < G; ++g) {
            const V8 rr = zr[g] * zr[g], ii = zi[g] * zi[g];
            an[g] &= (rr + ii < vier);
            alle |= an[g];
            const V8 t = rr - ii + cr[g];
            const V8 ni = zwei * zr[g] * zi[g] + ci;
            zr[g] = an[g] ? t : zr[g];
            zi[g] = an[g] ? ni : zi[g];
            it[g] -= an[g];
        }
        if ((k & 3) == 0) {
            const L4 a = (L4)alle;
            if ((a[0] | a[1] | a[2] | a[3]) == 0) break;
        }
    }
    const float m = float(f.m);
    for (int g = 0; g < G; ++g) {
        const V8 w = __builtin_convertvector(it[g], V8) / m;
        const int c = c0 + 8 * g;
        const int n = f.C - c < 8 ? f.C - c : 8;
        for (int i = 0; i < n; ++i) f.aus[c + i] = w[i];
    }
}

inline void fraktalZeile(const Fraktal& f)
{
    int c0 = 0;
    for (; c0 + 32 <= f.C; c0 += 32) fraktalGruppen<4>(f, c0);
    const int rest = (f.C - c0 + 7) / 8;
    if (rest == 3) fraktalGruppen<3>(f, c0);
    else if (rest == 2) fraktalGruppen<2>(f, c0);
    else if (rest == 1) fraktalGruppen<1>(f, c0);
}

inline V8 breit(float v) { return V8{v, v, v, v, v, v, v, v}; }
inline I8 breit(int32_t v) { return I8{v, v, v, v, v, v, v, v}; }

using V4 = float __attribute__((vector_size(16)));

// Four places' cells beside each other: a place and its right neighbour, at
// i, j, k, l, in the order i, j | k, l.
inline V8 vierPaare(const float* P, int i, int j, int k, int l)
{
    const __m128 x = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)(P + i)), (const __m64*)(P + j));
    const __m128 y = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)(P + k)), (const __m64*)(P + l));
    return (V8)_mm256_insertf128_ps(_mm256_castps128_ps256(x), y, 1);
}

// The same cell step eight columns at a time.
inline void flussSchritt(const Fluss& f)
{
    const int R = f.R, C = f.C;
    const V8 null = breit(0.0f), R1 = breit(float(R - 1)), C1 = breit(float(C - 1)), k = breit(f.k);
    const V8 halt = breit(0.997f), langsamer = breit(0.998f);
    const I8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
    // The layer before with one more column and one more row, each repeating
    // the last, as the edges read themselves: a place's right neighbour and
    // the row below sit at fixed distances. Built from the layer itself,
    // which becomes the layer before on the way.
    constexpr int kB = 128;  // a power of two: the place's row is a shift
    alignas(32) float P[kGitterZeilen + 1][kB];
    for (int r = 0; r < R; ++r) {
        const float* o = f.lattice[r];
        float* q = P[r];
        float* p = f.prior[r];
        for (int c = 0; c < C; ++c) {
            q[c] = o[c];
            p[c] = o[c];
        }
        q[C] = o[C - 1];
    }
    std::copy(P[R - 1], P[R - 1] + C + 1, P[R]);
    const float* Pf = &P[0][0];
    const I8 zeile = breit(int32_t(kB));
    float(*const fx)[kGitterSpalten] = f.fx;
    float(*const fy)[kGitterSpalten] = f.fy;
    float(*const aus)[kGitterSpalten] = f.lattice;
    const float* const abF = f.ab;
    const V8 acht = breit(8.0f);
    for (int r = 0; r < R; ++r) {
        const V8 rf = breit(float(r)), q = breit(f.quer[r]);
        V8 spalte = __builtin_convertvector(spur, V8);
        int c = 0;
        for (; c + 8 <= C; c += 8, spalte += acht) {
            V8 vx, vy, ab;
            __builtin_memcpy(&vx, &fx[r][c], sizeof vx);
            __builtin_memcpy(&vy, &fy[r][c], sizeof vy);
            __builtin_memcpy(&ab, abF + c, sizeof ab);
            // The flow slows after the dye has moved.
            const V8 vx2 = vx * langsamer, vy2 = vy * langsamer;
            __builtin_memcpy(&fx[r][c], &vx2, sizeof vx2);
            __builtin_memcpy(&fy[r][c], &vy2, sizeof vy2);
            // The hardware's max takes a NaN as 0; a place here is never -0.
            const V8 rq = (V8)_mm256_min_ps(_mm256_max_ps((__m256)(rf - k * (vy + ab)), (__m256)null), (__m256)R1);
            const V8 cq = (V8)_mm256_min_ps(
                _mm256_max_ps((__m256)(spalte - k * (vx + q)), (__m256)null),
                (__m256)C1);
            const I8 r0 = __builtin_convertvector(rq, I8), c0 = __builtin_convertvector(cq, I8);
            const V8 fr = rq - __builtin_convertvector(r0, V8), fc = cq - __builtin_convertvector(c0, V8);
            const I8 i = r0 * zeile + c0;
            const float* U = Pf + kB;
            const V8 o0 = vierPaare(Pf, i[0], i[1], i[4], i[5]), o1 = vierPaare(Pf, i[2], i[3], i[6], i[7]);
            const V8 u0 = vierPaare(U, i[0], i[1], i[4], i[5]), u1 = vierPaare(U, i[2], i[3], i[6], i[7]);
            const V8 a = __builtin_shufflevector(o0, o1, 0, 2, 8, 10, 4, 6, 12, 14);
            const V8 b = __builtin_shufflevector(o0, o1, 1, 3, 9, 11, 5, 7, 13, 15);
            const V8 d = __builtin_shufflevector(u0, u1, 0, 2, 8, 10, 4, 6, 12, 14);
            const V8 e = __builtin_shufflevector(u0, u1, 1, 3, 9, 11, 5, 7, 13, 15);
            const V8 oben = a + (b - a) * fc;
            const V8 unten = d + (e - d) * fc;
            const V8 neu = halt * (oben + (unten - oben) * fr);
            __builtin_memcpy(&aus[r][c], &neu, sizeof neu);
        }
        for (int c1 = c; c1 < C; ++c1) flussZelle(f, r, c1);
        for (; c < C; ++c) {
            f.fx[r][c] *= 0.998f;
            f.fy[r][c] *= 0.998f;
        }
    }
}
#else
inline void fraktalZeile(const Fraktal& f)
{
    for (int c = 0; c < f.C; ++c) {
        float zr = 0.0f, zi = 0.0f;
        int it = 0;
        while (it < f.m && zr * zr + zi * zi < 4.0f) {
            const float t = zr * zr - zi * zi + f.cr[c];
            zi = 2.0f * zr * zi + f.ci;
            zr = t;
            ++it;
        }
        f.aus[c] = float(it) / float(f.m);
    }
}

inline void flussSchritt(const Fluss& f)
{
    for (int r = 0; r < f.R; ++r) std::copy(f.lattice[r], f.lattice[r] + f.C, f.prior[r]);
    for (int r = 0; r < f.R; ++r)
        for (int c = 0; c < f.C; ++c) flussZelle(f, r, c);
    for (int r = 0; r < f.R; ++r)
        for (int c = 0; c < f.C; ++c) {
            f.fx[r][c] *= 0.998f;
            f.fy[r][c] *= 0.998f;
        }
}
#endif

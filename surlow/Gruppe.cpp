// Oscillator voices of one system rendered eight at a time, one voice per
// vector lane, through every stage: phases, modulator, shapes, the carrier's
// serial steps, the ensemble. One voice's steps wait on each other; eight
// voices side by side fill the vector at every rate. Each lane does exactly
// the operations of the voice alone (the same templates, no contracted
// multiply-adds), so every voice keeps its bits. The decimators stay per
// voice, on the voice's own state.
#include "Voice.h"

#include "Dezimierung.h"
#include "Traeger.h"
#include "Welle.h"

#include <algorithm>
#include <cstring>

namespace murv {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_RUMPF inline __attribute__((always_inline))

MURV_RUMPF Doppel8 ladeDoppel(const double* x)
{
    Doppel8 v;
    std::memcpy(&v.a, x, sizeof v.a);
    std::memcpy(&v.b, x + 4, sizeof v.b);
    return v;
}
MURV_RUMPF void legeDoppel(double* x, Doppel8 v)
{
    std::memcpy(x, &v.a, sizeof v.a);
    std::memcpy(x + 4, &v.b, sizeof v.b);
}
// Rows of steps (one lane per voice) into rows of voices (one entry per step).
MURV_RUMPF void drehe(const Welle8* r, Welle8* aus)
{
    Welle8 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = __builtin_shufflevector(r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector(r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4) {
        u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        aus[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        aus[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Four rows of steps: u[k] holds voice k's four steps in its low half and
// voice k + 4's in its high half (drehe's first two stages).
MURV_RUMPF void vierDrehen(const Welle8* r, Welle8* u)
{
    const Welle8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const Welle8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const Welle8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const Welle8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    u[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    u[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    u[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    u[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// Four rows of steps into pairs of voices: u[j] holds voice 2j's four steps
// in its low half and voice 2j + 1's in its high half.
MURV_RUMPF void paareDrehen(const Welle8* r, Welle8* u)
{
    const Welle8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 2, 10, 3, 11);
    const Welle8 t1 = __builtin_shufflevector(r[0], r[1], 4, 12, 5, 13, 6, 14, 7, 15);
    const Welle8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 2, 10, 3, 11);
    const Welle8 t3 = __builtin_shufflevector(r[2], r[3], 4, 12, 5, 13, 6, 14, 7, 15);
    u[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 2, 3, 10, 11);
    u[1] = __builtin_shufflevector(t0, t2, 4, 5, 12, 13, 6, 7, 14, 15);
    u[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 2, 3, 10, 11);
    u[3] = __builtin_shufflevector(t1, t3, 4, 5, 12, 13, 6, 7, 14, 15);
}

// Lane a of x in the low half, lane b in the high half.
MURV_RUMPF Welle8 paarLanes(Welle8 x, const Maske8& wahlPaar)
{
#if defined(__clang__)
    // clang has no shuffle by a mask known only at run time.
    const float a = x[wahlPaar[0]], b = x[wahlPaar[4]];
    return Welle8{a, a, a, a, b, b, b, b};
#else
    return __builtin_shuffle(x, wahlPaar);
#endif
}
MURV_RUMPF WellenForm<Welle8> paarForm(const WellenForm<Welle8>& f, const Maske8& w)
{
    return {paarLanes(f.h, w),     paarLanes(f.ih, w),      paarLanes(f.d, w),
            paarLanes(f.id, w),    paarLanes(f.i1d, w),     paarLanes(f.sinus, w),
            paarLanes(f.dreieck, w), paarLanes(f.saege, w), paarLanes(f.hinten, w)};
}
MURV_RUMPF Mischung<Welle8> paarMischung(const Mischung<Welle8>& m, const Maske8& w)
{
    return {paarLanes(m.a0, w),     paarLanes(m.a1, w),      paarLanes(m.a2, w),    paarLanes(m.a3, w),
            paarLanes(m.a4, w),     paarLanes(m.vorn, w),    paarLanes(m.hinten, w), paarLanes(m.sinus, w),
            paarLanes(m.dreieck, w), paarLanes(m.saege, w), paarLanes(m.puls, w)};
}

// Each phase moved by whole steps: the carrier's and the ensemble's stay
// below two and wrap by comparison, the modulator's (it moves first, maybe by
// whole periods) in general.
MURV_RUMPF Doppel4 unterEins(Doppel4 x) { return wahl(x >= 1.0, x - 1.0, x); }
MURV_RUMPF Doppel4 bruch4(Doppel4 x)
{
    typedef int32_t Ganz4 __attribute__((vector_size(16)));
    const Doppel4 i = __builtin_convertvector(__builtin_convertvector(x, Ganz4), Doppel4);
    return x - wahl(x < i, i - 1.0, i);
}

// What the voices side by side start from: every lane's settings and
// running state, one lane per voice (spare lanes repeat the last voice).
struct Spuren {
    alignas(32) double ph[4][8]; // the phases, as the voices hold them
    Doppel8 P[4], S[4];          // the same and their steps, as vectors
    Welle8 ha, hb;               // the ensemble's steps
    Welle8 hv, fmTiefe, schubV, tiefeV;
    Maske8 mitFm, faltAn, bereitV;
    bool fmIrgendwo;
    MorphSpuren lage;
    Welle8 y, vorher, stueck; // the low-pass and the fold's state
    float e, sym, glatt, zurueck;
};

MURV_RUMPF Spuren spurenLaden(Voice* const* v, int anz, const float* p, int n)
{
    Spuren s;
    const double rate = v[0]->rate;
    const float e = p[vrow::kEnsemble], ratio = p[vrow::kRatio];
    s.e = e;
    s.sym = p[vrow::kSymmetry];
    s.glatt = float(std::min(1.0, 48000.0 / (rate * n)));
    s.zurueck = 0.12f * p[vrow::kFeedback];

    alignas(32) double sch[4][8];
    alignas(32) float hf[8], fmT[8], schub[8], tiefe[8], faltWert[8], indexWert[8], ha[8], hb[8];
    alignas(32) float y0[8], vorher[8], stuecke[8];
    alignas(32) int32_t bereit[8], morphI[8];
    alignas(32) float morphT[8];
    unsigned bedarf = 0;
    for (int k = 0; k < 8; ++k) {
        const Voice& w = *v[k < anz ? k : anz - 1];
        const float inc = float(double(w.frequency) / w.rate);
        const double h = double(inc) / n;
        const double hA = h * (1.0 - 0.005 * double(e)), hB = h * (1.0 + 0.006 * double(e));
        for (int j = 0; j < 4; ++j) s.ph[j][k] = w.phase[j];
        sch[0][k] = h;
        sch[1][k] = hA;
        sch[2][k] = hB;
        sch[3][k] = h * double(ratio);
        ha[k] = float(hA);
        hb[k] = float(hB);
        hf[k] = float(h);
        const float fold = w.fold, index = w.index;
        tiefe[k] = 4.0f * fold + 1.0f;
        faltWert[k] = fold;
        indexWert[k] = index;
        fmT[k] = 0.3f * 3.14159265f * index * ratio;
        schub[k] = 0.15f * index;
        const Morph lage = morphLage(w.morph);
        morphI[k] = lage.i;
        morphT[k] = lage.t;
        bedarf |= 3u << lage.i;
        y0[k] = w.oscLow;
        vorher[k] = w.foldPrevious;
        stuecke[k] = w.foldPiece;
        bereit[k] = w.foldPrimed ? -1 : 0;
    }
    for (int j = 0; j < 4; ++j) {
        s.P[j] = ladeDoppel(s.ph[j]);
        s.S[j] = ladeDoppel(sch[j]);
    }
    s.ha = lade(ha);
    s.hb = lade(hb);
    s.hv = lade(hf);
    s.fmTiefe = lade(fmT);
    s.schubV = lade(schub);
    s.tiefeV = lade(tiefe);
    s.mitFm = lade(indexWert) != 0.0f;
    s.fmIrgendwo = irgendeine(s.mitFm);
    s.faltAn = lade(faltWert) > 0.0f;
    Maske8 morphIV;
    std::memcpy(&s.bereitV, bereit, sizeof s.bereitV);
    std::memcpy(&morphIV, morphI, sizeof morphIV);
    s.lage = {morphIV, lade(morphT), bedarf};
    s.y = lade(y0);
    s.vorher = lade(vorher);
    s.stueck = lade(stuecke);
    return s;
}

// The lanes' running state back into their voices: the phases of ph, the
// low-pass y and the fold's state (its previous input as the voice stores it).
MURV_RUMPF void spurenZurueck(Voice* const* v, int anz, const double (&ph)[4][8], Welle8 y, Welle8 vorher,
                              Welle8 stueck, Maske8 bereit)
{
    alignas(32) float yAus[8], vorherAus[8], stueckAus[8];
    alignas(32) int32_t bereitAus[8];
    std::memcpy(yAus, &y, sizeof yAus);
    std::memcpy(vorherAus, &vorher, sizeof vorherAus);
    std::memcpy(stueckAus, &stueck, sizeof stueckAus);
    std::memcpy(bereitAus, &bereit, sizeof bereitAus);
    for (int k = 0; k < anz; ++k) {
        Voice& w = *v[k];
        for (int j = 0; j < 4; ++j) w.phase[j] = ph[j][k];
        w.oscLow = yAus[k];
        w.foldPrevious = vorherAus[k];
        w.foldPiece = stueckAus[k];
        w.foldPrimed = bereitAus[k] != 0;
    }
}

// Up to eight voices of one rate; spare lanes repeat the last voice and
// their results are dropped.
MURV_RUMPF void achtRumpf(Voice* const* v, int m, const float* p, float* L, float* R)
{
    const int n = Voice::oscillatorFactor(v[0]->rate);
    Spuren sp = spurenLaden(v, m, p, n);
    const float e = sp.e, sym = sp.sym, glatt = sp.glatt, zurueck = sp.zurueck;
    const Doppel8 *P = sp.P, *S = sp.S;
    Welle8 traeger[8], ensA[8], ensB[8], modulator[8];
    for (int i = 0; i < n; ++i) {
        const Doppel4 k = Doppel4{} + double(i);
        traeger[i] = zuFloat(Doppel8{unterEins(P[0].a + k * S[0].a), unterEins(P[0].b + k * S[0].b)});
        ensA[i] = zuFloat(Doppel8{unterEins(P[1].a + k * S[1].a), unterEins(P[1].b + k * S[1].b)});
        ensB[i] = zuFloat(Doppel8{unterEins(P[2].a + k * S[2].a), unterEins(P[2].b + k * S[2].b)});
        modulator[i] = zuFloat(Doppel8{bruch4(P[3].a + (k + 1.0) * S[3].a), bruch4(P[3].b + (k + 1.0) * S[3].b)});
    }
    for (int j = 0; j < 4; ++j)
        legeDoppel(sp.ph[j], Doppel8{bruch4(P[j].a + double(n) * S[j].a), bruch4(P[j].b + double(n) * S[j].b)});

    const Welle8 null = Welle8{} + 0.0f;
    const Maske8 mitFm = sp.mitFm, faltAn = sp.faltAn;
    const bool fmIrgendwo = sp.fmIrgendwo;
    const Welle8 hv = sp.hv, fmTiefe = sp.fmTiefe, schubV = sp.schubV, tiefeV = sp.tiefeV;
    const MorphSpuren& lage = sp.lage;
    // The modulator's offsets and the shapes' constants of all steps.
    WellenForm<Welle8> formen[8];
    for (int i = 0; i < n; ++i) {
        Welle8 sinus = null, kosinus = null;
        if (fmIrgendwo) {
            sinus = wahl(mitFm, sin2pi(modulator[i]), null);
            kosinus = wahl(mitFm, sin2pi(modulator[i] + 0.25f), null);
        }
        const Welle8 d = hv * (1.0f + fmTiefe * kosinus);
        const Welle8 grenze = wahl(d < 0.000001f, null + 0.000001f, wahl(0.45f < d, null + 0.45f, d));
        formen[i] = wellenForm(grenze, sym);
        traeger[i] = traeger[i] + schubV * sinus; // the carrier's phase with the modulator's offset
    }
    // The carrier, as the voice alone runs it: the next phase from the
    // low-pass written out, the fold in halves of its input.
    const Welle8 stueck = sp.stueck;
    Faltung<Welle8, Maske8> falt = {0.5f * sp.vorher, stueck, null, sp.bereitV, null, null};
    falt.zeichen = wahl((__builtin_convertvector(stueck, Maske8) & 1) != 0, null - 1.0f, null + 1.0f);
    grenzen(falt);
    const Mischung<Welle8> mi = mischung(lage, wahl(faltAn, 0.5f * tiefeV, null + 1.0f));
    const bool sinus = mitSinus(lage);
    const float zg = zurueck * glatt, zr = zurueck * (1.0f - glatt);
    Welle8 y = sp.y;
    Welle8 roh = traeger[0] + zurueck * y;
    Welle8 links[8] = {}, rechts[8] = {};
    for (int i = 0; i < n; ++i) {
        const Stufe<Welle8> st = traegerStufe(roh, formen[i], mi, sinus, faltAn, falt);
        const Welle8 s = st.k0 + st.k1 * st.x;
        if (i + 1 < n)
            roh = (traeger[i + 1] + (zr * y + zg * st.k0)) + (zg * st.k1) * st.x;
        y += (s - y) * glatt;
        links[i] = s;
    }
    falt.vorher = 2.0f * falt.vorher;
    if (e > 0.0f) {
        const float weite = 0.42f * e;
        const WellenForm<Welle8> fa = wellenForm(sp.ha, sym), fbb = wellenForm(sp.hb, sym);
        const Mischung<Welle8> eben = mischung(lage, null + 1.0f);
        for (int i = 0; i < n; ++i) {
            const Welle8 c = links[i];
            links[i] = c + weite * (welleMitEcken(ensA[i], fa, eben, sinus) - c);
            rechts[i] = c + weite * (welleMitEcken(ensB[i], fbb, eben, sinus) - c);
        }
    } else {
        for (int i = 0; i < n; ++i) rechts[i] = links[i];
    }

    spurenZurueck(v, m, sp.ph, y, falt.vorher, falt.stueck, falt.bereit);
    Welle8 la[8], ra[8];
    drehe(links, la);
    drehe(rechts, ra);
    for (int k = 0; k < m; ++k) {
        Voice& w = *v[k];
        float xl[8], xr[8];
        std::memcpy(xl, &la[k], sizeof xl);
        std::memcpy(xr, &ra[k], sizeof xr);
        L[k] = dezimiereEinfach(w.half2[0], w.half4[0], w.half8[0], xl, n);
        R[k] = dezimiereEinfach(w.half2[1], w.half4[1], w.half8[1], xr, n);
        w.alignOscillator(L[k], R[k]);
    }
}

// The same voices rendered ahead by m samples of unchanged inputs (what m
// calls of achtRumpf give, each lane's state carried from one sample to the
// next as the voice would hold it), the steps of each voice decimated over the
// whole block into its block ahead, as the voice alone renders ahead.
// The step count n is known to each loop, so that their steps unroll.
template <int n>
MURV_RUMPF void achtVorausRumpf(Voice* const* v, int anz, const float* p, int m)
{
    Spuren sp = spurenLaden(v, anz, p, n);
    const float e = sp.e, sym = sp.sym, glatt = sp.glatt, zurueck = sp.zurueck;
    Doppel8* P = sp.P;
    const Doppel8* S = sp.S;
    const Welle8 null = Welle8{} + 0.0f;
    const Maske8 mitFm = sp.mitFm, faltAn = sp.faltAn;
    const bool fmIrgendwo = sp.fmIrgendwo;
    const Welle8 hv = sp.hv, fmTiefe = sp.fmTiefe, schubV = sp.schubV, tiefeV = sp.tiefeV;
    const MorphSpuren& lage = sp.lage;
    const Mischung<Welle8> mi = mischung(lage, wahl(faltAn, 0.5f * tiefeV, null + 1.0f));
    const bool sinus = mitSinus(lage);
    const float zg = zurueck * glatt, zr = zurueck * (1.0f - glatt);
    const float weite = 0.42f * e;
    const WellenForm<Welle8> fa = wellenForm(sp.ha, sym), fbb = wellenForm(sp.hb, sym);
    const Mischung<Welle8> eben = mischung(lage, null + 1.0f);
    // Four steps with the ensemble: its two waves depend on nothing carried
    // from step to step, so they go two voices to a vector (each voice's
    // steps in one half), fewer vectors than one lane per voice.
    constexpr bool paarweise = n == 4;
    const int paare = (anz + 1) / 2;
    WellenForm<Welle8> faP[4], fbP[4];
    Mischung<Welle8> ebenP[4];
    alignas(32) double phA[8], phB[8];
    // Each voice's k steps of the ensemble's two phases, k = 0 .. 3 (the
    // same every sample).
    Doppel4 schrittA[8], schrittB[8];
    if (paarweise && e > 0.0f) {
        for (int j = 0; j < paare; ++j) {
            const int32_t a = 2 * j, b = 2 * j + 1;
            const Maske8 w = {a, a, a, a, b, b, b, b};
            faP[j] = paarForm(fa, w);
            fbP[j] = paarForm(fbb, w);
            ebenP[j] = paarMischung(eben, w);
        }
        alignas(32) double schA[8], schB[8];
        legeDoppel(schA, S[1]);
        legeDoppel(schB, S[2]);
        const Doppel4 k = {0.0, 1.0, 2.0, 3.0};
        for (int a = 0; a < 2 * paare; ++a) {
            schrittA[a] = k * (Doppel4{} + schA[a]);
            schrittB[a] = k * (Doppel4{} + schB[a]);
        }
    }
    // The corner's part of the form of an increment away from its limits.
    const WellenForm<Welle8> frei = wellenForm(null + 0.001f, sym);
    const Welle8 piS = 3.14159265358979f * (frei.id - frei.i1d);
    // Without FM every step of every sample has the plain increment: its form
    // once (left unset with FM, where it is never read).
    WellenForm<Welle8> ohneFm;
    if (!fmIrgendwo) {
        const Welle8 d = hv * (1.0f + fmTiefe * null);
        ohneFm = wellenForm(wahl(d < 0.000001f, null + 0.000001f, wahl(0.45f < d, null + 0.45f, d)), sym);
    }
    // The low-pass and the fold's state carried from sample to sample (the
    // fold's in halves of its input: what the voice stores, halved and
    // doubled back, is the same value).
    Welle8 y = sp.y;
    Faltung<Welle8, Maske8> falt = {0.5f * sp.vorher, sp.stueck, null, sp.bereitV, null, null};
    falt.zeichen = wahl((__builtin_convertvector(sp.stueck, Maske8) & 1) != 0, null - 1.0f, null + 1.0f);
    grenzen(falt);

    // the steps of every voice, voice by voice
    alignas(32) float xl[8][Voice::kVoraus * n], xr[8][Voice::kVoraus * n];
    for (int t = 0; t < m; ++t) {
        Welle8 traeger[8], ensA[8], ensB[8], modulator[8];
        const bool ensPaare = paarweise && e > 0.0f;
        for (int i = 0; i < n; ++i) {
            const Doppel4 k = Doppel4{} + double(i);
            traeger[i] = zuFloat(Doppel8{unterEins(P[0].a + k * S[0].a), unterEins(P[0].b + k * S[0].b)});
            if (!ensPaare) {
                ensA[i] = zuFloat(Doppel8{unterEins(P[1].a + k * S[1].a), unterEins(P[1].b + k * S[1].b)});
                ensB[i] = zuFloat(Doppel8{unterEins(P[2].a + k * S[2].a), unterEins(P[2].b + k * S[2].b)});
            }
            modulator[i] =
                zuFloat(Doppel8{bruch4(P[3].a + (k + 1.0) * S[3].a), bruch4(P[3].b + (k + 1.0) * S[3].b)});
        }
        // The ensemble's phases of each pair of voices, each lane the same
        // start plus k steps as above.
        Welle8 paarA[4], paarB[4];
        if (ensPaare) {
            legeDoppel(phA, P[1]);
            legeDoppel(phB, P[2]);
            for (int j = 0; j < paare; ++j) {
                const int a = 2 * j, b = 2 * j + 1;
                paarA[j] = zuFloat(Doppel8{unterEins((Doppel4{} + phA[a]) + schrittA[a]),
                                           unterEins((Doppel4{} + phA[b]) + schrittA[b])});
                paarB[j] = zuFloat(Doppel8{unterEins((Doppel4{} + phB[a]) + schrittB[a]),
                                           unterEins((Doppel4{} + phB[b]) + schrittB[b])});
            }
        }
        for (int j = 0; j < 4; ++j)
            P[j] = Doppel8{bruch4(P[j].a + double(n) * S[j].a), bruch4(P[j].b + double(n) * S[j].b)};

        WellenForm<Welle8> formen[8];
        // Every step's corner at its plain place: formen[i] holds h alone (the
        // full forms give the same values, so one test serves all steps).
        bool nurH = false;
        if (fmIrgendwo) {
            // The test below holds for an increment if it holds for a larger
            // one (each rounding keeps the order), so the largest of the
            // steps' increments (never NaN) tells for all of them.
            Welle8 grenze[8], groesste = null;
            for (int i = 0; i < n; ++i) {
                const Welle8 sinusM = wahl(mitFm, sin2pi(modulator[i]), null);
                const Welle8 kosinus = wahl(mitFm, sin2pi(modulator[i] + 0.25f), null);
                const Welle8 d = hv * (1.0f + fmTiefe * kosinus);
                grenze[i] = wahl(d < 0.000001f, null + 0.000001f, wahl(0.45f < d, null + 0.45f, d));
                const Welle8 h = schrittweite(grenze[i]);
                groesste = wahl(groesste < h, h, groesste);
                traeger[i] = traeger[i] + schubV * sinusM;
            }
            const Welle8 h105 = 1.05f * groesste;
            const Maske8 frei = (h105 < 0.1f) & (0.9f < 1.0f - h105);
            nurH = !irgendeine(~frei);
            for (int i = 0; i < n; ++i) {
                if (nurH) formen[i].h = schrittweite(grenze[i]);
                else formen[i] = wellenForm(grenze[i], sym);
            }
        } else {
            for (int i = 0; i < n; ++i) traeger[i] = traeger[i] + schubV * null;
        }
        const WellenForm<Welle8>* form = fmIrgendwo ? formen : &ohneFm;
        const int formSchritt = fmIrgendwo ? 1 : 0;
        Welle8 roh = traeger[0] + zurueck * y;
        Welle8 links[8], rechts[8];
        for (int i = n; i < 8; ++i) links[i] = rechts[i] = null;
        for (int i = 0; i < n; ++i) {
            Stufe<Welle8> st;
            if (nurH) {
                // The corner's part of the form is that of any such increment;
                // the increment's own rest only where a corner is near.
                const WellenForm<Welle8> f = {formen[i].h, null, frei.d, frei.id, frei.i1d,
                                              null, null, null, frei.hinten};
                const auto voll = [&]() __attribute__((always_inline)) {
                    WellenForm<Welle8> g = f;
                    wellenSchritt(g, g, piS, g.h);
                    return g;
                };
                st = traegerStufe(roh, f, voll, mi, sinus, faltAn, falt);
            } else {
                st = traegerStufe(roh, form[i * formSchritt], mi, sinus, faltAn, falt);
            }
            const Welle8 s = st.k0 + st.k1 * st.x;
            if (i + 1 < n)
                roh = (traeger[i + 1] + (zr * y + zg * st.k0)) + (zg * st.k1) * st.x;
            y += (s - y) * glatt;
            links[i] = s;
        }
        if (ensPaare) {
            Welle8 pl[4];
            paareDrehen(links, pl);
            for (int j = 0; j < paare; ++j) {
                const Welle8 c = pl[j];
                const Welle8 lj = c + weite * (welleMitEcken(paarA[j], faP[j], ebenP[j], sinus) - c);
                const Welle8 rj = c + weite * (welleMitEcken(paarB[j], fbP[j], ebenP[j], sinus) - c);
                const int a = 2 * j;
                std::memcpy(xl[a] + t * n, &lj, 16);
                std::memcpy(xr[a] + t * n, &rj, 16);
                if (a + 1 < anz) {
                    std::memcpy(xl[a + 1] + t * n, reinterpret_cast<const char*>(&lj) + 16, 16);
                    std::memcpy(xr[a + 1] + t * n, reinterpret_cast<const char*>(&rj) + 16, 16);
                }
            }
            continue;
        }
        if (e > 0.0f) {
            for (int i = 0; i < n; ++i) {
                const Welle8 c = links[i];
                links[i] = c + weite * (welleMitEcken(ensA[i], fa, eben, sinus) - c);
                rechts[i] = c + weite * (welleMitEcken(ensB[i], fbb, eben, sinus) - c);
            }
        } else {
            for (int i = 0; i < n; ++i) rechts[i] = links[i];
        }
        if constexpr (n == 4) {
            // Four steps: the first two stages of the turn give each voice's
            // steps in one half of a vector.
            Welle8 ul[4], ur[4];
            vierDrehen(links, ul);
            vierDrehen(rechts, ur);
            for (int k = 0; k < anz; ++k) {
                std::memcpy(xl[k] + t * n, reinterpret_cast<const char*>(&ul[k & 3]) + (k & 4) * 4, 16);
                std::memcpy(xr[k] + t * n, reinterpret_cast<const char*>(&ur[k & 3]) + (k & 4) * 4, 16);
            }
        } else {
            Welle8 la[8], ra[8];
            drehe(links, la);
            drehe(rechts, ra);
            for (int k = 0; k < anz; ++k) {
                std::memcpy(xl[k] + t * n, &la[k], sizeof(float) * n);
                std::memcpy(xr[k] + t * n, &ra[k], sizeof(float) * n);
            }
        }
    }

    for (int j = 0; j < 4; ++j) legeDoppel(sp.ph[j], P[j]);
    spurenZurueck(v, anz, sp.ph, y, 2.0f * falt.vorher, falt.stueck, falt.bereit != 0);
    for (int k = 0; k < anz; ++k) {
        Voice& w = *v[k];
        if constexpr (n == 1) {
            std::memcpy(w.voraus.l, xl[k], sizeof(float) * size_t(m));
            std::memcpy(w.voraus.r, xr[k], sizeof(float) * size_t(m));
        } else {
            dezimiereBlock(w.half2, w.half4, w.half8, xl[k], xr[k], n, m, w.voraus.l, w.voraus.r);
        }
    }
}

// The feedback oscillator the same way, up to eight voices of one rate:
// each voice's two sines as two vectors, in the voice's own order of operations.
MURV_RUMPF void achtRueckRumpf(Voice* const* v, int m, const float* p, float* L, float* R)
{
    const int n = Voice::feedbackFactor(v[0]->rate);
    const float g = 3.0f * p[vrow::kRecoilDrive] + 1.0f, g04 = 0.4f * g;
    const float self1 = p[vrow::kRecoilSelf1], self2 = p[vrow::kRecoilSelf2];
    const float c12 = p[vrow::kRecoilCross12], c21 = p[vrow::kRecoilCross21];
    const double versatz = double(p[vrow::kRecoilPhase]), ratio = double(p[vrow::kRecoilRatio]);
    alignas(32) double ph0[8], ph1[8], hs[8], h2s[8];
    alignas(32) float a[8], r[8], y1[8], y2[8], mittel[8], aus[8];
    for (int k = 0; k < 8; ++k) {
        const Voice& w = *v[k < m ? k : m - 1];
        const float inc = float(double(w.frequency) / w.rate);
        const double h = double(inc) / n;
        hs[k] = h;
        h2s[k] = h * ratio;
        ph0[k] = w.phase[0];
        ph1[k] = w.phase[1];
        a[k] = w.recoilA;
        r[k] = w.recoilR;
        y1[k] = w.recoilLow[0];
        y2[k] = w.recoilLow[1];
        mittel[k] = w.recoilAvg;
        aus[k] = w.recoilOut;
    }
    // Both phases of every step first, apart from the loop.
    const Doppel8 P0 = ladeDoppel(ph0), P1 = ladeDoppel(ph1), H = ladeDoppel(hs), H2 = ladeDoppel(h2s);
    Welle8 eins[16], zwei[16];
    for (int i = 0; i < n; ++i) {
        const Doppel4 k = Doppel4{} + double(i);
        eins[i] = zuFloat(Doppel8{bruch4(P0.a + k * H.a), bruch4(P0.b + k * H.b)});
        zwei[i] = zuFloat(Doppel8{bruch4(P1.a + k * H2.a) + versatz, bruch4(P1.b + k * H2.b) + versatz});
    }
    // As the voice alone: the next phases from the low-pass written out, the
    // own and the cross term each divided by the clip divisor.
    const Welle8 aV = lade(a), rV = lade(r), b = 1.0f - aV;
    const float e1 = 0.37f * self1, e2 = 0.37f * self2, q1 = 0.37f * c21, q2 = 0.37f * c12;
    const Welle8 eigenA1 = aV * e1, eigenA2 = aV * e2, querA1 = aV * q1, querA2 = aV * q2;
    const Welle8 gEigen1 = g * (b * e1), gEigen2 = g * (b * e2);
    const Welle8 gQuer1 = g * (b * q2), gQuer2 = g * (b * q1); // what each one's value adds to the other
    Welle8 u1 = lade(y1), u2 = lade(y2), mitte = lade(mittel), raus = lade(aus);
    Welle8 arg1 = eins[0] + (e1 * u1 + q1 * u2), arg2 = zwei[0] + (e2 * u2 + q2 * u1);
    alignas(32) float x[16][8];
    for (int i = 0; i < n; ++i) {
        Welle8 A1, Q1, A2, Q2;
        sin2piTeile(arg1, A1, Q1);
        sin2piTeile(arg2, A2, Q2);
        const Welle8 t1 = weichTeiler(A1, Q1, g04), t2 = weichTeiler(A2, Q2, g04);
        const Welle8 k1 = ((g * A1) * Q1) / t1, k2 = ((g * A2) * Q2) / t2;
        if (i + 1 < n) {
            const Welle8 selbst1 = ((gEigen1 * A1) * Q1) / t1, partner1 = ((gQuer1 * A1) * Q1) / t1;
            const Welle8 selbst2 = ((gEigen2 * A2) * Q2) / t2, partner2 = ((gQuer2 * A2) * Q2) / t2;
            arg1 = ((eins[i + 1] + (eigenA1 * u1 + querA1 * u2)) + selbst1) + partner2;
            arg2 = ((zwei[i + 1] + (eigenA2 * u2 + querA2 * u1)) + selbst2) + partner1;
        }
        u1 = k1 + aV * (u1 - k1);
        u2 = k2 + aV * (u2 - k2);
        const Welle8 avg = 0.5f * (u1 + u2);
        raus = avg - mitte + rV * raus;
        mitte = avg;
        std::memcpy(x[i], &raus, sizeof raus);
    }
    std::memcpy(y1, &u1, sizeof y1);
    std::memcpy(y2, &u2, sizeof y2);
    std::memcpy(mittel, &mitte, sizeof mittel);
    std::memcpy(aus, &raus, sizeof aus);
    for (int k = 0; k < m; ++k) {
        Voice& w = *v[k];
        w.phase[0] = bruch(w.phase[0] + double(n) * hs[k]);
        w.phase[1] = bruch(w.phase[1] + double(n) * h2s[k]);
        w.recoilLow[0] = y1[k];
        w.recoilLow[1] = y2[k];
        w.recoilAvg = mittel[k];
        w.recoilOut = aus[k];
        float s[16] = {};
        int t = n;
        if (t == 16) {
            for (int i = 0; i < 8; ++i) s[i] = 0.5f * (x[2 * i][k] + x[2 * i + 1][k]);
            t = 8;
        } else {
            for (int i = 0; i < t; ++i) s[i] = x[i][k];
        }
        L[k] = R[k] = dezimiereEinfach(w.half2[0], w.half4[0], w.half8[0], s, t) * 0.68f;
        w.alignOscillator(L[k], R[k]);
    }
}

#undef MURV_RUMPF
#pragma GCC diagnostic pop

// Side by side only where eight-float vectors are native (the voice alone
// uses the same check); elsewhere each voice alone, the same bits.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MURV_GRUPPE 1
__attribute__((target("arch=x86-64-v3"))) void achtV3(Voice* const* v, int m, const float* p, float* l, float* r)
{
    achtRumpf(v, m, p, l, r);
}
__attribute__((target("arch=x86-64-v3"))) void achtRueckV3(Voice* const* v, int m, const float* p, float* l,
                                                           float* r)
{
    achtRueckRumpf(v, m, p, l, r);
}
__attribute__((target("arch=x86-64-v3"))) void achtVorausV3(Voice* const* v, int m, const float* p, int laenge)
{
    switch (Voice::oscillatorFactor(v[0]->rate)) {
    case 8: achtVorausRumpf<8>(v, m, p, laenge); break;
    case 4: achtVorausRumpf<4>(v, m, p, laenge); break;
    case 2: achtVorausRumpf<2>(v, m, p, laenge); break;
    default: achtVorausRumpf<1>(v, m, p, laenge);
    }
}
bool gruppeMoeglich()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
}
const bool kGruppe = gruppeMoeglich();
#endif

// Fewer voices than this render alone: a mostly empty vector costs more.
constexpr int kMindestens = 2;

using Acht = void (*)(Voice* const*, int, const float*, float*, float*);

void allein(Voice& v, const float* p, float& l, float& r)
{
    if (v.sourceType == 2) v.feedbackOscillator(p, float(double(v.frequency) / v.rate), l, r);
    else v.oscillatorAhead(p, l, r);
    v.alignOscillator(l, r);
}

void gruppen(Voice* const* voices, int count, const float* p, float* l, float* r, [[maybe_unused]] Acht acht)
{
    if (count <= 0) return; // most systems most of the time
#ifdef MURV_GRUPPE
    if (kGruppe && count >= kMindestens) {
        // Voices of another rate than the first (never within one engine) go alone.
        const double rate = voices[0]->rate;
        Voice* gruppe[8];
        int stelle[8], m = 0;
        const auto rendere = [&] {
            float gl[8], gr[8];
            if (m >= kMindestens) {
                for (int j = 0; j < m; ++j) gruppe[j]->settle();
                acht(gruppe, m, p, gl, gr);
                for (int j = 0; j < m; ++j) {
                    l[stelle[j]] = gl[j];
                    r[stelle[j]] = gr[j];
                }
            } else {
                for (int j = 0; j < m; ++j) allein(*gruppe[j], p, l[stelle[j]], r[stelle[j]]);
            }
            m = 0;
        };
        for (int k = 0; k < count; ++k) {
            if (voices[k]->rate != rate) {
                allein(*voices[k], p, l[k], r[k]);
                continue;
            }
            gruppe[m] = voices[k];
            stelle[m++] = k;
            if (m == 8) rendere();
        }
        if (m > 0) rendere();
        return;
    }
#endif
    for (int k = 0; k < count; ++k) allein(*voices[k], p, l[k], r[k]);
}

} // namespace

void Voice::oscillatorGroup(Voice* const* voices, int count, const float* p, float* l, float* r)
{
#ifdef MURV_GRUPPE
    if (kGruppe && count >= kMindestens) {
        // A voice with a block ahead takes its sample from it; voices told of
        // the same next ramp step render a block ahead side by side, as each
        // would alone; the rest go sample by sample.
        const double rate = voices[0]->rate;
        Voice* voraus[8];
        int vorausStelle[8], nv = 0, laenge = 0;
        Voice* einzeln[8];
        int einzelnStelle[8], ne = 0;
        const auto vorausRendern = [&] {
            if (nv >= kMindestens) {
                for (int j = 0; j < nv; ++j) voraus[j]->vorausBeginnen(p);
                achtVorausV3(voraus, nv, p, laenge);
                for (int j = 0; j < nv; ++j) {
                    Voice& w = *voraus[j];
                    float& L = l[vorausStelle[j]];
                    float& R = r[vorausStelle[j]];
                    w.vorausGerendert(laenge, L, R);
                    w.alignOscillator(L, R);
                }
            } else {
                for (int j = 0; j < nv; ++j) allein(*voraus[j], p, l[vorausStelle[j]], r[vorausStelle[j]]);
            }
            nv = 0;
        };
        const auto einzelnRendern = [&] {
            float gl[8], gr[8];
            gruppen(einzeln, ne, p, gl, gr, achtV3);
            for (int j = 0; j < ne; ++j) {
                l[einzelnStelle[j]] = gl[j];
                r[einzelnStelle[j]] = gr[j];
            }
            ne = 0;
        };
        for (int k = 0; k < count; ++k) {
            Voice& w = *voices[k];
            if (w.vorausNehmen(p, l[k], r[k])) {
                w.alignOscillator(l[k], r[k]);
                continue;
            }
            const int m = std::min(w.announced, int(kVoraus));
            if (m >= 2 && w.rate == rate) {
                if (nv > 0 && m != laenge) vorausRendern();
                laenge = m;
                voraus[nv] = &w;
                vorausStelle[nv++] = k;
                if (nv == 8) vorausRendern();
            } else {
                einzeln[ne] = &w;
                einzelnStelle[ne++] = k;
                if (ne == 8) einzelnRendern();
            }
        }
        if (nv > 0) vorausRendern();
        if (ne > 0) einzelnRendern();
        return;
    }
    gruppen(voices, count, p, l, r, achtV3);
#else
    gruppen(voices, count, p, l, r, nullptr);
#endif
}

void Voice::feedbackGroup(Voice* const* voices, int count, const float* p, float* l, float* r)
{
#ifdef MURV_GRUPPE
    gruppen(voices, count, p, l, r, achtRueckV3);
#else
    gruppen(voices, count, p, l, r, nullptr);
#endif
}

} // namespace murv

// The Hazz engine: parameters into the kernel once per block, the grid chosen
// from the followed key or the scale table, the resynthesis matched in level
// to the input once per tracking cycle, then mute ramp and soft limiter.
#include "Hazz.h"
#include "HazzSkalen.h"

#include "GenKern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {

namespace {

constexpr int kFrost = 0, kRaster = 1, kGlide = 2, kNebel = 3, kDichte = 4, kPegel = 5, kMix = 6, kLock = 7,
              kHold = 8, kGrundton = 9, kSkala = 10, kFolgen = 11, kStumm = 12, kOctave = 13;
constexpr int kRampe = 960;             // 20 ms
constexpr int32_t kStilleMax = 10000000;
constexpr int32_t kStilleFade = 14400;  // 300 ms of quiet before held partials fade


bool gleich(const hazz::Tonart& a, const hazz::Tonart& b)
{
    if (a.anzahl != b.anzahl || a.grund != b.grund || a.versatz != b.versatz) return false;
    for (int k = 0; k < a.anzahl; ++k)
        if (a.stufen[k] != b.stufen[k]) return false;
    return true;
}

} // namespace

void Hazz::setzeTonart(int root, const float* cents, int count, double offsetCents)
{
    if (cents == nullptr && count < 0) {
        gesetzt.store(0, std::memory_order_release);
        return;
    }
    if (cents == nullptr || count < 1 || count > hzgen::kSkalaMax) return;
    float st[hzgen::kSkalaMax];
    std::memcpy(st, cents, sizeof(float) * size_t(count));
    const float* s = st;
    if (count >= 2 && s[0] == 0.0f) {
        ++s;
        --count;
    }
    if (!(s[0] > 0.0f)) return;
    for (int k = 1; k < count; ++k)
        if (!(s[k] > s[k - 1])) return;
    double versatz;
    if (!std::isfinite(offsetCents))
        versatz = 0;
    else if (offsetCents < -1200)
        versatz = -1200;
    else
        versatz = std::floor(std::min(offsetCents, 1200.0) * 1000.0 + 0.5) / 1000.0;

    // Each data store is a release store, so it cannot move before the odd
    // sequence word; a reader that sees any of it also sees the word change.
    const int32_t q = sequenz.load(std::memory_order_relaxed);
    sequenz.store(q + 1, std::memory_order_release);
    anstehendAnzahl.store(count, std::memory_order_release);
    anstehendGrund.store(root, std::memory_order_release);
    anstehendVersatz.store(versatz, std::memory_order_release);
    for (int k = 0; k < count; ++k) anstehendStufen[k].store(s[k], std::memory_order_release);
    gesetzt.store(1, std::memory_order_release);
    sequenz.store(q + 2, std::memory_order_release);
}

bool Hazz::leseAnstehend(hazz::Tonart& t) const
{
    const int32_t q = sequenz.load(std::memory_order_acquire);
    if (q & 1) return false;
    // Acquire loads keep the second look at the word after the copy.
    t.anzahl = anstehendAnzahl.load(std::memory_order_acquire);
    t.grund = anstehendGrund.load(std::memory_order_acquire);
    t.versatz = anstehendVersatz.load(std::memory_order_acquire);
    const int n = std::max(0, std::min(t.anzahl, hzgen::kSkalaMax));
    for (int k = 0; k < n; ++k) t.stufen[k] = anstehendStufen[k].load(std::memory_order_acquire);
    if (sequenz.load(std::memory_order_relaxed) != q) return false;
    return t.anzahl >= 1 && t.anzahl <= hzgen::kSkalaMax;
}

// The table row the "skala" and "grundton" parameters name, as stored.
void Hazz::tabellenSkala(hazz::Tonart& t) const
{
    const int s = std::max(0, std::min(int(std::floor(werte[kSkala] + 0.5)), hazz::kSkAnzahl - 1));
    const hazz::SkalaZeile& z = hazz::kSk[s];
    t.anzahl = z.stufen;
    t.grund = int32_t(std::floor(werte[kGrundton] + 0.5)) + 60;
    t.versatz = 0;
    std::memcpy(t.stufen, &hazz::kSkCent[z.erster], sizeof(float) * size_t(z.stufen));
}

// At the end of the ranking: the resynthesis matched in power to the input,
// held with the kernel's release while partials fade, capped so that the
// level-adjusted wet signal stays near 0.65, with make-up for partials that
// the density setting mutes.
void Hazz::ausgangGain()
{
    hzgen::Kern& k = *kern;
    double d = 1;
    if (!k.gefroren) {
        if (stilleLauf >= kStilleFade + 1) {
            const double u = std::min(double(stilleLauf - kStilleFade) / 24000.0, 1.0);
            const double f = std::max(0.0, std::min(k.frostGlatt, 1.0));
            d = std::exp(u * (-1024.0 / ((0.35 + 0.35 * f) * 48000.0)));
            for (int j = 0; j < hzgen::kSpuren; ++j)
                if (k.aktiv[j]) k.amp[j] *= d;
        }
        gehaltenPegel = std::max(gehaltenPegel * k.zerfall * k.zerfall * d * d, framePegel);
    } else if (gehaltenPegel <= 1e-24 && k.totalEnergie > 0) {
        gehaltenPegel = std::min(k.totalEnergie, 0.25);
    }
    double s1 = 0, s2 = 0;
    for (int j = 0; j < hzgen::kSpuren; ++j) {
        if (!k.aktiv[j]) continue;
        const double a = d * k.effAmp[j] * k.dichteGewicht[j];
        s1 += a;
        s2 += a * a;
    }
    if (s2 <= 1e-24) return;
    const double q = k.keptEnergie / std::max(k.totalEnergie, 1e-30);
    const double r = q > 0.25 ? std::sqrt(q) : 0.5;
    const double N = s1 * s1 / s2;
    const double crest = N < 1 ? 1.0 : (N > 64 ? 1.56 : 1 + 0.08 * (std::sqrt(N) - 1));
    const double lin = std::max(std::pow(10.0, double(werte[kPegel]) / 20.0), 0.01);
    const double C = (0.65 / lin) * (0.65 / lin);
    const double g = std::min(1 / r, std::sqrt(std::max(std::min(C, gehaltenPegel), 0.0) / s2) / crest);
    k.keptEnergie = 1;
    k.totalEnergie = std::max(g * g, 1e-24);
}

void Hazz::rechne(float* L, float* R, int n)
{
    gen::FtzSchutz ftz;
    hzgen::Kern& k = *kern;

    k.frost = werte[kFrost];
    k.raster = werte[kRaster];
    k.glide = werte[kGlide];
    k.mix = werte[kMix];
    k.nebel = werte[kNebel];
    k.dichte = werte[kDichte];
    k.lock = werte[kLock];
    k.pegel = werte[kPegel];
    k.hold = werte[kHold];
    k.octave = werte[kOctave];

    // The grid: the followed key when it reads clean, the current grid while
    // a writer is inside, else the table scale.
    hazz::Tonart ziel;
    bool gewaehlt = false;
    if (werte[kFolgen] >= 0.5f && gesetzt.load(std::memory_order_acquire) == 1) {
        if (leseAnstehend(ziel))
            gewaehlt = true;
        else if (!ersterBlock && aktuell.anzahl > 0) {
            ziel = aktuell;
            gewaehlt = true;
        }
    }
    if (!gewaehlt) tabellenSkala(ziel);
    if (ersterBlock || !gleich(ziel, aktuell)) {
        k.skala[0] = float(ziel.anzahl);
        k.skala[1] = ziel.stufen[ziel.anzahl - 1];
        for (int s = 0; s < ziel.anzahl; ++s) k.skala[2 + s] = ziel.stufen[s];
        rasterRevision += 1;
        k.rasterRevision = rasterRevision;
        k.grundCent = std::max(-12000.0, std::min((ziel.grund - 60) * 100.0 + ziel.versatz, 12000.0));
        aktuell = ziel;
    }

    const int32_t m = werte[kStumm] >= 0.5f ? 1 : 0;
    if (ersterBlock) {
        rampeJetzt = rampeZiel = m;
        rampeRest = 0;
        letzteStumm = m;
    } else if (m != letzteStumm) {
        letzteStumm = m;
        rampeZiel = m;
        rampeRest = kRampe;
        rampeSchritt = (rampeZiel - rampeJetzt) / kRampe;
    }
    ersterBlock = 0;

    double aus[2];
    for (int i = 0; i < n; ++i) {
        // A non-finite input sample would stay in the analysis for good.
        const double l = std::isfinite(L[i]) ? double(L[i]) : 0.0;
        const double r = std::isfinite(R[i]) ? double(R[i]) : 0.0;
        const double x = (l + r) * 0.5;
        eingangSumme += x * x;
        ++eingangZahl;
        if (std::fabs(x) > 0.000003)
            stilleLauf = 0;
        else if (stilleLauf < kStilleMax)
            ++stilleLauf;

        const int32_t vorher = k.verfolgSchritt;
        k.tick(l, r, aus);
        const int32_t nachher = k.verfolgSchritt;

        if (vorher == 0 && nachher > 0) {
            // A tracking cycle began: the level of the frame it takes.
            const int p = k.zyklusPeaks;
            double P = 0;
            for (int j = 0; j < std::min(p, hzgen::kSpuren); ++j) P += k.peakAmp[j] * k.peakAmp[j];
            const double E = eingangZahl > 0 ? 2 * eingangSumme / eingangZahl : 0.0;
            framePegel = p >= 1 ? std::max(E, P) : 0.0;
            eingangSumme = 0;
            eingangZahl = 0;
        }
        if (vorher < hzgen::kZyklus - 0.5 && nachher > hzgen::kZyklus - 0.5) ausgangGain();

        if (rampeRest > 0) {
            rampeJetzt += rampeSchritt;
            rampeRest -= 1;
            if (rampeRest <= 0) rampeJetzt = rampeZiel;
        }
        double oL = aus[0] * (1 - rampeJetzt), oR = aus[1] * (1 - rampeJetzt);
        const double a = std::max(std::fabs(oL), std::fabs(oR));
        if (a > 0.6) {
            const double f = (0.6 + 0.26 * std::tanh((a - 0.6) / 0.26)) / a;
            oL *= f;
            oR *= f;
        }
        L[i] = float(oL);
        R[i] = float(oR);
    }
    std::memcpy(anzeige, k.anzeige, sizeof(anzeige));
}

std::unique_ptr<HazzEffekt> macheHazzEffekt() { return std::make_unique<Hazz>(); }
std::unique_ptr<HazzEffekt> macheHazz() { return macheHazzEffekt(); }

} // namespace qivtarn

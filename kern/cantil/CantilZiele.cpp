// Which set each Cantil layer plays, planned set changes, and the vowel LFO.
#include <algorithm>
#include <cmath>

#include "Cantil.h"

namespace qivtarn {

namespace {
// Decides which set a layer should play and when to change it: zielFuer turns the settings into a
// target, stimmt compares that with what the layer holds, and planeLaden fades the layer and sets
// a due time when they differ. The second half computes the vowel LFO from an anchor time and
// phase, so a position can be asked for at any time without stepping, and lfoListe finds the takes
// nearest to it.
inline int runde(double x) { return int(std::floor(x + 0.5)); }

// Set index of each layer selection 0 .. 12 (user choices are resolved apart).
constexpr int kWahlSatz[13] = {0, 9, 1, 2, 0, 3, 4, 5, 6, 7, 10, 11, 12};
} // namespace

// User sets are numbered 1 .. 4: choice 1 is user 1, choices 10 .. 12 are users 2 .. 4, and 0
// means a built-in set.
int Cantil::userNummer(int wahl)
{
    if (wahl == 1) return 1;
    if (wahl >= 10 && wahl <= 12) return wahl - 8;
    return 0;
}

// Packs the speech choice into one number that stimmt can compare: -1 built-in, 1 the first user
// set, 1000 + u a consonant map, plain 1000 when none is loaded.
int Cantil::sprachWahl() const
{
    const int s = gerundet(P_SPSRC);
    if (s < 3) return -1;
    if (s == 3) return 1;
    const int u = userNummer(schichtWahl(P_SATZ));
    // Slots follow the set index minus 9: consonant map u has index 12 + u, so u = 1 is in slot 4.
    if (u != 0) return 1000 + (userSatz[12 + u - 9].load(std::memory_order_acquire) ? u : 0);
    for (int x = 1; x <= 4; ++x)
        if (userSatz[12 + x - 9].load(std::memory_order_acquire)) return 1000 + x;
    return 1000;
}

// A missing user set makes A or B fall back to set 0 with status 1, while speech gets index -1 and
// plays nothing, with status 2 or 3 telling which source is absent.
Cantil::Ziel Cantil::zielFuer(int l) const
{
    if (l == A || l == B) {
        const int w = schichtWahl(l == A ? P_SATZ : P_SETB);
        const int u = userNummer(w);
        if (u != 0) {
            const LaufSatz* s = userSatz[u - 1].load(std::memory_order_acquire);
            return s ? Ziel{8 + u, s, 0} : Ziel{0, nullptr, 1};
        }
        return Ziel{(w >= 0 && w <= 12) ? kWahlSatz[w] : 0, nullptr, 0};
    }
    const int s = gerundet(P_SPSRC);
    if (s <= 2) return Ziel{8, nullptr, 0};
    if (s == 3) {
        const LaufSatz* x = userSatz[0].load(std::memory_order_acquire);
        return x ? Ziel{9, x, 0} : Ziel{-1, nullptr, 3};
    }
    const int u = userNummer(schichtWahl(P_SATZ));
    if (u != 0) {
        const LaufSatz* x = userSatz[12 + u - 9].load(std::memory_order_acquire);
        return x ? Ziel{12 + u, x, 0} : Ziel{-1, nullptr, 2};
    }
    for (int x = 1; x <= 4; ++x)
        if (const LaufSatz* k = userSatz[12 + x - 9].load(std::memory_order_acquire)) return Ziel{12 + x, k, 0};
    return Ziel{-1, nullptr, 2};
}

// The choice is compared first, then the resolved target. Comparing the user pointer as well
// catches a new set loaded under the same index.
bool Cantil::stimmt(int l) const
{
    const KS& k = ks[l];
    const int w = l == A ? schichtWahl(P_SATZ) : l == B ? schichtWahl(P_SETB) : sprachWahl();
    if (w != k.gewollt) return false;
    const Ziel t = zielFuer(l);
    if (t.index == -1) return !k.geplant && k.geladen == -1 && k.planStatus == t.status;
    return k.geplant && k.geladen == t.index && k.user == t.user && k.planStatus == t.status;
}

void Cantil::planeLaden(int l)
{
    if (!bereit) return;
    // B matters only when blended in with a choice different from A's; otherwise no change is
    // planned for it.
    if (l == B && !(paramWert[P_BLEND] > 0 && schichtWahl(P_SETB) != schichtWahl(P_SATZ))) return;
    if (l == SPRACHE && !(paramWert[P_SPMIX] > 0)) return;
    if (stimmt(l)) return;
    ausblenden(ks[l]);
    // The fade starts first; a layer that has a set planned waits 7200, one without only 48.
    faellig[1 + l] = jetzt + (ks[l].geplant ? 7200 : 48);
}

void Cantil::lfoAnkern()
{
    const double t = jetztMs();
    // Adds the cycles run at the old rate before the new one takes over, so a change of rate does
    // not make the phase jump: 500 ms at 2 Hz add one cycle.
    lfoPhase += (t - lfoAnker) * 0.001 * lfoRate;
    lfoAnker = t;
    lfoRate = lfoRateJetzt();
}

double Cantil::lfoRateJetzt() const
{
    const int k = gerundet(P_LSYNC) - 1;
    // Synced rate with 480 ticks to the beat: at tempo 120, 240 ticks give 2 / 0.5 = 4 Hz. Setting
    // 0 falls through to the free rate.
    if (k >= 0 && k <= 7) return (lfoTempo / 60.0) / (kSyncTicks[k] / 480.0);
    const double r = paramWert[P_LRATE];
    return r < 0.01 ? 0.01 : std::min(r, 40.0);
}

namespace {
// Hashes a cycle number and a seed to a value from -1 up to, not including, 1. Equal inputs give
// equal values, so the random shapes need no stored state.
double zufallWert(int32_t c, uint32_t s)
{
    uint32_t h = (uint32_t(c) * 0x85EBCA77u + 0x6799B07Du) ^ 0x68783593u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    uint32_t x = (s * 0x9E3779B1u) ^ h ^ (h >> 16);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xD1CBA227u;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return double(x) / 4294967296.0 * 2.0 - 1.0;
}
} // namespace

double Cantil::lfoPos(double basis, double versatz, double ms) const
{
    const double p = (ms - lfoAnker) * 0.001 * lfoRate + lfoPhase + versatz;
    const double boden = std::floor(p);
    const int32_t c = int32_t(boden);
    const double e = p - boden;
    int saat = runde(paramWert[P_SEED]);
    saat = std::min(std::max(saat, 1), 999);
    uint32_t s = uint32_t(saat);
    // Without the lock, `zufall` is mixed in, so the random shapes no longer depend on the seed
    // setting alone.
    if (gerundet(P_LOCK) != 1) s ^= zufall;
    double u;
    switch (gerundet(P_LSHAPE)) {
    case 1: u = e < 0.25 ? 4 * e : e < 0.75 ? 2 - 4 * e : 4 * e - 4; break;
    case 2: {
        const double f = e + 0.5;
        u = 2 * (f - std::floor(f)) - 1;
        break;
    }
    case 3: u = zufallWert(c, s); break;
    case 4: {
        // Glides on a cosine to the value of cycle c + 1, which is where the next cycle starts, so
        // the joins have no step.
        const double r0 = zufallWert(c, s), r1 = zufallWert(c + 1, s);
        u = r0 + (r1 - r0) * (1 - std::cos(M_PI * e)) / 2;
        break;
    }
    default: u = std::sin(2 * M_PI * e); break;
    }
    const double tiefe = std::min(std::max(paramWert[P_LDEPTH] / 100.0, 0.0), 1.0);
    // Full depth swings two classes either way: around 3 it covers 1 .. 5. The result is held to
    // that range.
    const double v = basis + tiefe * u * 2;
    return v < 1 ? 1 : std::min(v, 5.0);
}

void Cantil::lfoListe(const KS& k, int taste, int klasse, Liste& aus) const
{
    aus.zahl = 0;
    if (k.daten && k.geplant && taste >= 0 && taste <= 127) {
        const SatzDaten& d = *k.daten;
        int quelle, versatz;
        if (d.hatNote[taste]) {
            quelle = d.quellTaste[taste];
            versatz = d.halbtonVersatz[taste];
        } else {
            const int n = int16_t(d.naechsteTaste[taste]);
            if (n < 0) {
                kandidaten(k, taste, 0, aus);
                return;
            }
            quelle = d.quellTaste[n];
            versatz = taste - n + d.halbtonVersatz[n];
        }
        if (quelle >= 0 && quelle < 128 && d.tonAb[quelle + 1] > d.tonAb[quelle]) {
            // Keeps the takes whose class is nearest to the wanted one. For class 3 with classes
            // 1, 2 and 5 present, class 2 wins at distance 1; takes at equal distance are all
            // kept, and a nearer one restarts the list.
            int beste = 1 << 30;
            for (int i = d.tonAb[quelle]; i < d.tonAb[quelle + 1]; ++i) {
                const int16_t ton = d.tonListe[size_t(i)];
                const int v = d.satz->toene[ton].vokal;
                // Takes without a vowel class cannot be ranked by distance.
                if (v > 4) continue;
                const int dist = std::abs(v + 1 - klasse);
                if (dist < beste) {
                    beste = dist;
                    aus.zahl = 0;
                    aus.e[aus.zahl++] = Liste::E{ton, int16_t(versatz)};
                } else if (dist == beste && aus.zahl < 512) {
                    aus.e[aus.zahl++] = Liste::E{ton, int16_t(versatz)};
                }
            }
            if (aus.zahl > 0) return;
        }
    }
    kandidaten(k, taste, 0, aus);
}

} // namespace qivtarn

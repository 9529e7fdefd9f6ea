// The Cantil event scheduler: at every piece boundary it gates off delayed
// releases, runs due set loads, the control tick (vowel changes, syllable
// steps) and the idle check of the sleeping banks, then plays every queued
// note that is due. Every random choice comes from a per-hit seeded stream,
// so a locked seed replays the same choir.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Cantil.h"

namespace qivtarn {

namespace {
// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3.
inline int runde(double x) { return int(std::floor(x + 0.5)); }
// Needs a <= b. A NaN fails both comparisons and comes back unchanged.
inline double klemme(double x, double a, double b) { return x < a ? a : (x > b ? b : x); }

// Stream tags by slot (0, 11, 13 and 14 unused).
constexpr uint32_t kTag[16] = {0,           0x85655C7Au, 0x48180AB7u, 0x0ACAB8F4u, 0xCD7D6731u, 0x9030156Eu,
                               0x52E2C3ABu, 0x159571E8u, 0xD8482025u, 0x9AFACE62u, 0x5DAD7C9Fu, 0,
                               0xE312D919u, 0,           0,           0x2B2AE3D0u};
// Separate tags keep the syllable and vowel-change streams apart from the slot streams of the same
// hit.
constexpr uint32_t kNotenTag = 0xA5C58756u;
constexpr uint32_t kWechselTag = 0xEDDD920Du;

// Jump intervals for Octave, Fifth and Both.
constexpr int kSprung[3][2] = {{12, 0}, {7, 0}, {12, 7}};
// Number of usable intervals per row, so the filler 0 is never drawn.
constexpr int kSprungZahl[3] = {1, 1, 2};
} // namespace

// Before C++17 an indexed static constexpr array needs this definition outside the class; since
// then it is redundant but allowed.
constexpr int Cantil::kSpTicks[6];

// --- random streams

uint32_t Cantil::fmix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// Advances the state by a constant and scrambles a copy. The result lies in [0, 1), so int(n *
// draw) stays below n for the small counts used here.
double Cantil::mulberry(uint32_t& z)
{
    z += 0x6D2B79F5u;
    uint32_t t = z;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return double(t ^ (t >> 14)) / 4294967296.0;
}

// The Seed parameter is held to 1 to 999. Unless Lock is 1 it is mixed with zufall, so the same
// setting can give another choir.
uint32_t Cantil::saatWert() const
{
    uint32_t s = uint32_t(std::min(std::max(gerundet(P_SEED), 1), 999));
    if (gerundet(P_LOCK) != 1) s ^= zufall;
    return s;
}

// Hashes the count with the tag first and then with the seed. The start depends on nothing else,
// so draws made earlier by other streams cannot shift it.
uint32_t Cantil::stromStart(uint32_t zaehler, uint32_t tag) const
{
    const uint32_t h = fmix((zaehler * 0x85EBCA77u + 0x6799B07Du) ^ tag);
    return fmix((saatWert() * 0x9E3779B1u) ^ h);
}

// The first draw of a slot within a hit derives its start, later draws continue from there.
// Turning one random feature on therefore leaves the draws of other slots as they were. Slots run
// from 0 to 15.
double Cantil::zieh(int slot)
{
    if (!stromBereit[slot]) {
        stromZustand[slot] = stromStart(uint32_t(trefferZaehler), kTag[slot]);
        stromBereit[slot] = true;
    }
    return mulberry(stromZustand[slot]);
}

// --- rates

double Cantil::silbenAbstand() const
{
    const int w = gerundet(P_SPSYNC);
    if (w == 7) return 0;
    if (w >= 1 && w <= 6) return 1000.0 / ((lfoTempo / 60.0) / (kSpTicks[w - 1] / 480.0));
    if (gerundet(P_SPSRC) == 4) return 0;
    const double r = paramWert[P_SPRATE];
    if (r <= 0) return 0;
    // 1000 / 0.05 is 20000, so the longest gap joins the curve without a jump. At the other end a
    // rate of 16 gives 62.5 ms.
    if (r < 0.05) return 20000;
    return 1000.0 / std::min(r, 16.0);
}

// --- releases

void Cantil::spaetAbarbeiten(double t)
{
    int bleibt = 0;
    double frueh = 0;
    for (int i = 0; i < spaetZahl; ++i) {
        const Spaet e = spaetListe[i];
        if (e.zeit <= t) {
            if (e.schicht >= 0 && e.schicht <= 2 && e.platz >= 0 && e.platz < ks[e.schicht].plaetze) {
                const Platz& p = ks[e.schicht].platz[e.platz];
                // The place may have a new occupant since the release was queued. The gate falls
                // only if the stamp still matches and no key holds the place.
                if (p.startStempel == e.startStempel && !p.gehalten) zeile(e.schicht, e.platz)[ctgen::E_GATE] = 0;
            }
            continue;
        }
        if (bleibt == 0 || e.zeit < frueh) frueh = e.zeit;
        spaetListe[bleibt++] = e;
    }
    spaetZahl = bleibt;
    // Rounded up so the pass never comes before the release is due: 10.01 ms is sample 480.48, so
    // 481. Being at least one sample ahead, it cannot fall due again at the same moment.
    faellig[0] = bleibt == 0 ? -1 : std::max(jetzt + 1, int64_t(std::ceil(48.0 * frueh)));
}

// Releases the voices held by one struck key in all three layers. A voice that began late by spaet
// also ends late by it: 20 ms late on a 100 ms note means gate off at 120 ms, which preserves its
// length.
void Cantil::loslassen(int taste, double t)
{
    for (int l = 0; l < 3; ++l) {
        KS& k = ks[l];
        for (int i = 0; i < k.plaetze; ++i) {
            Platz& p = k.platz[i];
            if (!p.gehalten || p.taste != taste) continue;
            p.gehalten = false;
            p.gesperrtBis = 0;
            // With the list full the voice is released at once, so it cannot be left hanging.
            if (p.spaet > 0 && spaetZahl <= kSpaet - 1) {
                // This lies in the future until the gate falls, so the idle check sees the place
                // as busy meanwhile.
                p.zeit = t + p.spaet;
                spaetListe[spaetZahl++] = Spaet{p.schicht, p.stimme, p.startStempel, t + p.spaet};
                // The new entry is not due yet; the pass is run here to bring faellig[0] up to
                // date.
                spaetAbarbeiten(t);
            } else {
                zeile(l, i)[ctgen::E_GATE] = 0;
                p.zeit = t;
            }
        }
    }
}

// Takes a key off the held list while keeping the order of the others. An unmarked key returns at
// once, so repeated calls do no harm.
void Cantil::entmarken(int taste)
{
    if (!gehaltenTaste[taste]) return;
    gehaltenTaste[taste] = false;
    int j = 0;
    for (int i = 0; i < gehaltenZahl; ++i)
        if (gehaltenListe[i] != taste) gehaltenListe[j++] = gehaltenListe[i];
    gehaltenZahl = j;
}

void Cantil::noteAus(int taste)
{
    const double t = jetztMs();
    loslassen(taste, t);
    entmarken(taste);
    // Retrigger mode 2 restarts the LFO at note-off too; modes 1 and 2 both do so at note-on.
    // Phase, anchor and rate are set together so that the position counts from this moment.
    if (gerundet(P_LRETRIG) == 2) {
        lfoPhase = 0;
        lfoAnker = t;
        lfoRate = lfoRateJetzt();
    }
}

// --- note-on

void Cantil::noteAn(int k, int staerke)
{
    if (!bereit || !ks[A].geplant) return;
    const double t = jetztMs();
    loslassen(k, t);
    entmarken(k);

    ++trefferZaehler;
    // Must follow the new hit count, because the next draw of each slot derives its stream from
    // that count.
    std::fill_n(stromBereit, 17, false);
    const double delta = t - letzteNoteMs;
    letzteNoteMs = t;
    if (gerundet(P_LRETRIG) >= 1) {
        lfoPhase = 0;
        lfoAnker = t;
        lfoRate = lfoRateJetzt();
    }

    // Layer: B by Blend when it plays a set of its own.
    const bool bNutzbar = bZeigt();
    int l = A;
    const double b = klemme(paramWert[P_BLEND] / 100.0, 0, 1);
    // Blend is the chance of B: 25 sends about one hit in four there, provided B is usable.
    if (b > 0 && zieh(6) < b && bNutzbar) l = B;

    // Jump by an octave or a fifth.
    int ziel = k;
    const double j = klemme(paramWert[P_JUMP] / 100.0, 0, 1);
    if (j > 0 && zieh(8) < j) {
        const int art = std::min(std::max(gerundet(P_JMODE), 0), 2);
        // For Both, a draw of 0.6 gives index int(2 * 0.6) = 1, a fifth. Key 60 then becomes 53 or
        // 67 by the next draw of the same slot.
        const int iv = kSprung[art][std::min(kSprungZahl[art] - 1, int(kSprungZahl[art] * zieh(8)))];
        ziel = zieh(8) < 0.5 ? k - iv : k + iv;
        ziel = std::min(std::max(ziel, 0), 127);
    }

    // A layer that has no entry for the key hands it to the other one.
    auto hat = [&](int s) { return ks[s].geplant && ks[s].daten && ks[s].daten->hatNote[ziel]; };
    // The test uses ziel, so it must come after the jump. If the other layer cannot help either, l
    // stays as chosen.
    if (!hat(l)) {
        const int anders = l == A ? B : A;
        if ((anders == A || bNutzbar) && hat(anders)) l = anders;
    }
    KS& L = ks[l];

    double rueck = 0;
    const double rv = paramWert[P_REV] / 100.0;
    // Drawn once per hit, so the sung voices of a note all run in the same direction.
    if (rv > 0 && zieh(10) < std::min(1.0, rv)) rueck = 1;
    double lvlPegel = 1;
    const double lv = paramWert[P_LVL] / 100.0;
    // Lowers the level by up to 12 dB: a setting of 50 with a draw of 0.5 gives -3 dB, a factor of
    // about 0.71.
    if (lv > 0) lvlPegel = std::pow(10.0, std::min(1.0, lv) * -zieh(12) * 12.0 / 20.0);
    const int vel = staerke <= 0 ? 1 : std::min(127, staerke);
    // Spans 24 dB: velocity 127 gives 1, velocity 64 about 0.25. Zero or less was raised to 1
    // above.
    const double velPegel = std::pow(10.0, -1.2 * (1.0 - vel / 127.0));

    const double m = klemme(paramWert[P_SPMIX] / 100.0, 0, 1);
    const bool sprache = spracheStimmt();
    // Sung voices fade along a quarter cosine as speech is mixed in: at 50 percent they keep about
    // 0.71.
    const double duck = sprache ? std::cos(m * M_PI / 2) : 1.0;

    // Vowel classes and their candidate lists.
    Liste listen[2];
    double gewicht[2] = {1, 0};
    int klassen[2] = {0, 0};
    int listenZahl = 1;
    double mitte = 0, versatz = 0;
    int klasse = 0;
    const bool mod = vokalAn();
    const int walk = gerundet(P_WALK);
    const double vokal = paramWert[P_VOWEL];
    // Centre for the vowel movement: below 0.5 it is the middle class 3, from 0.5 up to 1 it is 1,
    // and above that the setting itself, at most 5.
    const double vokalMitte = vokal < 0.5 ? 3 : (vokal < 1 ? 1 : std::min(vokal, 5.0));
    if (mod) {
        const int w = walk > 0 ? walkGruppe(walk) : 0;
        mitte = w > 0 ? w : vokalMitte;
        // Golden-ratio steps spread held keys over the LFO cycle: with 0, 1 and 2 other keys held,
        // f has the fractions 0, 0.618 and 0.236.
        const double f = gehaltenZahl * 0.6180339887;
        versatz = klemme(paramWert[P_LSPREAD] / 100.0, 0, 1) * (f - std::floor(f));
        const double pos = lfoPos(mitte, versatz, t);
        klasse = std::min(std::max(runde(pos), 1), 5);
        lfoListe(L, ziel, klasse, listen[0]);
        klassen[0] = klasse;
    } else if (walk <= 0) {
        const double v = klemme(vokal, 0, 5);
        const int f = int(std::floor(v));
        const double x = v - f;
        // Close to a whole number a single class is enough: 2.05 plays class 2 and 2.95 class 3.
        // Testing f >= 5 first prevents a class 6.
        if (f >= 5 || x < 0.08) {
            klassen[0] = f;
        } else if (x > 0.92) {
            klassen[0] = f + 1;
        } else {
            klassen[0] = f;
            klassen[1] = f + 1;
            // Equal-power blend: at 2.5 both weights are about 0.71 and their squares add up to 1.
            gewicht[0] = std::cos(x * M_PI / 2);
            gewicht[1] = std::sin(x * M_PI / 2);
            listenZahl = 2;
        }
        kandidaten(L, ziel, klassen[0], listen[0]);
        if (listenZahl == 2) {
            kandidaten(L, ziel, klassen[1], listen[1]);
            bool gleich = listen[0].zahl == listen[1].zahl;
            for (int i = 0; gleich && i < listen[0].zahl; ++i)
                gleich = listen[0].e[i].ton == listen[1].e[i].ton && listen[0].e[i].versatz == listen[1].e[i].versatz;
            // Both classes led to the same takes, so a second pass would merely double them; one
            // list at full weight remains.
            if (gleich) {
                listenZahl = 1;
                gewicht[0] = 1;
            }
        }
    } else {
        klassen[0] = walkGruppe(walk);
        walkListe(L, ziel, klassen[0], listen[0]);
    }

    // The note record: what the syllables need is in place before the plan.
    No& n = no[k];
    // Clears what the key's previous note left behind, such as its syllable and change counts.
    n = No{};
    n.taste = k;
    n.ziel = ziel;
    n.schicht = l;
    n.lfoMitte = mitte;
    n.lfoVersatz = mod ? versatz : 0;
    n.klasse = mod ? klasse : 0;
    n.klasseSeit = t;
    n.treffer = trefferZaehler;
    n.velPegel = velPegel;
    n.lvlPegel = lvlPegel;

    // Speech: a consonant goes first and the sung voices wait for its lead.
    SilbenPlan kons;
    bool konsDa = false;
    double vorlauf = 0;
    if (sprache) {
        n.sprache = true;
        n.sprachSaat = stromStart(uint32_t(trefferZaehler), kNotenTag);
        if (gerundet(P_SPSRC) == 4) {
            konsDa = silbenPlan(n, kons);
            // The sung voices wait only when they will sound at all; the mix limit matches the one
            // that skips them below.
            if (konsDa && m < 0.999 && hat(l)) {
                double ende = 0;
                konsUebergabe(kons.ton, m, vorlauf, ende);
                kons.werte.endblendMs = ende;
            }
        }
    }

    bool gesungen = false;
    double sperre = 0;
    if (!(sprache && m >= 0.999) && L.daten && L.daten->satz) {
        bool gestreut = false;
        // Decided once per note, and drawn only when the set knows its singers.
        if (L.saengerDa && paramWert[P_SCATTER] > 0) gestreut = zieh(4) < klemme(paramWert[P_SCATTER] / 100.0, 0, 1);
        const CtTon* toene = L.daten->satz->toene;
        const double sl = klemme(paramWert[P_SLOPPY] / 100.0, 0, 1);
        const double pan = klemme(paramWert[P_SPAN] / 100.0, 0, 1);
        const double start = klemme(paramWert[P_SSTART] / 100.0, 0, 1);
        int ersterSaenger = -1;
        Liste wahl;
        for (int c = 0; c < listenZahl; ++c) {
            const int zahl = chorWahl(L, listen[c], std::min(std::max(klassen[c], 0), 5), ziel, gestreut, wahl);
            // Dividing by the root of the voice count holds the combined power roughly steady:
            // four voices get 0.5 each. The lower bound of 1 avoids dividing by zero.
            const double gain = velPegel / std::sqrt(double(std::max(zahl, 1))) * gewicht[c] * lvlPegel * L.satzGain * duck;
            for (int i = 0; i < wahl.zahl; ++i) {
                const CtTon& ton = toene[wahl.e[i].ton];
                double cent = 0, verz = 0, spaet = 0;
                // The first voice stays in tune and on time as a reference; the others move up to
                // 8 cents either way and up to 30 ms later.
                if (i >= 1) {
                    cent = (2 * zieh(2) - 1) * 8;
                    verz = zieh(2) * 30;
                }
                if (sl > 0) {
                    cent += (2 * zieh(3) - 1) * 15 * sl;
                    // The first voice is punctual when at least 25 ms have passed since the
                    // previous hit. Inside a chord it may be late as well, by up to 60 ms at full
                    // Sloppy.
                    if (!(i == 0 && delta >= 25)) spaet = zieh(3) * 60 * sl;
                }
                V v;
                v.ton = wahl.e[i].ton;
                if (pan > 0) v.pan = (2 * zieh(7) - 1) * pan;
                // At full setting the start falls anywhere in the first half of the take.
                if (start > 0) v.versatz = std::floor(ton.laenge * zieh(9) * start * 0.5);
                // Gives whole numbers from 1 to 16777214, which a float row holds exactly; 0 never
                // occurs.
                v.saat = std::floor(zieh(15) * 16777214.0) + 1;
                // Asked for after the draws, so a missing place does not shift the random values
                // of the voices that follow.
                Platz* p = platz(l, t, nullptr, false);
                if (!p) continue;
                v.halbtoene = wahl.e[i].versatz + cent / 100.0;
                v.cent = cent;
                v.stimmPegel = gain;
                v.verzoegerungMs = verz + spaet + vorlauf;
                v.driftCent = 4 * sl;
                v.rueckwaerts = rueck;
                v.saenger = L.saengerDa ? ton.saenger : -1;
                schreiben(L, *p, ton, v, 0);
                p->taste = k;
                p->gehalten = true;
                p->reihe = ++platzZaehler;
                // Just the Sloppy part is kept for the release; the choir delay and the consonant
                // lead shift the start alone.
                p->spaet = spaet;
                p->gesperrtBis = 0;
                p->beginn = t + v.verzoegerungMs;
                p->v = v;
                p->belegt = true;
                p->haltenBis = 0;
                sperre = std::max(sperre, p->haltenBis);
                if (!gesungen) ersterSaenger = ton.saenger;
                gesungen = true;
            }
        }
        if (L.saengerDa && gesungen) letzterSaenger = ersterSaenger;
    }

    n.sperreBis = sperre;
    n.serie = ++notenSerie;
    n.letzteSilbe = -1;
    gehaltenTaste[k] = true;
    if (gehaltenZahl < 128) gehaltenListe[gehaltenZahl++] = k;

    const double abstand = sprache ? silbenAbstand() : 0;
    if (sprache) {
        // A consonant planned earlier is used as it is, since the lead of the sung voices was
        // worked out from it.
        if (konsDa) {
            silbeSchreiben(n, t, kons);
        } else {
            SilbenPlan plan;
            if (silbenPlan(n, plan)) silbeSchreiben(n, t, plan);
        }
        n.naechsteSilbe = t + abstand;
    }

    // Starts the control tick 480 samples (10 ms) ahead, unless it is running already.
    if ((mod || (sprache && abstand > 0)) && !modLaeuft && bereit &&
        (mod || (paramWert[P_SPMIX] > 0 && gehaltenZahl > 0))) {
        modLaeuft = true;
        faellig[4] = jetzt + 480;
    }

    // Neither sung nor spoken: the key must not stay on the held list, where it would count
    // towards the LFO spread.
    if (!gesungen && !sprache)
        entmarken(k);
    else
        anzeigeNeu = true;
}

// --- control tick

void Cantil::vokalWechsel(No& n, double t, double g)
{
    const double attack = klemme(paramWert[P_ATTACK], 0.5, 5000);
    const double s = klemme(paramWert[P_SUSTAIN] / 100.0, 0, 1);
    // One stream per change, shared by the key's voices.
    uint32_t strom = stromStart(uint32_t(n.treffer) * 64u + uint32_t(n.wechsel) + 1u, kWechselTag);
    ++n.wechsel;
    for (int l = A; l <= B; ++l) {
        KS& k = ks[l];
        if (!k.daten || !k.daten->satz) continue;
        const CtTon* toene = k.daten->satz->toene;
        const int tonZahl = k.daten->satz->tonZahl;
        // The key's voices as they are now: a voice moved here is not moved again.
        int wahl[32], zahl = 0;
        for (int i = 0; i < k.plaetze; ++i) {
            const Platz& q = k.platz[i];
            // Reversed and one-shot voices keep the take they started with.
            if (!q.gehalten || q.taste != n.taste || !q.belegt || q.v.rueckwaerts >= 0.5 || q.v.einmal >= 0.5) continue;
            if (q.haltenBis > 0 && q.haltenBis > t) continue;
            wahl[zahl++] = i;
        }
        for (int w = 0; w < zahl; ++w) {
            Platz& q = k.platz[wahl[w]];
            Liste list;
            lfoListe(k, n.ziel, n.klasse, list);
            if (k.saengerDa && q.v.saenger >= 0) {
                Liste eigen;
                eigen.zahl = 0;
                for (int j = 0; j < list.zahl; ++j)
                    if (toene[list.e[j].ton].saenger == q.v.saenger) eigen.e[eigen.zahl++] = list.e[j];
                // The voice stays with its singer if that singer has a fitting take; otherwise any
                // listed take will do.
                if (eigen.zahl > 0) list = eigen;
            }
            if (list.zahl == 0) continue;
            const Liste::E neu = list.e[std::min(list.zahl - 1, int(list.zahl * mulberry(strom)))];
            // The same take again needs no change, and the old index is checked before it reads
            // the table.
            if (neu.ton == q.v.ton || neu.ton >= tonZahl || q.v.ton < 0 || q.v.ton >= tonZahl) continue;
            const CtTon& alt = toene[q.v.ton];
            const CtTon& nt = toene[neu.ton];
            const double grob = q.v.cent / 100.0 + neu.versatz;
            double h = grob;
            if (alt.periode > 0 && nt.periode > 0) {
                // Matches the pitch actually sounding: a new take whose period is 1 percent longer
                // lies lower and needs about 0.17 semitones more. A result over one semitone from
                // the table value is taken as a bad period and discarded.
                h = 12.0 * std::log2(nt.periode / alt.periode) + q.v.halbtoene;
                if (!std::isfinite(h) || std::fabs(h - grob) > 1) h = grob;
            }
            const double d = t - q.beginn;
            // Estimates the envelope level from the time sounding: linear through Attack, so 50 ms
            // of 100 gives 0.5, then falling towards Sustain. 6.9078 is ln 1000, so after Decay ms
            // a thousandth of the distance remains.
            double e;
            if (d <= 0)
                e = 0.001;
            else if (d < attack)
                e = std::max(0.001, d / attack);
            else
                e = s + (1 - s) * std::exp(-6.9078 * (d - attack) / klemme(paramWert[P_DECAY], 10, 10000));
            e = klemme(e, 0.001, 1);
            V v = q.v;
            v.ton = neu.ton;
            v.halbtoene = h;
            v.verzoegerungMs = 0;
            // Enters at the hold part when the take has one, so the attack of the sung sound is
            // not heard again.
            v.versatz = nt.halteStart > 0 ? nt.halteStart : 0;
            v.einblendMs = g;
            v.startPegel = e;
            v.saat = std::floor(mulberry(strom) * 16777214.0) + 1;
            v.saenger = k.saengerDa ? nt.saenger : -1;
            // Asks for a free place and excludes q, since the old voice must go on sounding during
            // the crossfade.
            Platz* p = platz(l, t, &q, true);
            if (!p || p == &q) continue;
            schreiben(k, *p, nt, v, q.stimme + 1);
            p->taste = n.taste;
            p->gehalten = true;
            p->reihe = ++platzZaehler;
            p->gesperrtBis = 0;
            p->spaet = q.spaet;
            // Inherited, so a later change still measures the envelope from the original start.
            p->beginn = q.beginn;
            p->v = v;
            p->belegt = true;
            p->haltenBis = 0;
            // The wrap keeps the counter small enough to be exact as a float; the row shows a new
            // fade by a changed value.
            q.ausStempel = (q.ausStempel + 1) % 1000000;
            float* z = zeile(l, q.stimme);
            z[ctgen::E_AUSBLENDMS] = float(g);
            z[ctgen::E_AUSBLENDZAEHLER] = float(q.ausStempel);
            // From here a note-off finds the successor alone. The far past zeit leaves gesperrtBis
            // to guard the place, which is the glide plus 5 ms: 45 ms for a glide of 40.
            q.gehalten = false;
            q.taste = -1;
            q.zeit = t - 10000000.0;
            q.gesperrtBis = t + g + 5;
        }
    }
}

// Advances vowel movement and syllables of the held keys, then reschedules itself while either is
// in use. modLaeuft falls once neither is, so that a later note can start the tick again.
void Cantil::steuerTakt()
{
    faellig[4] = -1;
    const bool mod = vokalAn();
    const double abstand = spracheStimmt() ? silbenAbstand() : 0;
    const double g = klemme(paramWert[P_LGLIDE], 10, 200);
    // Shortest stay on a vowel: a glide of 40 gives 80 ms, so one crossfade is over before the
    // next begins.
    const double kuerzest = std::max(60.0, 2 * g);
    const double t = jetztMs();
    const double vokal = paramWert[P_VOWEL];
    const double vokalMitte = vokal < 0.5 ? 3 : (vokal < 1 ? 1 : std::min(vokal, 5.0));
    int kopie[128];
    const int zahl = gehaltenZahl;
    // The loop walks a copy and checks each key again, so it stays valid if the held list changes
    // on the way.
    std::copy_n(gehaltenListe, zahl, kopie);
    int zuletzt = -1;
    for (int i = 0; i < zahl; ++i) {
        const int key = kopie[i];
        if (!gehaltenTaste[key]) continue;
        No& n = no[key];
        if (mod) {
            zuletzt = key;
            double pos;
            int c;
            if (n.lfoMitte != 0) {
                pos = lfoPos(n.lfoMitte, n.lfoVersatz, t);
                c = n.klasse;
            } else {
                n.lfoMitte = vokalMitte;
                pos = lfoPos(n.lfoMitte, n.lfoVersatz, t);
                n.klasse = c = std::min(std::max(runde(pos), 1), 5);
                n.klasseSeit = t;
            }
            // The threshold of 0.6 instead of 0.5 prevents flutter: class 2 is left upwards above
            // 2.6, and class 3 downwards below 2.4.
            if (std::fabs(pos - c) > 0.6 && t - n.klasseSeit >= kuerzest && t >= n.sperreBis) {
                n.klasse = std::min(std::max(runde(pos), 1), 5);
                n.klasseSeit = t;
                vokalWechsel(n, t, g);
            }
        }
        if (abstand > 0 && n.sprache && t >= n.naechsteSilbe) {
            SilbenPlan plan;
            if (silbenPlan(n, plan)) silbeSchreiben(n, t, plan);
            // Keeps the grid when slightly late, restarts it after a long gap. With a spacing of
            // 250 and a step due at 1000, t = 1004 gives 1250, while t = 1300 gives 1550.
            n.naechsteSilbe = (abstand < t - n.naechsteSilbe ? t : n.naechsteSilbe) + abstand;
        }
    }
    if (mod) {
        if (zuletzt >= 0) {
            anzeigeTaste = zuletzt;
            anzeigeSerie = no[zuletzt].serie;
        }
        if (anzeigeZaehler++ % 3 == 2) {
            const int a = anzeigeTaste;
            // Follows the note only while it is the same strike; otherwise the display shows the
            // movement around the Vowel setting.
            if (a >= 0 && a < 128 && gehaltenTaste[a] && no[a].serie == anzeigeSerie && no[a].lfoMitte != 0)
                anzeigeVokal.store(float(lfoPos(no[a].lfoMitte, no[a].lfoVersatz, t)));
            else
                anzeigeVokal.store(float(lfoPos(vokalMitte, 0, t)));
        }
    }
    if (mod || (abstand > 0 && gehaltenZahl > 0))
        faellig[4] = jetzt + (gehaltenZahl > 0 ? 480 : 1584);
    else
        modLaeuft = false;
}

// --- idle check of layers B and speech

void Cantil::ruhePruefen()
{
    faellig[5] = -1;
    const double t = jetztMs();
    const double e = nachklang();
    bool beschaeftigt = false;
    for (int l : {B, SPRACHE}) {
        KS& k = ks[l];
        if (k.schlaeft) continue;
        bool b = k.stimmen > 0 || t - k.letzteNutzung < 1500;
        for (int i = 0; i < k.plaetze && !b; ++i) {
            const Platz& p = k.platz[i];
            b = p.gehalten || (p.gesperrtBis > 0 && t < p.gesperrtBis) || (p.gesperrtBis <= 0 && t - p.zeit <= e);
        }
        if (b) {
            beschaeftigt = true;
        } else {
            eingabe[l][ctgen::kRuheFlagge] = 1;
            k.schlaeft = true;
        }
    }
    // Looks again after 500 ms while a bank is awake. Otherwise the check stays off until
    // something else sets its due time.
    if (beschaeftigt) faellig[5] = jetzt + 24000;
}

// Runs what is due at jetzt in a fixed order. Notes come last, so they meet finished releases and
// the sets and vowels of this moment.
void Cantil::laufeFaellige()
{
    if (faellig[0] >= 0 && faellig[0] <= jetzt) spaetAbarbeiten(jetztMs());
    for (int l = 0; l < 3; ++l) {
        if (faellig[1 + l] >= 0 && faellig[1 + l] <= jetzt) {
            // Cleared before the call, so a new due time set during the load is not wiped out.
            faellig[1 + l] = -1;
            satzLaden(l, false);
        }
    }
    if (faellig[4] >= 0 && faellig[4] <= jetzt) steuerTakt();
    if (faellig[5] >= 0 && faellig[5] <= jetzt) ruhePruefen();
    while (notenZahl > 0 && notenPuffer[0].zeit <= jetzt) {
        // Copied out first, because closing the gap overwrites entry 0.
        const Note n = notenPuffer[0].n;
        std::memmove(notenPuffer, notenPuffer + 1, size_t(notenZahl - 1) * sizeof(Eintrag));
        --notenZahl;
        // Keeps the key within 0 to 127, the size of the per-key arrays.
        const int key = n.hoehe & 127;
        if (n.art == Note::Aus)
            noteAus(key);
        else
            noteAn(key, n.staerke);
    }
}

} // namespace qivtarn

// Cantil take choice and voice places: candidate takes per key and vowel, the
// pick with its rotation and no-repeat memory, the per-key singer ranking,
// the vowel walk, the shared voice budget of layers A and B, and the start
// of a voice on its input row. Also the speech syllables and the consonant
// hand-over. All of it runs on the audio thread inside the scheduler.
#include <algorithm>
#include <cmath>

#include "Cantil.h"

namespace qivtarn {

namespace {
// Turns a key and a vowel class into started voices. Lists of takes with their shifts come from
// kandidaten or walkListe, waehle and chorWahl cut them down to the takes to play, platz finds a
// voice place and schreiben fills its input row. Speech goes in two steps: silbenPlan chooses a
// syllable, silbeSchreiben starts it. The picks change state that outlives the note (rotation
// counters, last picks, draws from zieh), so an extra call or another order of calls changes later
// notes.
inline int runde(double x) { return int(std::floor(x + 0.5)); }
inline double klemme(double x, double a, double b) { return x < a ? a : (x > b ? b : x); }

// The order in which the vowel walk moves and missing vowels are replaced:
// A, E, I, O, U; and the position of each class 1 .. 5 in it.
constexpr int kFolge[5] = {3, 4, 5, 2, 1};
// Inverse of kFolge: kFolge[kFolgePos[c - 1]] == c, so class 3 sits at position 0 and class 1 at
// position 4. The two tables have to change together.
constexpr int kFolgePos[5] = {4, 3, 0, 1, 2};

// Transition time of a consonant into the vowel by its part (Hard, Hiss, Soft, Breath).
constexpr double kZielG[4] = {16, 35, 40, 35};

// A list holds at most 512 entries; further takes are dropped without notice.
inline void anhaengen(Cantil::Liste& l, int ton, int versatz)
{
    if (l.zahl < 512) l.e[l.zahl++] = Cantil::Liste::E{int16_t(ton), int16_t(versatz)};
}

// Compares the take alone, so the same take with another shift counts as contained.
bool enthaeltTon(const Cantil::Liste& l, int ton)
{
    for (int i = 0; i < l.zahl; ++i)
        if (l.e[i].ton == ton) return true;
    return false;
}

// Key group and shift of a key: its source key, or its nearest mapped key's.
bool gruppe(const SatzDaten& d, int taste, int& g, int& o)
{
    if (d.hatNote[taste]) {
        g = d.quellTaste[taste];
        o = d.halbtonVersatz[taste];
        return true;
    }
    // Read as a signed value: anything outside 0 .. 127 means there is no mapped key to borrow
    // from, and g and o stay as the caller set them.
    const int n = int16_t(d.naechsteTaste[taste]);
    if (n < 0 || n > 127) return false;
    g = d.quellTaste[n];
    // The distance to the borrowed key adds to that key's own shift: key 62 borrowing from 60,
    // itself shifted by -1, gives 2 - 1 = 1.
    o = taste - n + d.halbtonVersatz[n];
    return true;
}

// Vowels 0 .. 4 become classes 1 .. 5; any higher value becomes 0, which matches none of the five
// classes.
int tonKlasse(const CtTon& t) { return t.vokal <= 4 ? t.vokal + 1 : 0; }

// Takes of one index key: [ab, ende).
void indexBereich(const TonIndex& x, int k, int& ab, int& ende)
{
    // The takes of a key end where those of the next key begin; key 127 has no next entry here, so
    // its end is the total count.
    ab = x.ab[k];
    ende = k < 127 ? x.ab[k + 1] : x.zahl;
}
} // namespace

// Milliseconds after p.zeit during which platz still counts a voice that is no longer held as
// sounding. The two branches meet at a release of 10 (10 * 1.2 + 50 = 62); the cap at 15000 gives
// at most 18050.
double Cantil::nachklang() const
{
    const double r = paramWert[P_RELEASE];
    return r < 10 ? 62 : std::min(r, 15000.0) * 1.2 + 50;
}

// Searches in three stages and stops at the first that yields takes: the key's own group with the
// wanted class, then keys up to four away with that class, then the own group with any class.
// Class 0 accepts every take at once. The list is left empty if nothing is loaded or the key is
// out of range.
void Cantil::kandidaten(const KS& k, int taste, int klasse, Liste& aus) const
{
    aus.zahl = 0;
    if (!k.daten || !k.geplant || !k.daten->satz || taste < 0 || taste > 127) return;
    const SatzDaten& d = *k.daten;
    const CtTon* toene = d.satz->toene;
    int g = -1, o = 0;
    const bool hat = gruppe(d, taste, g, o);
    auto sammle = [&](int key, int versatz, bool jede) {
        if (key < 0 || key > 127) return;
        for (int i = d.tonAb[key]; i < d.tonAb[key + 1]; ++i) {
            const int16_t t = d.tonListe[size_t(i)];
            if (jede || tonKlasse(toene[t]) == klasse) anhaengen(aus, t, versatz);
        }
    };
    if (hat && g >= 0 && g <= 127) sammle(g, o, klasse == 0);
    if (aus.zahl == 0 && klasse >= 1) {
        // Both neighbours at one distance are gathered before the loop ends, so neither side is
        // preferred. For key 60 and i = 2, key 58 comes in with shift +2 and key 62 with shift -2.
        for (int i = 1; i <= 4 && aus.zahl == 0; ++i) {
            sammle(taste - i, i, false);
            sammle(taste + i, -i, false);
        }
    }
    // A take with the wrong vowel is preferred to silence.
    if (aus.zahl == 0 && hat && g >= 0 && g <= 127) sammle(g, o, true);
}

// Unlike kandidaten it stays within the key's group and changes the vowel rather than the key: the
// first class in walk order that has takes supplies the whole list.
void Cantil::walkListe(const KS& k, int taste, int klasse, Liste& aus) const
{
    aus.zahl = 0;
    if (k.daten && k.geplant && k.daten->satz && taste >= 0 && taste <= 127 && klasse >= 1 && klasse <= 5) {
        const SatzDaten& d = *k.daten;
        int g = -1, o = 0;
        if (gruppe(d, taste, g, o) && g >= 0 && g <= 127) {
            const int s = kFolgePos[klasse - 1];
            for (int i = 0; i < 5 && aus.zahl == 0; ++i) {
                // Starts at the wanted class and wraps round: class 5 is at position 2, so the
                // classes are tried as 5, 2, 1, 3, 4.
                const int c = kFolge[(s + i) % 5];
                for (int j = d.tonAb[g]; j < d.tonAb[g + 1]; ++j) {
                    const int16_t t = d.tonListe[size_t(j)];
                    if (tonKlasse(d.satz->toene[t]) == c) anhaengen(aus, t, o);
                }
            }
            if (aus.zahl > 0) return;
        }
    }
    kandidaten(k, taste, 0, aus);
}

// Picks `anzahl` takes, without repeating an entry until the source is used up. `slot` names the
// memory for rotation and last pick, so calls that should share a rotation must pass the same
// slot. An empty source or a slot outside the tables gives an empty list.
void Cantil::waehle(KS& k, const Liste& quelle, int slot, int anzahl, Liste& aus)
{
    aus.zahl = 0;
    if (quelle.zahl <= 0 || slot < 0 || slot >= kArbeit) return;
    Liste rest = quelle;
    int d = rest.zahl;
    const bool zufaellig = gerundet(P_MODE) == 1;
    for (int n = 0; n < anzahl; ++n) {
        if (d > 0) {
            int c;
            if (zufaellig) {
                const int g = std::min(d - 1, int(d * zieh(1)));
                c = g;
                const int letzte = k.letzteWahl[slot];
                // letzteWahl holds the take plus one, so 0 means no pick yet. If the draw hits the
                // last take again, a second draw moves on by 1 .. d - 1 places, which cannot land
                // on g: with d = 3 and g = 2 it reaches 0 or 1.
                if (d >= 2 && letzte != 0 && rest.e[g].ton == letzte - 1)
                    c = (g + std::min(d - 2, int((d - 1) * zieh(1))) + 1) % d;
            } else {
                // The counter is reduced by the current length because the list behind a slot may
                // differ from call to call. It counts in the full source, so the take is then
                // looked up in `rest`, whose positions shift as entries are removed.
                const int z = k.drehZaehler[slot] % quelle.zahl;
                k.drehZaehler[slot] = int16_t(z + 1);
                c = 0;
                for (int i = 0; i < d; ++i)
                    if (rest.e[i].ton == quelle.e[z].ton) {
                        c = i;
                        break;
                    }
            }
            if (aus.zahl < 512) aus.e[aus.zahl++] = rest.e[c];
            for (int i = c; i + 1 < d; ++i) rest.e[i] = rest.e[i + 1];
            --d;
        } else {
            // More voices than takes: the extra ones are drawn from the full source and may
            // repeat, in rotation mode too.
            const int i = std::min(quelle.zahl - 1, int(quelle.zahl * zieh(1)));
            if (aus.zahl < 512) aus.e[aus.zahl++] = quelle.e[i];
        }
    }
    // Only the first pick is remembered, stored plus one so that 0 stays free for "none".
    if (aus.zahl > 0) k.letzteWahl[slot] = int16_t(aus.e[0].ton + 1);
}

// Gives the singers of a key in ranked order. The first call ranks all keys in one pass and sets
// rangOk; later calls only look up until that flag is cleared. `rang` points into the layer's own
// table, or is null when the result is 0 for want of data.
int Cantil::rangFuer(KS& k, int taste, const signed char*& rang)
{
    rang = nullptr;
    if (!k.rangOk) {
        k.rangOk = true;
        std::fill_n(k.rangZahl, 128, int8_t(0));
        if (k.geplant && k.daten && k.daten->saengerOk && k.daten->satz) {
            // The seed comes from the parameter alone, so the same seed and set give the same
            // ranking again. x is the singer who leads the previous mapped key, and erste counts
            // how often each singer has led so far.
            uint32_t a = uint32_t(std::min(std::max(gerundet(P_SEED), 1), 999)) * 0x9E3779B1u ^ 0x5A17u;
            int x = -1;
            int32_t erste[128] = {};
            Liste l;
            for (int key = 0; key < 128; ++key) {
                if (!k.daten->hatNote[key]) continue;
                kandidaten(k, key, 0, l);
                int s[128], zahl = 0;
                uint32_t schluessel[128] = {};
                for (int i = 0; i < l.zahl && zahl < 128; ++i) {
                    const int sg = k.daten->satz->toene[l.e[i].ton].saenger;
                    if (sg < 0 || sg > 127) continue;
                    bool schon = false;
                    for (int j = 0; j < zahl && !schon; ++j) schon = s[j] == sg;
                    if (!schon) s[zahl++] = sg;
                }
                for (int i = 0; i < zahl; ++i) {
                    // One Mulberry32 step per singer gives the sort key that settles ties.
                    a += 0x6D2B79F5u;
                    uint32_t t = a;
                    t = (t ^ (t >> 15)) * (t | 1u);
                    t ^= t + (t ^ (t >> 7)) * (t | 61u);
                    schluessel[s[i]] = t ^ (t >> 14);
                }
                // The previous key's leader goes last, then those who have led less often come
                // first, then the random key decides. With the same two singers on neighbouring
                // mapped keys, the lead therefore alternates.
                std::stable_sort(s, s + zahl, [&](int p, int q) {
                    if ((p == x) != (q == x)) return q == x;
                    if (erste[p] != erste[q]) return erste[p] < erste[q];
                    return schluessel[p] < schluessel[q];
                });
                for (int i = 0; i < zahl; ++i) k.rang[key][i] = int8_t(s[i]);
                k.rangZahl[key] = int8_t(zahl);
                if (zahl > 0) {
                    x = s[0];
                    ++erste[x];
                }
            }
        }
    }
    if (!k.geplant || !k.daten || taste < 0 || taste > 127) return 0;
    // Only mapped keys were ranked, so an unmapped key uses the ranking of its nearest mapped one.
    const int kk = k.daten->hatNote[taste] ? taste : int16_t(k.daten->naechsteTaste[taste]);
    if (kk < 0 || kk > 127 || !k.daten->saengerOk) return 0;
    rang = k.rang[kk];
    return k.rangZahl[kk];
}

// Gives the next vowel class of the walk, or 0 for a mode without one. Each call in mode 1 or 2
// moves the walk on, so it belongs once to each step.
int Cantil::walkGruppe(int modus)
{
    if (modus == 1) {
        const double vw = paramWert[P_VOWEL];
        const int v = vw < 0 ? 0 : runde(std::min(vw, 5.0));
        const int s = (v >= 1 && v <= 5) ? kFolgePos[v - 1] : 0;
        // The first step is already one past the set vowel: with P_VOWEL 5 the walk gives 2, 1, 3,
        // 4, 5. The second modulo keeps the index from 0 to 4 even for a negative counter.
        const int c = kFolge[((s + walkZaehler + 1) % 5 + 5) % 5];
        ++walkZaehler;
        return c;
    }
    if (modus == 2) {
        int i = std::min(4, int(5 * zieh(5)));
        int c = kFolge[i];
        if (c == walkLetzte) {
            // A repeat moves on by 1 .. 4 of the five places, so the same class never comes twice
            // running.
            i = (i + 1 + std::min(3, int(4 * zieh(5)))) % 5;
            c = kFolge[i];
        }
        walkLetzte = c;
        return c;
    }
    return 0;
}

// Chooses the takes for one to four choir voices. The result is a voice count, not the list
// length: without scatter it is the set number, with scatter at least 1, even when `aus` is empty,
// so aus.zahl must be checked before reading entries. The scattered path needs a loaded set, since
// it reads k.daten->satz without a test.
int Cantil::chorWahl(KS& k, const Liste& lc, int klasse, int taste, bool gestreut, Liste& aus)
{
    const int n = std::min(std::max(gerundet(P_CHOIR), 1), 4);
    aus.zahl = 0;
    if (!gestreut) {
        waehle(k, lc, 8 * taste + klasse, n, aus);
        return n;
    }
    const CtTon* toene = k.daten->satz->toene;
    Liste alle, ls, eins;
    kandidaten(k, taste, 0, alle);
    // `ohne` turns the filter round: the takes of everyone except singer s.
    auto vonSaenger = [&](const Liste& q, int s, bool ohne, Liste& z) {
        for (int i = 0; i < q.zahl; ++i)
            if ((toene[q.e[i].ton].saenger == s) != ohne) anhaengen(z, q.e[i].ton, q.e[i].versatz);
    };
    auto auffuellen = [&](const Liste& q) {
        for (int i = 0; i < q.zahl && aus.zahl < n; ++i)
            if (!enthaeltTon(aus, q.e[i].ton)) anhaengen(aus, q.e[i].ton, q.e[i].versatz);
    };
    if (gerundet(P_SMODE) != 1) {
        const signed char* rang = nullptr;
        const int r = rangFuer(k, taste, rang);
        for (int i = 0; i < r && aus.zahl < n; ++i) {
            const int s = rang[i];
            ls.zahl = 0;
            vonSaenger(lc, s, false, ls);
            // Only the first voice may give up the vowel to keep its ranked singer; later voices
            // skip singers who have no take in lc.
            if (ls.zahl == 0 && aus.zahl == 0) vonSaenger(alle, s, false, ls);
            if (ls.zahl == 0) continue;
            // Starting at 1024 keeps these slots clear of the unscattered ones, 8 * taste +
            // klasse, which end at 1021 for key 127 and class 5.
            waehle(k, ls, 1024 + 512 * taste + 64 * klasse + s, 1, eins);
            if (eins.zahl > 0) anhaengen(aus, eins.e[0].ton, eins.e[0].versatz);
        }
        // With fewer singers than voices, singers come in again, but with takes not yet chosen.
        auffuellen(lc);
        return std::max(aus.zahl, 1);
    }
    // The other scatter mode avoids the singer in letzterSaenger. It widens the search step by
    // step: the given list, any vowel on this key, keys up to four from the source key, and at
    // last the given list with that singer included.
    const int p = letzterSaenger;
    ls.zahl = 0;
    vonSaenger(lc, p, true, ls);
    if (ls.zahl == 0) vonSaenger(alle, p, true, ls);
    if (ls.zahl == 0) {
        const SatzDaten& d = *k.daten;
        int g = taste, o = 0;
        if (!gruppe(d, taste, g, o)) g = taste;
        for (int i = 1; i <= 4 && ls.zahl == 0; ++i)
            for (int key : {g - i, g + i}) {
                if (key < 0 || key > 127) continue;
                for (int j = d.tonAb[key]; j < d.tonAb[key + 1]; ++j) {
                    const int16_t t = d.tonListe[size_t(j)];
                    // The search circles the source key g, but the shift is measured from the
                    // played key: for key 62 with g = 60, a take of key 59 needs +3.
                    if (toene[t].saenger != p) anhaengen(ls, t, taste - key);
                }
            }
    }
    if (ls.zahl == 0) ls = lc;
    int s[128], zahl = 0;
    for (int i = 0; i < ls.zahl && zahl < 128; ++i) {
        const int sg = toene[ls.e[i].ton].saenger;
        bool schon = false;
        for (int j = 0; j < zahl && !schon; ++j) schon = s[j] == sg;
        if (!schon) s[zahl++] = sg;
    }
    // Fisher-Yates shuffle, so each order of the singers can come up; the loop below then takes
    // one random take from each in turn.
    for (int i = zahl - 1; i >= 1; --i) {
        const int j = std::min(i, int((i + 1) * zieh(4)));
        std::swap(s[i], s[j]);
    }
    for (int i = 0; i < zahl && aus.zahl < n; ++i) {
        int idx[512], m = 0;
        for (int j = 0; j < ls.zahl; ++j)
            if (toene[ls.e[j].ton].saenger == s[i]) idx[m++] = j;
        if (m == 0) continue;
        const int w = idx[std::min(m - 1, int(zieh(4) * m))];
        anhaengen(aus, ls.e[w].ton, ls.e[w].versatz);
    }
    auffuellen(ls);
    return std::max(aus.zahl, 1);
}

// Finds a voice place for layer l at time t, passing over `ausser` as long as another place
// exists. With nurFrei no held voice is taken, and layers A and B may get null; speech always gets
// a place.
Cantil::Platz* Cantil::platz(int l, double t, const Platz* ausser, bool nurFrei)
{
    const double e = nachklang();
    auto suche = [&](KS& k) -> Platz* {
        Platz* frei = nullptr;
        Platz* los = nullptr;
        Platz* alt = nullptr;
        for (int i = 0; i < k.plaetze; ++i) {
            Platz& p = k.platz[i];
            if (&p == ausser || p.gehalten) continue;
            // A place locked by a forced fade is free again once its lock has run out; any other
            // unheld place is free once its release has died away. Among free places the one idle
            // longest wins.
            const bool gesperrt = p.gesperrtBis > 0;
            if ((gesperrt && p.gesperrtBis <= t) || (!gesperrt && t - p.zeit > e))
                if (!frei || p.zeit < frei->zeit) frei = &p;
        }
        if (frei) return frei;
        for (int i = 0; i < k.plaetze; ++i) {
            Platz& p = k.platz[i];
            if (&p == ausser || p.gesperrtBis > 0) continue;
            if (!p.gehalten) {
                if (!los || p.zeit < los->zeit) los = &p;
            } else if (!alt || p.reihe < alt->reihe) {
                alt = &p;
            }
        }
        // Order of sacrifice: a released voice that still rings, then the held voice started
        // first, and last whatever place is oldest, locked or not.
        if (los) return los;
        if (!nurFrei && alt) return alt;
        if (nurFrei) return nullptr;
        Platz* x = nullptr;
        for (int i = 0; i < k.plaetze; ++i) {
            Platz& p = k.platz[i];
            if (&p != ausser && (!x || p.zeit < x->zeit)) x = &p;
        }
        return x;
    };
    if (l == SPRACHE) {
        Platz* p = suche(ks[SPRACHE]);
        return p ? p : &ks[SPRACHE].platz[0];
    }
    // A and B share 32 sounding voices. Locked places are already fading out and do not count.
    int klingen = 0;
    for (int s = A; s <= B; ++s)
        for (int i = 0; i < ks[s].plaetze; ++i) {
            const Platz& p = ks[s].platz[i];
            if (p.gesperrtBis > 0) continue;
            if (p.gehalten || t - p.zeit <= e) ++klingen;
        }
    if (klingen < 32) return suche(ks[l]);
    // The budget is spent, so the victim is sought across both layers: the voice released longest
    // ago, or else the held one started first.
    Platz* los = nullptr;
    Platz* alt = nullptr;
    for (int s = A; s <= B; ++s)
        for (int i = 0; i < ks[s].plaetze; ++i) {
            Platz& p = ks[s].platz[i];
            if (&p == ausser || p.gesperrtBis > 0) continue;
            if (!p.gehalten) {
                if (t - p.zeit <= e && (!los || p.zeit < los->zeit)) los = &p;
            } else if (!alt || p.reihe < alt->reihe) {
                alt = &p;
            }
        }
    Platz* opfer = los ? los : (nurFrei ? nullptr : alt);
    if (!opfer) return nurFrei ? nullptr : suche(ks[l]);
    if (opfer->schicht == l) return opfer;
    // A victim in the other layer cannot be reused here, so it is faded out over 8 ms instead. A
    // changed counter marks the new fade; wrapping at 1000000 keeps it exact as a float.
    opfer->ausStempel = (opfer->ausStempel + 1) % 1000000;
    float* z = zeile(opfer->schicht, opfer->stimme);
    z[ctgen::E_AUSBLENDMS] = 8;
    z[ctgen::E_AUSBLENDZAEHLER] = float(opfer->ausStempel);
    opfer->gehalten = false;
    opfer->taste = -1;
    // The time far in the past makes this place the first choice among free ones once the lock
    // ends at t + 13, which is 5 ms after the fade.
    opfer->zeit = t - 10000000.0;
    opfer->gesperrtBis = t + 13;
    return suche(ks[l]);
}

void Cantil::wecken(KS& k, double t)
{
    k.letzteNutzung = t;
    if (k.schlaeft) {
        eingabe[k.index][ctgen::kRuheFlagge] = 0;
        k.schlaeft = false;
    }
    // Each call starts the 72000 wait again.
    faellig[5] = jetzt + 72000;
}

// Fills the input row of a place for one take and raises the start counter, so that two starts of
// the same take still differ in the row. Ownership fields such as taste, gehalten and reihe are
// left to the caller.
void Cantil::schreiben(KS& k, Platz& p, const CtTon& ton, const V& v, int partner)
{
    if (k.index != A) wecken(k, jetztMs());
    p.startStempel = (p.startStempel + 1) % 1000000;
    float* z = zeile(k.index, p.stimme);
    z[ctgen::E_PARTNER] = float(partner);
    z[ctgen::E_ENDBLEND] = float(v.endblendMs);
    z[ctgen::E_TONSTART] = float(ton.start);
    z[ctgen::E_TONLAENGE] = float(ton.laenge);
    z[ctgen::E_HALTESTART] = float(ton.halteStart);
    z[ctgen::E_HALBTOENE] = float(v.halbtoene);
    z[ctgen::E_STIMMPEGEL] = float(v.stimmPegel);
    z[ctgen::E_VERZOEGERUNG] = float(v.verzoegerungMs);
    z[ctgen::E_DRIFT] = float(v.driftCent);
    z[ctgen::E_PAN] = float(v.pan);
    z[ctgen::E_RUECKWAERTS] = float(v.rueckwaerts);
    z[ctgen::E_VERSATZ] = float(v.versatz);
    z[ctgen::E_EINBLEND] = float(v.einblendMs);
    z[ctgen::E_STARTPEGEL] = float(v.startPegel);
    z[ctgen::E_EINMAL] = float(v.einmal);
    z[ctgen::E_SAAT] = float(v.saat);
    z[ctgen::E_GATE] = 1;
    double periode = ton.periode;
    // Written as a negation so that NaN is caught too. The period then follows from the key: 48000
    // / 220 = 218.2 samples for key 57.
    if (!(periode > 1)) {
        double rate = (k.daten && k.daten->satz) ? k.daten->satz->rate : 0;
        if (!(rate > 0)) rate = 48000;
        periode = rate / (440.0 * std::pow(2.0, (ton.taste - 69) / 12.0));
    }
    z[ctgen::E_PERIODE] = float(periode);
    // Clears the fade time that platz may have left when it forced this voice out.
    z[ctgen::E_AUSBLENDMS] = 0;
    z[ctgen::E_STARTZAEHLER] = float(p.startStempel);
}

// --- syllables and consonants

bool Cantil::silbenPlan(No& n, SilbenPlan& plan)
{
    // Chooses a syllable and its values without touching a voice place. It does update the note
    // (letzteSilbe, and the draws on sprachSaat), so it should run once per syllable. False means
    // nothing suits and the plan is unchanged.
    const KS& sp = ks[SPRACHE];
    if (!sp.geplant || !sp.daten || !sp.daten->satz) return false;
    const CtTon* toene = sp.daten->satz->toene;
    const int tonZahl = sp.daten->satz->tonZahl;
    const int k = n.ziel;
    const int e = vokalAn() ? n.klasse : 0;
    const int s = gerundet(P_SPSRC);
    Liste l;
    l.zahl = 0;
    const TonIndex* index = nullptr;
    // A user map with source 4 or higher is chosen by consonant part and played without shift; the
    // other sources go through a key index and are shifted to the target key.
    if (sp.user && s >= 4) {
        const TonIndex& x = sp.user->jeTeil[std::min(std::max(gerundet(P_SPCONS), 0), 4)];
        for (int i = 0; i < x.zahl && i < int(x.liste.size()); ++i) anhaengen(l, x.liste[size_t(i)], 0);
    } else if (sp.user) {
        index = &sp.user->alle;
    } else if (s <= 2 && s >= 0) {
        index = &katalog().sprachGruppen[s];
    }
    if (index && !index->tasten.empty() && k >= 0 && k <= 127) {
        // Nearest key in the index; on a tie the one listed first stays, since only a smaller
        // distance replaces it.
        int a = index->tasten[0];
        for (int t : index->tasten)
            if (std::abs(t - k) < std::abs(a - k)) a = t;
        int ab, ende;
        indexBereich(*index, a, ab, ende);
        for (int i = ab; i < ende && i < int(index->liste.size()); ++i) anhaengen(l, index->liste[size_t(i)], k - a);
        // The vowel is a wish, not a condition: if no take matches, the unfiltered list is kept.
        if (e > 0) {
            Liste f;
            f.zahl = 0;
            for (int i = 0; i < l.zahl; ++i)
                if (l.e[i].ton < tonZahl && tonKlasse(toene[l.e[i].ton]) == e) anhaengen(f, l.e[i].ton, l.e[i].versatz);
            if (f.zahl > 0) l = f;
        }
    }
    if (l.zahl == 0) return false;
    int g = std::min(l.zahl - 1, int(l.zahl * mulberry(n.sprachSaat)));
    // Same step past a repeat as in waehle, but drawn from the note's own seed.
    if (l.zahl >= 2 && l.e[g].ton == n.letzteSilbe)
        g = (g + std::min(l.zahl - 2, int((l.zahl - 1) * mulberry(n.sprachSaat))) + 1) % l.zahl;
    const int ton = l.e[g].ton;
    n.letzteSilbe = ton;
    const int sg = ton < tonZahl ? toene[ton].saenger : -1;
    const double korrektur =
        (sg >= 0 && sg < 128 && sp.daten->saengerGainDa[sg]) ? sp.daten->saengerGain[sg] : sp.satzGain;
    const double mix = paramWert[P_SPMIX];
    // Quarter-sine curve: a mix of 50 gives 0.71, 100 gives 1.
    const double anteil = mix <= 0 ? 0 : std::sin(std::min(1.0, mix / 100.0) * M_PI / 2);
    V v;
    v.ton = ton;
    v.halbtoene = l.e[g].versatz;
    v.stimmPegel = n.velPegel * n.lvlPegel * korrektur * anteil;
    v.einmal = 1;
    const double p = klemme(paramWert[P_SPAN] / 100.0, 0, 1);
    if (p > 0) v.pan = (2 * mulberry(n.sprachSaat) - 1) * p;
    // Gives 1 .. 16777214 for draws below 1, whole numbers that a float input row holds exactly.
    v.saat = std::floor(mulberry(n.sprachSaat) * 16777214.0) + 1;
    v.saenger = -1;
    plan.ton = ton;
    plan.halbtoene = l.e[g].versatz;
    plan.werte = v;
    return true;
}

void Cantil::silbeSchreiben(No& n, double t, const SilbenPlan& plan)
{
    KS& sp = ks[SPRACHE];
    if (!sp.geplant || !sp.daten || !sp.daten->satz) return;
    // The plan may be older than the set now loaded, so its take number is checked against the
    // current count.
    if (plan.ton < 0 || plan.ton >= sp.daten->satz->tonZahl) return;
    Platz* p = nullptr;
    // A note that already speaks reuses its place, but only while that place is still held for the
    // same key; otherwise another note may have taken it over.
    if (n.sprachZustand == 2 && n.sprachPlatz >= 0 && n.sprachPlatz < sp.plaetze) {
        Platz& q = sp.platz[n.sprachPlatz];
        if (q.gehalten && q.taste == n.taste) p = &q;
    }
    if (!p) p = platz(SPRACHE, t, nullptr, false);
    schreiben(sp, *p, sp.daten->satz->toene[plan.ton], plan.werte, 0);
    p->taste = n.taste;
    p->gehalten = true;
    p->reihe = ++platzZaehler;
    p->spaet = 0;
    p->gesperrtBis = 0;
    p->beginn = t;
    p->v = plan.werte;
    p->belegt = true;
    p->haltenBis = 0;
    // State 2 together with the place number is what lets the next syllable of this note find its
    // place again.
    n.sprachZustand = 2;
    n.sprachPlatz = p->stimme;
}

void Cantil::konsUebergabe(int ton, double mix, double& vorlauf, double& endblende) const
{
    vorlauf = endblende = 0;
    const KS& sp = ks[SPRACHE];
    const LaufSatz* u = sp.user;
    if (!u || ton < 0 || ton >= int(u->toene.size())) return;
    double rate = u->satz.rate;
    if (!(rate > 0)) rate = 48000;
    double l = u->toene[size_t(ton)].laenge * 1000.0 / rate;
    if (!(l > 0) || !std::isfinite(l)) return;
    // A speech decay below 10000 shortens the consonant to a tenth of it plus 3 ms: 500 leaves at
    // most 53 ms.
    if (paramWert[P_SPDECAY] < 10000) l = std::min(l, 0.1 * paramWert[P_SPDECAY] + 3);
    const int teil = size_t(ton) < u->teilVon.size() ? u->teilVon[size_t(ton)] : -1;
    const double g = (teil >= 0 && teil <= 3) ? kZielG[teil] : 30;
    // The transition takes at most 45 percent of a short consonant: 20 ms of part 1 gives 9 ms,
    // not 35, and a lead of 11 ms.
    const double q = std::min(std::max(l - std::min(0.45 * l, g), 0.0), 100.0);
    // Both times grow with the mix and reach full size at 0.5; a negative mix gives 0.
    const double s = 2 * mix < 0 ? 0 : std::min(1.0, 2 * mix);
    vorlauf = s * q;
    endblende = s * (l - q);
}

} // namespace qivtarn

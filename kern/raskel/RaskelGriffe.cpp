// Raskel grips: chord names, fixed shapes per voicing, chord recognition and
// the choice of the chord in force.
#include "Raskel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qivraskel {

namespace {

// Marks a string that is not played; griffTon turns it into tone -1.
constexpr int X = -1;

int mod12(int v) { return ((v % 12) + 12) % 12; }

void setze(RaskelKern::Griff& g, int a, int b, int c, int d, int e, int f)
{
    g.frets[0] = a;
    g.frets[1] = b;
    g.frets[2] = c;
    g.frets[3] = d;
    g.frets[4] = e;
    g.frets[5] = f;
}

// Tests the interval k above r, wrapping at the octave: with r = 9, k = 4 looks at bit 1.
bool hatBit(int maske, int r, int k) { return (maske >> mod12(r + k)) & 1; }

// Chord type from a key mask read from its root.
int typAusMaske(int K, int voicing)
{
    // The mask already counts from its own root, so bit k is the interval k itself.
    auto has = [&](int k) { return hatBit(K, 0, k); };
    if (voicing == 2)
        return 8;
    // Order decides here. A scale often holds several thirds and fifths, so the shapes without a 7
    // are tested first, then the major third before the minor one. A mask with bits 0, 3 and 7
    // ends at type 1.
    if (has(3) && has(6) && !has(7))
        return 10;
    if (has(4) && has(8) && !has(7))
        return 11;
    if (has(4))
        return 0;
    if (has(3))
        return 1;
    if (has(5) && has(7))
        return 6;
    if (has(2) && has(7))
        return 12;
    return 8;
}

} // namespace

// Turns a scale into a twelve-bit mask relative to its root. Cents 0, 386 and 702 round to
// semitones 0, 4 and 7 and give 1 + 16 + 128 = 145. Only the first 32 entries are read.
int maskAusCents(const float* cents, int n, double periode)
{
    // Written as a negated comparison so that a NaN period also takes the fixed mask, as does a
    // period 25 cents or more away from an octave.
    if (!(std::fabs(periode - 1200.0) < 25.0))
        return 2741;
    if (n <= 0 || cents == nullptr)
        return 1;
    // The root bit is set whatever the table holds.
    int m = 1;
    const int k = n < 32 ? n : 32;
    for (int i = 0; i < k; ++i) {
        const double c = double(cents[i]);
        // Only NaN differs from itself; it has to be skipped because rounding it to an integer has
        // no defined result.
        if (!(c == c))
            continue;
        m |= 1 << mod12(int(std::lround(c / 100.0) % 12));
    }
    return m;
}

// Picks fixed frets for a chord. root decides the shape and displayRoot only the name, which lets
// a capo shape carry the name of the chord that sounds; -1 names it after the shape. Types 9 to 12
// are settled first, whatever the voicing, then the power shape, voicing 3, the open shapes and
// last the barre shapes.
RaskelKern::Griff RaskelKern::baueGriffFuerAkkord(int root, int typ, int voicing, int displayRoot)
{
    Griff g{};
    const int e = mod12(root);
    std::snprintf(g.name, sizeof g.name, "%s%s", kNoteNamen[displayRoot >= 0 ? displayRoot % 12 : e],
                  (typ >= 1 && typ <= 12) ? kTypSuffix[typ] : "");
    // f and u are the frets where the root falls on string 0 and on string 1. They are five apart
    // modulo 12: root 7 gives f = 3 and u = 10. A shape too high on one string can so move to the
    // other.
    const int f = mod12(e - 4);
    const int u = mod12(e - 9);
    const bool offen = voicing == 0 || voicing == 4;
    const bool drop = voicing == 4;

    switch (typ) {
    case 9:
        // u from 9 up means f is 2 to 4, so the f - 1 in the second shape never goes below the
        // nut.
        if (u <= 8) setze(g, X, u, u + 1, u, u + 1, X);
        else setze(g, f, X, f, f, f - 1, X);
        return g;
    case 10:
        if (u <= 9) setze(g, X, u, u + 1, u + 2, u + 1, X);
        else setze(g, f, f + 1, f + 2, f, X, X);
        return g;
    case 11:
        // The middle shape reaches down to u - 2 and so needs u of at least 2. What is left over
        // has f between 3 and 6.
        if (f == 0) setze(g, 0, 3, 2, 1, 1, 0);
        else if (u >= 2 && u <= 9) setze(g, X, u, u - 1, u - 2, u - 2, X);
        else setze(g, f, X, f + 2, f + 1, f + 1, X);
        return g;
    case 12:
        if (offen && (e == 0 || e == 2 || e == 4 || e == 7 || e == 9)) {
            if (e == 0) setze(g, X, 3, 0, 0, 3, 3);
            else if (e == 2) setze(g, X, X, 0, 2, 3, 0);
            else if (e == 4) setze(g, 0, 2, 4, 4, 0, 0);
            else if (e == 7) setze(g, 3, 0, 0, 2, 3, 3);
            else setze(g, X, 0, 2, 2, 0, 0);
        } else if (u <= 9) {
            // Up to u = 9 the root sits on string 1; above that f is 3 or 4, which leaves room for
            // f - 1 in the other shape.
            setze(g, X, u, u + 2, u + 2, u, u);
        } else {
            setze(g, f, f + 2, f + 2, f - 1, f, X);
        }
        return g;
    default:
        break;
    }
    // Voicing 2 reduces every type that gets this far to the three-string shape. f above 6 means u
    // is 2 to 6, so the hand stays low on the neck.
    if (voicing == 2 || typ == 8) {
        if (f <= 6) setze(g, f, f + 2, f + 2, X, X, X);
        else setze(g, X, u, u + 2, u + 2, X, X);
        return g;
    }
    const bool moll = typ == 1 || typ == 4;
    if (voicing == 3) {
        if (moll) {
            setze(g, X, X, f + 2, f, f, f);
        } else if (typ == 2 || typ == 5) {
            if (u >= 3 && u <= 9) setze(g, X, u, u - 1, u, u, u);
            else setze(g, f, X, f, f + 1, f + 2, f);
        } else {
            const int h = f < 9 ? f : f - 5;
            setze(g, X, X, h + 2, h + 1, h, h);
        }
        return g;
    }
    // Voicing 1 asks for a barre directly; the open voicings raise the flag below for roots and
    // types with no open shape.
    bool barre = voicing == 1;
    if (offen) {
        switch (e) {
        case 0:
            if (moll) barre = true;
            else if (typ == 3) setze(g, X, 3, 2, 0, 0, 0);
            else if (typ == 7) setze(g, X, 3, 2, 0, 3, 3);
            else setze(g, X, 3, 2, 0, 1, 0);
            break;
        case 2:
            if (moll) setze(g, X, X, 0, 2, 3, 1);
            else if (typ == 6) setze(g, X, X, 0, 2, 3, 3);
            else if (drop) setze(g, X, X, 0, 2, 3, 0);
            else setze(g, X, X, 0, 2, 3, 2);
            break;
        case 4:
            if (typ == 1) setze(g, 0, 2, 2, 0, 0, 0);
            else if (typ == 4) setze(g, 0, 2, 2, 0, 3, 3);
            else if (typ == 6) setze(g, 0, 2, 2, 2, 0, 0);
            else if (typ == 7) setze(g, 0, 2, 4, 1, 0, 0);
            else setze(g, 0, 2, 2, 1, 0, 0);
            break;
        case 5:
            if (moll) barre = true;
            else if (typ == 3 || typ == 7 || drop) setze(g, 1, 3, 3, 2, 0, 0);
            else setze(g, 1, 3, 3, 2, 1, 1);
            break;
        case 7:
            if (moll) barre = true;
            else if (drop) setze(g, 3, 2, 0, 0, 0, 0);
            else setze(g, 3, 2, 0, 0, 3, 3);
            break;
        case 9:
            if (typ == 1) { if (drop) setze(g, X, 0, 2, 4, 1, 0); else setze(g, X, 0, 2, 2, 1, 0); }
            else if (typ == 4) { if (drop) setze(g, X, 0, 2, 4, 1, 0); else setze(g, X, 0, 2, 0, 1, 0); }
            else if (typ == 6) setze(g, X, 0, 2, 2, 3, 0);
            else if (drop) setze(g, X, 0, 2, 2, 0, 0);
            else setze(g, X, 0, 2, 2, 2, 0);
            break;
        case 11:
            // Root 11 has an open shape only in the drop voicing; voicing 0 falls through to the
            // barre.
            if (!drop) barre = true;
            else if (moll) setze(g, X, 2, 4, 4, 3, 0);
            else setze(g, X, 2, 4, 4, 4, 0);
            break;
        default:
            barre = true;
            break;
        }
    }
    // With f up to 6 the barre sits on string 0, otherwise on string 1 with u between 2 and 6, so
    // no barre shape reaches past fret 9. Root 0 has f = 8 and therefore becomes X 3 5 5 5 3 for a
    // major chord.
    if (barre) {
        if (f <= 6) {
            if (moll) setze(g, f, f + 2, f + 2, f, f, f);
            else if (typ == 2) setze(g, f, f + 2, f, f + 1, f, f);
            else if (typ == 6) setze(g, f, f + 2, f + 2, f + 2, f, f);
            else setze(g, f, f + 2, f + 2, f + 1, f, f);
        } else {
            if (moll) setze(g, X, u, u + 2, u + 2, u + 1, u);
            else if (typ == 6) setze(g, X, u, u + 2, u + 2, u + 3, u);
            else setze(g, X, u, u + 2, u + 2, u + 2, u);
        }
    }
    return g;
}

// The capo raises what is fretted, so the shape is chosen c semitones lower and named after the
// sounding root. Root 0 with capo 3 uses the shape of root 9 under the name of root 0.
RaskelKern::Griff RaskelKern::griffAusTonart(int root, int maske, int v, int c) const
{
    return baueGriffFuerAkkord(mod12(root - c), typAusMaske(maske, v), v, mod12(root));
}

// Recognises a chord from a 128-entry note table in which any nonzero entry counts as pressed.
// rootHint below 0 makes the lowest note the root. Because intervals are folded into one octave,
// inversions are read from that root.
RaskelKern::Griff RaskelKern::baueGriffAusNoten(const uint8_t* noten, int voicing, int rootHint, int capo) const
{
    int anzahl = 0, maske = 0, tiefste = -1;
    for (int n = 0; n < 128; ++n) {
        if (noten[n] == 0)
            continue;
        ++anzahl;
        maske |= 1 << (n % 12);
        if (tiefste < 0)
            tiefste = n;
    }
    // Nothing pressed yields a fixed chord, root 4 and type 4, so the caller always gets a
    // playable shape.
    if (anzahl == 0)
        return baueGriffFuerAkkord(4, 4, voicing, -1);
    const int r = rootHint < 0 ? tiefste % 12 : mod12(rootHint);
    auto has = [&](int k) { return hatBit(maske, r, k); };
    // The first match wins, so richer sets have to come before the ones they contain. 60, 64, 67,
    // 70 reaches type 2 through intervals 4 and 10; add 62 and the earlier test for 2, 4 and 10
    // makes it type 5.
    int t;
    if (anzahl >= 2 && has(7) && !has(2) && !has(3) && !has(4) && !has(5))
        t = 8;
    else if (has(3) && has(6) && !has(7))
        t = has(10) ? 9 : 10;
    else if (has(4) && has(8) && !has(7))
        t = 11;
    else if (has(3))
        t = has(10) ? 4 : 1;
    else if (has(2) && has(4) && has(10))
        t = 5;
    else if (has(4) && has(10))
        t = 2;
    else if (has(4) && has(11))
        t = 3;
    else if (has(2) || has(4) || has(5))
        t = (!has(4) && !has(5)) ? 12 : (has(4) ? (has(2) ? 7 : 0) : 6);
    else {
        t = 0;
        // A single note says nothing about the chord quality, so the key in force supplies it: bus
        // section first, host key second. Without either, type 0 stays.
        if (anzahl == 1) {
            int kRoot = -1, K = 0;
            if (busLive) {
                const qivvst::BusAbschnitt& a = abschnittBei(position);
                const int st = qivvst::busStufen(a);
                kRoot = mod12(a.grundton);
                K = maskAusCents(a.cents, st < 72 ? st : 72, double(a.periode));
            } else if (keyReceived) {
                kRoot = keyRootPc < 0 ? 0 : keyRootPc;
                K = keyMaske;
            }
            if (kRoot >= 0) {
                // The key is read from the played note's place in it. In a key on 0 with steps 0 2
                // 4 5 7 9 11, note 62 has d = 2; interval 3 lands on step 5, which is present, and
                // interval 4 on 6, which is not, so the chord becomes type 1.
                const int d = mod12(r - kRoot);
                auto k = [&](int x) { return hatBit(K, d, x); };
                if (k(3) && k(6) && !k(7))
                    t = 10;
                else if (k(4) && k(8))
                    t = (k(3) && k(7)) ? 0 : (k(7) ? 0 : 11);
                else
                    t = (k(3) && !k(4)) ? 1 : 0;
            }
        }
    }
    return baueGriffFuerAkkord(mod12(r - capo), t, voicing, r);
}

// Chooses the chord for a bar and beat. While a key is followed, modes 1 and 2 let played notes
// win, then the chord from bus or host, then the key itself. Without a key, held notes win in
// every mode, then the latch in mode 2, then the built-in progression.
RaskelKern::Griff RaskelKern::aktuellerGriff(int64_t takt, double beat) const
{
    auto rundI = [](float x) { return int(x + (x < 0.f ? -0.5f : 0.5f)); };
    const int m = rundI(werte[pMode].load());
    const int v = rundI(werte[pVoicing].load());
    const int c = rundI(werte[pCapo].load());
    if (busLive || keyReceived) {
        if (m == 1 || m == 2) {
            if (gehaltenAnzahl > 0)
                return baueGriffAusNoten(gehalten, v, -1, c);
            if (m == 2 && latchAnzahl > 0)
                return baueGriffAusNoten(latch, v, -1, c);
        }
        int root, K;
        if (busLive) {
            const qivvst::BusAbschnitt& a = abschnittBei(beat);
            const int n = qivvst::busAkkordAnzahl(a);
            // A section needs at least two chord notes to count as a chord; with fewer, its root
            // and scale decide. The first chord note serves as root even when it is not the
            // lowest.
            if (n >= 2) {
                uint8_t satz[128] = {};
                for (int i = 0; i < n; ++i)
                    satz[a.akkord[i] % 128] = 100;
                return baueGriffAusNoten(satz, v, a.akkord[0] % 12, c);
            }
            root = mod12(a.grundton);
            const int st = qivvst::busStufen(a);
            K = std::fabs(double(a.periode) - 1200.0) < 25.0 ? maskAusCents(a.cents, st < 1 ? 1 : st, 1200.0) : 2741;
        } else {
            if (busAkkordAnzahl >= 2)
                return baueGriffAusNoten(busAkkord, v, busAkkordRoot, c);
            // The root handed to setzeFolge steps in when the host key has none.
            root = keyRootPc >= 0 ? keyRootPc : folgeRoot;
            K = keyMaske;
        }
        return griffAusTonart(root, K, v, c);
    }
    // Without a followed key the capo is not subtracted, here or in the progression below, so the
    // shape moves up with the capo instead of keeping its sounding root.
    if (gehaltenAnzahl > 0)
        return baueGriffAusNoten(gehalten, v, -1, 0);
    if (m == 2 && latchAnzahl > 0)
        return baueGriffAusNoten(latch, v, -1, 0);
    int p = rundI(werte[pProg].load());
    p = p < 0 ? 0 : (p > 7 ? 7 : p);
    // The four bars repeat, and the double modulo covers negative bar numbers: bar 5 plays entry
    // 1, bar -1 plays entry 3.
    const Akkord& a = kProgs[p][int(((takt % 4) + 4) % 4)];
    return baueGriffFuerAkkord(mod12(a.grund + folgeRoot), a.typ, v, -1);
}

} // namespace qivraskel

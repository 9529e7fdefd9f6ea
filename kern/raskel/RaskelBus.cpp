// Raskel's bus and key following: the private channel copy, the section in
// force (with the stagger delay), fine tuning, the host key and the chord the
// framework hands over.
#include "Raskel.h"

#include <cmath>
#include <cstring>

namespace qivraskel {

namespace {

// The second modulo lifts negative results back into 0..11, since C++ keeps the sign of the
// dividend: -1 gives 11.
int mod12(int v) { return ((v % 12) + 12) % 12; }

bool nahe100(double c) { return std::fabs(c - 100.0 * std::round(c / 100.0)) <= 0.5; }

// Values outside 100..1000, and NaN because both comparisons fail, fall back to 440.
double a4Von(double a) { return (a > 100.0 && a < 1000.0) ? a : 440.0; }

} // namespace

// Reads the incoming notes as scale degrees counted upward from grund and returns how many were
// written. At most eight are handled, so aus needs room for eight; null or empty input writes
// nothing and returns 0.
int stufenAkkordNoten(const int* ein, int n, int grund, double periode, const float* cents, int centsAnzahl,
                      int* aus)
{
    if (ein == nullptr || n <= 0)
        return 0;
    const int k = n < 8 ? n : 8;
    for (int i = 0; i < k; ++i) {
        // With no scale table the notes pass through unchanged and unclamped, which also avoids
        // dividing by zero below.
        if (centsAnzahl <= 0) {
            aus[i] = ein[i];
            continue;
        }
        // Notes below grund all become degree 0.
        const int e = ein[i] - grund > 0 ? ein[i] - grund : 0;
        // Degrees past the table carry into further periods. With seven steps, a period of 1200
        // and cents[2] = 400, a note 9 above grund is degree 9: one period plus 400 makes 1600
        // cents, so grund + 16 comes out.
        const double c = periode * double(e / centsAnzahl) + double(cents[e % centsAnzahl]);
        const long note = grund + std::lround(c / 100.0);
        aus[i] = int(note < 0 ? 0 : (note > 127 ? 127 : note));
    }
    return k;
}

// Refreshes what the section, tuning and chord lookups read, so it has to run before them in a
// block.
void RaskelKern::busAktualisieren()
{
    const qivvst::BusRaum* raum = busAbruf();
    const int c = kanal.load() < 0 ? 0 : (kanal.load() > 3 ? 3 : kanal.load());
    // The reader keeps its copy in a spare buffer: a torn read while live
    // leaves the kept copy whole; a torn first read leaves the bus not live.
    if (raum != nullptr && leser.aktualisiere(raum, c)) {
        oktave = qivvst::busOktave(*raum, c);
        // A level outside 0..5 means none was assigned, and standardEbene stands in for the
        // stagger lookup.
        const int e = (ebene >= 0 && ebene <= 5) ? ebene : standardEbene;
        staffel = qivvst::busStaffelSchlaege(leser.kanal(), e, kettenLaenge, kettenPos);
        busLive = true;
        busWarLive = true;
        return;
    }
    // Host key and chord are wiped only on the step from live to not live. A key that arrives
    // while the bus is down therefore survives the following calls.
    if (busWarLive) {
        keyReceived = false;
        busAkkordRoot = -1;
        busAkkordAnzahl = 0;
        std::memset(busAkkord, 0, sizeof busAkkord);
        oktave = 0;
    }
    staffel = 0.0;
    busLive = false;
    busWarLive = false;
    leser.vergessen();
}

// Returns -2 while the bus is not live, -1 with no sections or before the first one, otherwise the
// index of the section in force.
int RaskelKern::busAbschnittIndexBei(double x) const
{
    if (!busLive)
        return -2;
    const qivvst::BusKanal& k = leser.kanal();
    const int n = qivvst::busAbschnittAnzahl(k);
    // The tiny offset lets a beat that rounding left a hair below a section start still count as
    // inside it.
    const double y = x + 0.000000001;
    if (n == 0 || y < k.abschnitte[0].start)
        return -1;
    const double d = staffel;
    int r = 0;
    // Section 0 is not delayed; the later ones take over d beats late. With starts at 0 and 16 and
    // a delay of 2, beat 17 still yields 0 and beat 18 yields 1.
    if (d > 0.0) {
        for (int i = 1; i < n; ++i)
            if (k.abschnitte[i].start + d <= y)
                r = i;
        return r;
    }
    r = -1;
    for (int i = 0; i < n; ++i)
        if (k.abschnitte[i].start <= y)
            r = i;
    return r;
}

// Both negative index results lead to the channel's basis entry, so a caller that must tell a dead
// bus from a missing section has to check busLive itself.
const qivvst::BusAbschnitt& RaskelKern::abschnittBei(double beat) const
{
    const int i = busAbschnittIndexBei(beat);
    const qivvst::BusKanal& k = leser.kanal();
    return i >= 0 ? k.abschnitte[i] : k.basis;
}

// Returns the distance in semitones from c to the nearest scale pitch. For c = 400 and a scale
// step at 386 the result is -0.14. Beyond 200 cents it gives up and returns 0 rather than bend the
// note far away.
double RaskelKern::feinSuche(double c, double P, const float* cents, int k) const
{
    const double F = std::floor(c / P);
    double best = 0.0, bestAbst = -1.0;
    // The neighbouring periods are searched too, because the nearest step may lie across the edge:
    // 1190 cents is closest to step 0 of the next period, at 1200.
    for (int m = -1; m <= 1; ++m)
        for (int i = 0; i < k; ++i) {
            const double kand = double(cents[i]) + (F + m) * P;
            const double a = std::fabs(kand - c);
            if (bestAbst < 0.0 || a < bestAbst) {
                bestAbst = a;
                best = kand;
            }
        }
    const double dc = best - c;
    return std::fabs(dc) <= 200.0 ? dc / 100.0 : 0.0;
}

// Fine tuning in semitones for a note at beat x, from the live bus first and the host key second.
// It stays 0 when the target tunes itself.
double RaskelKern::busFeinSemi(int note, double x) const
{
    if (zielStimmtSelbst && int(werte[pOut].load() + 0.5f) == 0)
        return 0.0;
    if (busLive) {
        const qivvst::BusAbschnitt& a = abschnittBei(x);
        const double P = double(a.periode) > 10.0 ? double(a.periode) : 1200.0;
        const double A4 = a4Von(double(leser.kanal().a4));
        int k = a.stufen < 1 ? 1 : (a.stufen > 72 ? 72 : a.stufen);
        // A scale within half a cent of equal semitones at 440 Hz needs no bend, so the search and
        // its rounding residue are skipped.
        bool plain = std::fabs(P - 1200.0) <= 0.5 && std::fabs(A4 - 440.0) <= 0.05;
        for (int i = 0; plain && i < k; ++i)
            plain = nahe100(double(a.cents[i]));
        if (plain)
            return 0.0;
        const double c = double(note - mod12(a.grundton) - 60) * 100.0;
        // The reference pitch shifts every note alike: 432 Hz adds 12 * log2(432 / 440), about
        // -0.318 semitones, on top of the scale correction.
        return 12.0 * std::log2(A4 / 440.0) + feinSuche(c, P, a.cents, k);
    }
    if (!keyReceived || keyPlain12 || keyStufen < 1)
        return 0.0;
    const double c = double(note - keyRoot) * 100.0;
    return 12.0 * std::log2(keyA4 / 440.0) + feinSuche(c, keyPeriode, keyCents, keyStufen);
}

// Empty input returns before anything is touched, so the previous key stays in force.
void RaskelKern::setzeTonart(int root, const float* cents, int n, double periode, double a4)
{
    if (n <= 0 || cents == nullptr)
        return;
    keyRoot = root;
    keyRootPc = mod12(root);
    keyStufen = n < 72 ? n : 72;
    keyPeriode = periode > 10.0 ? periode : 1200.0;
    keyA4 = a4Von(a4);
    std::memcpy(keyCents, cents, sizeof(float) * size_t(keyStufen));
    bool plain = std::fabs(keyPeriode - 1200.0) <= 0.5 && std::fabs(keyA4 - 440.0) <= 0.05;
    for (int i = 0; plain && i < keyStufen; ++i)
        plain = nahe100(double(keyCents[i]));
    keyPlain12 = plain;
    keyMaske = maskAusCents(cents, n, periode);
    keyReceived = true;
    // Channel pick: a dead selected channel gives way to the first live one.
    // Only the mapping already made off the audio thread is looked at.
    const qivvst::BusRaum* raum = busAbruf();
    if (raum == nullptr)
        return;
    const int c = kanal.load();
    if (qivvst::busLebendig(raum->kanal[c < 0 ? 0 : (c > 3 ? 3 : c)]))
        return;
    for (int k = 0; k < 4; ++k)
        if (qivvst::busLebendig(raum->kanal[k])) {
            kanal.store(k);
            return;
        }
}

// While the bus is live only the fallback root changes. Otherwise the host key, chord and octave
// are dropped, and root alone remains for the chord choice.
void RaskelKern::setzeFolge(bool, int root)
{
    folgeRoot = mod12(root);
    if (!busLive) {
        keyReceived = false;
        busAkkordRoot = -1;
        busAkkordAnzahl = 0;
        std::memset(busAkkord, 0, sizeof busAkkord);
        oktave = 0;
    }
}

// The octave is taken over even when no notes come, so an empty call clears the chord but still
// sets the transposition, limited to -3..3.
void RaskelKern::setzeBusAkkord(const int* noten, int n, int okt)
{
    std::memset(busAkkord, 0, sizeof busAkkord);
    busAkkordRoot = -1;
    busAkkordAnzahl = 0;
    oktave = okt < -3 ? -3 : (okt > 3 ? 3 : okt);
    if (noten == nullptr || n <= 0)
        return;
    // The root is the first note handed over, not the lowest one.
    busAkkordRoot = mod12(noten[0]);
    const int k = n < 8 ? n : 8;
    for (int i = 0; i < k; ++i)
        busAkkord[((noten[i] % 128) + 128) % 128] = 100;
    // Counting marked slots rather than inputs lets duplicates count once: 60, 64, 64 gives 2.
    for (int i = 0; i < 128; ++i)
        busAkkordAnzahl += busAkkord[i] != 0;
}

// Takes effect on the stagger delay only at the next busAktualisieren.
void RaskelKern::setzeKettenKontext(int p, int laenge, int e)
{
    kettenPos = p;
    kettenLaenge = laenge;
    ebene = e;
}

void RaskelKern::veroeffentlicheBusAnzeige(double beat)
{
    // Defaults for the state without bus or host key: root -1 marks no root, and section numbers
    // are shown from 1, so 0 means none.
    int mstl = 0, sec = 0, secN = 0, root = -1, chord = 0;
    if (busLive) {
        mstl = 1;
        const int i = busAbschnittIndexBei(beat);
        sec = i >= 0 ? i + 1 : 0;
        secN = qivvst::busAbschnittAnzahl(leser.kanal());
        const qivvst::BusAbschnitt& a = abschnittBei(beat);
        root = mod12(a.grundton);
        chord = qivvst::busAkkordAnzahl(a) > 1 ? 1 : 0;
    } else if (keyReceived) {
        mstl = 1;
        root = keyRootPc;
        chord = busAkkordAnzahl > 1 ? 1 : 0;
    }
    anzMstl.store(mstl, std::memory_order_release);
    anzSec.store(sec, std::memory_order_release);
    anzSecN.store(secN, std::memory_order_release);
    anzBusRoot.store(root, std::memory_order_release);
    anzBusOct.store(oktave, std::memory_order_release);
    anzBusChord.store(chord, std::memory_order_release);
}

} // namespace qivraskel

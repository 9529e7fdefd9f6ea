// Brontal engine: parameters, presets, the event queue, voice choice with
// tail slots for stolen voices, note start and end, per-note bend, resets.
#include "BrontalIntern.h"

#include "BrontalTabellen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivtarn {

namespace brontal {

namespace {

// A NaN fails both comparisons and comes back unchanged, so a caller that may receive one has to
// filter it first, as bendLaufend does.
double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Damp and Snap at note start: at most 1, negative (or not a number) as 0.
double anteil(double x) { return x > 0 ? std::min(x, 1.0) : 0.0; }

} // namespace

Brontal::Brontal() : huelleDecay(std::exp(-1.0 / 14400.0))
{
    // The start values are loaded here only: neither vorbereiten nor allesAus touches p, so
    // parameters survive both resets.
    for (int i = 0; i < kAnzahlParam; ++i) p[i] = kParamPlus[i].kopf.start;
    std::memset(st, 0, sizeof st);
    std::memset(satz, 0, sizeof satz);
    std::memset(kratz, 0, sizeof kratz);
    // vorbereiten clears just s1 and s2 of a section; its other fields get their first values
    // here.
    for (auto& s : sek) s = Sektion{};
    vorbereiten(0);
}

const ParamInfo* Brontal::param(int i) const { return &kParamPlus[std::clamp(i, 0, kAnzahlParam - 1)].kopf; }

// A bad index is ignored and the value is stored unclamped. noteAn copies parameters 0 to 15 into
// the note's record, so the copy of a sounding note doesn't follow later changes.
void Brontal::setzeParam(int i, float v)
{
    if (i >= 0 && i < kAnzahlParam) p[i] = v;
}

// With ganz false the key, held flag, gate and gateFolgt stay; noteAn uses that form because it
// writes all four itself right after. The stamp, the block and the values taken from its head stay
// in both forms.
void Brontal::leereStimme(Stimme& s, bool ganz)
{
    s.aktiv = 0;
    s.treiber = s.bedHuelle = s.st1 = s.st2 = s.bedL = s.bedR = s.spitze = s.impuls = 0;
    std::memset(s.x, 0, sizeof s.x);
    std::memset(s.y, 0, sizeof s.y);
    s.daempfung = s.glide = s.burstAmp = s.burstState = s.burstGain = 0;
    s.glideZaehler = 0;
    s.einZaehler = s.einLaenge = 48;
    // -1 means no fade-out is running; stealing starts one by setting 0.
    s.ausZaehler = -1;
    s.saite = -1;
    s.gitarre = false;
    if (ganz) {
        s.tonhoehe = -1;
        s.gehalten = false;
        s.gate = 0;
        s.gateFolgt = false;
    }
}

// The frame count is ignored. Stamps and stamp counter go back to 0 together: old stamps beside a
// restarted counter would make silent voices look newer than fresh ones.
void Brontal::vorbereiten(int)
{
    for (auto& s : st) {
        std::memset(&s, 0, sizeof s);
        leereStimme(s, true);
        s.stempel = 0;
    }
    anzahlSchlange = 0;
    stempelZaehler = 0;
    rausch = 12345;
    kill = 0;
    distL = distR = 0;
    limS = 1;
    huelle = 0.75;
    haltZaehler = 0;
    moden.vergiss();
    letztesKabinett = -1;
    for (auto& s : sek) s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0;
    dc = driveLp[0] = driveLp[1] = 0;
    for (auto& n : satz) n.bend = n.bendZiel = 0;
    bendAnstehend = false;
}

// Drops queued events and cuts every voice, tail slots included, without a fade. Unlike
// vorbereiten it keeps the stamps with their counter, the state in rausch and what moden
// remembers.
void Brontal::allesAus()
{
    anzahlSchlange = 0;
    for (auto& s : st) {
        leereStimme(s, true);
        s.art = s.hc = s.bowRate = s.bedAmp = s.bedDecay = s.brushDecay = s.bedHp = s.anzahl = 0;
        s.halt = 0;
    }
    distL = distR = 0;
    limS = 1;
    huelle = 0.75;
    haltZaehler = 0;
    for (auto& s : sek) s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0;
    dc = driveLp[0] = driveLp[1] = 0;
    for (auto& n : satz) n.bend = n.bendZiel = 0;
    bendAnstehend = false;
}

const char* Brontal::presetName(int i) const { return gen::presetNameAus(kPresets, kAnzahlPresets, i); }
const PresetInfo* Brontal::preset(int i) const { return gen::presetSatz(kPresets, kAnzahlPresets, i); }

void Brontal::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    for (int k = 0; k < kPresetWerte; ++k) p[k] = kPresets[i].werte[k];
    // Set after the row is copied, so a preset always starts with these four at 0, whatever the
    // previous sound used.
    p[17] = p[18] = p[19] = p[20] = 0; // damp, snap, drive, cab
}

int Brontal::paramIndex(const char* id) const { return gen::suchParam(kParamPlus, kAnzahlParam, id); }
int Brontal::paramArt(int i) const { return kParamPlus[std::clamp(i, 0, kAnzahlParam - 1)].art; }
const char* const* Brontal::paramEnum(int i) const { return kParamPlus[std::clamp(i, 0, kAnzahlParam - 1)].wahl; }

// Keeps the queue sorted by offset through insertion. The strict comparison leaves equal offsets
// in order of arrival: with 0, 64, 64 queued, another 64 goes last and a 10 goes second. When the
// queue is full the event takes effect at once, ahead of the queued ones.
void Brontal::note(const Note& n, int versatz)
{
    if (anzahlSchlange >= kSchlange) {
        wende(n);
        return;
    }
    if (versatz < 0) versatz = 0;
    int i = anzahlSchlange++;
    while (i > 0 && schlange[i - 1].versatz > versatz) {
        schlange[i] = schlange[i - 1];
        --i;
    }
    schlange[i] = Eintrag{versatz, n};
}

// Renders the stretch up to each event, applies the event, then goes on. With n = 256 and events
// at 64 and 300, teil gets 0 to 64, 64 to 256 and an empty 256 to 256: an offset past the block
// takes effect at its end and isn't carried over.
void Brontal::rechne(float* links, float* rechts, int n)
{
    gen::FtzSchutz ftz;
    blockEinstellungen();
    int u = 0;
    for (int k = 0; k < anzahlSchlange; ++k) {
        const int bis = std::min<int>(schlange[k].versatz, n);
        teil(links, rechts, u, bis);
        wende(schlange[k].n);
        u = std::max(u, bis);
    }
    teil(links, rechts, u, n);
    anzahlSchlange = 0;
}

void Brontal::wende(const Note& n)
{
    if (n.art == Note::Aus) noteAus(n.hoehe);
    else noteAn(n);
}

// Releases every live voice holding this key. Tail slots need no search, since stealing has
// already marked them as not held.
void Brontal::noteAus(int tonhoehe)
{
    for (int v = 0; v < kLive; ++v) {
        Stimme& s = st[v];
        if (s.gehalten && s.tonhoehe == tonhoehe) {
            s.gehalten = false;
            if (s.gateFolgt) s.gate = 0;
        }
    }
}

// Reads the head of the block, so the block must be filled first; noteAn overrides bedAmp only
// after this call.
void Brontal::kopfUebernehmen(Stimme& s)
{
    s.art = s.block[H_ART];
    s.hc = s.block[H_HC];
    s.bowRate = s.block[H_BOW];
    s.bedAmp = s.block[H_BED];
    s.bedDecay = s.block[H_BEDDECAY];
    s.brushDecay = s.block[H_BRUSH];
    s.bedHp = s.block[H_BEDHP];
    s.anzahl = s.block[H_N];
}

void ableitenModen(Stimme& s)
{
    for (int i = 0; i < kModen; ++i) {
        // The block holds the distance from 1, widened to double before the subtraction: a stored
        // 0.00001 gives 0.99999 without rounding to float's coarser steps near 1.
        s.rA[i] = 1.0 - double(s.block[5 * i]);
        s.rS[i] = s.block[5 * i + 1];
        s.rGl[i] = s.block[5 * i + 2];
        s.rGr[i] = s.block[5 * i + 3];
        s.rG[i] = s.block[5 * i + 4];
    }
}

void Brontal::ableiten(Stimme& s) { ableitenModen(s); }

// Runs from a parameter snapshot through voice choice to the voice start. The order matters: the
// old sound is copied to a tail slot before the voice is cleared, and the block is filled before
// its coefficients and head are read.
void Brontal::noteAn(const Note& n)
{
    const int tonhoehe = n.hoehe;
    const int v0 = n.staerke;
    const double w = double(n.wert);

    // 1. articulation from the link
    RaskelArtikulation art;
    bool artik = false;
    if (verbunden && quelle != nullptr) {
        artik = quelle(quellKontext, tonhoehe, art);
        if (artik) art.valid = 1;
    }

    // 2. snapshot
    PS ps{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]};
    const double d = anteil(p[17]);
    const double sn = anteil(p[18]);
    // Strength 0 is no release here; it plays as strength 1, which keeps vf between 1/127 and 1.
    const double vel = v0 > 0 ? std::min(v0, 127) : 1;
    const double vf = v0 > 0 ? vel / 127.0 : 1.0 / 127.0;
    const bool eco = rund(p[16]) == 1;

    int v = 0;
    if (artik) {
        const int saite = std::min<int>(art.saite, 5);
        const double s = saite / 5.0;
        ps.body = 0;
        const int ex = rund(ps.exc);
        if (ex == 2 || ex == 3) ps.exc = 0;
        // Higher strings get less stiffness: a parameter of 0.1 gives 0.035 × 1.35 = 0.04725 on
        // string 0 and 0.035 × 0.65 = 0.02275 on string 5. An articulation value of 0 or more
        // replaces this.
        ps.stiff = klemme(std::min(0.35 * p[3], 0.08) * (1.35 - 0.7 * s), 0.003, 0.5);
        if (art.steife >= 0) ps.stiff = std::min<double>(art.steife, 1.0);
        ps.material = klemme(p[1] + 0.14 * (s - 0.35), 0.0, 1.0);
        if (art.material >= 0) ps.material = std::min<double>(art.material, 1.0);
        ps.hard = klemme(klemme(p[6] + 0.08 * s, 0.05, 0.99) + art.haerteVersatz, 0.03, 0.99);
        ps.pos = klemme(p[7] * double(art.posFaktor) + art.posVersatz, 0.03, 0.92);
        // A given decay skips both the factor and the string spread, but not the limits below.
        // Otherwise 2000 with factor 1 becomes 2300 on string 0 and 1540 on string 5.
        double dec = art.decay >= 0 ? double(art.decay) : p[2] * double(art.decayFaktor) * (1.15 - 0.38 * s);
        ps.decay = klemme(dec, 14.0, 12000.0);
        ps.tone = klemme(p[4] + double(art.toneVersatz), 0.05, 0.98);
        // The string number is the voice slot, so a new note on a string replaces that string's
        // own sound, whatever voice count p[12] sets.
        v = saite;

        Stimme& h = st[v];
        if (art.hammer && h.aktiv > 0) {
            // Hammer-on: the sounding string takes the new pitch, states kept.
            NotenSatz& ns = satz[v];
            h.tonhoehe = tonhoehe;
            h.gehalten = true;
            h.gate = 1;
            h.glide = 0.03;
            h.gitarre = true;
            ns.bend = ns.bendZiel = 0;
            ns.ps.tune = p[15] + w;
            // The softened value is stored back, so repeated hammer-ons add up: 0.8 becomes 0.52,
            // then 0.338, down to 0.05.
            ns.ps.hard = klemme(ns.ps.hard * 0.65, 0.05, 1.0);
            ns.chuck = ns.palm = false;
            moden.slotGitarre(ns.ps, tonhoehe, ns.vel, ns.eco, kratz, ns.pan, false, false);
            // Built in kratz and copied only up to kModenFloats, so the rest of the voice's block
            // stays as the pluck left it.
            std::memcpy(h.block, kratz, sizeof(float) * kModenFloats);
            ableiten(h);
            h.impuls = 0.3;
            return;
        }
    } else {
        // 3. voice choice among 0..N-1
        const int N = std::clamp(rund(p[12]), 1, 6);
        // Three passes: the voice already holding this key, else the oldest voice that is silent
        // or released, else the oldest of all. If three voices are held with stamps 5, 7 and 6,
        // the first is taken.
        int wahl = -1;
        for (int k = 0; k < N && wahl < 0; ++k)
            if (st[k].gehalten && st[k].aktiv > 0 && st[k].tonhoehe == tonhoehe) wahl = k;
        if (wahl < 0)
            for (int k = 0; k < N; ++k) {
                const bool frei = !(st[k].gehalten && st[k].aktiv > 0);
                if (frei && (wahl < 0 || st[k].stempel < st[wahl].stempel)) wahl = k;
            }
        if (wahl < 0)
            for (int k = 0; k < N; ++k)
                if (wahl < 0 || st[k].stempel < st[wahl].stempel) wahl = k;
        v = wahl;
    }

    // 5. glide, 6. tuning
    const double glide = artik ? (14.0 * sn * vf + double(art.glide)) / 100.0 : 26.0 * sn * std::pow(vf, 1.6) / 100.0;
    // The record in satz keeps the tuning without the glide; only psModen, used for the first set
    // of modes, includes it.
    ps.tune += w;
    PS psModen = ps;
    psModen.tune += glide;
    // 7. model
    const bool gitarre = artik || (rund(ps.body) == 0 && sn > 0.01);

    // 8. stealing into a tail slot
    Stimme& s = st[v];
    // A voice whose counter still stands at the 0 set by its start is replaced without a tail.
    if (s.aktiv > 0 && s.einZaehler > 0) {
        int t = -1;
        for (int k = kLive; k < kStimmen; ++k)
            if (st[k].aktiv <= 0) {
                t = k;
                break;
            }
        if (t < 0) {
            // With all tail slots busy, the one furthest into its fade-out is given up.
            t = kLive;
            for (int k = kLive + 1; k < kStimmen; ++k)
                if (st[k].ausZaehler > st[t].ausZaehler) t = k;
        }
        st[t] = s;
        st[t].gehalten = false;
        st[t].ausZaehler = 0;
        st[t].impuls = 0;
        st[t].gate = 0;
    }
    // 9. clearing
    leereStimme(s, false);

    // 10. modes
    const double pan = artik ? double(art.pan) : 0.0;
    const bool chuck = artik && art.chuck, palm = artik && art.palmMute;
    if (gitarre) moden.slotGitarre(psModen, tonhoehe, vel, eco, s.block, pan, chuck, palm);
    else moden.slot(psModen, tonhoehe, vel, eco, s.block);
    ableiten(s);

    // 11. note record
    satz[v] = NotenSatz{ps, vel, eco, pan, chuck, palm, 0.0, 0.0};

    // 12. voice start
    const int ex = rund(ps.exc);
    s.gate = (ex == 2 || ex == 3) ? 1 : 0;
    kopfUebernehmen(s);
    if (artik) s.bedAmp = 0;
    s.aktiv = 1;
    s.halt = 4800;
    // art is a whole number kept as floating point, so the ranges test for 2 here and for 3 or
    // more at treiber.
    s.bedHuelle = (s.art > 1.5 && s.art < 2.5) ? 0 : 1;
    s.impuls = 1;
    s.treiber = s.art > 2.5 ? 1 : 0;
    s.einZaehler = 0;
    s.einLaenge = artik ? 20 : 48;
    s.ausZaehler = -1;
    s.tonhoehe = tonhoehe;
    s.saite = artik ? art.saite : -1;
    s.gehalten = true;
    s.stempel = ++stempelZaehler;
    s.gateFolgt = ex >= 2;
    s.gitarre = gitarre;
    s.glide = glide;

    // 13. release damping
    if (artik) {
        // A given damping of 0.6 with Damp at 0.4 makes 0.6 + 0.14 = 0.74; without one, Damp and
        // the link's tightness simply add.
        s.daempfung = klemme(art.daempfung >= 0 ? art.daempfung + 0.35 * d : d + (verbunden ? linkTight : 0.0f),
                             0.0, 1.0);
    } else if (d > 0.00001 || sn > 0.00001) {
        s.daempfung = klemme(d + (verbunden ? linkTight : 0.0f), 0.0, 1.0);
    } else {
        // With Damp and Snap both at 0 the link's tightness isn't applied either.
        s.daempfung = 0;
    }

    // 14. pick burst
    if (artik) {
        s.burstAmp = 1;
        s.burstDecay = chuck ? 0.99351073017944 : (palm ? 0.9896373989149966 : 0.9852292218149133);
        // Full strength passes the whole burst gain, the lowest about 0.405 of it: 0.2 becomes 0.2
        // or 0.081.
        s.burstGain = (0.6 * vf + 0.4) * double(art.burstGain);
    } else if (gitarre && (ex == 0 || ex == 1)) {
        s.burstAmp = 1;
        s.burstDecay = 0.9852292218149133;
        s.burstGain = (0.6 * vf + 0.4) * 0.18 * sn;
    }
}

// Sets only the target and a flag; the current bend isn't changed here. Released voices that still
// sound follow too, tail slots don't.
void Brontal::bendLaufend(int taste, double halbtoene)
{
    if (!(halbtoene == halbtoene)) return;
    halbtoene = klemme(halbtoene, -96.0, 96.0);
    for (int v = 0; v < kLive; ++v)
        if (st[v].aktiv > 0 && st[v].tonhoehe == taste) {
            satz[v].bendZiel = halbtoene;
            bendAnstehend = true;
        }
}

void Brontal::setzeRaskelLink(bool an, int kab, float dr, float tight, bool geaendert)
{
    verbunden = an;
    linkKabinett = kab;
    linkDrive = dr;
    linkTight = tight;
    if (!geaendert) return;
    // The player damps all strings.
    for (int v = 0; v < kLive; ++v) {
        Stimme& s = st[v];
        if (s.aktiv <= 0) continue;
        s.gehalten = false;
        s.gate = 0;
        // Damping is only ever raised: 0.4 becomes 0.92, while 0.95 stays.
        s.daempfung = std::max(s.daempfung, 0.92);
    }
}

// noteAn calls the source while rechne applies events, so the context must stay valid as long as
// the source is set. A null source makes notes play without articulation.
void Brontal::setzeArtikulationsQuelle(Quelle q, void* kontext)
{
    quelle = q;
    quellKontext = kontext;
}

} // namespace brontal

std::unique_ptr<BrontalInstrument> macheBrontalInstrument() { return std::make_unique<brontal::Brontal>(); }
std::unique_ptr<BrontalInstrument> macheBrontal() { return macheBrontalInstrument(); }

} // namespace qivtarn

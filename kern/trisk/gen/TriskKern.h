// The Trisk per-sample kernel: eight voices, each a chain of 64 masses on
// springs (a closed ring or a string between walls) struck at note start and
// stepped 2000 times a second; the chain's shape is read as a band-limited
// wavetable at the note's pitch. One stereo frame per tick at 48000 Hz.
#pragma once

#include <cstdint>

namespace qivtarn::trgen {

constexpr int kStimmen = 8;
constexpr int kMassen = 64;
constexpr int kSlots = 256;
constexpr int kGesteWerte = 3 * kSlots;
constexpr int kAnzeige = 128;
constexpr int kHaelfte = 248;
constexpr int kBlock = 24; // samples per control step

// Inputs written by the engine before each block.
enum Eingang : int {
    SPEED = 0, FLOW, DAMP, TONE, TILT, PATH, POS, WIDTH, DRIVE, KEEP, ATT, REL, SPREAD, VOL, WHEEL,
    PULLON, PULLPOS, PULLAMT, KEY, NUDGE, STRIKE, PZIEL, PRATE, PMENGE, PDECAY, GLEN, GAMT, GREC,
    PLAYING, TEMPO, TAKT, GANZ,
    ANZAHL_EINGAENGE
};

// The eight floats of a voice block.
enum BlockFeld : int { B_PITCH = 0, B_VEL, B_GATE, B_SERIAL, B_BEND, B_DRUCK, B_MASKE, B_OFFSET };

// Per-voice state fields.
enum StimmFeld : int {
    S_KLINGT = 0, S_PHASE, S_ENV, S_PITCH, S_VEL, S_SERIAL, S_SCHLAG, S_MITTE, S_BREITE, S_GAIN,
    S_REFE, S_KEEP, S_RAUSCH, S_HAELFTE, S_GATE, S_ERST, S_PFAD, S_NACH, S_SSERIAL, S_X1, S_U1,
    S_X2, S_U2, S_OFFSET,
    S_ANZAHL
};

struct Kern {
    // ---- written by the engine
    float block[kStimmen][8]{};
    float geste[kGesteWerte]{};
    float anzeige[kAnzeige]{};
    uint64_t rausch = 0x9E3779B97F4A7C15ull;
    double ein[ANZAHL_EINGAENGE]{};

    // ---- shared state
    double init = 0, posBlock = 0, anzeigeStimme = 0, ring = 0, links = 65;
    double omega = 0, zentrier = 0, substeps = 1, hSub = 1, daempf = 1, tonK = 0;
    double rauschK = 0, zugK = 0, attK = 0, relK = 0, fadeK = 1, erholK = 1;
    double wp = 0, pKopp = 0, pDaempf = 1, pTiefe = 0, pZiel = 0;
    double vorBruch = 0, schlagZahl = 0, letzterGanzer = -1, freiPos = 0;
    double zugStaerke = 0, zugPos = 0.5, zugMenge = 0, klingende = 0;
    double filt[4]{}; // left x, left y, right x, right y
    double gesteGeschrieben = 0; // counts gesture slots written by recording

    double st[kStimmen][S_ANZAHL]{};
    double X[kStimmen][kMassen]{};
    double V[kStimmen][kMassen]{};
    double k[kStimmen + 1][kMassen + 1]{};
    double f[kMassen]{}, S[kMassen]{}, P[kMassen]{};
    double tab[kStimmen][2 * kHaelfte]{};
    double G[kStimmen][16]{};
    double C[256]{};

    // ---- derived once or cached, to keep the hot loops short
    double basisS[16][kMassen]{};  // string: cos(π h (2m + 1)/128)
    double basisC[16][kMassen]{};  // ring: cos(2π h m/64)
    double basisSn[16][kMassen]{}; // ring: sin(2π h m/64)
    double velGain[kStimmen]{};    // 0.25 + 0.75 velocity^1.5
    double fCache[kStimmen][5]{};  // bend, pitch, offset, path -> frequency
    double lamCache[kStimmen]{};   // mip level for that frequency
    double panSpread = -1, panG[2][2]{}; // spread they were made for; [odd][left, right]
    // speed, flow, tilt and ring flag the voice's reference energy was measured with
    double refBei[kStimmen][4]{};
    // At rest: the chain and its display were cleared; the inputs and pull
    // position the block coefficients were last worked out from.
    bool ruhtSchon = false, werteGueltig = false;
    double werteBei[ANZAHL_EINGAENGE]{};
    double zugBei = 0;

    // Start values of everything but the gesture and the engine's inputs.
    void zuruecksetzen();
    void tick(double bruch, double* aus);

    // Sleeping: true when nothing sounds, no chain moves and nothing can
    // start one without an input change; `ruhe(n)` then advances only the
    // clocks, the gesture loop and the display, and the output is silence.
    bool kannRuhen() const;
    void ruhe(double bruch); // one silent tick
    void ruhe(int n, const double* brueche); // n silent ticks at these beat fractions

private:
    void blockStart(double bruch);
    void blockStartRuhend(double bruch);
    void blockWerte();
    void blockFormen();
    void gesteLesen(double bruch);
    void notenStart(int v);
    void steuerSchritt(int v);
    void pendelSchritt(int v);
    void tabelleBauen(int v);
    double stimmeAudio(int v, double& l, double& r);
    void schlagen(int v, double gain);
    double referenz(int v, const double* kr, double c, double h) const;
    void merkeReferenz(int v)
    {
        refBei[v][0] = ein[SPEED];
        refBei[v][1] = ein[FLOW];
        refBei[v][2] = ein[TILT];
        refBei[v][3] = ring;
    }
    bool referenzPasst(int v) const
    {
        return refBei[v][0] == ein[SPEED] && refBei[v][1] == ein[FLOW] && refBei[v][2] == ein[TILT] &&
               refBei[v][3] == ring;
    }
    double energie(int v, const double* kr, double c, double h) const;
    void takt(double bruch);
    void stimmBuchhaltung(int v);
    double rauschZug();
};

// Per-block coefficients of the chain for a speed, flow and tilt: the link
// row, ω, the centring stiffness and the substep count (all per control step).
struct Kette {
    double omega, c, n, h;
};
Kette ketteRechnen(double speed, double flow, double tilt, bool ring, double* krow);

// The output's soft clip: unchanged up to 0.9, then bending toward 1.0.
double weichKappe(double y);

} // namespace qivtarn::trgen

// One section of a Maestrel song and the timing rules that lay a song of
// sections on the host timeline. No JUCE: the rules are plain functions.
#pragma once

#include <cstdint>

namespace qivvst {

constexpr int kMaxAbschnitte = 64;
// Musical positions are compared with this tolerance (quarter notes).
constexpr double kBeatToleranz = 1e-9;

struct Abschn {
    int32_t startTakt = 1; // 1-based bar
    int32_t grundton = 0;  // pitch class, 0 = C
    int32_t skala = 0;     // scale table index
    int32_t stufe = 0;     // degree in scale steps from the root
    int32_t akkordTyp = 1; // 0 none, 1 triad, 2 seventh
    int32_t quelle = -1;   // song section an effective entry stems from
    uint8_t tnFlag = 0;    // carries a Tonnetz triad
    int32_t tnOverride = 0;
    int32_t tnStufen[3] = { 0, 0, 0 };
    int32_t diaZeile = -1; // diamond point of a generated entry, -1 none
    int32_t diaSpalte = 0;
    int32_t diaAchse = 0;
};

// Clamps the page-editable fields into their ranges.
void begrenze(Abschn& a);

// Start of a section in quarter notes.
inline double startBeat(const Abschn& a, double beatsProTakt)
{
    return (a.startTakt - 1) * beatsProTakt;
}

// Index of the last entry starting at or before x, -1 when none does.
int abschnittBei(const Abschn* liste, int anzahl, double beatsProTakt, double x);

// Numerator × 4 / denominator; a denominator below 2 counts as 1.
double beatsProTaktVon(int zaehler, int nenner);

// The Maestrel's own loop over bars start..end (inclusive).
struct LoopBereich {
    bool aktiv = false;
    double start = 0.0;
    double laenge = 0.0;
};
LoopBereich loopBereich(bool loopAn, int startTakt, int endTakt, double beatsProTakt);
// Host position folded into the loop once it has reached the loop start.
double songPosition(const LoopBereich& loop, double hostPos);

// Scale Override that waits for the next bar line while the transport plays.
struct OverrideZeit {
    int wirksam = 0;         // effective override (0 = song's scales)
    int wartend = -1;        // pending override, -1 = none
    double wechselBeat = 0;  // host beat of the pending switch
    // Decides the effective override at the block start; reset as defined by
    // the caller (stopped, just started, jumped back, reset requested).
    void entscheide(int gewuenscht, bool reset, double pos, double beatsProTakt);
};

} // namespace qivvst

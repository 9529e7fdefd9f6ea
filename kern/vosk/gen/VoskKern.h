// Vosk's per-sample kernel: a segment sequencer over the syllable buffer,
// four voice sources with optional detuned partners, and a cascade/parallel
// formant synthesiser in two eras: "1980" (impulse source at 10 kHz,
// coefficients every millisecond, interpolated up to 48 kHz) and "NOW" (flow
// pulse at 48 kHz, three extra cascade formants, coefficients every 16
// samples). One frame per tick.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::vsgen {

constexpr int kStimmen = 4;
constexpr int kWerte = 26;     // synthesis values of a frame
constexpr int kPufferFloats = 16384;
constexpr int kAusgaben = 7;

// Kernel inputs taken from the engine's rows 0 to 15.
enum Param : int {
    ERA = 0, SIZE, VOICING, BREATH, TILT, OQ, VIBRATE, VIBDEPTH, VIBDELAY, JITTER, SHIMMER, GLIDE, SPEED, ENS,
    RELEASE, GAIN, kParam
};

struct Resonator {
    double a = 0, b = 0, c = 0, z1 = 0, z2 = 0;
};

struct Kern {
    // --- inputs written by the engine
    const float* puffer = nullptr;
    uint64_t zufall = 0x9E3779B97F4A7C15ull;
    double zuege = 0;
    double p[kParam] = {1, 1, 100, 0, 0, 0.5, 5.5, 0, 300, 0, 0, 40, 1, 0, 120, 0};
    double silbe = 0, ausloeser = 0, gate = 0, reset = 0;
    double freq[kStimmen]{}, gateAmp[kStimmen]{}, noteAn[kStimmen]{};
    double init = 0;

    // --- state
    double proben = 0;
    double gesehenAusloeser = 0, gesehenReset = 0, gesehenNote[kStimmen]{};
    // sequencer: phase 0 idle, 1 onset, 2 nucleus, 3 coda, 4 release
    int32_t phase = 0, segment = 0, silbeInUse = 0, nOnset = 0, nKoda = 0;
    double rest = 0, kernProben = 0;
    double kf = 0.01, ka = 0.01;
    double vibPhase = 0;
    double cur[kWerte]{}, ziel[kWerte]{}, snap[kWerte]{};
    struct Stimme {
        double sf = 0, pegel = 0, ph = 0, vib = 0, seitNote = 0, jit = 0, shim = 0;
        double pph = 0, pjit = 0, pshim = 0;
    } st[kStimmen];
    // source, noise and rate
    double aufgeschoben = 0, gekippt = 0, rausch = 0, vorSumme = 0;
    double phase10k = 0;
    int32_t sub = 0, zaehler16 = 0;
    bool ersteErneuerung = true;
    double neu = 0, alt = 0;
    // amplitudes and coefficients of the last renewal
    double aStimm = 0, aQuasi = 0, aHauch = 0, aFrik = 0;
    double aP[8]{}; // A1, A2, A3, A4, A5, A6, AB, AN
    double kipp = 1;
    double blende[8]{}; // fades of R1..R8
    Resonator rgp, rgz, rgs, rnp, rnz, r[8], rp[6], rnpp;
    // output low-pass (1980)
    double lp1[4]{}, lp2[4]{};

    void tick(double* out);
    // Sleeping (see GenKern.h): true when nothing sounds or can start and the
    // network's memory is below the sleep threshold; ruhe(n) clears it and
    // advances n samples of everything else.
    bool kannRuhen() const;
    void ruhe(int n);
    // out[2..6] from the current state.
    void anzeige(double* out) const;

private:
    double lies(int i) const { return (puffer != nullptr && i >= 0 && i < kPufferFloats) ? double(puffer[i]) : 0.0; }
    double zug();
    void ladeSegment(int k);
    void freigabe();
    void erneuere(bool jetzt);
    double netz(bool jetzt);
    double rauschSchritt(bool jetzt);
    void steuerung();
    void rate(bool schlafend);
    void leereNetz();
};

} // namespace qivtarn::vsgen

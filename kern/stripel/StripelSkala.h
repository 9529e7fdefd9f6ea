// Band and carrier frequencies of the Stripel vocoder from a scale: every band
// and the carrier snapped to the nearest note of the scale over 17 periods.
#pragma once

namespace qivtarn::stripel {

struct SkalaEingang {
    bool skalenModus = false; // bands snap to the scale
    bool folgt = false;       // following an outside key: the carrier snaps in Fixed mode too
    double traeger = 110;     // Hz
    double shiftHalbtoene = 0;
    double stufeVersatz = 0;  // "sstep"
    const double* stufen = nullptr; // cents, steps[0] == 0
    int anzahl = 0;
    double periode = 1200;
    double grundNote = 48; // MIDI note of the root
    double stimmung = 0;   // cents
};

struct SkalaTabelle {
    double analyse[10];
    double syntheseBasis[10];
    double syntheseAnzeige[10];
    double traeger;
    double shift; // octaves
    double terz, quinte, septime;
    int kandidaten;
};

void berechneTabelle(const SkalaEingang& e, SkalaTabelle& t);

} // namespace qivtarn::stripel

// Small helpers of the Drubb tests: the kernel's initial inputs, notes,
// rendering, and a zero-crossing period measure.
#pragma once

#include "DrubbInstrument.h"
#include "gen/DrubbKern.h"

#include <cmath>
#include <memory>
#include <vector>

namespace drubbtest {

using qivtarn::DrubbInstrument;

// Writes one value for each table row, so v needs room for kAnzahlParam doubles.
inline void vorgaben(double* v)
{
    for (int i = 0; i < qivtarn::drubb::kAnzahlParam; ++i) {
        const auto& z = qivtarn::drubb::kZeilen[i];
        // A percent row holds its start in percent while the kernel takes a fraction: 50 becomes
        // 0.5.
        v[i] = z.prozent ? double(z.kopf.start) * 0.01 : double(z.kopf.start);
    }
}

inline std::unique_ptr<qivtarn::drubbgen::Kern> neuerKern()
{
    auto k = std::make_unique<qivtarn::drubbgen::Kern>();
    double v[qivtarn::drubb::kAnzahlParam];
    vorgaben(v);
    k->anfang(v);
    return k;
}

// basis owns the instrument and e refers into it, so basis must stay declared first. The cast
// throws std::bad_cast if the factory builds another type.
struct Engine {
    std::unique_ptr<qivtarn::Instrument> basis = qivtarn::macheDrubb();
    DrubbInstrument& e = dynamic_cast<DrubbInstrument&>(*basis);
    DrubbInstrument* operator->() { return &e; }
    void setze(const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }
};

inline qivtarn::Note an(int hoehe, int staerke = 100, int kanal = 0, float bend = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(hoehe);
    n.staerke = uint8_t(staerke);
    n.kanal = uint8_t(kanal);
    n.wert = bend;
    return n;
}

inline qivtarn::Note aus(int hoehe)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(hoehe);
    return n;
}

struct Stereo {
    std::vector<float> l, r;
    void anhaengen(const float* a, const float* b, int n)
    {
        l.insert(l.end(), a, a + n);
        r.insert(r.end(), b, b + n);
    }
};

// Renders n samples in blocks of 256 and appends them.
inline void rendere(DrubbInstrument& e, Stereo& s, int n)
{
    // The last block may be shorter: n = 600 gives 256, 256 and 88.
    float L[256], R[256];
    while (n > 0) {
        const int m = n < 256 ? n : 256;
        e.rechne(L, R, m);
        s.anhaengen(L, R, m);
        n -= m;
    }
}

// Covers the half-open range [von, bis), which must not be empty, since its length is the divisor.
inline double rms(const std::vector<float>& x, size_t von, size_t bis)
{
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(bis - von));
}

// Mean period in samples from the rising zero crossings in [von, bis),
// interpolated linearly; 0 when fewer than two.
template <class T>
double periode(const std::vector<T>& x, size_t von, size_t bis)
{
    // Crossing times are never negative, so -1 can mark that none was found yet.
    double erste = -1, letzte = -1;
    int anzahl = 0;
    for (size_t i = von + 1; i < bis; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // The condition makes the divisor positive. With -1 at sample 9 and 3 at sample 10 the
            // crossing lies at 9.25.
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (erste < 0) erste = t;
            letzte = t;
            ++anzahl;
        }
    }
    // Three crossings bound two periods: 10, 110 and 210 give 200 / 2 = 100.
    return anzahl < 2 ? 0 : (letzte - erste) / (anzahl - 1);
}

} // namespace drubbtest

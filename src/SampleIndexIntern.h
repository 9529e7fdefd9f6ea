// Pieces of the sample index that only its own sources, tests and fuzz targets
// use: the small JSON reader that the meta and stat readers share, and the word
// test of paths.
#pragma once

#include "SampleIndex.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qivvst::ohr {

// Reads JSON bytes once, never past their end. The data must be followed by a NUL
// byte (as a std::string's is), so that the C library's number conversions stop
// in time.
class JsonLeser {
public:
    enum class Text { Gut, Ende, Fehler };

    explicit JsonLeser(const std::string& daten)
        : p(daten.c_str()), ende(daten.c_str() + daten.size()) {}

    bool amEnde() const { return p >= ende; }
    char sieh() const { return *p; } // only when !amEnde()
    void weiter() { ++p; }
    bool nimm(char c)
    {
        if (p < ende && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    void leer();
    void leerUndKommas();

    // At a double quote: decodes the string and appends its bytes to aus. Ende when
    // the data stops inside it, Fehler for a bad \u digit or no opening quote.
    Text text(std::string& aus);
    // After whitespace, a number by the C library; false (nothing consumed) when
    // none starts here.
    bool zahl(double& wert);
    bool ganz(int64_t& wert);
    // Skips one value; false when the data ends inside a string or a bracket.
    bool ueberspringe();

private:
    const char* p;
    const char* ende;
};

// True when one of the words occurs in the path (ASCII letters compared in lower
// case) with a separator or the start before it and a separator, a digit or the
// end after it. Separators: space - . / _
bool wortTreffer(const std::string& pfad, const std::vector<std::string>& woerter);
bool wortTreffer(const char* pfad, size_t laenge, const std::vector<std::string>& woerter);

// The scoring context of one query: the target's pitch classes and the templates
// built for it, per register band.
class Rechner {
public:
    // Fine template: three copies of 240 bins of 5 cents; coarse: three copies of
    // 24 bins of 50 cents, so that shifted reads need no modulo.
    struct Schab {
        float fein[720];
        float grob[72];
    };

    Rechner(const Index& index, const Ziel* ziel, double tempo, const Regler& regler);

    const Index& index;
    const Ziel* ziel;
    double tempo;
    Regler regler;
    bool gelockert = false;
    std::vector<double> zielTonklassen;
    std::unordered_map<int64_t, Schab> schablonen;

    std::vector<Treffer> schlag(const std::vector<int32_t>& kandidaten) const;
    std::vector<Treffer> tonal(int rolle, const std::vector<int32_t>& kandidaten);
    bool direkt(int i, bool nurGrundton, double grenze, Treffer& treffer) const;
    bool passtTon(int i, double verschiebung) const;
    double nameBonus(int i, double verschiebung) const;
    const Schab& schablone(int i);
    void baue(Schab& s, double lage) const;
    double tempoStrafe(int i) const;
    bool zielGueltig() const;
};

// Record fields as the queries use them: a non-finite float counts as the field's
// value for "none".
float f0Von(const uint8_t* satz);
float lageVon(const uint8_t* satz);
float stabVon(const uint8_t* satz);
float tempoVon(const uint8_t* satz);
float spitzeVon(const uint8_t* satz);

// A regular file: a pipe or device under an index name would block the reader.
bool regulaereDatei(const juce::File& f);

} // namespace qivvst::ohr

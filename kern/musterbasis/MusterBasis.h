// Pieces every pattern generator engine uses, whatever its family: the output
// event form, parameter storing, number texts that ignore the locale, and the
// family A presets built from raw rows.
#pragma once

#include "QivTarn.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace muster {

// One outgoing event, the same 16 bytes as a kernel's MIDI record, so an
// adapter copies it unchanged.
struct Ereignis {
    int32_t status;
    int32_t daten1;
    int32_t daten2;
    int32_t versatz; // sample offset into the block
};

inline constexpr int kQueue = 2048;
inline constexpr int kSlots = 16;
inline constexpr int kDrumSlots = 5;

// Half away from zero: 2.5 gives 3, -2.5 gives -3.
inline double runde(double v) { return std::round(v); }
inline int rundeInt(double v) { return int(std::lround(v)); }

// Bit i set: parameter i is a whole number.
inline bool ganzNachMaske(uint64_t maske, int i) { return i >= 0 && i < 64 && ((maske >> i) & 1u) != 0; }

// Row i of a table, the index clamped into range.
inline const qivtarn::ParamInfo& zeileGeklemmt(const qivtarn::ParamInfo* info, int anzahl, int i)
{
    return info[i < 0 ? 0 : i >= anzahl ? anzahl - 1 : i];
}

// Linear search by exact id; -1 when no row has it.
int paramIndex(const qivtarn::ParamInfo* info, int anzahl, const char* id);

// Family A: ignores a bad index or a value that is not finite, clamps, rounds
// whole-number parameters half away from zero.
void setzeParamA(std::atomic<float>* werte, const qivtarn::ParamInfo* info, int anzahl, uint64_t ganz, int i,
                 float v);
// Family B: ignores a bad index or a value that is not finite, clamps, keeps
// the value unrounded.
void setzeParamB(float* werte, const qivtarn::ParamInfo* info, int anzahl, int i, float v);

// ---- texts with a dot as the decimal separator, whatever the locale ----

// Appends to a text; used on the editor's thread only.
class Schreiber {
public:
    Schreiber& text(std::string_view s)
    {
        aus.append(s.data(), s.size());
        return *this;
    }
    Schreiber& ganz(long long v);
    Schreiber& vorzeichenlos(unsigned long long v);
    // Fixed decimals; a value that is not finite is written as 0.
    Schreiber& fest(double v, int nachkomma);
    const std::string& fertig() const { return aus; }

private:
    std::string aus;
};

// Reads one decimal integer at p: leading blanks, an optional sign, digits; it
// ends at the first character that is not a digit. False when no digit was
// read. Very long numbers saturate.
bool liesGanz(const char*& p, const char* ende, long long& v);
// Reads `anzahl` integers from the text in turn, each after the end of the
// one before, skipping one comma if there is one. False when one is missing.
bool liesGanze(std::string_view text, int anzahl, long long* aus);

// ---- family A presets ----

struct RohPaar {
    const char* id;
    double wert;
};

struct RohZeile {
    const char* name;
    const char* kategorie;
    const RohPaar* paare;
    int32_t anzahlPaare;
    const int32_t* linie;
    int32_t anzahlLinie;
};

struct PresetA {
    std::string name;
    std::string kategorie;
    std::vector<float> werte; // one per parameter
    int8_t linie[16];
};

// Every row from the parameter defaults, then its pairs (an unknown id is
// reported on the standard error stream as "<geraet>-Preset <name>:
// Parameter <id> fehlt" and skipped), then up to 16 line values.
std::vector<PresetA> baueA(const char* geraet, const RohZeile* roh, int anzahlRoh, const qivtarn::ParamInfo* info,
                           int anzahlParam);

// Row i of a built list, the nearest row for an index outside it.
inline const PresetA& presetBei(const std::vector<PresetA>& liste, int i)
{
    return liste[size_t(std::clamp(i, 0, int(liste.size()) - 1))];
}

} // namespace muster

/*
 * Stores parameters within their table ranges, turns numbers into text and back without the
 * locale, and expands raw preset rows into full presets. The readers advance a shared position, so
 * liesGanze can call liesGanz again and again along one text. Preset building looks up each pair
 * by id in the same table that gives the defaults.
 */
#include "MusterBasis.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace muster {

int paramIndex(const qivtarn::ParamInfo* info, int anzahl, const char* id)
{
    if (id == nullptr) return -1;
    // Rows without an id are skipped; if two rows share an id, the first one wins.
    for (int i = 0; i < anzahl; ++i)
        if (info[i].id != nullptr && std::strcmp(info[i].id, id) == 0) return i;
    return -1;
}

void setzeParamA(std::atomic<float>* werte, const qivtarn::ParamInfo* info, int anzahl, uint64_t ganz, int i,
                 float v)
{
    // The finite test must come before the clamp, because NaN fails both of its comparisons and
    // would be stored.
    if (i < 0 || i >= anzahl || !std::isfinite(v)) return;
    v = std::clamp(v, info[i].min, info[i].max);
    if (ganzNachMaske(ganz, i)) v = std::round(v);
    werte[i].store(v, std::memory_order_relaxed);
}

void setzeParamB(float* werte, const qivtarn::ParamInfo* info, int anzahl, int i, float v)
{
    if (i < 0 || i >= anzahl || !std::isfinite(v)) return;
    werte[i] = std::clamp(v, info[i].min, info[i].max);
}

Schreiber& Schreiber::ganz(long long v)
{
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    aus.append(b, r.ptr);
    return *this;
}

Schreiber& Schreiber::vorzeichenlos(unsigned long long v)
{
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    aus.append(b, r.ptr);
    return *this;
}

Schreiber& Schreiber::fest(double v, int nachkomma)
{
    if (!std::isfinite(v)) v = 0.0;
    // The largest double has 309 digits before the point, so 400 characters suffice for usual
    // decimals; if they don't, "0" is written instead.
    char b[400];
    const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, nachkomma);
    if (r.ec == std::errc()) aus.append(b, r.ptr);
    else aus.append("0");
    return *this;
}

bool liesGanz(const char*& p, const char* ende, long long& v)
{
    const char* q = p;
    while (q < ende && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\f' || *q == '\v')) ++q;
    bool minus = false;
    if (q < ende && (*q == '+' || *q == '-')) minus = *q++ == '-';
    const char* ziffern = q;
    long long w = 0;
    constexpr long long grenze = std::numeric_limits<long long>::max() / 16;
    while (q < ende && *q >= '0' && *q <= '9') {
        // Past a sixteenth of the long long maximum, further digits are read but no longer added,
        // so the multiplication by ten can't overflow and p still ends behind the whole number.
        if (w < grenze) w = w * 10 + (*q - '0');
        ++q;
    }
    // p has not moved yet, so a failed read leaves the caller's position where it was.
    if (q == ziffern) return false;
    v = minus ? -w : w;
    p = q;
    return true;
}

bool liesGanze(std::string_view text, int anzahl, long long* aus)
{
    const char* p = text.data();
    const char* ende = p + text.size();
    for (int i = 0; i < anzahl; ++i) {
        // The comma must follow the number directly: "1, 2" reads as 1 and 2, but "1 ,2" fails at
        // the comma. Entries read before a failure stay in aus.
        if (i > 0 && p < ende && *p == ',') ++p;
        if (!liesGanz(p, ende, aus[i])) return false;
    }
    return true;
}

std::vector<PresetA> baueA(const char* geraet, const RohZeile* roh, int anzahlRoh, const qivtarn::ParamInfo* info,
                           int anzahlParam)
{
    std::vector<PresetA> aus;
    aus.reserve(size_t(std::max(anzahlRoh, 0)));
    for (int r = 0; r < anzahlRoh; ++r) {
        const RohZeile& z = roh[r];
        PresetA p;
        p.name = z.name != nullptr ? z.name : "";
        p.kategorie = z.kategorie != nullptr ? z.kategorie : "";
        p.werte.resize(size_t(anzahlParam));
        for (int i = 0; i < anzahlParam; ++i) p.werte[size_t(i)] = info[i].start;
        for (int k = 0; k < z.anzahlPaare; ++k) {
            const int i = paramIndex(info, anzahlParam, z.paare[k].id);
            if (i < 0) {
                std::fprintf(stderr, "%s-Preset %s: Parameter %s fehlt\n", geraet, p.name.c_str(),
                             z.paare[k].id != nullptr ? z.paare[k].id : "");
                continue;
            }
            // Stored without a clamp or rounding; a later pair with the same id overwrites this
            // one.
            p.werte[size_t(i)] = float(z.paare[k].wert);
        }
        for (int k = 0; k < 16; ++k) p.linie[k] = k < z.anzahlLinie ? int8_t(z.linie[k]) : int8_t(0);
        aus.push_back(std::move(p));
    }
    return aus;
}

} // namespace muster

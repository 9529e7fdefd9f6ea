/*
 * Sorts the rows of a value vector into seven groups and changes whole vectors by group, either by
 * random moves or by blending two captures. Both operations pass over the bus row, rows without an
 * id and locked groups. For a blend, ziehe first draws a side for each group and mische then uses
 * those sides for the rows that can't interpolate. The caller holds the seed: mutiere advances it,
 * ziehe leaves it alone.
 */
#include "Mischung.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

constexpr int kBusZeile = 14;
// Offsets within a system block: 128 rows, read as 16 routes of 8.
constexpr int kRoutenAnfang = 239;
constexpr int kRoutenEnde = 366;

bool gesperrt(int i, const bool (&sperren)[kGruppenZahl])
{
    return sperren[gruppeVon(i)];
}

} // namespace

int gruppeVon(int index)
{
    if (index < kSystemA) {
        if (index == kBusZeile) return 2;
        return index >= 17 ? 5 : 6;
    }
    // The modulo folds both systems onto the same offsets. Offsets outside the ranges below, such
    // as 0 or 28, fall to group 0.
    const int r = (index - kSystemA) % kSystemGroesse;
    if (r == 1 || (r >= 30 && r <= 66)) return 1;
    if (r >= 20 && r <= 27) return 2;
    if (r >= 67 && r <= 75) return 4;
    if (r >= 76 && r <= 84) return 5;
    if (r >= 85 && r <= 382) return 3;
    return 0;
}

void mutiere(Werte& werte, const bool (&sperren)[kGruppenZahl], uint32_t& saat, float menge)
{
    const auto& s = specs();
    const double a = menge;
    // Xorshift maps zero to itself, so the lowest bit is forced on.
    uint32_t x = saat | 1u;
    for (int i = 0; i < kParamAnzahl; ++i) {
        const Spec& r = s[(size_t)i];
        if (i == kBusZeile || r.id.empty() || gesperrt(i, sperren)) continue;
        if (!r.choices.empty()) {
            x = xorshift(x);
            // At amount 0.5 a choice row moves about 11 times in 100.
            if (einheit(x) > a * 0.22) continue;
        }
        x = xorshift(x);
        const double p = a * (2.0 * einheit(x) - 1.0);
        const double v = werte[(size_t)i];
        double neu;
        // Log rows move by a ratio: from 20 to 20000, p = 1/3 multiplies by 10. A linear row from
        // 0 to 10 would gain 3.33.
        if (r.log && v > 0.0 && r.min > 0.0f) neu = v * std::pow((double)r.max / r.min, p);
        else neu = v + p * ((double)r.max - r.min);
        werte[(size_t)i] = (float)std::clamp(neu, (double)r.min, (double)r.max);
    }
    saat = xorshift(x);
}

// The draws depend on the seed alone, so as t rises a group changes to Y once and stays: a draw of
// 0.4 gives Y for t above 0.4.
void ziehe(uint32_t saat, float t, bool (&ausY)[kGruppenZahl])
{
    uint32_t x = saat | 1u;
    for (int g = 0; g < kGruppenZahl; ++g) {
        x = xorshift(x);
        ausY[g] = einheit(x) < t;
    }
}

void mische(Werte& cur, const Werte& x, const Werte& y, float t, const bool (&ausY)[kGruppenZahl],
            const bool (&sperren)[kGruppenZahl])
{
    const auto& s = specs();
    t = std::clamp(t, 0.0f, 1.0f);
    // Rows whose meaning depends on another row of their system switch as a
    // whole when the captures disagree on that row.
    bool andereQuelle[2], andereBewegung[2];
    for (int sys = 0; sys < 2; ++sys) {
        const int b = kSystemA + kSystemGroesse * sys;
        andereQuelle[sys] = x[(size_t)b + 1] != y[(size_t)b + 1];
        andereBewegung[sys] = x[(size_t)b] != y[(size_t)b];
    }
    for (int i = 0; i < kParamAnzahl; ++i) {
        const Spec& r = s[(size_t)i];
        if (i == kBusZeile || r.id.empty() || gesperrt(i, sperren)) continue;
        const size_t k = (size_t)i;
        // The ends copy exactly, without rounding from the logarithms and whatever ausY says.
        if (t == 0.0f) {
            cur[k] = x[k];
            continue;
        }
        if (t == 1.0f) {
            cur[k] = y[k];
            continue;
        }
        const int g = gruppeVon(i);
        bool schalten = r.step > 0.0f;
        if (!schalten && i >= kSystemA && i < kMakros) {
            const int sys = i >= kSystemB ? 1 : 0;
            const int rel = i - kSystemA - kSystemGroesse * sys;
            const size_t b = (size_t)(kSystemA + kSystemGroesse * sys);
            if ((g == 1 || g == 4) && andereQuelle[sys]) schalten = true;
            else if (g == 0 && andereBewegung[sys]) schalten = true;
            else if (rel >= kRoutenAnfang && rel <= kRoutenEnde) {
                // Finds the route's first row: offset 250 gives 239 + 11 / 8 * 8 = 247. If row 247
                // or 248 differs, all eight rows switch together.
                const size_t route = b + (size_t)(kRoutenAnfang + (rel - kRoutenAnfang) / 8 * 8);
                schalten = x[route] != y[route] || x[route + 1] != y[route + 1];
            }
        }
        if (schalten) {
            cur[k] = ausY[g] ? y[k] : x[k];
        } else if (r.log && x[k] > 0.0f && y[k] > 0.0f) {
            // Interpolates the ratio: halfway between 100 and 400 lies 200.
            const double lx = std::log((double)x[k]), ly = std::log((double)y[k]);
            cur[k] = (float)std::exp(lx + (ly - lx) * t);
        } else {
            cur[k] = x[k] + (y[k] - x[k]) * t;
        }
    }
}

} // namespace murv

#include "dev_tinctor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "ZahlText.h"

namespace qivvst {

namespace {

// Appends n values in `format`, joined by commas.
void reihe(std::string& t, const char* format, const float* w, int n, bool ganzzahlig)
{
    char z[32];
    for (int i = 0; i < n; ++i) {
        if (ganzzahlig) std::snprintf(z, sizeof z, "%s%d", i > 0 ? "," : "", int(w[i]));
        else qivtarn::formatC(z, sizeof z, format, i > 0 ? "," : "", double(w[i]));
        t += z;
    }
}

void reihe(std::string& t, const int* w, int n)
{
    char z[16];
    for (int i = 0; i < n; ++i) {
        std::snprintf(z, sizeof z, "%s%d", i > 0 ? "," : "", w[i]);
        t += z;
    }
}

} // namespace

K_tinctor::K_tinctor() : KernEffektT(tinctor::macheTinctor()) {}

// Follow on starts from the root's major scale until the bus sends a key;
// follow off forgets the bus chord and returns to C major.
void K_tinctor::setzeFolge(bool an, int grundton, int)
{
    if (an) {
        static const float kDur[7] = {200, 400, 500, 700, 900, 1100, 1200};
        engine->setzeTonart(60 + grundton, kDur, 7, 0.0);
        return;
    }
    engine->setzeTonart(60, nullptr, 0, 0.0);
    engine->setzeStufig(false);
    engine->setzeAkkord(nullptr, 0, 0);
}

std::string K_tinctor::zustand() const { return engine->zustand(); }

void K_tinctor::setzeZustand(const std::string& text) { engine->setzeZustand(text.c_str()); }

void K_tinctor::setzeTransport4(bool spielt, double tempo, double position, double schlaegeProTakt)
{
    engine->setzeSongzeit(spielt, tempo, position, schlaegeProTakt);
}

bool K_tinctor::ganz(int i) const
{
    switch (i) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 10: case 15: case 17: case 29:
    case 33: case 34: case 35: case 36: case 37: return true;
    default: return false;
    }
}

// The bus gives steps from 0 without the period; the engine wants rising
// steps above the root with the period last and the tuning as an offset.
void K_tinctor::setzeTonart(int grundton, const float* cents, int n, float per, double a4)
{
    if (cents == nullptr || n <= 0) return;
    const float p = per > 1.0f ? per : 1200.0f;
    float st[128];
    int m = 0;
    for (int k = 0; k < n && m < 127; ++k) {
        const float v = cents[k];
        if (k == 0 && !(std::fabs(v) >= 0.0001f)) continue;
        if (!(v > 0.0f && v < p - 0.5f)) continue;
        if (m > 0 && !(v > st[m - 1])) continue;
        st[m++] = v;
    }
    st[m++] = p;
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    engine->setzeTonart(grundton, st, m, versatz);
}

void K_tinctor::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) { engine->setzeAkkord(noten, anzahl, oktave); }

void K_tinctor::setzeBusAkkordStufig(bool stufig) { engine->setzeStufig(stufig); }

// Read without a lock while the audio thread renders: values of two
// consecutive blocks may mix.
std::string K_tinctor::anzeige() const
{
    float d[tinctor::kAnzeige] = {};
    engine->anzeigeDaten(d, tinctor::kAnzeige);
    float sc[128];
    float f0 = 0.0f, per = 1200.0f;
    const int n = engine->skalaAnzeige(sc, 128, f0, per);
    int lv[tinctor::kLaufSchritte], lb[tinctor::kLaufSchritte];
    engine->laufLesen(0, lv);
    engine->laufLesen(1, lb);

    std::string t;
    t.reserve(1536);
    char z[160];
    t += "{\"hz\":[";
    reihe(t, "%s%.2f", d, 8, false);
    t += "],\"g\":[";
    reihe(t, "%s%.3f", d + 8, 8, false);
    t += "],\"st\":[";
    reihe(t, nullptr, d + 16, 8, true);
    qivtarn::formatC(z, sizeof z, "],\"tr\":%.3f,\"wob\":%.3f,\"n\":%d,\"eng\":%d,\"snap\":%.3f,\"sc\":[", double(d[24]),
                  double(d[25]), int(d[26]), int(d[27]), double(d[28]));
    t += z;
    reihe(t, "%s%.2f", sc, n, false);
    qivtarn::formatC(z, sizeof z, "],\"f0\":%.3f,\"per\":%.2f,\"pos\":%d,\"bhz\":%.2f,\"lver\":%d,\"lv\":[", double(f0),
                  double(per), int(d[29]), double(d[30]), engine->laufRevision());
    t += z;
    reihe(t, lv, tinctor::kLaufSchritte);
    t += "],\"lb\":[";
    reihe(t, lb, tinctor::kLaufSchritte);
    t += "]}";
    return t;
}

// "vox" and "bass" take a whole lane of 16 numbers, each optionally followed
// by one comma; a lane with a number missing changes nothing.
void K_tinctor::extra(const std::string& key, const std::string& wert)
{
    int lauf = -1;
    if (key == "vox") lauf = 0;
    else if (key == "bass") lauf = 1;
    else return;
    int w[tinctor::kLaufSchritte];
    const char* p = wert.c_str();
    for (int& x : w) {
        char* ende = nullptr;
        const long v = std::strtol(p, &ende, 10);
        if (ende == p) return;
        x = int(v < -100000 ? -100000 : (v > 100000 ? 100000 : v));
        p = ende;
        if (*p == ',') ++p;
    }
    engine->setzeLauf(lauf, w);
}

std::unique_ptr<Kern> macheKern_tinctor() { return std::make_unique<K_tinctor>(); }

} // namespace qivvst

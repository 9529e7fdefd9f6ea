/*
 * Keeps the parameter values behind the generator and moves them between controls, presets, saved
 * text and the display. Each value is an atomic float that passes through ganzGeklemmt on a
 * change, so later code can treat it as a whole number inside its table range. Presets are
 * expanded once from sparse rows, while saved text goes back in through setzeParam. Changes that
 * alter the drawn pattern raise a generation counter, which the display JSON carries along.
 */
#include "Tessaro.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessaro {

// Row order must match the Param enum, because values are addressed by index and saved text stores
// them by position. The eight pull, lift and reg rows must stay contiguous, since voice v is read
// as pPull1 + v, pLift1 + v or pReg1 + v.
const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "tiling", "Tiling", 0, 99, 0, 1, "" },
    { "rate", "Rate", 0, 6, 2, 1, "" },
    { "rot", "Rotate", 0, 71, 0, 1, "" },
    { "mirror", "Mirror", 0, 1, 0, 1, "" },
    { "twist", "Twist", 0, 23, 0, 1, "" },
    { "weave", "Weave", 0, 100, 100, 1, "%" },
    { "length", "Length", 5, 100, 80, 1, "%" },
    { "swing", "Swing", 0, 60, 0, 1, "%" },
    { "build", "Build", 0, 8, 0, 1, "" },
    { "fill", "Filler", 0, 100, 0, 1, "%" },
    { "fillreg", "Filler Reg", -2, 2, 1, 1, "" },
    { "seed", "Seed", 0, 999, 1, 1, "" },
    { "human", "Human", 0, 100, 0, 1, "%" },
    { "roles", "Roles", 0, 4, 0, 1, "" },
    { "out", "Output", 0, 2, 0, 1, "" },
    { "oct", "Octave", -2, 2, 0, 1, "" },
    { "vel", "Velocity", 20, 127, 96, 1, "" },
    { "accent", "Accent", 0, 100, 50, 1, "%" },
    { "walk", "Walk", -3, 3, 0, 1, "" },
    { "pull1", "Pull 1", 0, 1, 0, 1, "" }, { "pull2", "Pull 2", 0, 1, 0, 1, "" },
    { "pull3", "Pull 3", 0, 1, 0, 1, "" }, { "pull4", "Pull 4", 0, 1, 0, 1, "" },
    { "pull5", "Pull 5", 0, 1, 0, 1, "" }, { "pull6", "Pull 6", 0, 1, 0, 1, "" },
    { "pull7", "Pull 7", 0, 1, 0, 1, "" }, { "pull8", "Pull 8", 0, 1, 0, 1, "" },
    { "lift1", "Lift 1", 0, 100, 0, 1, "%" }, { "lift2", "Lift 2", 0, 100, 0, 1, "%" },
    { "lift3", "Lift 3", 0, 100, 0, 1, "%" }, { "lift4", "Lift 4", 0, 100, 0, 1, "%" },
    { "lift5", "Lift 5", 0, 100, 0, 1, "%" }, { "lift6", "Lift 6", 0, 100, 0, 1, "%" },
    { "lift7", "Lift 7", 0, 100, 0, 1, "%" }, { "lift8", "Lift 8", 0, 100, 0, 1, "%" },
    { "reg1", "Register 1", -2, 2, 0, 1, "" }, { "reg2", "Register 2", -2, 2, 0, 1, "" },
    { "reg3", "Register 3", -2, 2, 0, 1, "" }, { "reg4", "Register 4", -2, 2, 0, 1, "" },
    { "reg5", "Register 5", -2, 2, 0, 1, "" }, { "reg6", "Register 6", -2, 2, 0, 1, "" },
    { "reg7", "Register 7", -2, 2, 0, 1, "" }, { "reg8", "Register 8", -2, 2, 0, 1, "" },
};

namespace {

constexpr char kTag[] = "tessaro1;";
// Leaves out the terminating zero, giving 9, the offset at which the first saved value starts.
constexpr int kTagLaenge = int(sizeof(kTag)) - 1;

// True for tiling, rot, mirror, twist and weave, and for the eight pulls. Rate sits inside the
// first range but only changes pulse duration, so it is excluded.
bool formtGitter(int i) { return i <= pWeave && i != pRate ? true : (i >= pPull1 && i < pPull1 + 8); }

float ganzGeklemmt(float v, const qivtarn::ParamInfo& d)
{
    const float r = std::trunc(v + std::copysign(0.49999997f, v));
    return std::clamp(r, d.min, d.max);
}

struct RohPaar {
    const char* id;
    float wert;
};
// A preset row lists only some parameters, by id; whatever it omits takes the table's start value.
struct RohZeile {
    const char* name;
    const RohPaar* paare;
    int anzahl;
};

#include "TessaroPresets.inc"

// The preset list and its values, built once from the raw rows and kept for
// the life of the process.
struct PresetTab {
    // The entries in zeilen point into this array, so a PresetTab must stay at its address; a copy
    // would still refer to the old rows.
    float werte[kAnzahlPresets][kAnzahlParam];
    TessaroPreset zeilen[kAnzahlPresets];
    PresetTab()
    {
        for (int p = 0; p < kAnzahlPresets; ++p) {
            // Start values go in first, so the pairs below only overwrite what the preset names.
            for (int i = 0; i < kAnzahlParam; ++i) werte[p][i] = TessaroKern::paramInfo(i).start;
            for (int k = 0; k < kRoh[p].anzahl; ++k) {
                const RohPaar& r = kRoh[p].paare[k];
                int i = 0;
                while (i < kAnzahlParam && std::strcmp(kInfo[i].id, r.id) != 0) ++i;
                // An unknown id is reported on stderr and skipped; the rest of the preset still
                // loads.
                if (i == kAnzahlParam) {
                    std::fprintf(stderr, "Tessaro-Preset %s: Parameter %s fehlt\n", kRoh[p].name, r.id);
                    continue;
                }
                const auto& d = TessaroKern::paramInfo(i);
                werte[p][i] = std::clamp(r.wert, d.min, d.max);
            }
            zeilen[p] = TessaroPreset { kRoh[p].name, kAnzahlParam, werte[p] };
        }
    }
};

const PresetTab& presetTab()
{
    // Built on first use, with initialisation guarded by the language against concurrent callers.
    // It is never deleted, so references to rows stay valid during shutdown too.
    static const PresetTab* t = new PresetTab;
    return *t;
}

} // namespace

int tessaroPresetAnzahl() { return kAnzahlPresets; }

const TessaroPreset& tessaroPreset(int i) { return presetTab().zeilen[std::clamp(i, 0, kAnzahlPresets - 1)]; }

// Stores all values first and raises the generation once afterwards, so a reader that sees the new
// number also finds the preset's values.
void TessaroKern::ladePreset(int i)
{
    const TessaroPreset& p = tessaroPreset(i);
    for (int k = 0; k < kAnzahlParam; ++k) werte[k].store(ganzGeklemmt(p.werte[k], paramInfo(k)));
    gen.fetch_add(1);
}

// An index outside the table is clamped to the first or last row, so the reference is always
// valid.
const qivtarn::ParamInfo& TessaroKern::paramInfo(int i)
{
    // The table with the tiling's maximum taken from the tiling count.
    static const auto tafel = [] {
        struct T { qivtarn::ParamInfo z[kAnzahlParam]; } t {};
        std::copy(std::begin(kInfo), std::end(kInfo), t.z);
        t.z[pTiling].max = float(tilingAnzahl() - 1);
        return t;
    }();
    return tafel.z[std::clamp(i, 0, kAnzahlParam - 1)];
}

TessaroKern::TessaroKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(paramInfo(i).start);
    for (auto& t : treffer) t.store(0);
    // The equal-tempered default scale must be filled in before akkordNeu, which searches it for
    // the chord's steps.
    for (int i = 0; i < 12; ++i) skala.pitch[i] = 100000 * i;
    akkordNeu();
}

// Ignores a bad index or NaN and leaves the old value. The generation rises even when the stored
// value comes out unchanged.
void TessaroKern::setzeParam(int i, float v)
{
    if (i < 0 || i >= kAnzahlParam) return;
    if (std::isnan(v)) return;
    werte[i].store(ganzGeklemmt(v, paramInfo(i)));
    if (formtGitter(i)) gen.fetch_add(1);
}

float TessaroKern::leseParam(int i) const { return i >= 0 && i < kAnzahlParam ? werte[i].load() : 0.0f; }

// Each load is atomic but the set as a whole is not, so a snapshot taken during a preset change
// can mix old and new values.
void TessaroKern::schnappschuss(Snap& s) const
{
    for (int i = 0; i < kAnzahlParam; ++i) s.w[i] = int32_t(std::lround(werte[i].load()));
}

int TessaroKern::aktuelleStimmenAnzahl() const { return tiling(int(std::lround(werte[pTiling].load()))).nv; }

// Writes each float's bit pattern as eight hex digits, so 1.0 becomes 3f800000 and no decimal
// rounding or locale is involved.
std::string TessaroKern::zustand() const
{
    std::string s = kTag;
    char feld[12];
    for (int i = 0; i < kAnzahlParam; ++i) {
        uint32_t bits;
        const float w = werte[i].load();
        std::memcpy(&bits, &w, 4);
        std::snprintf(feld, sizeof feld, i ? ",%08x" : "%08x", unsigned(bits));
        s += feld;
    }
    return s;
}

// Only a wrong tag returns false. Text that ends early or holds a non-hex digit stops the loop,
// keeps what was read so far and leaves the remaining parameters at their current values.
bool TessaroKern::setzeZustand(const std::string& text)
{
    if (text.compare(0, size_t(kTagLaenge), kTag) != 0) return false;
    for (int i = 0; i < kAnzahlParam; ++i) {
        // Eight digits plus a comma make nine characters per value, so parameter 2 starts at 9 +
        // 18 = 27.
        const size_t an = size_t(kTagLaenge + 9 * i);
        if (an + 8 > text.size()) break;
        uint32_t bits = 0;
        bool ok = true;
        for (size_t k = an; k < an + 8; ++k) {
            const char c = text[k];
            const int z = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (z < 0) {
                ok = false;
                break;
            }
            bits = bits * 16 + uint32_t(z);
        }
        if (!ok) break;
        float v;
        std::memcpy(&v, &bits, 4);
        // Going through setzeParam rounds and clamps the stored bits and rejects NaN.
        setzeParam(i, v);
    }
    return true;
}

std::string TessaroKern::anzeigeJson() const
{
    Snap s;
    schnappschuss(s);
    const Tiling& t = tiling(s.w[pTiling]);
    Gitter g;
    gitterRechnen(t, s.w[pWeave], s.w[pRot], s.w[pMirror], s.w[pTwist], g);
    char kopf[160];
    std::snprintf(kopf, sizeof kopf, "{\"mv\":%d,\"n\":%d,\"nv\":%d,\"art\":%d,\"pos\":%d,\"act\":%d,\"hit\":[", int(gen.load()),
        int(t.n), int(t.nv), int(t.art), int(position.load()), int(maske.load()));
    std::string j = kopf;
    for (int i = 0; i < 9; ++i) j += (i ? "," : "") + std::to_string(treffer[i].load());
    j += "],\"sets\":[";
    // Lists each row's filled pulses by index, so cells 0, 3 and 5 print as [0,3,5]. Pulled voices
    // are listed too; the act mask tells which ones play.
    for (int v = 0; v < g.nv; ++v) {
        j += v ? ",[" : "[";
        bool erst = true;
        for (int x = 0; x < g.n; ++x)
            if (g.zellen[v][x]) {
                j += (erst ? "" : ",") + std::to_string(x);
                erst = false;
            }
        j += "]";
    }
    j += "]}";
    return j;
}

} // namespace tessaro

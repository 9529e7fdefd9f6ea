/*
 * Turns the engine's runtime picture, the parameter descriptors and the editor layout into
 * juce::var trees for the page. beschreibung builds the description of parameters, tools and
 * programs, while weltObjekt, ereignisse and segment build the changing display from a Runtime
 * taken by const reference, so they write nothing back. Body, anchor and edge counts and the
 * lattice width are clamped before they bound a loop. formRendern stands apart: it plays a voice
 * of its own offline and returns its curves.
 */
#include "Seite.h"

#include "Programme.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace murv::seite {

namespace {


juce::String text(const std::string& s) { return juce::String::fromUTF8(s.data(), int(s.size())); }

template <typename F>
Liste floats(const F* a, int n)
{
    Liste l;
    l.ensureStorageAllocated(n);
    for (int i = 0; i < n; ++i) l.add(static_cast<double>(a[i]));
    return l;
}

Liste paar(float x, float y)
{
    Liste l;
    l.add(static_cast<double>(x));
    l.add(static_cast<double>(y));
    return l;
}

// A cell as a byte: a value gone bad draws as empty rather than as anything.
uint8_t zuByte(float v)
{
    // Infinity also gives 0, not 255; only finite values above 1 saturate. The cast truncates, so
    // 0.5 becomes 127.
    if (!std::isfinite(v) || v < 0.0f) return 0;
    return static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f);
}

} // namespace

juce::var parameterBeschreibung(const Spec& s)
{
    auto o = objekt();
    prop(o, "id", text(s.id));
    prop(o, "name", text(s.name));
    prop(o, "group", text(s.group));
    prop(o, "unit", text(s.unit));
    prop(o, "min", s.min);
    prop(o, "max", s.max);
    prop(o, "step", s.step);
    prop(o, "initial", s.initial);
    prop(o, "log", s.log);
    Liste wahl;
    for (const auto& c : s.choices) wahl.add(text(c));
    prop(o, "choices", std::move(wahl));
    return o;
}

// Adds to an object the caller has already made: o must hold a DynamicObject, because prop
// dereferences the pointer it gets from it.
void layoutSetzen(juce::var& o, const Layout& l)
{
    prop(o, "focus", l.focus);
    prop(o, "page", l.page);
    prop(o, "size", l.size);
    prop(o, "reduced", l.reduced);
    prop(o, "expert", l.expert);
}

juce::var beschreibung(const Layout& l)
{
    Liste params, namen, kategorien;
    params.ensureStorageAllocated(kParamAnzahl);
    for (const auto& s : specs()) params.add(parameterBeschreibung(s));
    // Both lists grow in the same loop, so entry p of each belongs to program p.
    for (int p = 0; p < programCount(); ++p) {
        namen.add(juce::String::fromUTF8(programName(p)));
        kategorien.add(juce::String::fromUTF8(programCategory(p)));
    }
    auto o = objekt();
    prop(o, "presetCategories", std::move(kategorien));
    prop(o, "params", std::move(params));
    prop(o, "fieldTools", werkzeugTabelle());
    prop(o, "presets", std::move(namen));
    layoutSetzen(o, l);
    return o;
}

juce::var werkzeugTabelle()
{
    Liste zeilen;
    for (const auto& zeile : fieldTools) {
        Liste z;
        for (int t : zeile)
            if (t >= 0) z.add(t);
        zeilen.add(z);
    }
    return zeilen;
}

int werkzeug(float motionMode, int gespeichert)
{
    // A NaN mode reads as the first kind (the cast of NaN is undefined).
    const float m = std::isfinite(motionMode) ? std::clamp(motionMode, 0.0f, float(kWeltArten - 1)) : 0.0f;
    const auto& zeile = fieldTools[static_cast<int>(m)];
    // A negative stored tool skips the search, because it could otherwise match an empty place in
    // the row, which is negative too.
    if (gespeichert >= 0)
        for (int t : zeile)
            if (t == gespeichert) return gespeichert;
    return zeile[0];
}

bool hatGitter(int kind) { return kind == 3 || kind == 5 || (kind >= 6 && kind <= 11) || kind == 21; }

juce::String gitter(const World& w, int& breite)
{
    // The world keeps 96 × 64 cells whatever its width; a width outside that
    // would read past the lattice.
    breite = std::clamp(w.width, 0, kGitterSpalten);
    // Two rows for every three columns: width 96 gives 64 rows, width 48 gives 32. Width 1 gives 0
    // rows and so an empty string.
    const int zeilen = std::min(2 * breite / 3, kGitterZeilen);
    uint8_t puffer[kGitterSpalten * kGitterZeilen] = {};
    if (breite >= 2) {
        // Kind 9 is shifted from −1..1 to 0..1 first, so 0 lands on byte 127; zuByte alone would
        // flatten its negative half to 0.
        const bool welle = w.kind == 9;
        for (int r = 0; r < zeilen; ++r)
            for (int c = 0; c < breite; ++c) {
                float v = w.lattice[r][c];
                if (welle) v = v * 0.5f + 0.5f;
                // Rows are packed by the clamped width, not by kGitterSpalten, so a reader needs
                // breite to find where each row starts.
                puffer[r * breite + c] = zuByte(v);
            }
    }
    return juce::Base64::toBase64(puffer, static_cast<size_t>(breite * zeilen));
}

juce::var weltObjekt(const Runtime& r, int s, const WeltWahl& wahl)
{
    const World& w = s == 0 ? r.worldA : r.worldB;
    auto o = objekt();
    prop(o, "mode", w.kind);
    // The step through uint32_t keeps a seed with its top bit set positive: −1 is sent as
    // 4294967295.
    prop(o, "seed", static_cast<int64_t>(static_cast<uint32_t>(r.worldSeeds[s])));
    prop(o, "voices", r.activeVoices[s]);
    prop(o, "clock", w.clock);
    prop(o, "tick", w.ticks);
    prop(o, "tool", werkzeug(wahl.motionMode, wahl.tool));
    prop(o, "lineHandle", wahl.lineHandle);
    prop(o, "selected", wahl.selected);
    prop(o, "collector", wahl.collector);
    prop(o, "active", w.active);
    prop(o, "ccx", wahl.ccx);
    prop(o, "ccy", wahl.ccy);
    {
        Liste b;
        for (int i = 0; i < Objects; ++i) b.add(r.objectNotes[s][i]);
        prop(o, "bindings", std::move(b));
    }
    {
        const float* ring = s == 0 ? r.scopeA : r.scopeB;
        // Adding 128 before the second modulo keeps the start in 0..127 for a negative clock too:
        // 130 gives 2, −1 gives 127.
        const int64_t start = ((r.clock % 128) + 128) % 128;
        Liste sc;
        sc.ensureStorageAllocated(128);
        for (int i = 0; i < 128; ++i) sc.add(static_cast<double>(ring[(start + i) % 128]));
        prop(o, "scope", std::move(sc));
    }
    if (wahl.form != nullptr) prop(o, "shape", *wahl.form);
    if (wahl.welle != nullptr) prop(o, "wave", *wahl.welle);

    const Tuning& t = s == 0 ? r.busTuningA : r.busTuningB;
    prop(o, "scaleSteps", floats(t.steps, std::clamp(t.count, 0, 72)));
    prop(o, "root", t.root);
    prop(o, "period", t.period);

    const int n = std::clamp(w.count, 0, Objects);
    Liste p, graph;
    for (int i = 0; i < n; ++i) {
        const Body& k = w.bodies[i];
        Liste e;
        // The entries carry no keys, so their order is the contract with the page: these eight
        // floats, then tag, age and held.
        for (float v : {k.pos.x, k.pos.y, k.vel.x, k.vel.y, k.level, k.glow, k.size, k.generation})
            e.add(static_cast<double>(v));
        e.add(k.tag);
        e.add(static_cast<double>(k.age));
        e.add(k.held);
        p.add(e);
        graph.add(paar(w.weight[i], w.phase[i]));
    }
    // Kinds 0, 4 and 2 send a fixed number of anchors whatever anchorCount says; the other kinds
    // follow the count.
    const int anker = w.kind == 0 || w.kind == 4 ? 2 : w.kind == 2 ? 1 : std::clamp(w.anchorCount, 0, 8);
    Liste anchors;
    for (int i = 0; i < anker; ++i) anchors.add(paar(w.anchors[i].x, w.anchors[i].y));
    Liste edges;
    for (int i = 0, m = std::clamp(w.edgeCount, 0, kKanten); i < m; ++i) {
        const Edge& e = w.edges[i];
        Liste z;
        for (float v : {e.a.x, e.a.y, e.b.x, e.b.y, e.value}) z.add(static_cast<double>(v));
        edges.add(z);
    }
    prop(o, "p", std::move(p));
    prop(o, "anchors", std::move(anchors));
    prop(o, "edges", std::move(edges));
    prop(o, "graph", std::move(graph));
    prop(o, "values", floats(r.inspectedSources[s], 29));
    prop(o, "tract", floats(r.tractAreas[s], 22));
    prop(o, "applied", floats(r.appliedModulation[s], 24));

    if (hatGitter(w.kind)) {
        int breite = 0;
        // Must come before breite is read: gitter fills it, and both the width key and the flow
        // sampling below depend on it.
        prop(o, "grid", gitter(w, breite));
        prop(o, "width", breite);
        if (w.kind == 3 || w.kind == 5) {
            const int zeilen = std::min(2 * breite / 3, kGitterZeilen);
            Liste v;
            // Thins the flow field to 9 rows of 14 arrows, both edges included. With 96 × 64
            // cells, j = 1 reads row 7, j = 8 row 63 and k = 13 column 95. The clamps catch the −1
            // that an empty lattice gives at the last step.
            for (int j = 0; j < 9; ++j) {
                const int zr = std::clamp(j * (zeilen - 1) / 8, 0, kGitterZeilen - 1);
                for (int k = 0; k < 14; ++k) {
                    const int zs = std::clamp(k * (breite - 1) / 13, 0, kGitterSpalten - 1);
                    v.add(paar(w.flowX[zr][zs], w.flowY[zr][zs]));
                }
            }
            prop(o, "vectors", std::move(v));
        }
    }
    return o;
}

juce::var ereignisse(const Runtime& r)
{
    Liste l;
    for (const auto& e : r.noteLog) {
        if (e.serial == 0) continue;
        Liste z;
        z.add(static_cast<juce::int64>(e.serial));
        z.add(e.system);
        z.add(e.object);
        z.add(e.note);
        z.add(e.kind);
        z.add(static_cast<double>(e.value));
        z.add(static_cast<juce::int64>(e.time));
        l.add(z);
    }
    return l;
}

juce::var segment(const Runtime& r, const float parameter[4])
{
    const float live[4] = {r.liveLine[0].x, r.liveLine[0].y, r.liveLine[1].x, r.liveLine[1].y};
    Liste l;
    // Bit k covers one coordinate, not one end: a mask of 3 takes x and y of the first end live
    // and the second end from the parameters.
    for (int k = 0; k < 4; ++k) l.add(static_cast<double>((r.liveLineMask >> k) & 1 ? live[k] : parameter[k]));
    return l;
}

float modus(float a1, float a2, double f)
{
    // With a1 = 2r cos θ and a2 = −r², the division cancels the decay r and leaves cos θ. For a1 =
    // 0 the angle is π/2, hence 12000 Hz, and f = 440 gives about 27.3.
    double x = double(a1) / (2.0 * std::sqrt(-double(a2)));
    // A positive a2 arrives here too, through the root of a negative number. The angle is then 0,
    // and so is the result.
    if (std::isnan(x)) x = 1.0;  // a resonator without decay counts as x = 1
    x = std::clamp(x, -1.0, 1.0);
    return static_cast<float>(std::acos(x) * 48000.0 / (2.0 * juce::MathConstants<double>::pi * f));
}

juce::var formRendern(int typ, const float* werte)
{
    // Program 0 with system A's source taken from the request; the envelope,
    // filter and routes fixed so that only the source shows.
    Werte alle = factory(0);
    float* a = alle.data() + kSystemA;
    a[vrow::kSourceType] = static_cast<float>(typ);
    // werte must point at 22 floats; they fill rows 39 to 60 of the system block.
    std::copy(werte, werte + kFormWerte, a + kFormErste);
    a[vrow::kCutoff] = 20000.0f;
    a[vrow::kAmpAttack] = 0.001f;
    a[vrow::kAmpSustain] = 1.0f;
    for (int k = 0; k < 16; ++k) a[vrow::kRoute + k * vrow::kRouteStride] = 0.0f;

    auto v = std::make_unique<Voice>();  // about 131 KB: not on the stack
    const SampleView leer{};
    v->startNote(1, 0, 60, 1, 60.0f, 1.0f, false, 0, a, 48000.0, 42, -200.0f, false, leer);
    v->controls(a, alle.data(), Tuning{}, Body{}, 0.0, 0.0, 120.0, 1.0f / 120.0f, 0.0f);

    Liste links, rechts;
    links.ensureStorageAllocated(384);
    rechts.ensureStorageAllocated(384);
    // The first 384 samples (8 ms) are rendered but dropped. Of the other 768 every second one is
    // kept, which fills exactly the 384 reserved places.
    for (int n = 0; n < 1152; ++n) {
        float l = 0.0f, r = 0.0f;
        v->render(a, leer, l, r);
        if (n < 384 || (n & 1) != 0) continue;
        if (typ == 2) {
            l = v->recoilLow[0];
            r = v->recoilLow[1];
        }
        links.add(static_cast<double>(l));
        rechts.add(static_cast<double>(r));
    }

    Liste modes;
    // In all other cases modes stays an empty array, and its key is still sent.
    if (typ == 1 && v->modelAlgorithm >= 0 && v->modelAlgorithm <= 2) {
        for (int i = 0; i < 8; ++i) modes.add(static_cast<double>(modus(v->modeA1[i], v->modeA2[i], v->frequency)));
    }

    auto o = objekt();
    prop(o, "left", std::move(links));
    prop(o, "right", std::move(rechts));
    prop(o, "modes", std::move(modes));
    return o;
}

} // namespace murv::seite

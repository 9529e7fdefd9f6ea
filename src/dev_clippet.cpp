/*
 * Presents the sample player's engine to the host under a second numbering. A host index h becomes
 * an engine index k through ordnung; werte is kept by k, while params and presetAus are kept by h.
 * The constructor builds these tables from the catalogue and checks them against the engine, and
 * parameter calls then translate through them. Preset values are worked out on a second engine, so
 * that asking for them does not disturb the playing one. The musical key goes to the engine and is
 * also kept in atomics for the matching thread.
 */
#include "dev_clippet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst {

namespace {

// Template for a row that repeats per zone; baueKatalog puts the zone, and for stages the stage
// number, in front of id and label.
struct Muster {
    const char* id;
    const char* label;
    float min, max, start;
    const char* einheit;
    int art;
};

// Ten rows for each of eight stages fill offsets 0 to 79 of a zone. The order counts: zone B,
// stage 3, vel is 96 + 2 * 10 + 8 = 124.
const Muster kStufe[10] = {
    { "pos", "Position", 0, 100, 0, "%", 0 },     { "pulse", "Pulses", 1, 8, 1, "", 1 },
    { "gate", "Gate", 0, 3, 1, "", 2 },           { "ratchet", "Ratchet", 1, 4, 1, "", 1 },
    { "prob", "Probability", 0, 100, 100, "%", 1 }, { "stem", "Stem", 0, 4, 0, "", 2 },
    { "pitch", "Pitch", -12, 12, 0, "", 1 },      { "rev", "Reverse", 0, 1, 0, "", 1 },
    { "vel", "Velocity", 1, 127, 100, "", 1 },    { "skip", "Skip", 0, 1, 0, "", 1 },
};

// These fill offsets 80 to 95 of a zone, so a zone spans 96 rows. baueOrdnung picks them by
// number, for example 86 for vol, and moving a row here means changing the numbers there.
const Muster kZone[16] = {
    { "mode", "Mode", 0, 1, 0, "", 2 },          { "order", "Order", 0, 3, 0, "", 2 },
    { "len", "Length", 1, 8, 8, "", 1 },         { "div", "Divider", 0, 5, 1, "", 2 },
    { "mute", "Mute", 0, 1, 0, "", 1 },          { "solo", "Solo", 0, 1, 0, "", 1 },
    { "vol", "Volume", 0, 100, 80, "%", 1 },     { "semi", "Pitch", -24, 24, 0, "", 1 },
    { "gsize", "Grain size", 10, 500, 80, "ms", 1 }, { "gdens", "Density", 1, 100, 12, "", 1 },
    { "gsprO", "Position spread", 0, 2000, 0, "ms", 1 }, { "gsprT", "Pitch spread", 0, 12, 0, "", 0 },
    { "genv", "Envelope", 0, 2, 0, "", 2 },      { "gdir", "Direction", 0, 2, 0, "", 2 },
    { "auto", "Auto positions", 0, 4, 0, "", 2 }, { "snap", "Snap to beats", 0, 1, 0, "", 1 },
};

// One row outside the zones. A # in the id makes eight rows and an @ makes four, so adding or
// widening a row shifts the index of each row after it.
struct GlobalZeile {
    const char* id;
    const char* label;
    float min, max, start;
    const char* einheit;
    int art;
    bool versteckt;
};

// Rows 384 .. 433; the numbered groups are expanded below.
const GlobalZeile kGlobal[] = {
    { "g_vol", "Master Volume", 0, 100, 80, "%", 1, false },
    { "g_swing", "Swing", 50, 78, 50, "%", 1, false },
    { "g_teiler", "Step Rate", 0, 3, 1, "", 2, false },
    { "g_tasten", "Keys Transpose", 0, 1, 1, "", 1, false },
    { "g_gleiten", "Glide", 0, 8, 0, "", 1, true },
    // external modulation, the engine's last target, is not offered
    { "m_dest", "Mod Target", 0, 8, 0, "", 2, false },
    { "m_area", "Mod Zone", 0, 4, 4, "", 2, false },
    { "m_len", "Mod Length", 1, 8, 8, "", 1, false },
    { "m_div", "Mod Divider", 1, 16, 4, "", 1, false },
    { "m_ramp", "Mod Ramp", 0, 1, 0, "", 1, false },
    { "m_s#", "Mod Step #", -100, 100, 0, "", 1, false },
    { "g_decay", "Decay", 0, 100, 50, "%", 1, false },
    { "g_ohr", "Auriq Listens", 0, 1, 1, "", 1, true },
    { "tuning", "Pitch Bend In", 0, 1, 1, "", 2, false },
    { "auto", "Auriq auto", 0, 1, 1, "", 1, true },
    { "wann", "Auriq wann", 0, 2, 0, "", 2, true },
    { "rolle0", "Auriq rolle0", 0, 10, 6, "", 2, true },
    { "rolle1", "Auriq rolle1", 0, 10, 0, "", 2, true },
    { "rolle2", "Auriq rolle2", 0, 10, 9, "", 2, true },
    { "rolle3", "Auriq rolle3", 0, 10, 8, "", 2, true },
    { "schloss@", "Lock @ (all)", 0, 1, 0, "", 1, false },
    { "strenge", "Auriq strenge", 0, 100, 50, "%", 1, true },
    { "gespielt", "Auriq gespielt", 0, 100, 50, "%", 1, true },
    { "umstimm", "Auriq umstimm", 0, 12, 3, "st", 1, true },
    { "tempotol", "Auriq tempotol", 1, 10, 4, "%", 1, true },
    { "unsicher", "Auriq unsicher", 0, 1, 0, "", 1, true },
    { "g_folgen", "Auriq g_folgen", 0, 1, 1, "", 1, true },
    { "sperre_sound@", "Lock @ Sound", 0, 1, 0, "", 1, false },
    { "sperre_steps@", "Lock @ Steps", 0, 1, 0, "", 1, false },
    { "sperre_global", "Lock Global", 0, 1, 0, "", 1, false },
    { "octave", "Octave", -3, 3, 0, "st", 0, false },
    { "x_hoer_b", "Auriq x_hoer_b", 0, 3, 0, "", 1, true },
    { "x_hoer_ort", "Auriq x_hoer_ort", 0, 100, 0, "%", 1, true },
    { "x_hoer_n", "Auriq x_hoer_n", 0, 1000000000, 0, "", 1, true },
};

// Replaces the first mark only; text without the mark comes back unchanged.
std::string ersetze(std::string s, char marke, const std::string& durch)
{
    const auto p = s.find(marke);
    if (p != std::string::npos) s.replace(p, 1, durch);
    return s;
}

std::vector<K_clippet::KatZeile> baueKatalog()
{
    std::vector<K_clippet::KatZeile> kat;
    kat.reserve(K_clippet::kZeilen);
    for (int z = 0; z < 4; ++z) {
        const std::string idZ = "a" + std::to_string(z) + "_";
        const std::string labelZ = std::string("Zone ") + char('A' + z) + " ";
        for (int s = 0; s < 8; ++s)
            for (const auto& m : kStufe) {
                // Spreads the stages evenly over the sample: stage 1 starts at 0 %, stage 3 at 25
                // %, stage 8 at 87.5 %.
                const float start = std::strcmp(m.id, "pos") == 0 ? 12.5f * float(s) : m.start;
                kat.push_back({ idZ + "s" + std::to_string(s + 1) + "_" + m.id,
                                labelZ + "Stage " + std::to_string(s + 1) + " " + m.label, m.min, m.max, start,
                                m.einheit, m.art, false });
            }
        for (const auto& m : kZone) {
            // Only zone A starts audible; the other three start muted.
            const float start = std::strcmp(m.id, "mute") == 0 ? (z == 0 ? 0.0f : 1.0f) : m.start;
            kat.push_back({ idZ + m.id, labelZ + m.label, m.min, m.max, start, m.einheit, m.art, false });
        }
    }
    for (const auto& g : kGlobal) {
        const std::string id = g.id, label = g.label;
        // The # rows count from 1 in both id and label, giving m_s1 to m_s8.
        if (id.find('#') != std::string::npos) {
            for (int i = 1; i <= 8; ++i)
                kat.push_back({ ersetze(id, '#', std::to_string(i)), ersetze(label, '#', std::to_string(i)), g.min,
                                g.max, g.start, g.einheit, g.art, g.versteckt });
        } else if (id.find('@') != std::string::npos) {
            // The id counts from 0 but the label uses the zone letter, so schloss0 is shown as
            // Lock A (all).
            for (int i = 0; i < 4; ++i)
                kat.push_back({ ersetze(id, '@', std::to_string(i)), ersetze(label, '@', std::string(1, char('A' + i))),
                                g.min, g.max, g.start, g.einheit, g.art, g.versteckt });
        } else {
            kat.push_back({ id, label, g.min, g.max, g.start, g.einheit, g.art, g.versteckt });
        }
    }
    return kat;
}

// Host order: the front rows, each zone's remaining rows, modulation, locks;
// the hidden rows follow in catalogue order.
std::vector<int> baueOrdnung(const std::vector<K_clippet::KatZeile>& kat)
{
    // The visible rows are listed by number: 30 at the front, 2 single ones, 90 for each zone,
    // then 12, 4 and 9, which makes 417 or kSichtbar. A row's versteckt flag must agree with these
    // lists, or the row turns up twice or not at all. Since a host index is a place in this order,
    // rearranging it renumbers the host's parameters.
    std::vector<int> o;
    for (int k : { 384, 402, 385, 386, 404, 430 }) o.push_back(k);
    for (int zeile : { 86, 84, 87, 80, 88, 89 })
        for (int z = 0; z < 4; ++z) o.push_back(96 * z + zeile);
    o.push_back(387);
    o.push_back(389);
    for (int z = 0; z < 4; ++z) {
        for (int i = 0; i < 80; ++i) o.push_back(96 * z + i);
        for (int zeile : { 81, 82, 83, 85, 90, 91, 92, 93, 94, 95 }) o.push_back(96 * z + zeile);
    }
    for (int k = 390; k <= 401; ++k) o.push_back(k);
    for (int k = 411; k <= 414; ++k) o.push_back(k);
    for (int k = 421; k <= 429; ++k) o.push_back(k);
    // The 17 hidden rows are found by their flag and land at host indices 417 to 433.
    for (int k = 0; k < int(kat.size()); ++k)
        if (kat[size_t(k)].versteckt) o.push_back(k);
    return o;
}

// Rows a preset leaves alone on the host side; presetWerte reports NaN for them.
bool ohneHostPreset(const std::string& id)
{
    return id == "g_vol" || id == "g_ohr" || id == "tuning" || id == "g_tasten" || id == "g_gleiten";
}

} // namespace

const std::vector<K_clippet::KatZeile>& K_clippet::katalog()
{
    // Built on first use and kept until the program ends, so every kernel shares it and pointers
    // to its strings stay valid.
    static const std::vector<KatZeile> kat = baueKatalog();
    return kat;
}

const int* K_clippet::katOrdnung()
{
    static const std::vector<int> o = baueOrdnung(katalog());
    return o.data();
}

K_clippet::K_clippet(std::unique_ptr<qivtarn::ClippetInstrument> e) : KernInstrumentT(std::move(e))
{
    ordner = std::make_unique<SampleOrdner>(
        5, [this](int slot, const std::string& pfad) { ordnerLaden(slot, pfad); },
        [](int, const SampleOrdner::Stand&) {},
        [this] {
            { std::lock_guard<std::mutex> g(ladeMutex); }
            // The mutex is taken and released just before this. A thread that has tested its
            // condition under the mutex but is not yet waiting would otherwise miss the wake-up.
            ladeCv.notify_all();
        },
        true);
    const auto& kat = katalog();
    const int* ord = katOrdnung();
    for (int h = 0; h < kZeilen; ++h) ordnung[h] = ord[h];
    params.resize(kZeilen);
    presetAus.assign(kZeilen, std::nanf(""));
    for (auto& w : werte) w.store(0.0f, std::memory_order_relaxed);
    const int nEngine = engine->anzahlParam();
    // Compares each catalogue row with the engine's row of the same index by id. A difference does
    // not stop construction; it sets katalogFehler, which hole(9) and katalogStimmt report.
    for (int h = 0; h < kZeilen; ++h) {
        const int k = ordnung[h];
        const KatZeile& z = kat[size_t(k)];
        // The id and label pointers refer to strings in the static catalogue, so they outlive the
        // kernel.
        params[size_t(h)] = { z.id.c_str(), z.label.c_str(), z.min, z.max, z.start, 1.0f, z.einheit };
        werte[k].store(z.start, std::memory_order_relaxed);
        const qivtarn::ParamInfo* ep = k < nEngine ? engine->param(k) : nullptr;
        if (ep == nullptr || ep->id == nullptr || z.id != ep->id) katalogFehler = true;
    }
    // The engine has to bring exactly 90 presets, though the host is offered only the first 80.
    if (nEngine != kZeilen || engine->anzahlPresets() != 90) katalogFehler = true;
    gleitenIdx = engine->paramIndex("g_gleiten");
    if (gleitenIdx >= 0) engine->setzeParam(gleitenIdx, 0.0f);
    else katalogFehler = true;
    engine->setzeEinSpur(true);
    // Both switches are turned on in werte and in the engine together, so that the two agree from
    // the start.
    for (const char* id : { "g_tasten", "tuning" }) {
        const int idx = engine->paramIndex(id);
        if (idx < 0 || idx >= kZeilen) continue;
        werte[idx].store(1.0f, std::memory_order_relaxed);
        engine->setzeParam(idx, 1.0f);
    }
    for (int i = 0; i < kSlots; ++i) {
        status[size_t(i)].store(0);
        sekunden[size_t(i)].store(0.0f);
    }
    // The second engine, used only to work out preset values.
    presetLeser = qivtarn::macheClippetInstrument();
    // Started last, when the tables and load states set above are in place.
    ladeFaden = std::thread([this] { lader(); });
}

const qivtarn::ParamInfo* K_clippet::param(int h) const
{
    return h >= 0 && h < kZeilen ? &params[size_t(h)] : nullptr;
}

// Drops an unknown index and any NaN or infinity, but does not clamp to the row's range. The value
// is also noted in werte, which ladePreset later compares with the engine to find what changed.
void K_clippet::setzeParam(int h, float wert)
{
    if (h < 0 || h >= kZeilen || !std::isfinite(wert)) return;
    const int k = ordnung[h];
    werte[k].store(wert, std::memory_order_relaxed);
    engine->setzeParam(k, wert);
}

// For events other than Aus, wert carries the bend, limited to 2 either way. It is set before the
// note is passed on so that the note begins with it; an Aus event leaves the current bend alone.
void K_clippet::note(const qivtarn::Note& n)
{
    // Each new note starts with the bend its event carries.
    if (n.art != qivtarn::Note::Aus) engine->setzeBend(std::clamp(double(n.wert), -2.0, 2.0));
    engine->note(n, 0);
}

void K_clippet::leeren()
{
    engine->allesAus();
    // Otherwise the last note's bend would remain after the notes are gone.
    engine->setzeBend(0.0);
}

const char* K_clippet::presetName(int p) const
{
    if (p < 0 || p >= kHostPresets) return "";
    // The engine returns an array of strings, with the name at index 1.
    const char* const* kopf = engine->preset(p);
    return kopf != nullptr && kopf[1] != nullptr ? kopf[1] : "";
}

// Copies the live values into presetLeser, loads the preset there and gathers the result in host
// order. The returned pointer leads to presetAus, which the next call overwrites. Despite being
// const, the method writes to shared members, so two calls must not overlap.
const float* K_clippet::presetWerte(int p, int& anzahl) const
{
    anzahl = 0;
    if (p < 0 || p >= kHostPresets) return nullptr;
    // The engine's preset loading honours its locks, so the reader starts from
    // the live values.
    for (int i = 0; i < kZeilen; ++i) {
        float v = 0.0f;
        // The engine's own value comes first; werte steps in only where the engine cannot read the
        // row.
        if (!engine->leseParam(i, v)) v = werte[i].load(std::memory_order_relaxed);
        presetLeser->setzeParam(i, v);
    }
    // Glide is set to zero before the load, as in ladePreset, so that both start from the same
    // state.
    if (gleitenIdx >= 0) presetLeser->setzeParam(gleitenIdx, 0.0f);
    presetLeser->ladePreset(p);
    const auto& kat = katalog();
    for (int h = 0; h < kZeilen; ++h) {
        const int k = ordnung[h];
        float v = 0.0f;
        if (!presetLeser->leseParam(k, v) && !engine->leseParam(k, v)) v = werte[k].load(std::memory_order_relaxed);
        const KatZeile& z = kat[size_t(k)];
        // NaN marks a row that the preset does not set for the host.
        presetAus[size_t(h)] = z.versteckt || ohneHostPreset(z.id) ? std::nanf("") : v;
    }
    anzahl = kZeilen;
    return presetAus.data();
}

// Loads into the playing engine, then tells the host which visible rows moved. If werte holds 80
// for a row and the engine now reads 65, 65 is stored and echoed under the host index h. Without
// an echo receiver, werte is left as it was.
void K_clippet::ladePreset(int p)
{
    if (p < 0 || p >= kHostPresets) return;
    if (gleitenIdx >= 0) engine->setzeParam(gleitenIdx, 0.0f);
    engine->ladePreset(p);
    if (!paramEcho) return;
    for (int h = 0; h < kSichtbar; ++h) {
        const int k = ordnung[h];
        float v = 0.0f;
        if (!engine->leseParam(k, v)) continue;
        const float alt = werte[k].load(std::memory_order_relaxed);
        if (v == alt) continue; // NaN on either side counts as changed
        werte[k].store(v, std::memory_order_relaxed);
        paramEcho(h, v);
    }
}

void K_clippet::setzeTransport(double bpm, bool laeuft)
{
    tempo.store(bpm);
    engine->setzeTransport(bpm, laeuft);
}

// Only tempo and the running flag are used; position and bar length are ignored.
void K_clippet::setzeTransport4(bool laeuft, double bpm, double, double)
{
    tempo.store(bpm);
    engine->setzeTransport(bpm, laeuft);
}

bool K_clippet::paramVersteckt(int h) const
{
    return h >= 0 && h < kZeilen && katalog()[size_t(ordnung[h])].versteckt;
}

// Stepped rows and choices both count as whole-numbered; an index out of range does not.
bool K_clippet::ganz(int h) const
{
    return h >= 0 && h < kZeilen && katalog()[size_t(ordnung[h])].art != 0;
}

// Hands the scale to the engine and keeps a copy for the matching thread. The steps are passed on
// as they come, without sorting or filtering. No steps clear both the engine's scale and the kept
// key.
void K_clippet::setzeTonart(int grundton, const float* cents, int n, float periode, double)
{
    const float per = periode > 0.0f ? periode : 1200.0f;
    if (n < 1 || cents == nullptr) {
        engine->setzeSkala(grundton, cents, 0);
    } else {
        // The engine takes at most 72 values; the period always stays last.
        float liste[72];
        // Leaves one place for the period: 12 steps give 13 values, while 80 steps are cut to 71
        // plus the period.
        const int m = std::min(n, 71);
        std::copy(cents, cents + m, liste);
        liste[m] = per;
        engine->setzeSkala(grundton, liste, m + 1);
    }
    // The kept copy holds at most 64 steps, fewer than the engine gets; null or a negative count
    // gives 0.
    const int behalten = cents == nullptr ? 0 : std::clamp(n, 0, kTonartMax);
    // The matching thread copies the key only between two even counter values.
    const uint32_t f = tonartFolge.load(std::memory_order_relaxed);
    // The counter goes from 4 to 5 while writing and to 6 when done. A reader that sees an odd
    // number, or a different one after copying, has to copy again. The plain load and store allow
    // for one writing thread only.
    tonartFolge.store(f + 1, std::memory_order_relaxed);
    // Keeps the odd counter ahead of the values: a reader that picks up a new value and then
    // issues an acquire fence also sees that the counter has moved.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < behalten; ++i) tonartCents[i].store(cents[i], std::memory_order_relaxed);
    tonartRoot.store(grundton, std::memory_order_relaxed);
    tonartPeriode.store(per, std::memory_order_relaxed);
    tonartAnzahl.store(behalten, std::memory_order_relaxed);
    // The release store publishes the values: a reader that loads this even number with acquire
    // sees all of them.
    tonartFolge.store(f + 2, std::memory_order_release);
    hatTonart.store(behalten > 0);
}

// Index 9 reports the catalogue check from the constructor; any other index gives an empty string.
std::string K_clippet::hole(int i)
{
    if (i != 9) return {};
    return katalogFehler ? "katalogfehler" : "ok";
}

std::unique_ptr<Kern> macheKern_clippet()
{
    return std::make_unique<K_clippet>(qivtarn::macheClippetInstrument());
}

} // namespace qivvst

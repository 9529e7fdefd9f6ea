/*
 * Turns parameters, MIDI notes, preview hits and pattern hits into five percussion tracks, mixing
 * a synthesis engine with sample voices. Settings arrive through atomics; a changed one raises
 * rebuildFlag, and the next rechne call writes the slots and globals to the engine before it plays
 * anything. Notes and previews wait in pending and ring until rechne takes them, while pattern
 * hits come from the scheduler through Rueckruf; all three end in hit, which splits them between
 * engine and samples. Pattern hits also queue accompaniment MIDI, timed against position, until
 * holeBegleitMidi collects it and starts the count again. synthEnv renders its envelopes on an
 * engine of its own, away from the one that plays.
 */
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include "TamberlPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

namespace {

constexpr const char* kDefaultSound[K_tamberl::kSpuren] = { "fremd_gummi_kick", "fremd_glas_snare", "fremd_tonaler_hat",
                                                            "fremd_fallende_membran", "clap" };
// The order is shared: standardWerte, klangVon and setzeParam use the same places 0..4 in knob, so
// an entry moved here would label another knob's value.
constexpr const char* kKnopf[5] = { "tune", "body", "hit", "material", "snap" };
constexpr const char* kKnopfName[5] = { "TUNE", "BODY", "HIT", "MATERIAL", "SNAP" };
// Same order as the start values in ParamTafel and the target list in setzeParam.
constexpr const char* kExtra[4] = { "form", "blend", "level", "pan" };
constexpr const char* kExtraName[4] = { "FORM", "BLEND", "LEVEL", "PAN" };

// The default sound's knob values and form of a track (0.5 and 0 when its
// id is not in the table).
void standardWerte(int t, float knopf[5], float& form)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    const int i = tamberl::presetIndex(kDefaultSound[t]);
    // An unknown id leaves the knobs in the middle, the same values ersatzKlang gives.
    if (i < 0) {
        std::fill(knopf, knopf + 5, 0.5f);
        form = 0.0f;
        return;
    }
    const tamberl::SlotParams& s = p[i].slot;
    knopf[0] = s.tune;
    knopf[1] = s.body;
    knopf[2] = s.hit;
    knopf[3] = s.material;
    knopf[4] = s.snap;
    form = s.form;
}

// Owns the strings that the rows point into. A copy of the table would still point at the first
// one's text, so it is built once in place and handed out by reference.
struct ParamTafel {
    std::string ids[K_tamberl::kParam], namen[K_tamberl::kParam];
    qivtarn::ParamInfo rows[K_tamberl::kParam];
    ParamTafel()
    {
        float start[K_tamberl::kParam] {};
        ids[0] = "space", namen[0] = "SPACE";
        ids[1] = "couple", namen[1] = "COUPLE";
        ids[2] = "life", namen[2] = "LIFE", start[2] = 0.5f;
        char a[32], b[32];
        for (int t = 0; t < K_tamberl::kSpuren; ++t) {
            float knopf[5], form;
            standardWerte(t, knopf, form);
            for (int k = 0; k < 5; ++k) {
                // Indices 3..27 hold five knobs per track: track 2, knob 3 gives 3 + 10 + 3 = 16,
                // "t3_material". setzeParam undoes this sum, so both must change together.
                const int i = 3 + 5 * t + k;
                std::snprintf(a, sizeof a, "t%d_%s", t + 1, kKnopf[k]);
                std::snprintf(b, sizeof b, "T%d %s", t + 1, kKnopfName[k]);
                ids[i] = a, namen[i] = b, start[i] = knopf[k];
            }
            const float extra[4] = { form, 0.0f, 0.5f, 0.5f };
            for (int k = 0; k < 4; ++k) {
                // Indices 28..47 hold four extras per track: track 2, extra 1 gives 28 + 8 + 1 =
                // 37, "t3_blend".
                const int i = 28 + 4 * t + k;
                std::snprintf(a, sizeof a, "t%d_%s", t + 1, kExtra[k]);
                std::snprintf(b, sizeof b, "T%d %s", t + 1, kExtraName[k]);
                ids[i] = a, namen[i] = b, start[i] = extra[k];
            }
        }
        // Runs after the strings have their final text, since assigning to one later could move
        // its characters and leave the row's pointer dangling.
        for (int i = 0; i < K_tamberl::kParam; ++i)
            rows[i] = qivtarn::ParamInfo { ids[i].c_str(), namen[i].c_str(), 0.0f, 1.0f, start[i], 1.0f, "" };
    }
};

const ParamTafel& paramTafel()
{
    // Built on the first call, with the language guarding against two threads arriving at once;
    // all kernels share it.
    static const ParamTafel t;
    return t;
}

} // namespace

const char* K_tamberl::standardKlang(int t) { return t >= 0 && t < kSpuren ? kDefaultSound[t] : ""; }

float K_tamberl::pegelKurve(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    if (x <= 0.001f) return 0.0f;
    if (std::fabs(x - 0.5f) < 0.000001f) return 1.0f;
    if (x < 0.5f) return (2.0f * x) * (2.0f * x);
    return 2.0f * x;
}

// Knob 0..1 to pan -1..1: 0.75 gives 0.5, and values within rounding of the middle give exactly 0.
float K_tamberl::panKurve(float p)
{
    p = std::clamp(p, 0.0f, 1.0f);
    if (std::fabs(p - 0.5f) < 0.000001f) return 0.0f;
    return 2.0f * (p - 0.5f);
}

tamberl::SlotParams K_tamberl::ersatzKlang()
{
    tamberl::SlotParams p;
    p.soundClass = 1;
    p.tune = p.body = p.hit = p.material = p.snap = 0.5f;
    p.fixedHz = 0.0f;
    p.exciterGain = 1.0f;
    p.exciterMix = 0.0f;
    p.gain = 1.0f;
    p.pan = 0.0f;
    p.coupleSend = 1.0f;
    p.chokeGroup = -1;
    p.sizzle = p.scatter = p.spacing = p.spare = 0.5f;
    p.form = 0.0f;
    p.soundCode = 1;
    return p;
}

// Zeroes the coupling send as well as the gain, for the engine slots 5..7 that no track uses.
tamberl::SlotParams K_tamberl::stillerKlang()
{
    tamberl::SlotParams p = ersatzKlang();
    p.gain = 0.0f;
    p.coupleSend = 0.0f;
    return p;
}

K_tamberl::K_tamberl()
    : scheduler(std::make_unique<tamberlseq::Scheduler>(&editor))
{
    int n = 0;
    tamberl::presets(n);
    for (int t = 0; t < kSpuren; ++t) {
        // An id missing from the table stores a negative index, which klangVon answers with
        // ersatzKlang.
        soundIndex[t].store(tamberl::presetIndex(kDefaultSound[t]));
        float knopf[5], f;
        standardWerte(t, knopf, f);
        for (int k = 0; k < 5; ++k) knob[t][k].store(knopf[k]);
        form[t].store(f);
        blend[t].store(0.0f);
        level[t].store(0.5f);
        pan[t].store(0.5f);
        stune[t].store(0.5f);
        sdecay[t].store(1.0f);
        mute[t].store(false);
        solo[t].store(false);
        choke[t].store(false);
        perHit[t].store(false);
        pending[t].store(0);
    }
    engine.prepare(48000.0, 1024);
    for (int s = kSpuren; s < 8; ++s) engine.setSlot(s, stillerKlang());
    space.store(0.0f);
    couple.store(0.0f);
    life.store(0.5f);
    rebuildFlag.store(true);
    // Has to stay last: it applies a state document, and the defaults above would overwrite what
    // that sets.
    startZustand();
}

const qivtarn::ParamInfo* K_tamberl::param(int i) const
{
    if (i < 0 || i >= kParam) return nullptr;
    return &paramTafel().rows[i];
}

// The rate is fixed at 48000, which the beat and envelope sums in this kernel also assume. The
// raised flag sends the slots and globals again with the next block.
void K_tamberl::vorbereiten(int maxFrames)
{
    engine.prepare(48000.0, std::max(maxFrames, 1024));
    rebuildFlag.store(true);
}

// Values are stored unclamped; level, pan and blend are clamped where they are used.
void K_tamberl::setzeParam(int i, float wert)
{
    // A value that is not a number would reach the engine's pitch and room
    // and stay there.
    if (i < 0 || i >= kParam || !std::isfinite(wert)) return;
    if (i == 0) space.store(wert);
    else if (i == 1) couple.store(wert);
    else if (i == 2) life.store(wert);
    else if (i < 28) knob[(i - 3) / 5][(i - 3) % 5].store(wert);
    else {
        // The reverse of the table's sum: index 37 gives 9, so track 9 / 4 = 2 and extra 9 % 4 =
        // 1, its blend.
        const int t = (i - 28) / 4;
        std::atomic<float>* ziel[4] = { &form[t], &blend[t], &level[t], &pan[t] };
        ziel[(i - 28) % 4]->store(wert);
    }
    // Raised after the store, so a rebuild that clears the flag finds the new value; a change
    // during a rebuild raises it again for the next block.
    rebuildFlag.store(true);
}

// The preset supplies what has no control of its own; knobs and form always replace the preset's
// values. Level, pan and choke are left to rebuild, so synthEnv can use the same sound without
// them.
tamberl::SlotParams K_tamberl::klangVon(int t) const
{
    int n = 0;
    const tamberl::Preset* tafel = tamberl::presets(n);
    const int s = soundIndex[t].load();
    tamberl::SlotParams p = s >= 0 && s < n ? tafel[s].slot : ersatzKlang();
    p.tune = knob[t][0].load();
    p.body = knob[t][1].load();
    p.hit = knob[t][2].load();
    p.material = knob[t][3].load();
    p.snap = knob[t][4].load();
    p.form = form[t].load();
    p.fixedHz = 0.0f;
    return p;
}

void K_tamberl::rebuild()
{
    for (int t = 0; t < kSpuren; ++t) {
        tamberl::SlotParams p = klangVon(t);
        p.gain *= pegelKurve(level[t].load());
        p.pan = panKurve(pan[t].load());
        // Choking tracks share group 0, and -1 means no group. This covers the synthesis only; hit
        // fades the sample voices itself.
        p.chokeGroup = choke[t].load() ? 0 : -1;
        engine.setSlot(t, p);
    }
    for (int s = kSpuren; s < 8; ++s) engine.setSlot(s, stillerKlang());
    tamberl::Globals g;
    g.space = space.load();
    g.couple = couple.load();
    g.life = life.load();
    g.noiseless = false;
    engine.setGlobals(g);
}

// versatz counts frames since the last collection, not since the start of the block.
void K_tamberl::reihe(int status, int note, int staerke, int64_t versatz)
{
    if (begleitAnzahl >= kBegleitMax) return; // full: dropped
    begleit[begleitAnzahl++] = MidiOut { status, note, staerke, int32_t(std::clamp<int64_t>(versatz, 0, INT32_MAX)) };
}

// A positive countdown marks a note still held. Clearing it here means that calling this again, as
// rechne does in every stopped block, sends nothing twice.
void K_tamberl::bmAlleAus(int64_t pos)
{
    for (int t = 0; t < kSpuren; ++t)
        if (notenAus[t] > 0) {
            notenAus[t] = 0;
            reihe(0x80, 36 + t, 0, std::max<int64_t>(pos, 0));
        }
}

// Common end of notes, previews and pattern hits; only the latter two can carry ctl. The blend
// decides the path: 0 plays the engine alone, 1 the sample alone, anything between both. Without a
// usable sample the engine plays at full velocity, so the hit is not lost.
void K_tamberl::hit(int track, int offset, float velocity, float place, uint32_t seed, const tamberlseq::HitCtl* ctl)
{
    if (track < 0 || track >= kSpuren) return;
    if (choke[track].load()) {
        // The other choking tracks' samples sound up to this hit, then fade.
        for (auto& v : stimmen)
            if (v.active && v.track != track && choke[v.track].load() && v.fade < 0) v.fade = std::max(offset, 0) + kFade;
    }
    float b = std::clamp(blend[track].load(), 0.0f, 1.0f);
    tamberl::HitMod mod;
    const tamberl::HitMod* m = nullptr;
    int kitIndex = -1;
    bool shuffle = false;
    uint32_t shuffleSeed = 0;
    float panOffset = 0.0f, decay = 0.0f, pitch = 0.0f;
    if (ctl) {
        mod.tune = ctl->tn;
        mod.body = ctl->bd;
        mod.hit = ctl->ht;
        mod.material = ctl->mt;
        mod.snap = ctl->sn;
        mod.form = ctl->fm;
        mod.pan = ctl->pn;
        m = &mod;
        // The per-hit blend is added to the track's: 0.5 with -0.7 ends at 0, the engine alone.
        b = std::clamp(b + ctl->bl, 0.0f, 1.0f);
        kitIndex = ctl->sk;
        shuffle = ctl->sw;
        shuffleSeed = ctl->seed;
        panOffset = ctl->pn;
        decay = ctl->dc;
        pitch = ctl->sp;
    }
    if ((kitIndex >= 0 || shuffle) && b <= 0.0f) {
        // A kit choice asks for the sample even on a track that blends none.
        const int k = std::min(kitZahl[track].load(std::memory_order_acquire), kKit);
        // Only a kit with at least one published sample changes the blend; otherwise it stays 0
        // and the engine plays.
        for (int i = 0; i < k; ++i)
            if (kitSmp[track][i].load(std::memory_order_acquire)) {
                b = 1.0f;
                break;
            }
    }
    // The negated test also catches a blend that is not a number.
    if (!(b > 0.0f)) {
        engine.trigger(track, offset, velocity, place, seed, m);
        return;
    }
    const Smp* s = waehleSample(track, kitIndex, shuffle, shuffleSeed, seed);
    if (s == nullptr) {
        engine.trigger(track, offset, velocity, place, seed, m);
        return;
    }
    // The square root lowers the engine's velocity slowly as the blend rises: a blend of 0.75
    // leaves half of it.
    if (b < 1.0f) engine.trigger(track, offset, velocity * std::sqrt(1.0f - b), place, seed, m);
    starteStimme(s, track, offset, velocity, b, pitch, decay, panOffset);
}

void K_tamberl::Rueckruf::operator()(int track, int offset, float velocity, float place, uint32_t seed,
                                     const tamberlseq::HitCtl* ctl) const
{
    K_tamberl& k = *kern;
    if (track < 0 || track >= kSpuren) return;
    // Mute and solo act on pattern hits only; notes and previews call hit directly and sound
    // regardless.
    if (k.mute[track].load()) return;
    bool einSolo = false;
    for (int t = 0; t < kSpuren; ++t) einSolo = einSolo || k.solo[t].load();
    if (einSolo && !k.solo[track].load()) return;
    offset = std::clamp(offset, 0, std::max(n - 1, 0));
    k.hit(track, offset, velocity, place, seed, ctl);
    const int64_t bei = std::max<int64_t>(k.position + offset, 0);
    // A repeated hit closes the held note first. Both events get the same time, so their order in
    // the list is what keeps the new note from being ended at once.
    if (k.notenAus[track] > 0) k.reihe(0x80, 36 + track, 0, bei);
    // At least 1, because MIDI reads a note-on of velocity 0 as a note-off.
    const int staerke = std::clamp(int(std::lround(velocity * 127.0f)), 1, 127);
    k.reihe(0x90, 36 + track, staerke, bei);
    // Counted from the start of this block, hence the offset; rechne takes the block's length off
    // afterwards.
    k.notenAus[track] = offset + kNotenDauer;
}

// One block, in an order that matters: changed settings first, so that hits use them, then cuts,
// waiting notes, previews and the pattern, and only then the sound. position and seitTransport
// still mean the block's first frame until both are advanced near the end.
void K_tamberl::rechne(float* links, float* rechts, int n)
{
    // If nobody collects the accompaniment for 8192 frames, the list is dropped and the count
    // restarts.
    if (position >= kVerwerfen) {
        begleitAnzahl = 0;
        position = 0;
    }
    if (!spielt) bmAlleAus(position);
    if (rebuildFlag.exchange(false)) rebuild();
    // Bit t cuts track t. Cuts come before the waiting notes, so a note arriving in the same block
    // still sounds.
    const int cut = cutMask.exchange(0);
    for (int t = 0; t < kSpuren; ++t) {
        if (!(cut & (1 << t))) continue;
        engine.choke(t, 0);
        for (auto& v : stimmen)
            if (v.active && v.track == t && v.fade < 0) v.fade = kFade;
        if (notenAus[t] > 0) {
            notenAus[t] = 0;
            reihe(0x80, 36 + t, 0, std::max<int64_t>(position, 0));
        }
    }
    for (int t = 0; t < kSpuren; ++t) {
        const int v = pending[t].exchange(0);
        if (v > 0) {
            // An odd step with unsigned wrap-around, so a seed returns only after 2^32 such hits.
            seedState += 0x9E3779B1u;
            hit(t, 0, float(v) / 1000.0f, 0.5f, seedState, nullptr);
        }
    }
    for (;;) {
        PreviewHit& e = ring[ringLies % kVorschau];
        // The acquire pairs with the release in vorschau, so the entry's fields are complete once
        // ready reads 1. Storing 0 hands the entry back, and nothing may read it after that.
        if (e.ready.load(std::memory_order_acquire) != 1) break;
        if (e.track >= 0 && e.track < kSpuren) hit(e.track, 0, e.velocity, e.place, e.seed, e.hasCtl ? &e.ctl : nullptr);
        e.ready.store(0, std::memory_order_release);
        ++ringLies;
    }
    {
        // Every kernel call gets the position of its own first frame. Within a
        // frame of the running count it only confirms it (rounding); a start, a
        // stop or a jump by any more takes it as it is.
        double beat = ppq + seitTransport * tempo / 2880000.0;
        if (spielt && laufGueltig && std::fabs(beat - laufBeat) <= tempo / 2880000.0) beat = laufBeat;
        scheduler->process(beat, tempo, tempo, n, 48000.0, spielt, schleife ? schleifeStart : 0.0,
                           schleife ? schleifeEnde : 0.0, Rueckruf { this, n });
        double ende = beat + double(n) * tempo / 2880000.0;
        // Carries the overshoot into the next round: with a loop of 4..8 at tempo 120, 512 frames
        // from beat 7.99 reach 8.0113, which becomes 4.0113.
        if (schleife && beat < schleifeEnde && ende >= schleifeEnde) ende = schleifeStart + (ende - schleifeEnde);
        laufBeat = ende;
        laufGueltig = spielt && std::isfinite(ende);
    }
    for (int t = 0; t < kSpuren; ++t) {
        int& c = notenAus[t];
        if (c <= 0) continue;
        // In blocks of 512, a hit at offset 100 starts at 2020 and falls to 1508, 996 and 484; the
        // fourth block then sends the note-off at its frame 483.
        if (c > n) c -= n;
        else {
            reihe(0x80, 36 + t, 0, std::max<int64_t>(c + position - 1, 0));
            c = 0;
        }
    }
    seitTransport += n;
    position += n;
    engine.process(links, rechts, n);
    mischeStimmen(links, rechts, n);
}

// Only note-ons of 36..40 count, and they sound at the start of the next block. Velocity is kept
// in thousandths, 64 becoming 503, and at least 1, since 0 means nothing waits. A second note on
// the same track before that block replaces the first.
void K_tamberl::note(const qivtarn::Note& n)
{
    if (n.art != qivtarn::Note::An) return;
    if (n.hoehe < 36 || n.hoehe > 40) return;
    pending[n.hoehe - 36].store(std::max(1, (int(n.staerke) * 1000) / 127));
}

// Silences engine and voices, makes the running beat invalid so that the next block takes the
// transport's position, and closes held notes. Hits still waiting in pending or the preview ring
// stay and play with the next block.
void K_tamberl::leeren()
{
    engine.reset();
    for (auto& v : stimmen) v.active = false;
    scheduler->anchored = false;
    laufGueltig = false;
    bmAlleAus(position);
}

void K_tamberl::setzeTransport4(bool s, double t, double p, double)
{
    spielt = s;
    // A tempo of zero or less keeps the last usable one.
    if (t > 0.0) tempo = t;
    ppq = p;
    // ppq belongs to the next block's first frame, so the frames counted since the last call start
    // again.
    seitTransport = 0.0;
}

void K_tamberl::setzeSchleife(bool an, double start, double ende)
{
    // An empty or reversed range counts as no loop.
    schleife = an && start < ende;
    schleifeStart = start;
    schleifeEnde = ende;
}

// Moves event times from the kernel's frames to the host's: with 512 frames rendered for 470 host
// frames, 256 becomes 235. The result is held inside the host block. Events beyond max are
// discarded, because the list and the count both start again here.
int K_tamberl::holeBegleitMidi(MidiOut* aus, int max, int hostFrames)
{
    const int k = std::max(0, std::min(max, begleitAnzahl));
    const int64_t oben = std::max(hostFrames, 1) - 1;
    for (int i = 0; i < k; ++i) {
        aus[i] = begleit[i];
        int64_t v = 0;
        if (position > 0) v = int64_t(begleit[i].versatz) * hostFrames / position;
        aus[i].versatz = int32_t(std::clamp<int64_t>(v, 0, oben));
    }
    begleitAnzahl = 0;
    position = 0;
    return k;
}

// Expects one caller at a time, as the write index is read and stored in separate steps. Returns
// false when the next entry is still unplayed, that is with 16 hits waiting.
bool K_tamberl::vorschau(int track, float velocity, uint32_t seed, float place, const tamberlseq::HitCtl* ctl)
{
    const uint32_t w = ringSchreib.load();
    PreviewHit& e = ring[w % kVorschau];
    if (e.ready.load(std::memory_order_acquire) != 0) return false;
    e.track = track;
    e.velocity = velocity;
    e.seed = seed;
    e.place = place;
    e.hasCtl = ctl != nullptr;
    e.ctl = ctl ? *ctl : tamberlseq::HitCtl {};
    // Must follow the field writes: the release makes them visible to rechne, which may read the
    // entry from here on.
    e.ready.store(1, std::memory_order_release);
    ringSchreib.store(w + 1);
    return true;
}

std::string K_tamberl::huellText(const float* punkte, int anzahl)
{
    float peak = 0.0f;
    for (int i = 0; i < anzahl; ++i) peak = std::max(peak, punkte[i]);
    int Q = 0;
    // Finds the last point above 3 % of the peak; the quiet tail after it is cut. With Q = 20, 22
    // points are kept and dur is 0.21. Silence leaves Q at 0 and gives zeros with a dur of 0.04.
    for (int i = 0; i < anzahl; ++i)
        if (punkte[i] > 0.03f * peak) Q = i;
    const int behalten = std::min(std::max(Q + 2, 4), anzahl);
    std::string text = "{\"a\":[";
    char buf[48];
    for (int i = 0; i < behalten; ++i) {
        qivtarn::formatC(buf, sizeof buf, i ? ",%.3f" : "%.3f", peak > 0.0f ? punkte[i] / peak : 0.0f);
        text += buf;
    }
    qivtarn::formatC(buf, sizeof buf, "],\"dt\":0.01,\"dur\":%.3f}", std::max((Q + 1) * 0.01, 0.04));
    return text + buf;
}

// Renders a track again only when its sound, knobs or form changed at the four decimals of the
// key; otherwise the kept text is used.
std::string K_tamberl::synthEnv()
{
    // 47 blocks of 1024 are 48128 frames, about one second, giving 100 points of 480 frames (0.01
    // s, the dt in huellText).
    constexpr int kBlock = 1024, kBloecke = 47, kPunkt = 480;
    if (!envEngine) {
        envEngine = std::make_unique<tamberl::Engine>();
        envEngine->prepare(48000.0, kBlock);
    }
    std::string aus = "[";
    char buf[160];
    for (int t = 0; t < kSpuren; ++t) {
        qivtarn::formatC(buf, sizeof buf, "%d|%.4f|%.4f|%.4f|%.4f|%.4f|%.4f", soundIndex[t].load(), knob[t][0].load(),
                      knob[t][1].load(), knob[t][2].load(), knob[t][3].load(), knob[t][4].load(), form[t].load());
        if (envKey[t] != buf || envText[t].empty()) {
            ++renders;
            envEngine->reset();
            tamberl::SlotParams p = klangVon(t);
            // Level, pan and choke are not part of the key, so the render must not depend on them.
            // The fixed seed and velocity below likewise make equal settings give equal text.
            p.gain = 1.0f;
            p.pan = 0.0f;
            p.chokeGroup = -1;
            envEngine->setSlot(0, p);
            tamberl::Globals g;
            g.space = g.couple = g.life = 0.0f;
            g.noiseless = false;
            envEngine->setGlobals(g);
            envEngine->trigger(0, 0, 1.0f, 0.5f, 1, nullptr);
            float l[kBlock], r[kBlock];
            std::vector<float> punkte;
            punkte.reserve(kBloecke * kBlock / kPunkt);
            // The running peak lives outside the block loop because 1024 is no multiple of 480, so
            // points span block borders.
            float lauf = 0.0f;
            int imLauf = 0;
            for (int b = 0; b < kBloecke; ++b) {
                envEngine->process(l, r, kBlock);
                for (int i = 0; i < kBlock; ++i) {
                    lauf = std::max(lauf, std::max(std::fabs(l[i]), std::fabs(r[i])));
                    if (++imLauf == kPunkt) {
                        punkte.push_back(lauf);
                        lauf = 0.0f;
                        imLauf = 0;
                    }
                }
            }
            const std::string text = huellText(punkte.data(), int(punkte.size()));
            qivtarn::formatC(buf, sizeof buf, "%d|%.4f|%.4f|%.4f|%.4f|%.4f|%.4f", soundIndex[t].load(),
                          knob[t][0].load(), knob[t][1].load(), knob[t][2].load(), knob[t][3].load(),
                          knob[t][4].load(), form[t].load());
            envKey[t] = buf;
            envText[t] = text;
        }
        if (t) aus += ",";
        aus += envText[t];
    }
    return aus + "]";
}

std::unique_ptr<Kern> macheKern_tamberl() { return std::make_unique<K_tamberl>(); }

} // namespace qivvst

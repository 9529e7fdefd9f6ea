/*
 * Renders a polyphonic synthesiser with two layers per voice, a tine partial and a chain of
 * effects. rechne cuts each request at control ticks: steuerWerte smooths the parameters,
 * steuerStimme derives the rates of each voice, rendereAlle adds the voices into a 96 kHz scratch
 * pair, and nachRechne drives, decimates and processes that into the 48 kHz output. Parameters
 * arrive through atomics, while notes and transport change plain members that rendering reads
 * directly. vorbereiten has to run first, since rechne gives silence while the scratch buffers are
 * empty.
 */
#include "SorvelInstrument.h"

#include "GenMathe.h"
#include "Skala.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorvel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2.0 * kPi;
constexpr float kGlatt = 0.021977127f; // 1 - e^(-1/45): 15 ms at one tick per 16 samples
constexpr double kScheibe[5] = {0.125, 0.25, 0.5, 1.0, 2.0};

int rund(float x) { return int(std::lround(x)); } // half away from zero

// Shifted xors and odd multiplications can both be undone, so distinct inputs stay distinct until
// the callers truncate the result. It holds no state: equal seeds give equal draws.
uint64_t fmix64(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}
// Keeps 24 bits, which a double divides exactly, so the result lies in [0, 1). Multiplying by 16
// keeps the draws of different seeds apart while j stays below 16; the largest index in use is 14.
double zu(uint64_t s, uint64_t j) { return double(uint32_t(fmix64(16 * s + j)) >> 8) / 16777216.0; }
// The forced low bit keeps the xorshift state of the noise from being zero, a state it could not
// leave.
uint32_t saat(uint64_t s, uint64_t j) { return uint32_t(fmix64(16 * s + j)) | 1u; }

// Integrated cubic B-spline, for the band-limiting residual at the wrap.
inline double bs(double t)
{
    // Holds for t from -2 to 0, the range saege passes in. The pieces meet at -1, where both give
    // 1/24, and the curve runs from 0 at -2 to 0.5 at 0.
    if (t <= -1.0) {
        const double a = t + 2.0;
        return a * a * a * a / 24.0;
    }
    return 0.5 + (4.0 * t - 2.0 * t * t * t - 0.75 * t * t * t * t) / 6.0;
}
// A plain ramp from -1 to 1 less a correction within two increments of the wrap. Just below phase
// 1 the correction is 1 and at phase 0 it is -1, so both sides of the jump meet at 0 instead of
// stepping by 2.
inline double saege(double ph, double h)
{
    double r = 0.0;
    if (ph > 1.0 - 2.0 * h) r = 2.0 * bs((ph - 1.0) / h);
    else if (ph < 2.0 * h) r = -2.0 * bs(-ph / h);
    return (2.0 * ph - 1.0) - r;
}
// One subtraction is enough while a phase below 1 moves by less than 1; steuerStimme caps the
// increments at 0.45 for that and for the band limit.
inline double wickel(double ph) { return ph >= 1.0 ? ph - 1.0 : ph; }

// The FIR table of the 96 -> 48 kHz step, kept by Sorvel itself.
const float* sorvelFir()
{
    static const snarel::FirTab t;
    return t.tap;
}

// Each satz entry points into werte of the same object, so the table must stay where it was built;
// tab() keeps it as a static and hands out a reference.
struct PresetTab {
    float werte[kAnzahlPresets][kAnzahlParam];
    SorvelPreset satz[kAnzahlPresets];
    PresetTab()
    {
        for (int i = 0; i < kAnzahlPresets; ++i) {
            baueVoreinstellung(kPresetQuellen[i], werte[i]);
            satz[i] = SorvelPreset{kPresetQuellen[i].name, "", nullptr, werte[i], kAnzahlParam};
        }
    }
};
const PresetTab& tab()
{
    static const PresetTab t;
    return t;
}

} // namespace

SorvelInstrument::SorvelInstrument()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte_[i].store(kInfo[i].start, std::memory_order_relaxed);
    // All-zero bytes are the idle state of a voice, as aktiv 0 marks a free slot. The voice type
    // has to stay plain data for this and the other raw clears.
    std::memset(static_cast<void*>(st_), 0, sizeof st_);
}

SorvelInstrument::~SorvelInstrument() = default;

std::unique_ptr<SorvelInstrument> macheSorvel() { return std::make_unique<SorvelInstrument>(); }

const qivtarn::ParamInfo* SorvelInstrument::param(int i) const
{
    // An index out of range yields the first or last row, so the result is never null.
    return &kInfo[std::clamp(i, 0, kAnzahlParam - 1)];
}

void SorvelInstrument::setzeParam(int i, float v)
{
    // A NaN would pass the clamp and reach every voice.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    // Relaxed order will do because each value stands alone. steuerWerte reads it at the next
    // control tick and glides towards it where a jump would click.
    werte_[i].store(std::clamp(v, kInfo[i].min, kInfo[i].max), std::memory_order_relaxed);
}

bool SorvelInstrument::leseParam(int i, float& v) const
{
    // A bad index leaves v untouched.
    if (i < 0 || i >= kAnzahlParam) return false;
    v = wert(i);
    return true;
}

bool SorvelInstrument::setzeZustand(const char* text) const
{
    // Accepts a text by its eight-character prefix and keeps nothing of it; a null pointer is
    // refused.
    return text && std::strncmp(text, "sorvel1;", 8) == 0;
}

int SorvelInstrument::anzahlPresets()
{
    // Asking for the count already builds the table, so later preset() calls just index it.
    tab();
    return kAnzahlPresets;
}

const SorvelPreset* SorvelInstrument::preset(int i)
{
    return &tab().satz[std::clamp(i, 0, kAnzahlPresets - 1)];
}

void SorvelInstrument::vorbereiten(int)
{
    // Two entries per output sample, because voices render at 96 kHz, and one tick is the most
    // that rechne asks for at a time.
    kratzL_.assign(2 * kTick, 0.0f);
    kratzR_.assign(2 * kTick, 0.0f);
    // A repeated call leaves the rings as they are. allesAus below sets aufgenommen_ to zero, and
    // a slice waits until enough new samples have been recorded.
    if (aufL_.size() != size_t(kAufnahme)) {
        aufL_.assign(kAufnahme, 0.0f);
        aufR_.assign(kAufnahme, 0.0f);
        schreib_ = 0;
    }
    // Freeverb's 44.1 kHz tunings, scaled to 48 kHz; the right side is 23 longer.
    static constexpr int kKammT[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllT[4] = {556, 441, 341, 225};
    // Rounds to the nearest sample: 1116 becomes 1215. The right side adds 23 before scaling, so
    // its first comb is 1139, which becomes 1240, or 25 samples longer.
    auto skal = [](int t) { return int(std::floor(double(t) * 48000.0 / 44100.0 + 0.5)); };
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 8; ++j) kamm_[k][j].z.assign(size_t(skal(kKammT[j] + 23 * k)), 0.0f);
        for (int j = 0; j < 4; ++j) allpass_[k][j].z.assign(size_t(skal(kAllT[j] + 23 * k)), 0.0f);
    }
    fir_ = sorvelFir();
    allesAus();
    // Makes the next steuerWerte jump to the parameter values instead of gliding there from stale
    // ones.
    ersterTick_ = true;
    countdown_ = 0;
    anker_ = 0.0;
    zaehl_ = 0;
    warSpielt_ = false;
    seitAufruf_ = 0;
    // These counters seed the phases and pick the card of each note, so the same notes after a
    // fresh start draw the same random values. allesAus leaves them running.
    stimmZaehler_ = notenZaehler_ = 0;
    rotation_ = 0;
    letzterTon_ = -1.0;
}

// Cuts everything at once without a fade. The smoothed controls, the beat clock and the note
// counters stay, so nachRechne can call this in the middle of a block and playing goes on
// afterwards.
void SorvelInstrument::allesAus()
{
    std::memset(static_cast<void*>(st_), 0, sizeof st_);
    pedal_ = false;
    swellRampe_ = 1.0;
    nachLeeren();
    anzLebend_.store(0, std::memory_order_relaxed);
    anzScrub_.store(0, std::memory_order_relaxed);
    anzSwell_.store(1.0f, std::memory_order_relaxed);
}

void SorvelInstrument::setzeTransport4(bool spielt, double tempo, double ppq, double taktBeats)
{
    spielt_ = spielt;
    // A tempo of 1 or less, or a NaN, fails the test and the last good tempo stays; the bar length
    // below is treated alike.
    if (tempo > 1.0) tempo_ = tempo;
    // A NaN position would move the anchor on every block.
    ppq_ = std::isfinite(ppq) ? ppq : 0.0;
    // The position given applies to the next sample rendered, and rechne counts on from here if it
    // runs several times before the next transport call.
    seitAufruf_ = 0;
    if (taktBeats > 0.5) taktBeats_ = taktBeats;
}

// ---- key ------------------------------------------------------------------

void SorvelInstrument::setzeSkala(int root, const float* cents, int count, float period)
{
    // An empty scale switches the correction off, and notes keep equal temperament.
    if (count <= 0 || !cents) {
        korrektur_ = false;
        stufen_ = 0;
        return;
    }
    root_ = root;
    stufen_ = std::min(count, kStufenMax);
    periode_ = period > 10.0f ? double(period) : 1200.0; // a NaN period fails the test too
    // Correction is needed once the period or a degree strays over half a cent from equal
    // temperament. Degrees 0, 200 and 400 leave it off, while 386 is 14 cents from its raster of
    // 400 and turns it on.
    bool aus = std::fabs(periode_ - 1200.0) > 0.5;
    for (int i = 0; i < stufen_; ++i) {
        stufe_[i] = std::isfinite(cents[i]) ? cents[i] : 0.0f;
        const double raster = 100.0 * std::round(double(stufe_[i]) / 100.0);
        if (std::fabs(double(stufe_[i]) - raster) > 0.5) aus = true;
    }
    korrektur_ = aus;
}

double SorvelInstrument::skalaVersatz(int note) const
{
    if (!korrektur_ || stufen_ <= 0) return 0.0;
    // Measures the note in cents above the root and looks for the closest degree, also one period
    // below and above, since the nearest may lie across the period's edge. With root 60 and
    // degrees 0, 386 and 702, note 64 is at 400 cents, the closest is 386, and the result is -0.14
    // semitones.
    const double c = double(note - root_) * 100.0;
    const double f = std::floor(c / periode_);
    double best = 1e9;
    for (int p = -1; p <= 1; ++p)
        for (int i = 0; i < stufen_; ++i) {
            const double d = periode_ * (f + p) + double(stufe_[i]) - c;
            if (std::fabs(d) < std::fabs(best)) best = d;
        }
    // A note further than 200 cents from every degree keeps its own pitch, so a sparse scale does
    // not drag it far away.
    return std::fabs(best) <= 200.0 ? best / 100.0 : 0.0;
}

// ---- notes ----------------------------------------------------------------

void SorvelInstrument::note(const qivtarn::Note& n, int)
{
    switch (n.art) {
    case qivtarn::Note::An:
        // A note-on with velocity 0 counts as a note-off, as MIDI has it.
        if (n.staerke > 0) stimmeStart(n.hoehe & 127, n.staerke, n.wert);
        else stimmeAus(n.hoehe & 127);
        break;
    case qivtarn::Note::Aus: stimmeAus(n.hoehe & 127); break;
    case qivtarn::Note::Rad: {
        // Joins the two 7-bit halves into a 14-bit wheel value around 8192. High half 64 with low
        // half 0 gives no bend, and the ends give about two semitones each way. The comparison
        // order also limits values out of range.
        const double x = (double(n.staerke) * 128.0 + double(n.hoehe) - 8192.0) / 8192.0;
        bendZiel_ = float(x < -1.0 ? -2.0 : 2.0 * std::min(x, 1.0));
        break;
    }
    case qivtarn::Note::Regler:
        if (n.hoehe == 64) {
            // Controller 64 is the sustain pedal. Lifting it releases just those voices whose key
            // came up while it was down; keys still held keep sounding.
            if (n.staerke > 63) pedal_ = true;
            else if (pedal_) {
                pedal_ = false;
                for (Stimme& v : st_)
                    if (v.aktiv && v.pedal) loslassen(v);
            }
        }
        break;
    default: break;
    }
}

void SorvelInstrument::stimmeAus(int note)
{
    for (Stimme& v : st_) {
        if (!v.aktiv || !v.gate || v.note != note) continue;
        // The gate drops at once, even under the pedal, so a second note-off cannot match this
        // voice and stealing can see whether the key is still held.
        v.gate = 0;
        if (pedal_) v.pedal = 1;
        else loslassen(v);
    }
}

void SorvelInstrument::loslassen(Stimme& v)
{
    v.gate = 0;
    v.pedal = 0;
    // Stage 2 is the release. The levels are left alone, so it starts from wherever attack or
    // decay had got to. Both layers switch, even if just one is being rendered.
    for (Schicht& s : v.s) s.ampStufe = s.filStufe = 2;
}

// Fades out any voice on the same note, steals until the limit leaves room, then fills a slot and
// seeds it. Fading voices keep their slot but no longer count, so more voices than the limit can
// sound for a few milliseconds.
void SorvelInstrument::stimmeStart(int note, int velocity, float versatz)
{
    ++stimmZaehler_;
    ++notenZaehler_;
    for (Stimme& v : st_)
        if (v.aktiv && !v.blende && v.note == note) v.blende = 1;

    const int nMax = std::clamp(rund(wert(pVoices)), 1, 8);
    auto lebend = [&] {
        int z = 0;
        for (const Stimme& v : st_) z += (v.aktiv && !v.blende) ? 1 : 0;
        return z;
    };
    // Each pass marks one voice, so the loop ends. The oldest voice with neither key nor pedal
    // goes first; if there is none, the oldest of all goes. With a limit of 4 and 4 live voices,
    // one is marked and 3 remain beside the new note.
    while (lebend() >= nMax) {
        Stimme* w = nullptr;
        for (Stimme& v : st_)
            if (v.aktiv && !v.blende && !v.gate && !v.pedal && (!w || v.startOrdnung < w->startOrdnung)) w = &v;
        if (!w)
            for (Stimme& v : st_)
                if (v.aktiv && !v.blende && (!w || v.startOrdnung < w->startOrdnung)) w = &v;
        if (!w) break;
        w->blende = 1;
    }

    int slot = -1;
    for (int i = 0; i < kStimmen && slot < 0; ++i)
        if (!st_[i].aktiv) slot = i;
    // With no slot free, the fading voice with the lowest fade level is overwritten, as its cut is
    // the least audible.
    if (slot < 0)
        for (int i = 0; i < kStimmen; ++i)
            if (st_[i].blende && (slot < 0 || st_[i].blendPegel < st_[slot].blendPegel)) slot = i;
    if (slot < 0) slot = 0;

    Stimme& v = st_[slot];
    // Clearing also resets the flags of the cached ratios and envelope rates, which makes
    // steuerStimme compute them afresh for this voice.
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    v.aktiv = 1;
    v.gate = 1;
    v.ersterTick = 1;
    v.note = note;
    v.startOrdnung = stimmZaehler_;
    // The modulo comes first because the limit may have shrunk: with rotation_ at 6 and a limit of
    // 4, the note gets card 2 and the next one card 3.
    v.karte = rotation_ % nMax;
    rotation_ = (v.karte + 1) % nMax;
    v.blendPegel = 1.0f;

    double p = double(note) + double(versatz);
    // An offset sent with the note takes precedence; the scale correction applies only when that
    // offset is practically zero.
    if (std::fabs(versatz) < 0.0001f && korrektur_) p = double(note) + skalaVersatz(note);
    v.tonZiel = p;
    // Glide starts from the previous note's target, not from where a gliding voice happens to be.
    // A negative letzterTon_ means no note has been played yet.
    v.tonJetzt = (wert(pGlide) > 0.5f && letzterTon_ >= 0.0) ? letzterTon_ : p;
    letzterTon_ = p;

    const float vel = float(std::clamp(velocity, 1, 127)) / 127.0f;
    const float va = wert(pVelAmp) / 100.0f;
    v.anschlag = vel;
    // Velocity 100 gives 100 / 127, about 0.787, so its gain is close to 1 at any sensitivity. At
    // full sensitivity velocity 127 reaches about 1.43.
    v.ampVel = std::pow(vel / 0.787f, 1.5f) * va + (1.0f - va);
    // Counted in octaves of cutoff: full velocity at full sensitivity adds about 0.85.
    v.velFilter = (vel - 0.787f) * wert(pVelFilter) / 100.0f * 4.0f;

    v.tineLangsam = v.tineSchnell = 1.0f;
    v.tinePegel = wert(pTine) / 100.0f * (0.65f * vel + 0.35f);
    v.tineIndex = 2.5f * (0.7f * vel + 0.3f);
    const double f = 440.0 * std::pow(2.0, (p - 69.0) / 12.0);
    // The tine's modulator runs at the highest whole multiple of the note that stays under 5000
    // Hz, held between 1 and 14. A 440 Hz note gets 11, and a 110 Hz note would get 45 and is held
    // at 14.
    v.harmonische = int(std::clamp(std::floor(5000.0 / f), 1.0, 14.0));

    // Phases and noise are seeded by the note count and so change from note to note. The pitch,
    // filter and envelope deviations depend on the card alone and return whenever that card is
    // used again. Adding 8 to the index separates the second layer's draws from the first's.
    const uint64_t s = notenZaehler_;
    const uint64_t karte = 35000u + uint64_t(v.karte);
    for (int l = 0; l < 2; ++l) {
        Schicht& sc = v.s[l];
        const uint64_t j = l == 0 ? 0 : 8;
        sc.ph1 = zu(s, 1 + j);
        sc.ph2 = zu(s, 2 + j);
        sc.phSub = zu(s, 3 + j);
        sc.rausch = saat(s, 4 + j);
        sc.driftPhase = zu(s, 5 + j);
        sc.abwTon = float(2.0 * zu(karte, 1 + j) - 1.0);
        sc.abwFilter = float(2.0 * zu(karte, 2 + j) - 1.0);
        sc.abwHuelle = float(2.0 * zu(karte, 3 + j) - 1.0);
        // A drift of 0.1 to 0.5 Hz, in cycles per control tick of 16 samples.
        sc.driftRate = (0.1 + 0.4 * zu(karte, l == 0 ? 6 : 14)) * 16.0 / 48000.0;
    }
    // Every note restarts the one-shot swell, which all voices share.
    swellRampe_ = 0.0;
    // A note can arrive in the middle of a tick. Without this call the voice would render with
    // zero increments and envelope rates until the next one.
    steuerStimme(v);
}

// ---- control rate ---------------------------------------------------------

void SorvelInstrument::steuerWerte()
{
    const float c = ersterTick_ ? 1.0f : kGlatt;
    auto glatt = [c](float& x, float ziel) { x += (ziel - x) * c; };
    // Exponential smoothing would creep towards zero without arriving for a long time. The snap
    // gives an exact zero, on which the tests that skip a stage or the second layer rely.
    auto schnapp = [c](float& x, float ziel) {
        x += (ziel - x) * c;
        if (x < 0.0001f && ziel <= 0.0f) x = 0.0f;
    };
    glatt(cutoff_, wert(pCutoff));
    glatt(reso_, wert(pReso) / 100.0f);
    glatt(wave_, wert(pWave) / 100.0f);
    glatt(pw_, wert(pPw) / 100.0f);
    schnapp(osc2_, wert(pOsc2) / 100.0f);
    glatt(osc2w_, wert(pOsc2Wave) / 100.0f);
    schnapp(sub_, wert(pSub) / 100.0f);
    schnapp(rausch_, wert(pNoise) / 100.0f);
    glatt(detune_, wert(pDetune) / 100.0f);
    schnapp(breite_, wert(pWidth) / 100.0f);
    schnapp(pmod_, wert(pPmod) / 100.0f);
    schnapp(dirt_, wert(pDirt) / 100.0f);
    schnapp(comp_, wert(pComp) / 100.0f);
    glatt(tone_, wert(pTone) / 100.0f);
    schnapp(swell_, wert(pSwell) / 100.0f);
    schnapp(scrub_, wert(pScrub) / 100.0f);
    schnapp(space_, wert(pSpace) / 100.0f);
    glatt(spaceSize_, wert(pSpaceSize) / 100.0f);
    glatt(pegel_, std::pow(10.0f, wert(pLevel) / 20.0f));
    glatt(bend_, bendZiel_);

    const float w = breite_;
    // Pans the two layers so that the squared gains on each side add up to 1. Width 0 puts the
    // first layer on both sides and leaves the second out; width 0.25 gives 0.8 and 0.6 on the
    // left and the reverse on the right; width 1 sends one layer to each side.
    const float a = 1.0f - w, b = std::min(4.0f * w, 1.0f), q = a * b;
    const float nl = 1.0f / std::sqrt(1.0f + q * q);
    const float nr = 1.0f / std::sqrt(std::max(a * a + b * b, 1e-6f));
    gLA_ = nl;
    gLB_ = q * nl;
    gRA_ = a * nr;
    gRB_ = b * nr;

    keytrack_ = wert(pKeytrack) / 100.0f;
    envAmt_ = wert(pEnvAmt) / 100.0f;
    age_ = wert(pAge) / 100.0f;
    aSus_ = wert(pASustain) / 100.0f;
    fSus_ = wert(pFSustain) / 100.0f;
    aA_ = wert(pAAttack);
    aD_ = wert(pADecay);
    aR_ = wert(pARelease);
    fA_ = wert(pFAttack);
    fD_ = wert(pFDecay);
    fR_ = wert(pFRelease);
    const float td = wert(pTineDecay);
    // Per-sample factor that leaves a thousandth after td milliseconds at 48 samples each. The
    // second factor does so in a quarter of the time, so the tine loses its brightness before its
    // level.
    tineLangF_ = std::exp(-6.9078f / (td * 48.0f));
    tineSchnF_ = std::exp(-6.9078f / (td * 0.25f * 48.0f));
    const double gl = double(wert(pGlide)) / 100.0;
    // The time constant grows from 5 ms to 1 s with the control, passing about 71 ms at half way,
    // and the factor covers one tick. Below 0.005 the pitch jumps.
    glideFaktor_ = gl < 0.005 ? 1.0 : 1.0 - std::exp(-16.0 / (std::pow(200.0, gl) * 0.005 * 48000.0));
    osc2Tune_ = rund(wert(pOsc2Tune));
    scheibe_ = kScheibe[std::clamp(rund(wert(pScrubSize)), 0, 4)];
    // In beats: one, two, one bar and two bars.
    const double perioden[4] = {1.0, 2.0, taktBeats_, 2.0 * taktBeats_};
    swellPeriode_ = perioden[std::clamp(rund(wert(pSwellRate)), 0, 3)];
    swellForm_ = std::clamp(rund(wert(pSwellShape)), 0, 2);
    scrubSeed_ = rund(wert(pScrubSeed));
    scrubChance_ = wert(pScrubChance) / 100.0f;
    scrubRueck_ = wert(pScrubReverse) / 100.0f;
    scrubStotter_ = wert(pScrubStutter) / 100.0f;
    frieren_ = wert(pScrubFreeze) > 0.5f;
    ersterTick_ = false;
}

void SorvelInstrument::steuerStimme(Stimme& v)
{
    v.tonJetzt += glideFaktor_ * (v.tonZiel - v.tonJetzt);
    // Pitch in octaves relative to A at 440 Hz, bend and global tuning included.
    const double o = (double(bend_) + v.tonJetzt - 69.0) / 12.0 + stimmCent_ / 1200.0;
    // At zero width the second layer is not rendered. Its envelopes and phases stand still and
    // carry on from there when the width opens.
    v.schichten = breite_ > 0.0f ? 2 : 1;
    for (int l = 0; l < v.schichten; ++l) {
        Schicht& s = v.s[l];
        const double sigma = l == 0 ? -1.0 : 1.0;
        s.driftPhase += s.driftRate;
        s.driftPhase -= std::floor(s.driftPhase);
        const double cent =
            15.0 * sigma * detune_ + (6.0 * s.abwTon + 3.0 * std::sin(kZweiPi * s.driftPhase)) * age_;
        const double f1 = 440.0 * std::exp2(o + cent / 1200.0);
        // The exponential is recomputed only when tuning, age or detune has moved. The flag is
        // needed as well: in a cleared voice the stored inputs are zero and could match real
        // settings of zero, leaving a ratio of 0.
        if (!s.verhaeltnisGesetzt || s.fuerTune != osc2Tune_ || s.fuerVerhaeltnis[0] != age_
            || s.fuerVerhaeltnis[1] != detune_) {
            s.verhaeltnis = std::exp2(osc2Tune_ / 12.0 - sigma * (0.03 * age_ + 0.04 * detune_) / 12.0);
            s.fuerTune = osc2Tune_;
            s.fuerVerhaeltnis[0] = age_;
            s.fuerVerhaeltnis[1] = detune_;
            s.verhaeltnisGesetzt = 1;
        }
        const double r = s.verhaeltnis;
        // At most 0.45 cycles per 96 kHz sample, just under half the rate; higher pitches stay at
        // that cap.
        s.inc1 = std::min(f1 / 96000.0, 0.45);
        s.inc2 = std::min(r * f1 / 96000.0, 0.45);
        s.incSub = 0.5 * s.inc1;
        s.incTr = s.inc1;
        s.incMod = std::min(s.inc1 * v.harmonische, 0.2);

        // The cutoff is summed in octaves above 40 Hz, so key tracking, velocity and envelope
        // shift it by musical intervals. A setting of 50 alone gives 4.4 octaves, about 844 Hz;
        // the envelope can add up to five more.
        const double okt = 0.088 * cutoff_ + (v.tonJetzt - 60.0) * keytrack_ / 12.0 + v.velFilter;
        double fc = 40.0 * std::exp2(0.25 * age_ * s.abwFilter + s.filPegel * envAmt_ * 5.0 + okt);
        fc = std::clamp(fc, 20.0, 20000.0);
        const float g = float(std::tan(kPi * fc / 96000.0));
        // A new voice takes its filter coefficient at once. Later changes are spread over the 32
        // oversampled steps of a tick, so that cutoff moves do not step audibly.
        if (v.ersterTick) {
            s.g = g;
            s.gSchritt = 0.0f;
        } else {
            s.gSchritt = (g - s.g) / 32.0f;
        }
        // Feedback stays at 3.9 for full resonance, just under the 4 at which a four-pole ladder
        // oscillates by itself. The second factor makes up some of the level that feedback takes
        // away.
        s.k = 3.9f * reso_;
        s.kAusgleich = 1.0f + 0.3f * s.k;

        // The rates only move with their controls: most ticks keep them.
        const float huelle[7] = {age_, aA_, aD_, aR_, fA_, fD_, fR_};
        if (!s.huelleGesetzt || std::memcmp(huelle, s.fuerHuelle, sizeof huelle) != 0) {
            const float zeit = std::exp2(0.3f * age_ * s.abwHuelle);
            // The attack is linear and lasts at least 0.5 ms, or 24 samples, which also keeps the
            // division away from zero. Decay and release are factors: about 1 % of the distance to
            // sustain is left after the decay time, and 0.1 % of the level after the release time.
            s.ampAnstieg = 1.0f / (std::max(aA_ * zeit, 0.5f) * 48.0f);
            s.ampAbfall = std::exp(-4.6f / (zeit * aD_ * 48.0f));
            s.ampFreigabe = std::exp(-6.9078f / (zeit * aR_ * 48.0f));
            s.filAnstieg = 1.0f / (std::max(fA_ * zeit, 0.5f) * 48.0f);
            s.filAbfall = std::exp(-4.6f / (zeit * fD_ * 48.0f));
            s.filFreigabe = std::exp(-6.9078f / (zeit * fR_ * 48.0f));
            std::memcpy(s.fuerHuelle, huelle, sizeof huelle);
            s.huelleGesetzt = 1;
        }
    }
    v.ersterTick = 0;
}

// ---- rendering ------------------------------------------------------------

void SorvelInstrument::rendereStimme(Stimme& v, int m)
{
    // Keeps loudness level while a shifted saw is subtracted to form a pulse. c is the correlation
    // of the saw with its copy: at width 0.5 it is -0.5, so a full pulse has power 3 and is scaled
    // by 0.58. Near width 0 the copies cancel, and the gain stops at about 3.16.
    const float pw = pw_;
    const float c = 1.0f - 6.0f * pw * (1.0f - pw);
    const float p1 = 1.0f - 2.0f * c * wave_ + wave_ * wave_;
    const float p2 = 1.0f - 2.0f * c * osc2w_ + osc2w_ * osc2w_;
    const double q1 = p1 > 0.1f ? 1.0 / std::sqrt(double(p1)) : 3.1622777;
    const double q2 = p2 > 0.1f ? 1.0 / std::sqrt(double(p2)) : 3.1622777;
    const double wave = wave_, wave2 = osc2w_;
    const bool mitOsc2 = osc2_ > 0.0f || pmod_ > 0.0f;
    const float subPegel = 0.6f * sub_, rauschPegel = 1.2f * rausch_;
    const float xinFaktor = 0.3f / (1.0f + 0.3f * sub_ + 0.4f * osc2_);
    const int nL = v.schichten;
    float* kl = kratzL_.data();
    float* kr = kratzR_.data();

    for (int i = 0; i < m; ++i) {
        float p0[2], s1[2];
        bool klingt = false;
        for (int l = 0; l < nL; ++l) {
            Schicht& s = v.s[l];
            // Stage 0 rises, 1 decays towards sustain and 2 releases. Envelopes advance once per
            // output sample, while the audio below takes two steps.
            switch (s.ampStufe) {
            case 0:
                s.ampPegel += s.ampAnstieg;
                if (s.ampPegel >= 1.0f) {
                    s.ampPegel = 1.0f;
                    s.ampStufe = 1;
                }
                break;
            case 1: s.ampPegel = aSus_ + (s.ampPegel - aSus_) * s.ampAbfall; break;
            default: s.ampPegel *= s.ampFreigabe; break;
            }
            switch (s.filStufe) {
            case 0:
                s.filPegel += s.filAnstieg;
                if (s.filPegel >= 1.0f) {
                    s.filPegel = 1.0f;
                    s.filStufe = 1;
                }
                break;
            case 1: s.filPegel = fSus_ + (s.filPegel - fSus_) * s.filAbfall; break;
            default:
                s.filPegel *= s.filFreigabe;
                if (s.filPegel < 1e-9f) s.filPegel = 0.0f;
                break;
            }
            // Keeps the smoothed level before and after this sample; the two audio steps
            // interpolate between them at one half and one.
            p0[l] = s.ampGlatt;
            s1[l] = p0[l] + (s.ampPegel - p0[l]) * 0.08f;
            s.ampGlatt = s1[l];
            // The attack counts as sounding even while its level is still near zero, or a new
            // voice would end at once. With zero sustain a voice frees itself after the decay, key
            // held or not.
            if (s.ampStufe == 0 || s.ampPegel >= 0.0001f || s1[l] >= 0.0001f) klingt = true;
        }
        if (!klingt) {
            v.aktiv = 0;
            return;
        }
        if (v.blende) {
            // A replaced voice fades out over 240 samples, 5 ms. The cubic below eases both ends
            // of that ramp.
            v.blendPegel -= 1.0f / 240.0f;
            if (v.blendPegel <= 0.0f) {
                v.aktiv = 0;
                return;
            }
        }
        v.tineLangsam *= tineLangF_;
        v.tineSchnell *= tineSchnF_;
        const float tineAmp = v.tinePegel * v.tineLangsam * 0.5f;
        const float F = v.blendPegel;
        const float gemein = (3.0f - 2.0f * F) * F * F * v.ampVel;

        for (int u = 0; u < 2; ++u) {
            float aus[2] = {0.0f, 0.0f};
            for (int l = 0; l < nL; ++l) {
                Schicht& s = v.s[l];
                double o1 = saege(s.ph1, s.inc1);
                if (wave > 0.0) o1 -= wave * saege(wickel(s.ph1 + pw), s.inc1);
                o1 *= q1;
                s.ph1 = wickel(s.ph1 + s.inc1);
                double x = o1, roh2 = 0.0;
                // The second oscillator also runs unheard when it only modulates the filter, which
                // uses roh2.
                if (mitOsc2) {
                    roh2 = saege(s.ph2, s.inc2);
                    if (wave2 > 0.0) roh2 -= wave2 * saege(wickel(s.ph2 + pw), s.inc2);
                    roh2 *= q2;
                    s.ph2 = wickel(s.ph2 + s.inc2);
                    x += osc2_ * roh2;
                }
                if (subPegel > 0.0f) {
                    s.phSub = wickel(s.phSub + s.incSub);
                    x += subPegel * qivtarn::gen::sinUmlauf(s.phSub);
                }
                if (rauschPegel > 0.0f) {
                    // One xorshift step, read as a signed number and scaled to the range from -1
                    // up to 1.
                    uint32_t r = s.rausch;
                    r ^= r << 13;
                    r ^= r >> 17;
                    r ^= r << 5;
                    s.rausch = r;
                    x += double(int32_t(r)) * (1.0 / 2147483648.0) * rauschPegel;
                }
                s.g += s.gSchritt;
                float gf = s.g;
                // The modulated coefficient must stay positive, or the filter would become
                // unstable.
                if (pmod_ > 0.0f) gf = std::clamp(float(gf * (1.0 + 0.9 * pmod_ * roh2)), 0.0001f, 1.6f);
                const float G = gf / (1.0f + gf), H = 1.0f - G;
                const float xin = float(x) * xinFaktor;
                // S is what the four stored states add to the filter's output. Together with the
                // gain G to the fourth power it lets the feedback be solved directly in the next
                // step, without a sample of delay that would detune the resonance.
                const float S = G * G * G * H * s.f1 + G * G * H * s.f2 + G * H * s.f3 + H * s.f4;
                const float G2 = G * G;
                const float uu = (xin - s.k * S) / (1.0f + s.k * G2 * G2);
                const float y1 = G * uu + H * s.f1;
                const float y2 = G * y1 + H * s.f2;
                const float y3 = G * y2 + H * s.f3;
                const float y4 = G * y3 + H * s.f4;
                // Trapezoidal integrators: each state is mirrored about its stage output, ready
                // for the next step.
                s.f1 = 2.0f * y1 - s.f1;
                s.f2 = 2.0f * y2 - s.f2;
                s.f3 = 2.0f * y3 - s.f3;
                s.f4 = 2.0f * y4 - s.f4;
                // At 3 the rational curve below equals exactly 1, so the clamp joins it without a
                // jump. The factors 1.5 and 2/3 cancel for small signals, which pass at unit gain
                // before the level make-up.
                const float z = std::clamp(1.5f * y4, -3.0f, 3.0f);
                float out = (2.0f / 3.0f) * z * (z * z + 27.0f) / (9.0f * z * z + 27.0f) * s.kAusgleich;
                if (tineAmp > 0.0001f) {
                    s.phTr = wickel(s.phTr + s.incTr);
                    s.phMod = wickel(s.phMod + s.incMod);
                    const double mod = qivtarn::gen::sinUmlauf(s.phMod) * v.tineSchnell * v.tineIndex;
                    // The modulation index is in radians, and dividing by two pi turns it into the
                    // cycles that the phase is counted in.
                    out += tineAmp * float(qivtarn::gen::sinUmlauf(s.phTr + mod * (1.0 / kZweiPi)));
                }
                aus[l] = (p0[l] + (s1[l] - p0[l]) * float(u + 1) * 0.5f) * out * gemein;
            }
            kl[2 * i + u] += gLA_ * aus[0] + gLB_ * aus[1];
            kr[2 * i + u] += gRA_ * aus[0] + gRB_ * aus[1];
        }
    }
}

namespace {

// What every lane of one tick shares.
struct BahnTakt {
    double pw, wave, wave2, q1, q2;
    bool mitOsc2;
    float osc2, subPegel, rauschPegel, xinFaktor, pmod;
    float aSus, fSus, tineLangF, tineSchnF, gLA, gLB, gRA, gRB;
};

} // namespace

// The lanes need AVX2: on the baseline's 16-byte vectors the compiler splits
// the double lanes badly and they come out slower than voice by voice.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SORVEL_MIT_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
// Names the namespace in which rendereAlle finds the lane renderer. The target option is popped
// afterwards, so the rest of the code still runs on processors without AVX2.
#define SORVEL_BAHN_NS bahnenAvx2
#include "SorvelBahnen.inc"
#undef SORVEL_BAHN_NS
#pragma GCC pop_options
#endif

bool SorvelInstrument::hatAvx2()
{
#ifdef SORVEL_MIT_AVX2
    static const bool ja = [] {
        __builtin_cpu_init(); // may run before the library's own start-up
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return ja;
#else
    return false;
#endif
}

void SorvelInstrument::setzeStimmPfad(StimmPfad p)
{
    // rendereAlle looks at pfad_ alone, so a request for AVX2 on a processor without it has to be
    // turned down here; running those instructions would end the program.
    pfad_ = p == StimmPfad::avx2 && !hatAvx2() ? StimmPfad::einzeln : p;
}

void SorvelInstrument::rendereAlle(Stimme* const* aktive, int n, int m)
{
#ifdef SORVEL_MIT_AVX2
    if (pfad_ == StimmPfad::avx2) {
        // The same gains as in rendereStimme, worked out once for all lanes. A change to either
        // place belongs in both, or the two paths will sound different.
        const float pw = pw_;
        const float c = 1.0f - 6.0f * pw * (1.0f - pw);
        const float p1 = 1.0f - 2.0f * c * wave_ + wave_ * wave_;
        const float p2 = 1.0f - 2.0f * c * osc2w_ + osc2w_ * osc2w_;
        BahnTakt k;
        k.pw = pw;
        k.wave = wave_;
        k.wave2 = osc2w_;
        k.q1 = p1 > 0.1f ? 1.0 / std::sqrt(double(p1)) : 3.1622777;
        k.q2 = p2 > 0.1f ? 1.0 / std::sqrt(double(p2)) : 3.1622777;
        k.mitOsc2 = osc2_ > 0.0f || pmod_ > 0.0f;
        k.osc2 = osc2_;
        k.subPegel = 0.6f * sub_;
        k.rauschPegel = 1.2f * rausch_;
        k.xinFaktor = 0.3f / (1.0f + 0.3f * sub_ + 0.4f * osc2_);
        k.pmod = pmod_;
        k.aSus = aSus_;
        k.fSus = fSus_;
        k.tineLangF = tineLangF_;
        k.tineSchnF = tineSchnF_;
        k.gLA = gLA_;
        k.gLB = gLB_;
        k.gRA = gRA_;
        k.gRB = gRB_;
        bahnenAvx2::rendere(aktive, n, k, m, kratzL_.data(), kratzR_.data());
        return;
    }
#endif
    for (int i = 0; i < n; ++i) rendereStimme(*aktive[i], m);
}

// ---- post section ---------------------------------------------------------

namespace {

// Close to tanh for small inputs and exactly 1 at 3, but it grows again beyond that, so callers
// limit their input to 3 first.
inline float weich(float y) { return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f); }

constexpr int kDezHist = 64; // past output samples kept, per input phase

// The 65-tap decimator, four output samples to a vector: each lane sums its
// taps in the same order as one sample at a time would. a holds the first
// input of each output sample, b the second; tap j takes b for even j and a
// for odd j, half as many samples back.
struct Dezimierer {
    typedef float v4 __attribute__((vector_size(16)));
    // History first, then the samples of one tick, then four spare entries, because the last
    // vector may reach past the end of the piece.
    alignas(16) float a[2][kDezHist + SorvelInstrument::kTick + 4];
    alignas(16) float b[2][kDezHist + SorvelInstrument::kTick + 4];
    alignas(16) float y[2][SorvelInstrument::kTick + 4];
    static v4 lade(const float* p)
    {
        v4 v;
        // Copies bytes because the address moves by single floats and is seldom aligned to a
        // vector.
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    void rechne(const float* tap, int von, int bis)
    {
        // Works in steps of four and may write up to three results past bis, which land in the
        // spare entries of y.
        for (int k = 0; k < 2; ++k)
            for (int i = von; i < bis; i += 4) {
                const float* pa = a[k] + kDezHist + i;
                const float* pb = b[k] + kDezHist + i;
                v4 s = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int j = 0; j < 64; j += 2) {
                    s += tap[j] * lade(pb - j / 2);
                    s += tap[j + 1] * lade(pa - j / 2);
                }
                s += tap[64] * lade(pb - 32);
                std::memcpy(y[k] + i, &s, sizeof s);
            }
    }
};
// Slices fade over 144 samples, 3 ms.
constexpr float kBlende = 1.0f / 144.0f;
// Serves as an index mask, which needs kAufnahme to be a power of two.
constexpr int64_t kMaske = SorvelInstrument::kAufnahme - 1;
constexpr float kLeise = 1.0f / 16777216.0f; // under a 24-bit step
constexpr int kStilleProben = 8192;           // beyond the reverb's longest loop

} // namespace

void SorvelInstrument::hallLeeren()
{
    for (auto& seite : kamm_)
        for (Kamm& k : seite) {
            std::fill(k.z.begin(), k.z.end(), 0.0f);
            k.pos = 0;
            k.daempf = 0.0f;
        }
    for (auto& seite : allpass_)
        for (Allpass& a : seite) {
            std::fill(a.z.begin(), a.z.end(), 0.0f);
            a.pos = 0;
        }
    // Tells nachRechne that the lines are already zero, so an unused reverb is not cleared again
    // on each piece.
    hallLeer_ = true;
}

// Everything but the record rings' contents and write position.
void SorvelInstrument::nachLeeren()
{
    std::memset(dezL_, 0, sizeof dezL_);
    std::memset(dezR_, 0, sizeof dezR_);
    dcL_ = dcR_ = detektor_ = tonL_ = tonR_ = 0.0f;
    swellGain_ = 1.0f;
    // With nothing counted as recorded, old ring contents cannot be picked for a slice, so the
    // rings need no clearing.
    aufgenommen_ = 0;
    scheibeGueltig_ = false;
    letzteScheibe_ = 0;
    gefroren_ = false;
    frierStart_ = 0;
    frierLaenge_ = 0;
    frierRest_ = 0;
    ruecksetzen(jetzt_);
    ruecksetzen(vorher_);
    hallLeeren();
}

double SorvelInstrument::zuf(int64_t a, int j) const
{
    // Depends only on slice number, draw index and seed, so the same place in the song makes the
    // same choices on every pass.
    const uint64_t x = uint64_t(a) * 0x9E3779B97F4A7C15ULL ^ (uint64_t(j) << 44) ^ (uint64_t(int64_t(scrubSeed_)) << 20);
    return double(uint32_t(fmix64(x)) >> 8) / 16777216.0;
}

void SorvelInstrument::grenze(int64_t n)
{
    // Beats divided by beats per sample: half a beat at 120 BPM is 12000 samples. The minimum of
    // 576 leaves room for the fades at both ends.
    int64_t d = std::llround(scheibe_ / bps_);
    d = d < 576 ? 576 : std::min<int64_t>(d, kScheibeMax);
    // Freezing needs a whole slice on record. The extra 145 samples cover a reversed slice, whose
    // fade-out runs on below its first sample. Recording goes on for 144 samples more and then
    // stops, so the loop is not overwritten.
    if (scrub_ > 0.0f && frieren_ && !gefroren_ && aufgenommen_ >= d + 145) {
        gefroren_ = true;
        frierStart_ = schreib_;
        frierLaenge_ = int32_t(d);
        frierRest_ = 144;
    } else if (gefroren_ && (scrub_ <= 0.0f || !frieren_)) {
        gefroren_ = false;
        // The ring stood still while frozen, so its contents no longer join up with what follows;
        // new slices wait for fresh material.
        aufgenommen_ = 0;
    }
    // The running slice moves over and fades out while the new one fades in, which gives a
    // crossfade at the boundary.
    vorher_ = jetzt_;
    if (vorher_.aktiv) vorher_.schritt = -kBlende;
    ruecksetzen(jetzt_);
    if (scrub_ <= 0.0f) {
        anzScrub_.store(gefroren_ ? 4 : 0, std::memory_order_relaxed);
        return;
    }
    // A draw lies below 1, so a chance of 1 plays every slice and a chance of 0 none. While
    // frozen, neither the chance nor the recorded length is asked.
    if (!gefroren_ && (aufgenommen_ < d + 145 || zuf(n, 1) >= double(scrubChance_))) {
        anzScrub_.store(0, std::memory_order_relaxed);
        return;
    }
    const bool rueck = zuf(n, 2) < double(scrubRueck_);
    if (gefroren_) d = frierLaenge_;
    bool wdh = gefroren_, stotter = false;
    if (zuf(n, 3) < double(scrubStotter_)) {
        static constexpr int kTeil[4] = {2, 3, 4, 8};
        // Stutter loops the last half, third, quarter or eighth of the slice, but at least 288
        // samples. A slice of 12000 cut by 8 loops 1500.
        d = std::max<int64_t>(d / kTeil[int(std::floor(4.0 * zuf(n, 4))) & 3], 288);
        wdh = stotter = true;
    }
    jetzt_.aktiv = 1;
    jetzt_.rueck = rueck ? 1 : 0;
    jetzt_.wdh = wdh ? 1 : 0;
    // Marks the end of the material: playback covers the len samples recorded just before it.
    jetzt_.start = gefroren_ ? frierStart_ : schreib_;
    jetzt_.len = int32_t(d);
    jetzt_.gespielt = 0;
    jetzt_.pos = 0;
    // Length of the ramp at both ends of a loop; short loops use a quarter, so 288 samples get 72.
    jetzt_.rand = d >= 576 ? 144 : std::max(int32_t(d / 4), 1);
    jetzt_.f = 0.0f;
    jetzt_.schritt = kBlende;
    // Display code: 1 forward, 2 reversed, 3 stutter, plus 4 while frozen, so 6 is a frozen slice
    // played backwards.
    anzScrub_.store((stotter ? 3 : rueck ? 2 : 1) + (gefroren_ ? 4 : 0), std::memory_order_relaxed);
}

// Scans every delay line, which is costly, so nachRechne asks just now and then. The negated
// comparisons make a NaN count as still ringing.
bool SorvelInstrument::nachVerklungen() const
{
    constexpr float kRest = 1e-9f; // -180 dB
    auto klein = [](const float* a, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!(std::fabs(a[i]) < kRest)) return false;
        return true;
    };
    const float skalar[] = {dcL_, dcR_, detektor_, tonL_, tonR_};
    if (!klein(skalar, 5) || !klein(dezL_, 128) || !klein(dezR_, 128)) return false;
    for (const auto& seite : kamm_)
        for (const Kamm& k : seite)
            if (!(std::fabs(k.daempf) < kRest) || !klein(k.z.data(), k.z.size())) return false;
    for (const auto& seite : allpass_)
        for (const Allpass& a : seite)
            if (!klein(a.z.data(), a.z.size())) return false;
    return true;
}

// Clears the remnants of the tail but, unlike nachLeeren, keeps the delay positions, the swell and
// the scrub state running.
void SorvelInstrument::nachStillen()
{
    std::fill(dezL_, dezL_ + 128, 0.0f);
    std::fill(dezR_, dezR_ + 128, 0.0f);
    dcL_ = dcR_ = detektor_ = tonL_ = tonR_ = 0.0f;
    for (auto& seite : kamm_)
        for (Kamm& k : seite) {
            std::fill(k.z.begin(), k.z.end(), 0.0f);
            k.daempf = 0.0f;
        }
    for (auto& seite : allpass_)
        for (Allpass& a : seite) std::fill(a.z.begin(), a.z.end(), 0.0f);
}

// Advances the swell by one sample and says whether its gain has to be applied. Shape 0 rises
// through each period, shape 1 rises and falls, and shape 2 climbs once after a note and then
// stays up. At depth 0.5 the gain moves between 0.5 and 1.
bool SorvelInstrument::swellSchritt(double b, float swell)
{
    bool wirkt = true;
    if (swell > 0.0f) {
        double s;
        if (swellForm_ == 2) {
            s = swellRampe_;
        } else {
            const double q = b / swellPeriode_;
            const double x = q - std::floor(q);
            s = swellForm_ == 0 ? x : 1.0 - std::fabs(2.0 * x - 1.0);
        }
        swellGain_ += (float(s) * swell + (1.0f - swell) - swellGain_) * 0.0104f;
    } else if (swellGain_ < 0.9999f) {
        // With the depth at zero the gain still glides back to 1 before the stage drops out, which
        // avoids a click.
        swellGain_ += (1.0f - swellGain_) * 0.0104f;
    } else {
        swellGain_ = 1.0f;
        wirkt = false;
    }
    swellRampe_ = std::min(swellRampe_ + bps_ / swellPeriode_, 1.0);
    return wirkt;
}

void SorvelInstrument::nachRechne(float* l, float* r, int m, bool stumm)
{
    // The source callback may fill the scratch buffers, so the piece no longer counts as silent.
    // The listener runs after it and gets the signal before any effect.
    if (quelle_) {
        quelle_(quelleCtx_, kratzL_.data(), kratzR_.data(), 2 * m);
        stumm = false;
    }
    if (melder_) melder_(melderCtx_, kratzL_.data(), kratzR_.data(), 2 * m);
    // Silence in with nothing left ringing: the stages between would turn
    // zeros into zeros. Only the swell clock and the record ring move on.
    stumm = stumm && stilleErlaubt_ && scrub_ <= 0.0f && !jetzt_.aktiv && !vorher_.aktiv;
    if (!stumm) {
        nachRuhig_ = false;
        stilleProben_ = 0;
    }
    // If the reverb has just been turned off with its lines still uncleared, the full path below
    // has to run once more to empty them.
    if (stumm && nachRuhig_ && (space_ > 0.0f || hallLeer_)) {
        ++stilleBloecke_;
        const float swell = swell_;
        for (int i = 0; i < m; ++i) {
            swellSchritt(anker_ + double(zaehl_ + i - 16) * bps_, swell);
            // Recording the silence keeps the ring in step with time, so a later slice contains
            // the pause as it happened.
            aufL_[size_t(schreib_ & kMaske)] = 0.0f;
            aufR_[size_t(schreib_ & kMaske)] = 0.0f;
            ++schreib_;
        }
        aufgenommen_ = std::min<int64_t>(aufgenommen_ + m, kAufnahme);
        scheibeGueltig_ = false;
        gefroren_ = false;
        if (anzScrub_.load(std::memory_order_relaxed) != 0) anzScrub_.store(0, std::memory_order_relaxed);
        std::fill(l, l + m, 0.0f);
        std::fill(r, r + m, 0.0f);
        anzSwell_.store(swellGain_, std::memory_order_relaxed);
        return;
    }

    const float dirt = dirt_, comp = comp_, tone = tone_, space = space_, scrub = scrub_, swell = swell_;
    // A bias makes the drive uneven and adds even harmonics. Subtracting its own curve value,
    // tBeta, maps a zero input to zero, so silence stays silent. The blend is fully driven from a
    // setting of 0.25 on.
    const float beta = std::clamp(0.15f * dirt, -3.0f, 3.0f);
    const float D = 1.0f + 5.0f * dirt;
    const float aufhol = 1.0f / std::sqrt(D);
    const float nass = std::min(4.0f * dirt, 1.0f);
    const float tBeta = weich(beta);
    // Full compression gives a ratio of 4 and a threshold of -24 dB. A 0 dB signal would lose 18
    // dB, and half of that, 9 dB, is added back as make-up.
    const float ratio = 1.0f + 3.0f * comp;
    const float sigma = 1.0f - 1.0f / ratio;
    const float schwelle = -6.0f - 18.0f * comp;
    const float kompAuf = -0.5f * schwelle * sigma;
    // Treble and bass move in opposite directions, by about 6 dB each at full tilt.
    const float hoch = std::exp(0.6908f * tone), tief = std::exp(-0.6908f * tone);
    // A size of 1 gives feedback of 0.98, still below 1, so the tail dies away.
    const float rueckK = 0.7f + 0.28f * spaceSize_;
    const float hallNass = 3.0f * space;
    if (space <= 0.0f) {
        if (!hallLeer_) hallLeeren();
    } else {
        hallLeer_ = false;
    }
    const float* tap = fir_;
    const float* kl = kratzL_.data();
    const float* kr = kratzR_.data();

    // 1: drive at 96 kHz, for the whole piece at once (it keeps no state),
    // behind the last 64 samples' inputs of each phase.
    Dezimierer dz;
    std::memcpy(dz.a[0], dezL_, sizeof(float) * kDezHist);
    std::memcpy(dz.b[0], dezL_ + kDezHist, sizeof(float) * kDezHist);
    std::memcpy(dz.a[1], dezR_, sizeof(float) * kDezHist);
    std::memcpy(dz.b[1], dezR_ + kDezHist, sizeof(float) * kDezHist);
    for (int i = 0; i < m; ++i)
        for (int u = 0; u < 2; ++u) {
            float xl = kl[2 * i + u], xr = kr[2 * i + u];
            if (dirt > 0.0f) {
                const float yl = std::clamp(xl * D + beta, -3.0f, 3.0f);
                const float yr = std::clamp(xr * D + beta, -3.0f, 3.0f);
                xl += ((weich(yl) - tBeta) * aufhol - xl) * nass;
                xr += ((weich(yr) - tBeta) * aufhol - xr) * nass;
            }
            (u ? dz.b : dz.a)[0][kDezHist + i] = xl;
            (u ? dz.b : dz.a)[1][kDezHist + i] = xr;
        }
    // The last vector may read past m, and these entries are otherwise uninitialised.
    for (int k = 0; k < 2; ++k)
        for (int i = m; i < kTick + 4; ++i) dz.a[k][kDezHist + i] = dz.b[k][kDezHist + i] = 0.0f;
    // 2: the 2:1 decimation.
    dz.rechne(tap, 0, m);

    for (int i = 0; i < m; ++i) {
        float yl = dz.y[0][i], yr = dz.y[1][i];
        // 3: DC blocker.
        dcL_ += (yl - dcL_) * 0.0016f;
        dcR_ += (yr - dcR_) * 0.0016f;
        yl -= dcL_;
        yr -= dcR_;
        // 4: compressor.
        if (comp > 0.0f) {
            // One detector follows the louder side and both sides get the same gain, which keeps
            // the stereo image in place. It rises faster than it falls.
            const float spitze = std::max(std::fabs(yl), std::fabs(yr));
            detektor_ += (spitze - detektor_) * (spitze > detektor_ ? 0.00415802f : 0.000173568726f);
            const float ueber = 20.0f * std::log10(std::max(detektor_, 1e-6f)) - schwelle;
            float g = 0.0f;
            // A soft knee, 6 dB wide. At 3 dB over the threshold the square gives 36 / 12 = 3,
            // just what the straight line gives, and at 3 dB under it gives 0, so the pieces join.
            if (ueber >= 3.0f) g = -sigma * ueber;
            else if (ueber > -3.0f) g = -sigma * (ueber + 3.0f) * (ueber + 3.0f) / 12.0f;
            const float f = std::pow(10.0f, (g + kompAuf) / 20.0f);
            yl *= f;
            yr *= f;
        } else {
            detektor_ = 0.0f;
        }
        // 5: tone tilt around 700 Hz.
        tonL_ += (yl - tonL_) * 0.0876f;
        tonR_ += (yr - tonR_) * 0.0876f;
        if (std::fabs(tone) > 0.0001f) {
            yl = (yl - tonL_) * hoch + tonL_ * tief;
            yr = (yr - tonR_) * hoch + tonR_ * tief;
        }
        // 6: swell, on the clock 16 samples back (the device's latency).
        const double b = anker_ + double(zaehl_ + i - 16) * bps_;
        // The decimator's middle tap lies 32 inputs back, which is 16 output samples, so the beat
        // position is shifted by as much.
        if (swellSchritt(b, swell)) {
            yl *= swellGain_;
            yr *= swellGain_;
        }
        // 7-8: scrub.
        if (scrub > 0.0f || jetzt_.aktiv || vorher_.aktiv) {
            const int64_t n = int64_t(std::floor(b / scheibe_));
            // When scrub starts, the current slice number is just noted; the first slice begins at
            // the next boundary. A jump in the song changes the number too and counts as a
            // boundary.
            if (!scheibeGueltig_) {
                scheibeGueltig_ = true;
                letzteScheibe_ = n;
            } else if (n != letzteScheibe_) {
                letzteScheibe_ = n;
                grenze(n);
            }
            if (!gefroren_ || frierRest_ > 0) {
                if (gefroren_) --frierRest_;
                aufL_[size_t(schreib_ & kMaske)] = yl;
                aufR_[size_t(schreib_ & kMaske)] = yr;
                ++schreib_;
                if (aufgenommen_ < kAufnahme) ++aufgenommen_;
            }
            float summeL = 0.0f, summeR = 0.0f, gewicht = 0.0f;
            for (Spieler* p : {&jetzt_, &vorher_}) {
                if (!p->aktiv) continue;
                // Turning scrub down to zero fades the running slices out instead of cutting them.
                if (scrub <= 0.0f && p->schritt >= 0.0f) p->schritt = -kBlende;
                const int32_t off = p->rueck ? p->len - 1 - p->pos : p->pos;
                const float f = p->f;
                const float W = (3.0f - 2.0f * f) * f * f;
                float W2 = W;
                if (p->wdh) {
                    // A loop dips to silence at its seam, where end and start do not match.
                    // gewicht still takes the undipped W, so the dry signal does not leak into
                    // those gaps. With a ramp of 72, sample 36 is at half level.
                    const float e = std::min(float(std::min(p->pos, p->len - 1 - p->pos)) / float(p->rand), 1.0f);
                    W2 = W * (3.0f - 2.0f * e) * e * e;
                }
                const size_t k = size_t((p->start - p->len + off) & kMaske);
                summeL += W2 * aufL_[k];
                summeR += W2 * aufR_[k];
                gewicht += W;
                p->f += p->schritt;
                if (p->f >= 1.0f) {
                    p->f = 1.0f;
                    // Once fully faded in, the slice holds its level until something gives it a
                    // negative step.
                    if (p->schritt > 0.0f) p->schritt = 0.0f;
                } else if (p->f <= 0.0f && p->schritt < 0.0f) {
                    p->aktiv = 0;
                }
                ++p->gespielt;
                ++p->pos;
                // A slice that does not loop starts fading after its full length and reads on
                // beyond it meanwhile, so the fade carries sound.
                if (!p->wdh && p->gespielt >= p->len && p->schritt >= 0.0f) p->schritt = -kBlende;
                if (p->wdh && p->pos >= p->len) p->pos = 0;
            }
            // The two slices of a crossfade weigh about 1 together; the limit keeps the dry share
            // from going below 1 - scrub.
            const float trocken = 1.0f - scrub * std::min(gewicht, 1.0f);
            yl = yl * trocken + scrub * summeL;
            yr = yr * trocken + scrub * summeR;
        } else {
            // Recording goes on while scrub is off, so there is material as soon as it is turned
            // up.
            aufL_[size_t(schreib_ & kMaske)] = yl;
            aufR_[size_t(schreib_ & kMaske)] = yr;
            ++schreib_;
            if (aufgenommen_ < kAufnahme) ++aufgenommen_;
            scheibeGueltig_ = false;
            gefroren_ = false;
            // Nothing plays: the display should not keep the last slice's state.
            if (anzScrub_.load(std::memory_order_relaxed) != 0) anzScrub_.store(0, std::memory_order_relaxed);
        }
        // 9: reverb.
        if (space > 0.0f) {
            // Both sides get the same mono input; the differing line lengths alone make the reverb
            // wide.
            const float ein = (yl + yr) * 0.5f * 0.03f;
            float* y[2] = {&yl, &yr};
            for (int k = 0; k < 2; ++k) {
                float summe = 0.0f;
                // Eight damped combs side by side, then four allpasses in a row that thicken the
                // echoes. The old sample is read before the new one overwrites the same place, so
                // the delay equals the line's length.
                for (Kamm& c : kamm_[k]) {
                    const float o = c.z[size_t(c.pos)];
                    c.daempf = 0.65f * o + 0.35f * c.daempf;
                    c.z[size_t(c.pos)] = ein + c.daempf * rueckK;
                    if (++c.pos >= int(c.z.size())) c.pos = 0;
                    summe += o;
                }
                for (Allpass& a : allpass_[k]) {
                    const float o = a.z[size_t(a.pos)];
                    a.z[size_t(a.pos)] = summe + 0.5f * o;
                    summe = o - summe;
                    if (++a.pos >= int(a.z.size())) a.pos = 0;
                }
                *y[k] += hallNass * summe;
            }
        }
        // 10: level, and the safety reset (a non-finite value counts as a fault too).
        yl *= pegel_;
        yr *= pegel_;
        if (!(std::fabs(yl) < 100.0f) || !(std::fabs(yr) < 100.0f)) {
            // Clears voices and effects at once, since a fault left in any filter or delay line
            // would come back on the next sample.
            allesAus();
            // The reset cleared the decimator's past: the rest of the piece
            // is filtered again from this sample's inputs on.
            for (int k = 0; k < 2; ++k) {
                std::fill(dz.a[k], dz.a[k] + kDezHist + i + 1, 0.0f);
                std::fill(dz.b[k], dz.b[k] + kDezHist + i + 1, 0.0f);
            }
            dz.rechne(tap, i + 1, m);
            l[i] = r[i] = 0.0f;
            continue;
        }
        // 11: soft limiter towards 0.98.
        auto grenzeAus = [](float x) {
            // Unchanged up to 0.6, then a curve that leaves there with the same slope: 1.0 comes
            // out near 0.90, and from 1.74 on the output stays at 0.98.
            const float a = std::fabs(x);
            if (a < 0.6f) return x;
            const float v = std::min(0.6f + 0.38f * weich(std::min((a - 0.6f) / 0.38f, 3.0f)), 0.98f);
            return x < 0.0f ? -v : v;
        };
        l[i] = grenzeAus(yl);
        r[i] = grenzeAus(yr);
    }
    // Entries m to m + 63 are the newest 64 inputs of each phase and become the history of the
    // next piece, whatever its length.
    std::memcpy(dezL_, dz.a[0] + m, sizeof(float) * kDezHist);
    std::memcpy(dezL_ + kDezHist, dz.b[0] + m, sizeof(float) * kDezHist);
    std::memcpy(dezR_, dz.a[1] + m, sizeof(float) * kDezHist);
    std::memcpy(dezR_ + kDezHist, dz.b[1] + m, sizeof(float) * kDezHist);
    anzSwell_.store(swellGain_, std::memory_order_relaxed);
    // The tail is over once the output has stayed under a 24-bit step for
    // longer than the reverb's longest loop and every state is under -180 dB;
    // those remnants are cleared, so that silence stays exact zeros.
    if (stumm && !nachRuhig_) {
        bool leise = true;
        for (int i = 0; i < m && leise; ++i) leise = std::fabs(l[i]) < kLeise && std::fabs(r[i]) < kLeise;
        // Any louder sample starts the count again. The mask lets the costly scan run about once
        // per 1024 silent samples: in pieces of 16 at 8192, then at 9216.
        stilleProben_ = leise ? stilleProben_ + m : 0;
        if (stilleProben_ >= kStilleProben && (stilleProben_ & 1023) < m && nachVerklungen()) {
            nachStillen();
            nachRuhig_ = true;
        }
    }
}

// Keeps the beat clock, then renders piece by piece up to each control tick. The tick countdown
// survives between calls, so the control rate does not depend on the block size asked for.
void SorvelInstrument::rechne(float* links, float* rechts, int n)
{
    if (n <= 0) return;
    if (kratzL_.empty()) {
        std::fill(links, links + n, 0.0f);
        std::fill(rechts, rechts + n, 0.0f);
        return;
    }
    const double T = std::clamp(tempo_, 40.0, 300.0);
    // Beats per sample: the tempo divided by 60 seconds and 48000 samples. 120 BPM gives 1 /
    // 24000.
    const double u = T / 2880000.0;
    if (spielt_) {
        const double jetzt = ppq_ + u * double(seitAufruf_);
        const double frei = anker_ + double(zaehl_) * bps_;
        // Compares the reported position with the free-running clock and re-anchors on a start, a
        // tempo change or a real jump. The tolerance is 15 ms or 0.02 beats, whichever is more,
        // 0.03 beats at 120 BPM, so small jitter does not disturb swell and slices.
        if (!warSpielt_ || u != bps_ || std::fabs(jetzt - frei) > std::max(T * 0.015 / 60.0, 0.02)) {
            anker_ = jetzt;
            zaehl_ = 0;
            bps_ = u;
        }
    } else if (u != bps_) {
        // While stopped the clock runs on. Folding the elapsed beats into the anchor before
        // changing the rate keeps its position continuous.
        anker_ += double(zaehl_) * bps_;
        zaehl_ = 0;
        bps_ = u;
    }
    warSpielt_ = spielt_;
    seitAufruf_ += n;

    int fertig = 0;
    while (fertig < n) {
        if (countdown_ <= 0) {
            steuerWerte();
            for (Stimme& v : st_)
                if (v.aktiv) steuerStimme(v);
            countdown_ = kTick;
        }
        // Never more than what is left of the tick, which is also all the scratch buffers hold.
        const int m = std::min(countdown_, n - fertig);
        std::fill(kratzL_.begin(), kratzL_.begin() + 2 * m, 0.0f);
        std::fill(kratzR_.begin(), kratzR_.begin() + 2 * m, 0.0f);
        Stimme* aktive[kStimmen];
        int nAktiv = 0;
        for (Stimme& v : st_)
            if (v.aktiv) aktive[nAktiv++] = &v;
        const bool stumm = nAktiv == 0;
        if (!stumm) rendereAlle(aktive, nAktiv, m);
        nachRechne(links + fertig, rechts + fertig, m, stumm);
        countdown_ -= m;
        fertig += m;
        zaehl_ += m;
    }
    int z = 0;
    // Fading voices are left out, so the display shows the count that the voice limit applies to.
    for (const Stimme& v : st_) z += (v.aktiv && !v.blende) ? 1 : 0;
    anzLebend_.store(z, std::memory_order_relaxed);
}

} // namespace sorvel

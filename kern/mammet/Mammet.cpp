// Mammet engine: parameters, the stored source, the render worker and the
// publication of finished renders. The audio-thread half is MammetSpiel.cpp.
#include "MammetMotorIntern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

namespace qivtarn {

using namespace mammetmotor;
using std::chrono::milliseconds;

namespace {

// Rows 0..34: the render and playback controls.
constexpr ParamInfo kBasis[35] = {
    {"mode", "Mode", 0, 1, 0, 1, ""},
    {"width", "Width", 5, 200, 30, 1, ""},
    {"thresh", "Thresh", -60, -10, -40, 1, "dB"},
    {"group", "Group", 0.02f, 0.5f, 0.05f, 1, ""},
    {"order", "Order", 0, 2, 0, 1, ""},
    {"unfold", "Unfold", -8, 8, 0, 1, ""},
    {"scatter", "Scatter", 0, 4, 0, 1, ""},
    {"copies", "Copies", 0, 3, 0, 1, ""},
    {"spacing", "Spacing", 0.01f, 2, 0.25f, 1, "s"},
    {"poly", "Poly", 0, 1, 0, 1, ""},
    {"rest", "Rest", 0, 1, 0, 1, ""},
    {"follow", "Follow", 0, 1, 1, 1, ""},
    {"pitchmode", "PitchMode", 0, 2, 0, 1, ""},
    {"bars", "Bars", 0, 6, 0, 1, ""},
    {"autopitch", "AutoPitch", 0, 1, 1, 1, ""},
    {"sourcenote", "SourceNote", 0, 127, 60, 1, ""},
    {"scalemodel", "ScaleModel", 0, 1, 1, 1, ""},
    {"scaleamount", "ScaleAmount", 0, 1, 1, 1, ""},
    {"attack", "AttackKeep", 0, 1, 0, 1, ""},
    {"noise", "NoiseKeep", 0, 1, 1, 1, ""},
    {"grid", "Grid", 0, 7, 0, 1, ""},
    {"quantize", "Quantize", 0, 1, 0, 1, ""},
    {"swing", "Swing", -0.49f, 0.49f, 0, 1, ""},
    {"timeamount", "TimeAmount", 0, 1, 1, 1, ""},
    {"protectbass", "ProtectBass", 0, 500, 0, 1, "Hz"},
    {"crossfade", "Crossfade", 5, 2000, 40, 1, "ms"},
    {"padsync", "PadSync", 0, 1, 1, 1, ""},
    {"levelmatch", "LevelMatch", 0, 1, 1, 1, ""},
    {"randomscope", "RandomScope", 0, 2, 0, 1, ""},
    {"renderengine", "RenderEngine", 0, 1, 0, 1, ""},
    {"phasescale", "PhaseScale", 0, 2, 1, 1, ""},
    {"mix", "Mix", 0, 1, 1, 1, ""},
    {"spread", "Spread", -1, 1, 0.3f, 1, ""},
    {"echo", "Echo", 0, 3, 0, 1, ""},
    {"tune", "Tune", 0, 1, 0, 1, ""},
};

// The rows refer to their text, so ids and namen hold it for the 64 rows whose names are counted
// up. Those rows point into the object itself; a copy would still refer to the first object's
// text.
struct Tabelle {
    ParamInfo zeilen[kParam];
    char ids[64][12];
    char namen[64][16];

    Tabelle()
    {
        for (int i = 0; i < 35; ++i) {
            zeilen[i] = kBasis[i];
            zeilen[i].exp = 1.0f;
        }
        zeilen[35] = {"seed", "Seed", 0, 1000000, 1, 1, ""};
        zeilen[36] = {"solo0", "Solo 0-15", 0, 65535, 0, 1, ""};
        zeilen[37] = {"solo1", "Solo 16-31", 0, 65535, 0, 1, ""};
        zeilen[38] = {"audition", "Audition", 0, 1, 0, 1, ""};
        zeilen[39] = {"c_on", "Maestrel", 0, 1, 0, 1, ""};
        zeilen[40] = {"c_root", "Mstl Root", 0, 127, 60, 1, ""};
        zeilen[41] = {"c_period", "Mstl Period", 1, 4800, 1200, 1, ""};
        zeilen[42] = {"c_n", "Mstl Steps", 0, 32, 0, 1, ""};
        zeilen[43] = {"c_bar", "Mstl Bar", 1, 16, 4, 1, ""};
        for (int k = 0; k < 32; ++k) {
            std::snprintf(ids[k], sizeof ids[k], "c_c%d", k);
            std::snprintf(namen[k], sizeof namen[k], "Mstl Cent %d", k);
            zeilen[pCCent0 + k] = {ids[k], namen[k], 0, 4800, 0, 1, ""};
            std::snprintf(ids[32 + k], sizeof ids[32 + k], "sh%d", k);
            std::snprintf(namen[32 + k], sizeof namen[32 + k], "Shift %d", k);
            zeilen[pShift0 + k] = {ids[32 + k], namen[32 + k], -16, 16, 0, 1, ""};
        }
    }
};

int64_t jetztNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Mammet::Uhr::now().time_since_epoch()).count(); }

double jetztMs() { return std::chrono::duration<double, std::milli>(Mammet::Uhr::now().time_since_epoch()).count(); }

// Rounds halves away from zero.
int32_t runde(double x) { return int32_t(std::lround(x)); }

} // namespace

const ParamInfo* mammetmotor::tabelle()
{
    static const Tabelle t;
    return t.zeilen;
}

Mammet::Mammet()
{
    const ParamInfo* t = tabelle();
    for (int i = 0; i < kParam; ++i) werte[i].store(t[i].start);
    for (auto& a : anzeigeBlock) a.store(0, std::memory_order_relaxed);
    for (auto& s : slots) s.rate = kRate;
    faden = std::thread([this] { arbeite(); });
}

// stopp is set under the mutex: otherwise the worker could find it false and fall asleep after the
// notification had passed. abbruch lets a running render end early, and join keeps the members
// alive until the worker has returned.
Mammet::~Mammet()
{
    {
        std::lock_guard<std::mutex> l(mx);
        stopp = true;
        abbruch.store(true);
    }
    cv.notify_all();
    if (faden.joinable()) faden.join();
}

const ParamInfo* Mammet::param(int i) const { return i >= 0 && i < kParam ? &tabelle()[i] : nullptr; }

// Each request moves the deadline, so changes at 0, 100 and 200 ms with a delay of 350 ms lead to
// one render, not before 550 ms unless offline. The deadline is written before the counter, so a
// worker that has read the new count also reads the new deadline.
void Mammet::anfordern(milliseconds verzug)
{
    frist.store(jetztNs() + std::chrono::duration_cast<std::chrono::nanoseconds>(verzug).count());
    anfragen.fetch_add(1);
    abbruch.store(true);
    auftrag.store(true);
}

// Ignores an unknown index or a value that is not finite and clamps the rest to the row's limits.
// A render is requested if the stored value really changed and nurSpiel() does not exempt the row.
void Mammet::setzeParam(int i, float wert)
{
    if (i < 0 || i >= kParam || !std::isfinite(wert)) return;
    const ParamInfo& z = tabelle()[i];
    wert = std::clamp(wert, z.min, z.max);
    const float alt = werte[i].exchange(wert);
    if (alt == wert || nurSpiel(i)) return;
    // Lock-free: the audio thread calls this; the worker looks every 40 ms anyway.
    anfordern(milliseconds(350));
    cv.notify_one();
}

void Mammet::note(const Note& n, int versatz)
{
    if (anzahlEreignisse >= kEreignisse) return;
    ereignisse[size_t(anzahlEreignisse++)] = Ereignis{versatz, n};
}

void Mammet::allesAus()
{
    for (auto& s : stimmen) s.aktiv = s.gehalten = false;
    anzahlEreignisse = 0;
    bendIst.fill(0);
    bendZiel.fill(0);
    bendGleitet = false;
}

// Reader side of the sequence lock that veroeffentlichen() writes. Returns 0 without writing when
// aus is null or too short.
int Mammet::anzeigeDaten(float* aus, int max) const
{
    if (!aus || max < kAnzeige) return 0;
    // An odd count means a write is under way, and a count that changed during the copy means
    // mixed data; both lead to another try. The fourth try takes its copy unchecked, so the loop
    // stays bounded.
    for (int versuch = 0; versuch < 4; ++versuch) {
        const int32_t s = anzeigeSeq.load(std::memory_order_acquire);
        if (versuch < 3 && (s & 1)) continue;
        for (int i = 0; i < kAnzeige; ++i) aus[i] = anzeigeBlock[size_t(i)].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (versuch == 3 || anzeigeSeq.load(std::memory_order_relaxed) == s) break;
    }
    // The published block leaves entries 1, 2 and 8 to 15 at zero. They are filled here from live
    // state and can be newer than the render the rest describes.
    const int32_t st = status.load();
    aus[1] = float(st);
    aus[2] = float(fehlerArt.load());
    aus[8] = spielKopf.load();
    aus[9] = klingt.load() ? 1.0f : 0.0f;
    aus[10] = st == 1 ? float(std::max(0.0, jetztMs() - renderBeginnMs.load())) : 0.0f;
    aus[11] = renderSek.load();
    aus[12] = quelleSek.load();
    aus[13] = quelleVersatzSek.load();
    aus[14] = float(tempo.load());
    aus[15] = laeuft.load() ? 1.0f : 0.0f;
    return kAnzeige;
}

// Slot 0 is the one slot served. A null pointer, no left channel or fewer than 65 frames removes
// the source; otherwise the samples are copied, the left channel first and the right one behind
// it.
void Mammet::setzePuffer(int slot, const AudioPuffer* p)
{
    if (slot != 0) return;
    const bool leer = !p || !p->links || p->laenge < 65;
    std::vector<float> neu;
    int32_t kanaele = 0;
    int64_t frames = 0;
    float versatz = -1;
    if (!leer) {
        const bool stereo = p->kanaele >= 2 && p->rechts;
        kanaele = stereo ? 2 : 1;
        const int64_t F = int64_t(p->laenge);
        int64_t anfang = 0;
        frames = F;
        if (F > kMaxFrames) {
            // Loudest 30-second window of one-second energy bins; a later
            // window must be strictly louder to win.
            const int64_t S = (F + kRate - 1) / kRate;
            std::vector<double> fach(size_t(S), 0.0);
            for (int64_t j = 0; j < F; ++j) fach[size_t(j / kRate)] += double(p->links[j]) * double(p->links[j]);
            double beste = -1;
            int64_t besterStart = 0;
            for (int64_t s = 0; s + 30 <= S; ++s) {
                double e = 0;
                for (int64_t b = s; b < s + 30; ++b) e += fach[size_t(b)];
                if (e > beste) {
                    beste = e;
                    besterStart = s;
                }
            }
            anfang = besterStart * kRate;
            // The last bin may be partly filled: 40.5 s give 41 bins, and a window from bin 11
            // would end at 41 s, so the start moves back until the window ends with the source.
            if (anfang + kMaxFrames > F) anfang = F - kMaxFrames;
            frames = kMaxFrames;
            versatz = float(double(anfang) / kRate);
        }
        // Copied before the lock: the worker waits only for the swap.
        neu.resize(size_t(frames * kanaele));
        std::copy(p->links + anfang, p->links + anfang + frames, neu.begin());
        if (stereo) std::copy(p->rechts + anfang, p->rechts + anfang + frames, neu.begin() + frames);
    }
    {
        std::lock_guard<std::mutex> l(mx);
        quellDaten.swap(neu);
        quellKanaele = kanaele;
        quellFrames = frames;
        quelleVersatz = versatz;
        ++quellRev;
        abbruch.store(true);
        // Without a source the pending request is dropped. If a render was running, its abort
        // makes the worker take one more pass, which finds hatQuelle false and sets the status to
        // 0 again.
        if (leer) {
            auftrag.store(false);
            hatQuelle = false;
            verwerfen.store(true);
            status.store(0);
        } else {
            hatQuelle = true;
            frist.store(jetztNs());
            anfragen.fetch_add(1);
            auftrag.store(true);
            schluessel.clear();
        }
    }
    cv.notify_all();
    // `neu` now holds the previous source and is freed here, outside the lock.
}

void Mammet::setzeTransport(double t, bool spielt)
{
    if (std::isfinite(t) && t > 20 && t < 400) {
        const double alt = tempo.exchange(t);
        // Echo, grid and bars are the settings through which baueJob() uses the tempo; with all
        // three at 0 a new tempo would not alter the job. The flags are left for the worker, which
        // turns them into a request.
        if (std::fabs(t - alt) > 0.01 && (p(pEcho) > 0 || p(pGrid) > 0 || p(pBars) > 0)) {
            tempoNeu.store(true);
            abbruch.store(true);
        }
    }
    const bool war = laeuft.exchange(spielt);
    if (spielt && !war) positionNeu.store(true);
}

// Goes through setzeParam(), so the values are clamped there and the many changes fall together
// into one delayed render. Entries past anzahl, or all 32 when cents is null, become 0.
void Mammet::setzeGrundtonSkala(bool aktiv, int grundton, double periode, int anzahl, const double* cents,
                                int taktSchlaege)
{
    for (int k = 0; k < 32; ++k) setzeParam(pCCent0 + k, cents && k < anzahl ? float(cents[k]) : 0.0f);
    setzeParam(pCN, float(std::clamp(anzahl, 0, 32)));
    setzeParam(pCPeriod, float(periode));
    setzeParam(pCRoot, float(grundton));
    setzeParam(pCBar, float(taktSchlaege));
    setzeParam(pCOn, aktiv ? 1.0f : 0.0f);
}

// Sets the target of each active voice on key n, several if the key sounds more than once. bendIst
// is left alone, so the pitch does not jump here.
void Mammet::bendLaufend(int n, double halbtoene)
{
    if (!std::isfinite(halbtoene)) return;
    halbtoene = std::clamp(halbtoene, -96.0, 96.0);
    for (int k = 0; k < kStimmen; ++k) {
        if (stimmen[size_t(k)].aktiv && stimmen[size_t(k)].taste == n) {
            bendZiel[size_t(k)] = halbtoene;
            bendGleitet = true;
        }
    }
}

mammet::Job Mammet::baueJob(double T) const
{
    // Grid steps in beats and, below, lengths in bars. At 120 beats per minute grid 3 is 1/4 beat
    // or 0.125 s; bars 4 means two bars, with c_bar 4 that is 2 · 4 · 0.5 = 4 s.
    static constexpr double gr[8] = {0, 1, 1.0 / 2, 1.0 / 4, 1.0 / 8, 1.0 / 3, 1.0 / 6, 1.0 / 12};
    static constexpr double bt[7] = {0, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8};
    mammet::Job j;
    j.width = p(pWidth);
    j.thresh = p(pThresh);
    j.group = p(pGroup);
    j.order = runde(p(pOrder));
    j.unfold = p(pUnfold);
    j.scatter = p(pScatter);
    const int32_t echo = runde(p(pEcho));
    // Echo takes over both copies and spacing: echo 2 at 120 beats per minute gives two copies 0.5
    // s apart, whatever those two parameters say.
    j.copies = echo != 0 ? echo : runde(p(pCopies));
    j.spacing = echo != 0 ? 60.0 / T : double(p(pSpacing));
    j.poly = p(pPoly);
    j.rest = p(pRest);
    for (int k = 0; k < 32; ++k)
        if (p(pShift0 + k) != 0) j.edits[k] = mammet::Edit{double(p(pShift0 + k))};
    // A float holds 16-bit integers exactly but not 32-bit ones, so the 32 solo bits need two
    // parameters. solo0 = 5 and solo1 = 1 yield 0, 16, 2 in this order.
    const int32_t s0 = int32_t(p(pSolo0)), s1 = int32_t(p(pSolo1));
    for (int b = 0; b < 16; ++b) {
        if ((s0 >> b) & 1) j.solo.push_back(b);
        if ((s1 >> b) & 1) j.solo.push_back(b + 16);
    }
    j.timeAmount = p(pTimeAmount);
    j.protectBelow = p(pProtectBass);
    j.grid = gr[std::clamp(runde(p(pGrid)), 0, 7)] * 60.0 / T;
    j.quantize = p(pQuantize);
    j.swing = p(pSwing);
    j.spread = p(pSpread);
    j.seed = p(pSeed) < 0 ? 0 : uint64_t(p(pSeed));
    j.renderEngine = runde(p(pRenderEngine));
    j.phaseScale = p(pPhaseScale);
    j.transientKeep = p(pAttack);
    j.levelMatch = p(pLevelMatch) >= 0.5f;
    const bool folgt = p(pFollow) >= 0.5f;
    const bool maestrel = p(pCOn) >= 0.5f;
    const int32_t bars = runde(p(pBars));
    j.follow = folgt && (bars > 0 || maestrel);
    j.pitchMode = folgt && maestrel ? (p(pTune) > 0 ? 2 : runde(p(pPitchMode))) : 0;
    j.autoPitch = p(pAutoPitch) >= 0.5f;
    j.sourceNote = p(pSourceNote);
    j.scaleModel = p(pScaleModel) >= 0.5f;
    // In pitch mode 2 the larger of the two amounts counts, otherwise Tune alone: ScaleAmount 1
    // and Tune 0.3 give 1 in mode 2 and 0.3 in the others.
    j.scaleAmount = runde(p(pPitchMode)) == 2 ? std::max(p(pScaleAmount), p(pTune)) : p(pTune);
    j.noiseKeep = p(pNoise);
    j.attackKeep = p(pAttack);
    // With no steps set, a scale of just the octave stands in, so the job does not carry an empty
    // one. Its root is 60 unless follow and c_on are both on; then c_root applies.
    const int32_t n = int32_t(p(pCN));
    const bool rueckfall = n <= 0;
    j.scaleRoot = rueckfall && !(folgt && maestrel) ? 60.0 : double(p(pCRoot));
    if (rueckfall) {
        j.scaleCents = {0, 1200};
        j.scalePeriod = 1200;
    } else {
        j.scaleCents.clear();
        for (int k = 0; k < n; ++k) j.scaleCents.push_back(p(pCCent0 + k));
        j.scalePeriod = p(pCPeriod);
    }
    j.targetDuration = bars > 0 && folgt ? bt[std::clamp(bars, 0, 6)] * p(pCBar) * 60.0 / T : 0.0;
    return j;
}

// The settings a render was made from, as one list to compare. Row 0 and the playback rows are
// left out, so changing them alone leaves the key equal. mx must be held, as quellRev is read.
std::vector<double> Mammet::baueSchluessel() const
{
    std::vector<double> k;
    k.reserve(104);
    for (int i = 1; i < kParam; ++i)
        if (!nurSpiel(i)) k.push_back(p(i));
    k.push_back(tempo.load());
    k.push_back(double(quellRev));
    return k;
}

// The worker waits under mx and copies job and source there, then renders without the lock so that
// setzePuffer() is not held up meanwhile. A pass ends in publication, a repeat after an abort, or
// the error status.
void Mammet::arbeite()
{
    for (;;) {
        mammet::Job job;
        std::vector<float> quelle;
        int32_t kanaele = 0;
        int64_t frames = 0;
        {
            std::unique_lock<std::mutex> l(mx);
            for (;;) {
                if (stopp) return;
                // setzeTransport() leaves just a flag; it becomes a request here, before the
                // deadline is read, so the new delay counts in this same pass.
                if (tempoNeu.exchange(false)) anfordern(milliseconds(500));
                const int64_t jetzt = jetztNs();
                const auto wach = Uhr::now() + milliseconds(40);
                if (auftrag.load()) {
                    // The count is read before the deadline and compared again after both flags
                    // are cleared. A request that slipped in between would otherwise lose its
                    // flags; the changed count puts auftrag back.
                    const uint64_t n0 = anfragen.load();
                    const int64_t f = frist.load();
                    // Offline the deadline is not waited for: the blocks wait for the worker.
                    if (jetzt >= f || offline.load(std::memory_order_relaxed)) {
                        auftrag.store(false);
                        abbruch.store(false);
                        // A request that came in meanwhile keeps its own deadline.
                        if (anfragen.load() != n0) {
                            auftrag.store(true);
                            continue;
                        }
                        break;
                    }
                    const auto bis = Uhr::time_point(std::chrono::duration_cast<Uhr::duration>(std::chrono::nanoseconds(f)));
                    cv.wait_until(l, std::min(wach, bis));
                } else {
                    // Wakes warteAufWerk() also when a request ended without a render, because the
                    // key was equal or there was no source.
                    fertig.notify_all();
                    cv.wait_until(l, wach);
                }
            }
            if (!hatQuelle) {
                status.store(0);
                continue;
            }
            std::vector<double> k = baueSchluessel();
            // These settings were rendered last, for example when a value went up and back within
            // the delay.
            if (k == schluessel) continue;
            rechnet = true;
            try {
                job = baueJob(tempo.load());
                quelle = quellDaten;
                schluessel = std::move(k);
            } catch (...) {
                schluessel.clear();
                continue;
            }
            kanaele = quellKanaele;
            frames = quellFrames;
            quelleVersatzSek.store(quelleVersatz);
            quelleSek.store(float(double(frames) / kRate));
        }

        status.store(1);
        renderBeginnMs.store(jetztMs());
        const auto t0 = Uhr::now();
        mammet::Result ergebnis;
        ergebnis.rate = kRate;
        // The channels lie one behind the other in one vector; for mono both pointers show the
        // same samples.
        const float* kan[2] = {quelle.data(), kanaele == 2 ? quelle.data() + frames : quelle.data()};
        bool ok = false;
        try {
            ok = renderFn.load()(kan, kanaele, frames, kRate, job, ergebnis, &abbruch);
        } catch (...) {
            ok = false;
        }
        const double sek = std::chrono::duration<double>(Uhr::now() - t0).count();
        // Its destructor runs on every way out of the pass from here on, the return included, and
        // so after publication. It takes mx itself, so the locks below must sit in inner scopes
        // that end first.
        struct Fertig {
            Mammet& m;
            ~Fertig()
            {
                std::lock_guard<std::mutex> l(m.mx);
                m.rechnet = false;
                m.fertig.notify_all();
            }
        } fertigMelden{*this};

        // Checked before ok: a render that finished after a new request belongs to outdated
        // settings and is dropped.
        if (abbruch.load()) {
            std::lock_guard<std::mutex> l(mx);
            if (stopp) return;
            // A tempo change aborts without raising auftrag, so a request is added here. The
            // exchange leaves alone a deadline that another thread writes in the meantime.
            if (!auftrag.load()) {
                int64_t f = frist.load();
                frist.compare_exchange_strong(f, jetztNs());
                auftrag.store(true);
            }
            // With the key kept, the aborted settings would look already rendered.
            schluessel.clear();
        } else if (ok && !ergebnis.audio.empty() && ergebnis.audio[0].size() >= 2) {
            veroeffentlichen(std::move(ergebnis), sek);
        } else {
            // No new request follows, so a failing render does not repeat by itself; the cleared
            // key lets the next request try the same settings again.
            fehlerArt.store(2);
            status.store(3);
            renderSek.store(float(sek));
            std::lock_guard<std::mutex> l(mx);
            schluessel.clear();
        }
    }
}

// Blocks until nothing is running, requested or flagged by a tempo change. rechnet falls after
// publication, so a new render is in its slot by then. The caller must not hold mx.
void Mammet::warteAufWerk()
{
    std::unique_lock<std::mutex> l(mx);
    cv.notify_one();
    // Bounded, so that a worker that cannot finish never hangs the render.
    fertig.wait_for(l, std::chrono::seconds(20),
                    [&] { return stopp || (!rechnet && !auftrag.load() && !tempoNeu.load()); });
}

void Mammet::veroeffentlichen(mammet::Result&& r, double sekunden)
{
    // The three low bytes of slotWort name slots that must not be overwritten; the first other one
    // is taken. With 0x020100 slots 0, 1 and 2 are busy and slot 3 is filled.
    const uint32_t w = slotWort.load(std::memory_order_acquire);
    uint32_t slot = 0;
    while (slot < kSlots && (slot == (w & 0xFF) || slot == ((w >> 8) & 0xFF) || slot == ((w >> 16) & 0xFF))) ++slot;

    float block[kAnzeige] = {};
    block[3] = float(r.sourceSeconds);
    block[4] = float(r.outputSeconds);
    block[5] = float(r.rate);
    block[6] = float(r.outputSeconds);

    struct G {
        int32_t gruppe;
        double gewicht, logFreqSumme, zeitSumme;
    };
    std::vector<G> gs;
    for (const auto& s : r.segments) {
        const double L = std::clamp(s.levelDb, -120.0, 20.0);
        // Level in dB to amplitude: -20 gives 0.1. A NaN level passes through the clamp and then
        // counts as 0.
        const double a = std::isfinite(L) ? std::pow(10.0, L / 20.0) : 0.0;
        auto it = std::find_if(gs.begin(), gs.end(), [&](const G& g) { return g.gruppe == s.group; });
        if (it == gs.end()) {
            gs.push_back(G{s.group, 0, 0, 0});
            it = gs.end() - 1;
        }
        it->gewicht += a;
        // Averaging logarithms gives a geometric mean: equal weights at 100 and 400 Hz yield 200
        // Hz, stored as its natural logarithm.
        it->logFreqSumme += a * std::log(std::max(s.freqHz, 20.0));
        it->zeitSumme += a * s.newTime;
    }
    gs.erase(std::remove_if(gs.begin(), gs.end(), [](const G& g) { return !(g.gewicht > 0); }), gs.end());
    std::stable_sort(gs.begin(), gs.end(), [](const G& a, const G& b) { return a.gewicht > b.gewicht; });
    // The strongest 32 groups fill entries 16 to 143, four entries each; the overview follows from
    // 144 to 207.
    if (gs.size() > 32) gs.resize(32);
    block[7] = float(gs.size());
    for (size_t i = 0; i < gs.size(); ++i) {
        block[16 + 4 * i] = float(gs[i].gruppe);
        block[17 + 4 * i] = float(gs[i].logFreqSumme / gs[i].gewicht);
        block[18 + 4 * i] = float(gs[i].gewicht);
        block[19 + 4 * i] = float(gs[i].zeitSumme / gs[i].gewicht);
    }
    for (size_t i = 0; i < 64 && i < r.overview.size(); ++i) block[144 + i] = r.overview[i];
    block[208] = float(r.shiftSemitones);
    block[209] = float(r.sourceNote);

    // The slot is filled before its number appears in slotWort, so a reader that finds the number
    // there finds a complete render.
    slots[slot] = std::move(r);
    const uint32_t n = ausgaben.fetch_add(1) + 1;
    block[0] = float(n);

    // The count is odd while the values are written and even again afterwards, which is what
    // anzeigeDaten() tests.
    anzeigeSeq.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kAnzeige; ++i) anzeigeBlock[size_t(i)].store(block[i], std::memory_order_relaxed);
    anzeigeSeq.fetch_add(1, std::memory_order_release);
    renderSek.store(float(sekunden));

    // Replaces the third byte: 0x020100 becomes 0x030100 for slot 3. The loop repeats if another
    // thread changed the word meanwhile, so a change to the lower two bytes is kept.
    uint32_t alt = slotWort.load(std::memory_order_relaxed);
    while (!slotWort.compare_exchange_weak(alt, (alt & 0xFFFFu) | (slot << 16), std::memory_order_acq_rel,
                                           std::memory_order_relaxed)) {
    }
    status.store(2);
}

std::unique_ptr<MammetInstrument> macheMammetInstrument() { return std::make_unique<Mammet>(); }

namespace mammet::pruef {

void setzeRender(MammetInstrument& m, RenderFn fn) { static_cast<Mammet&>(m).renderFn.store(fn); }
void veroeffentliche(MammetInstrument& m, Result&& r) { static_cast<Mammet&>(m).veroeffentlichen(std::move(r), 0); }
Job baueJob(const MammetInstrument& m, double tempo) { return static_cast<const Mammet&>(m).baueJob(tempo); }
StimmeSicht stimme(const MammetInstrument& m, int k)
{
    const auto& e = static_cast<const Mammet&>(m);
    const auto& s = e.stimmen[size_t(k)];
    return StimmeSicht{s.aktiv, s.gehalten, s.taste, s.pos, s.rate, s.grundRate, e.bendIst[size_t(k)], s.huelle};
}
std::mutex& motorMutex(MammetInstrument& m) { return static_cast<Mammet&>(m).mx; }

} // namespace mammet::pruef

} // namespace qivtarn

// The Caromel engine: a tempo-synchronised slice, stutter and echo effect whose
// repeats can be pitched to the key and chord. This header holds the engine
// shell (parameters, lanes, presets, state text), the pitch tracker, the grain
// pitch shifter and the key and chord lists.
#pragma once

#include "CaromelTabellen.h"
#include "QivTarn.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace caromel {

constexpr int kAnzahlKurven = 12;
constexpr int kKurvenWerte = 600; // 5 x 64, 3 x 8, 4 x 64

// Points of lane c (8 for the echo-tap lanes 5..7, else 64).
constexpr int kurvenLaenge(int c) { return (c >= 5 && c <= 7) ? 8 : 64; }
// Start of lane c in the flat layout.
constexpr int kurvenAnfang(int c) { return c < 5 ? c * 64 : c < 8 ? 320 + (c - 5) * 8 : 344 + (c - 8) * 64; }

// A factory preset as the adapter sees it.
struct CaromelPreset {
    const char* name;
    int32_t anzahl;       // 25
    const float* werte;   // parameters in table order
    const float* kurven;  // the twelve lanes, flat
};

// Pitch tracker: YIN on the 24 kHz mono signal, frames of 512 input samples,
// the difference function spread over the control steps. Keeps one pitch per
// frame so that audio written up to 2044 frames ago can look its pitch up.
class Erkenner {
public:
    static constexpr int kRing = 2048;
    static constexpr int kFenster = 784;
    static constexpr int kSumme = 384; // a multiple of 8
    static constexpr int kMaxLag = 400;
    static constexpr int kHistorie = 2048;

    Erkenner() { leeren(); }
    void leeren();
    // One input sample at 48 kHz.
    void schiebe(float x)
    {
        if (!halbVoll_) {
            halb_ = x;
            halbVoll_ = true;
        } else {
            ring_[ringPos_] = 0.5f * (halb_ + x);
            ringPos_ = (ringPos_ + 1) & (kRing - 1);
            halbVoll_ = false;
        }
        if (++imFrame_ >= 512) {
            imFrame_ = 0;
            frameBereit_ = true;
        }
    }
    // One control step (every 32 input samples).
    void schritt(bool aktiv);
    // Pitch in Hz for audio written at sample time t (0 when none).
    float bei(int64_t t) const;
    float neueste() const { return neuester_ < 0 ? 0.0f : historie_[neuester_ & (kHistorie - 1)]; }
    // Pitch of frame k, 0 when it had none or is gone from the history.
    float frame(int64_t k) const
    {
        return k < 0 || k > neuester_ || neuester_ - k >= kHistorie ? 0.0f : historie_[k & (kHistorie - 1)];
    }
    int64_t neuesterFrame() const { return neuester_; }
    float letzte() const { return letzte_; }
    // Normalised difference of the last finished frame (lags 0..400).
    const float* normiert() const { return norm_; }

private:
    void fertig();

    float ring_[kRing];
    int32_t ringPos_ = 0;
    float halb_ = 0;
    bool halbVoll_ = false;
    int32_t imFrame_ = 0;
    bool frameBereit_ = false;
    int64_t frames_ = 0;
    float fenster_[kFenster];
    float diff_[kMaxLag + 2];
    int32_t lag_ = 1;
    bool busy_ = false;
    int64_t analyseFrame_ = 0;
    float historie_[kHistorie];
    int64_t neuester_ = -1;
    float letzte_ = 0;
    float norm_[kMaxLag + 3];
};

// A ring of samples whose clearing costs nothing in the block that asks for
// it: each piece of 4096 samples remembers after which clearing it was last
// written; a piece not written since reads as zeros, and its first write
// zeroes it. Reads and writes are what a zeroed ring would give.
class LeerRing {
public:
    explicit LeerRing(int64_t n) : w_(size_t(n), 0.0f), stand_(size_t((n + kStueck - 1) / kStueck), 0u) {}
    void leeren()
    {
        if (++runde_ == 0) {
            std::fill(stand_.begin(), stand_.end(), 0u);
            runde_ = 1;
        }
    }
    float operator[](int64_t i) const { return stand_[size_t(i) / kStueck] == runde_ ? w_[size_t(i)] : 0.0f; }
    void setze(int64_t i, float v)
    {
        uint32_t& s = stand_[size_t(i) / kStueck];
        if (s != runde_) {
            const size_t a = size_t(i) / kStueck * kStueck;
            std::fill(w_.begin() + long(a), w_.begin() + long(std::min(a + kStueck, w_.size())), 0.0f);
            s = runde_;
        }
        w_[size_t(i)] = v;
    }

private:
    static constexpr size_t kStueck = 4096;
    std::vector<float> w_;
    std::vector<uint32_t> stand_;
    uint32_t runde_ = 0;
};

// Stereo ring for the shifter's reads: Catmull-Rom between frames, delays
// clamped to 2 .. frames - 64.
class SchiebeRing {
public:
    explicit SchiebeRing(int frames) : l_(frames), r_(frames), maske_(uint32_t(frames) - 1) {}
    void leeren()
    {
        l_.leeren();
        r_.leeren();
        pos_ = 0;
    }
    void schreibe(float a, float b)
    {
        pos_ = (pos_ + 1) & maske_;
        l_.setze(pos_, a);
        r_.setze(pos_, b);
    }
    void lies(double d, float& a, float& b) const
    {
        const double hoch = double(maske_ + 1) - 64.0;
        d = d < 2.0 ? 2.0 : (d > hoch ? hoch : d);
        const double ganz = std::floor(d);
        const float t = float(d - ganz);
        const uint32_t i = uint32_t(ganz);
        const uint32_t p0 = (pos_ - i) & maske_, p1 = (p0 - 1) & maske_, pm = (p0 + 1) & maske_, p2 = (p0 - 2) & maske_;
        a = catmull(l_[pm], l_[p0], l_[p1], l_[p2], t);
        b = catmull(r_[pm], r_[p0], r_[p1], r_[p2], t);
    }
    int frames() const { return int(maske_ + 1); }

    static float catmull(float xm1, float x0, float x1, float x2, float t)
    {
        return x0 + 0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
    }

private:
    LeerRing l_, r_;
    uint32_t maske_;
    uint32_t pos_ = 0;
};

// Grain pitch shifter: two heads sliding through a ring at the pitch ratio,
// crossfaded when one has to jump by a grain of whole tracked periods.
struct Schieber {
    float ratio = 1.0f;
    float engage = 0.0f;
    float offA = 0.0f;
    float offB = 0.0f;
    float xfade = 0.0f;
    bool aktivB = false;
    float G = 960.0f;
    float X = 240.0f;
};

// Grain and crossfade lengths from the pitch of the material (0: none).
inline void schieberKorn(Schieber& s, float f0)
{
    const float P = f0 > 0.0f ? 48000.0f / f0 : 0.0f;
    if (f0 > 0.0f && P > 40.0f) {
        const float perioden = std::max(1.0f, std::round(960.0f / P));
        s.G = perioden * P;
        s.X = std::min(300.0f, std::max(96.0f, 0.12f * s.G));
    } else {
        s.G = 960.0f;
        s.X = 240.0f;
    }
}

// One sample of a shifter reading `ring` at the base delay D (0 for the slice
// stage; a tap's delay for an echo tap, then `tap` is true). S is the
// smoothing time in samples; u the unshifted signal.
inline void schieberSchritt(Schieber& s, const SchiebeRing& ring, double D, bool tap, float S,
                            float uL, float uR, float& yL, float& yR)
{
    const float w = std::fabs(s.ratio - 1.0f);
    const float m = tap ? std::max(w * s.X + 16.0f - float(D), -0.5f * s.G) : w * s.X + 16.0f;
    float richtung;
    if (w > 0.0003f) {
        if (s.engage <= 0.0f) {
            s.offA = s.offB = 0.5f * s.G + m;
            s.xfade = 0.0f;
            s.aktivB = false;
        }
        richtung = 1.0f;
    } else if (s.engage > 0.0f) {
        richtung = -1.0f;
    } else {
        yL = uL;
        yR = uR;
        return;
    }
    s.engage = std::min(1.0f, std::max(0.0f, s.engage + richtung / S));
    if (s.engage <= 0.0f) {
        yL = uL;
        yR = uR;
        return;
    }
    const float schub = 1.0f - s.ratio;
    s.offA += schub;
    s.offB += schub;
    if (s.aktivB)
        s.xfade = std::min(1.0f, s.xfade + 1.0f / s.X);
    else
        s.xfade = std::max(0.0f, s.xfade - 1.0f / s.X);
    if (s.xfade <= 0.0f || s.xfade >= 1.0f) {
        const float c = s.aktivB ? s.offB : s.offA;
        if (s.ratio > 1.0f && c < m) {
            (s.aktivB ? s.offA : s.offB) = c + s.G;
            s.aktivB = !s.aktivB;
        } else if (s.ratio < 1.0f && c > m + s.G) {
            (s.aktivB ? s.offA : s.offB) = c - s.G;
            s.aktivB = !s.aktivB;
        }
    }
    float aL, aR, bL, bR;
    ring.lies(D + double(s.offA), aL, aR);
    ring.lies(D + double(s.offB), bL, bR);
    const float sL = aL + s.xfade * (bL - aL), sR = aR + s.xfade * (bR - aR);
    yL = uL + s.engage * (sL - uL);
    yR = uR + s.engage * (sR - uR);
}

// A key as the audio side holds it: every scale tone from 20 Hz to 20 kHz.
struct TonPost {
    float ton[1024];
    int32_t anzahl = 0;
    float bezug = 0;       // root frequency
    uint8_t gegeben = 0;   // a real key (not the fallback)
    int32_t stufen = 12;   // steps per period
};

// A chord snapped to the key, in every period from 20 Hz to 20 kHz.
struct AkkPost {
    float ton[1024];
    int32_t anzahl = 0;
    int32_t proPeriode = 0;
    float bezug = 0;       // lowest snapped chord note
};

class CaromelEffekt : public qivtarn::Effekt {
public:
    CaromelEffekt();
    ~CaromelEffekt() override;

    const char* name() const override { return "Caromel"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    void vorbereiten(int maxFrames) override;
    void setzeParam(int i, float wert) override;
    void rechne(float* links, float* rechts, int n) override;
    void leeren() override;
    bool leseParam(int i, float& wert) const override;

    int paramIndex(const char* id) const;
    bool ganz(int i) const { return i >= 0 && i < kAnzahlParam && kGanz[i]; }

    // Lanes: the editable copy (page thread) and its revision.
    void setzeKurve(int c, const float* v);
    void holeKurve(int c, float* aus) const;
    float kurve(int c, float x) const;
    void kurvenVorgabe();
    int32_t kurvenRevision() const { return kurvenRev_.load(std::memory_order_acquire); }
    // Audio side: takes the editable lanes over when their revision changed.
    bool uebernimmKurven();
    const float* audioKurven() const { return kurvenAudio_; }

    static int anzahlPresets() { return kAnzahlPresets; }
    static const CaromelPreset* preset(int i);
    // Points per beat the preset's lanes were placed with (16 >> length).
    static int presetPunkteProBeat(int i);

    std::string zustand() const;
    void setzeZustand(std::string_view text);

    // Key and chord (audio thread).
    void setzeTonart(int grundton, const float* cents, int anzahl, double versatzCents);
    void setzeAkkord(const uint8_t* noten, int anzahl, int oktave);
    void setzeAkkordStufig(bool stufig) { akkStufig_ = stufig ? 1 : 0; }
    void baueAkkord();
    void setzeSongzeit(bool spielt, double tempo, double ppq, double taktBeats);
    // Takes the newest key and chord over when their write counters moved;
    // true when the chord held changed.
    bool uebernimmPost();
    const TonPost& tonart() const { return tonA_; }
    const AkkPost& akkord() const { return akkA_; }
    int idxVonHz(float hz) const;
    int idxAk(float hz) const;
    float verhaeltnis(int index, float stufen) const;
    float verhAk(int index, float stufen, bool vonTonhoehe, float tonhoehe) const;
    float f0Bei(int64_t t) const { return erkenner_.bei(t); }
    // Echo network, seen by tests.
    float echoZeit() const { return eAkt_; }
    int32_t freezeLaenge() const { return freezeL_; }
    float tapRatio(int k) const { return tap_[k].sch.ratio; }
    float tapPegel(int k) const { return tap_[k].pegel; }
    float tapRevZiel(int k) const { return tap_[k].revZiel; }
    // Event lanes, seen by tests.
    bool bounceAktiv() const { return boAktiv_; }
    int64_t bounceStart() const { return boStart_; }
    int64_t bounceEnde() const { return boEnde_; }
    int64_t bounceTreffer(int k) const { return boT_[k]; }
    float bounceRate(int k) const { return boR_[k]; }
    float bounceGain(int k) const { return boG_[k]; }
    bool repAktiv(int i) const { return rep_[i].aktiv; }
    int64_t repPassLaenge(int i) const { return rep_[i].passL; }
    int32_t repPass(int i) const { return rep_[i].pass; }
    float repRate(int i) const { return rep_[i].rate; }
    int32_t repFolgeZahl(int i) const { return rep_[i].folge.n; }
    float repFolge(int i, int k) const { return rep_[i].folge.r[k]; }
    bool foreshadowAktiv() const { return fsAktiv_; }
    int64_t foreshadowU() const { return fsU_; }
    float ereignisPegel() const { return evPegel_; }
    float eingangsSpitze() const { return spitze_; }

    double tempo() const { return tempo_; }
    double taktBeats() const { return taktBeats_; }
    double hostPpq() const { return hostPpq_; }
    bool spielt() const { return spielt_ != 0; }

    Erkenner& erkenner() { return erkenner_; }

    // Clock and slice stage, seen by the adapter's display and by tests.
    float anzeigePos() const { return anzPos_.load(std::memory_order_relaxed); }
    float anzeigeF0() const { return anzF0_.load(std::memory_order_relaxed); }
    int64_t jetzt() const { return jetzt_; }
    int64_t schrittIndex() const { return schritt_; }
    double naechsteGrenzeBeats() const { return grenze_; }
    double internBeats() const { return intern_; }
    bool chanceUebersprungen() const { return chanceFlag_; }
    float sliceRatio() const { return ratioS_; }
    bool stutterAktiv() const { return st_.aktiv; }
    bool captureEingefroren() const { return st_.frozen; }
    int32_t passLaenge() const { return st_.passL; }
    int32_t passZahl() const { return st_.passCount; }
    bool aktuelleStimmeLive() const { return stimme_[aktuell_].live; }
    int32_t aktuelleRichtung() const { return stimme_[aktuell_].dir; }
    int64_t loopStart() const { return st_.loopStart; }
    int64_t capturePos() const { return capPos_; }
    // Stutter length for a Repeat value at the current tempo.
    int32_t repLaenge(float repeat, bool& roll) const;
    // Step hash in [0, 1).
    static float schrittHash(int64_t n);
    // Onset search on a stereo ring (mono mean), -1 when none.
    static int64_t onsetSuche(const LeerRing& l, const LeerRing& r, int64_t maske, int64_t von, int64_t bis, bool letzterHaufen);

private:
    struct Stimme {
        int64_t pos = 0;
        int32_t dir = 1;
        bool live = true;
        float fade = 0;
    };
    struct Stutter {
        bool aktiv = false;
        bool revImm = false;
        bool roll = false;
        bool frozen = false;
        int64_t loopStart = 0;
        int32_t basisL = 0;
        int32_t passL = 0;
        int32_t minL = 256;
        int32_t posInPass = 0;
        int32_t passCount = 0;
        float revFrac = 0;
    };

    void alleLeeren();
    void kontrolle();
    void zelle();
    void neuZelle(long long schrittSamples, float foreshadow, float bounce, float split, float chord, float repeat, float reverse);
    void naechsteGrenze(double x);
    void zurLive();
    void stutterEnde();
    void startImmediate(bool reverse, long long laenge);
    void startStutter(float repeat, float reverse, bool roll);
    void nextePass();
    void schnitt(const Stimme& s);
    int freieStimme() const;
    int64_t snapOff(const LeerRing& l, const LeerRing& r, int64_t maske, int64_t jetzt, int64_t historie, int64_t laenge) const;
    void sliceSchritt(const float* ein, float* aus);
    // Echo network: tap set-up every control step, one sample of the taps.
    void echoKontrolle(bool akkSchritt);
    void echoSchritt(float* aus, float* rueck);
    void echoLeeren();
    // Event lanes: chord repeat, split, bounce, foreshadow.
    struct Folge {
        float r[16] = {1};
        int32_t n = 1;
    };
    struct Rep {
        bool aktiv = false, mitFolge = false, roll = false, rueck = false;
        int32_t quelle = -1;
        int32_t pass = 0;
        int64_t start = 0, basis = 256, passL = 256, minL = 256, pos = 0;
        float revFrac = 0, rate = 1;
        Folge folge;
    };
    void neuWechsel();
    void lanesAus();
    void startRep(Rep& r, int quelle, int64_t start, int64_t laenge, bool mitFolge, float reverse, bool roll);
    void baueFolge(Folge& f) const;
    void startBounce(bool mitAkkord);
    void startSplit(long long N, float menge, bool mitAkkord, float reverse);
    void startForeshadow(float pegel);
    void startAkkordRep(long long N, bool roll, float reverse);
    void baender(const float* ein);
    void repSchritt(Rep& r, float* aus);
    void neuSpielen(const float* ein, float* io);
    void neuStufe(const float* ein, float* io);
    bool ereignisAktiv() const { return rep_[0].aktiv || rep_[1].aktiv || rep_[2].aktiv || rep_[3].aktiv || boAktiv_ || fsAktiv_; }
    void ereignisLeeren();
    float lauf(int c, float u) const;
    void resyncLive();

    // Clock.
    double intern_ = 0;
    double bps_ = 120.0 / 60.0 / 48000.0;
    bool spieltVorher_ = false;
    bool resync_ = true;
    double grenze_ = 1e18;
    int64_t schritt_ = 0;
    int64_t jetzt_ = 0;
    int64_t seitStart_ = 0;
    double tempoGesehen_ = 0;
    double taktGesehen_ = 0;
    int32_t kZaehler_ = 0;
    bool chanceFlag_ = false;
    std::atomic<float> anzPos_{0.0f};
    std::atomic<float> anzF0_{0.0f};
    bool kurvenErzwingen_ = true;

    // Derived by the control step.
    int route_ = 0;
    float mix_ = 1;
    float gain_ = 1;
    float glatt_ = 192;
    float swing_ = 0;
    int takte_ = 1;
    int raster_ = 1;
    int rasterGesehen_ = -1;
    float swingGesehen_ = -1;
    float chance_ = 0;
    float sliceMix_ = 1;
    bool hold_ = false;
    bool holdVorher_ = false;
    float snap_ = 0;
    float decay_ = 0.12f;
    float fall_ = 0;
    int reach_ = 0;

    // Smoothed per sample.
    float mixS_ = 1;
    float gainS_ = 1;
    float huelle_ = 0;
    float sendS_ = 1;

    // Per step.
    float gateZiel_ = 1;
    float sendZiel_ = 1;
    float ratioZiel_ = 1;
    float ratioS_ = 1;
    float slicePitch() const;
    float akkordTonhoehe_ = 0;
    bool spurAn_[4] = {};
    bool pitchInUse_ = false;
    int tonWurzel_ = 0;
    int akkStandard_ = 0;
    int64_t akkWechsel_ = 0;
    float eventZiel_ = 0;

    // Slice stage.
    static constexpr int64_t kCapture = 1 << 18;
    static constexpr int64_t kRecord = 1 << 21;
    LeerRing capL_{kCapture}, capR_{kCapture}, recL_{kRecord}, recR_{kRecord};
    int64_t capPos_ = 0;
    int64_t frisch_ = 0;
    int64_t recZahl_ = 0;
    float spitze_ = 0;
    Stimme stimme_[3];
    int aktuell_ = 0;
    Stutter st_;
    SchiebeRing sliceRing_{16384};
    Schieber sliceSchieber_;
    float gate_ = 1;
    float sliceMixS_ = 1;

    // Event lanes.
    static constexpr int64_t kBand = 1 << 18;
    float evPegel_ = 0;
    bool declickWunsch_ = false;
    float declick_[2] = {}, letzte_[2] = {}, vorletzte_[2] = {};
    Rep rep_[4];                         // chord repeat; low, mid, high band
    LeerRing bandL_[3]{LeerRing(kBand), LeerRing(kBand), LeerRing(kBand)};
    LeerRing bandR_[3]{LeerRing(kBand), LeerRing(kBand), LeerRing(kBand)};
    struct Bq { double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0; };
    Bq bq200_, bq2500_;
    double bqZ_[8][2] = {};              // 2 crossovers x 2 sections x 2 channels
    float band_[3][2] = {};
    bool boAktiv_ = false, boOnset_ = false;
    int64_t boStart_ = 0, boLaenge_ = 0, boEnde_ = 0, boQuelle_ = 0;
    int64_t boT_[6] = {}, boLen_[7] = {};
    float boG_[7] = {}, boR_[7] = {};
    bool fsAktiv_ = false;
    int64_t fsU_ = 0;
    float fsPegel_ = 0, fsZiel_ = 0;
    int64_t splitN_ = 0;

    // Echo network.
    struct Tap {
        Schieber sch;          // sch.ratio is the smoothed ratio
        float ratioZiel = 1;
        float pegel = 0, pegelZiel = 0;
        float ton = 1, tonZiel = 1;
        float lpL = 0, lpR = 0;
        float panL = 0, panR = 0;
        float rev = 0, revZiel = 0;
        float ratioRev = 1;
        float wow = 0, wowInc = 0;
    };
    SchiebeRing echoRing_{1 << 21};
    Tap tap_[8];
    float eZiel_ = 24000, eAkt_ = 24000;
    // The glide in double: in float its last steps round away near a long
    // time, which then stops several samples short of its target.
    double eGlide_ = 24000;
    bool eErst_ = true;
    float revPhase_ = 0;
    float wow1_ = 0, wow2_ = 0;
    float fbLp_[2] = {}, fbLpVor_[2] = {}, fbDc_[2] = {};
    bool freezeZiel_ = false;
    float freezeFade_ = 0;
    int32_t freezeL_ = 0;
    bool akkWechselDa_ = false;
    // Derived echo settings and their smoothed values.
    int zeitIdx_ = 5;
    float feedback_ = 0.3f, spread_ = 0.5f, driveF_ = 1, wowAmt_ = 0, rev_ = 0, duck_ = 0, echoMix_ = 0.5f;
    int taps_ = 4;
    float echoMixS_ = 0.5f, spreadS_ = 0.5f, driveS_ = 1, duckS_ = 0;

    float werte_[kAnzahlParam];
    std::atomic<float> kurvenEdit_[kKurvenWerte];
    std::atomic<int32_t> kurvenRev_{1}; // 1 at construction, +1 for the default curves
    float kurvenAudio_[kKurvenWerte];
    int32_t kurvenRevAudio_ = -1;

    TonPost tonPost_[2];
    int32_t tonNeu_ = 0;
    std::atomic<int32_t> tonGeschrieben_{0};
    TonPost tonA_;
    int32_t tonGelesen_ = 0;
    bool tonGenommen_ = false;

    AkkPost akkPost_[2];
    int32_t akkNeu_ = 0;
    std::atomic<int32_t> akkGeschrieben_{0};
    AkkPost akkA_;
    int32_t akkGelesen_ = 0;
    bool akkGenommen_ = false;

    // Key as last given, for rebuilding the chord.
    double versatz_ = 0;
    float periode_ = 1200;
    int32_t grundton_ = 60;
    int32_t stufenN_ = 12;
    float stufe_[256];

    int32_t busNoten_[8] = {};
    int32_t busAnzahl_ = 0;
    int32_t busOktave_ = 0;
    uint8_t akkStufig_ = 0;

    double tempo_ = 120;
    double taktBeats_ = 4;
    double hostPpq_ = 0;
    uint8_t spielt_ = 0;

    Erkenner erkenner_;
    Erkenner sliceErkenner_;   // the slice before its shift, for route 0
};

std::unique_ptr<CaromelEffekt> macheCaromel();

} // namespace caromel

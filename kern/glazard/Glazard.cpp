// The Glazard frame engine: per-sample rings, the frame pipeline around the
// four slots, the chord carrier and the display bands.
#include "GlazardEffekt.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace glazard {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2.0 * kPi;
// The whole engine counts on 48000 Hz: hop times, bin frequencies and oscillator steps are derived
// from it, in places as a literal 48000.0 that has to change along with this constant.
constexpr float kRate = 48000.0f;
constexpr int kPresets = 44;

// The curve sets the presets name.
enum KurvenSatz { kStandard, kEchoAuf, kEchoAb, kHallDunkel, kHallHell, kSchwelleHoch, kFilterKamm, kFilterBand,
                  kFilterVokalHall, kSaetze };

// A preset row with the index of its curve set in KurvenSatz; presetKurven turns -1 into a null
// pointer.
struct PresetZeile {
    qivtarn::PresetInfo info;
    int satz;  // -1: none
};

#include "GlazardTabellen.inc"

// Set, curve, point in one contiguous block, so a pointer to the first point of a set reaches all
// its curves in order.
struct Saetze {
    float w[kSaetze][kKurven][kKurvenPunkte];
};

// Bell curve: 1 at mitte and about 0.37 at one breite to either side.
float glocke(float x, float mitte, float breite)
{
    const float d = (x - mitte) / breite;
    return std::exp(-(d * d));
}

// Single precision, once, from the formulas.
Saetze baueSaetze()
{
    Saetze s{};
    for (int k = 0; k < kSaetze; ++k)
        for (int j = 0; j < kKurvenPunkte; ++j) {
            // The last point has index 63, so x runs from exactly 0 to exactly 1.
            const float x = float(j) / 63.0f;
            auto rampe = [x](float a, float b) { return a + (b - a) * x; };
            float* c[kKurven];
            for (int i = 0; i < kKurven; ++i) {
                // Each curve starts from the same flat value as in kurvenVorgabe; the cases below
                // overwrite just the curves their set shapes.
                c[i] = &s.w[k][i][j];
                *c[i] = i == 0 ? 0.35f : 0.5f;
            }
            switch (k) {
            case kEchoAuf: *c[0] = rampe(0.1f, 0.9f); *c[1] = rampe(0.6f, 0.3f); break;
            case kEchoAb: *c[0] = rampe(0.9f, 0.1f); *c[1] = rampe(0.3f, 0.8f); break;
            case kHallDunkel: *c[2] = rampe(0.9f, 0.15f); break;
            case kHallHell: *c[2] = rampe(0.2f, 0.95f); break;
            case kSchwelleHoch: *c[3] = rampe(0.3f, 0.8f); break;
            case kFilterKamm:
                *c[4] = std::clamp(0.5f + 0.4f * std::sin(2.0f * float(kPi) * 7.0f * x), 0.0f, 1.0f);
                break;
            case kFilterBand: *c[4] = std::clamp(0.15f + 0.75f * glocke(x, 0.55f, 0.12f), 0.0f, 1.0f); break;
            case kFilterVokalHall:
                *c[2] = rampe(0.9f, 0.15f);
                *c[4] = std::clamp(0.3f + 0.45f * glocke(x, 0.38f, 0.05f) + 0.35f * glocke(x, 0.55f, 0.05f) +
                                       0.25f * glocke(x, 0.72f, 0.06f),
                                   0.0f, 1.0f);
                break;
            default: break;
            }
        }
    return s;
}

const Saetze& saetze()
{
    // Built on the first call and then constant, so pointers into it stay valid until the program
    // ends.
    static const Saetze s = baueSaetze();
    return s;
}


// Bars per LFO period.
constexpr double kTakte[9] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16};

bool endlich(float v) { return std::isfinite(v); }

int klemmeI(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float klemme(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Wraps into -pi..pi: subtract whole turns, then one more turn at most.
double wickle(double d)
{
    // What is left after trunc lies within one turn of zero, so a single correction is enough: 7.0
    // becomes 0.717, and 4.0 passes through here and becomes -2.283 below. A NaN stays a NaN.
    d -= kZweiPi * std::trunc(d / kZweiPi);
    if (d > kPi) d -= kZweiPi;
    else if (d < -kPi) d += kZweiPi;
    return d;
}

// Zero maps to zero, so a state fed through here must start nonzero or it stays stuck.
uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Two-sided polynomial band-limited step.
float blep(double p, double inc)
{
    // p is the phase in 0..1 and inc its step per sample. The correction runs from -1 to 0 just
    // after the jump and from 0 to 1 just before it. The two zones stay apart only while inc is
    // below 0.5, which the 21600 Hz limit on carrier notes ensures.
    if (p < inc) {
        const double t = p / inc;
        return float(2 * t - t * t - 1);
    }
    if (p > 1 - inc) {
        const double t = (p - 1) / inc;
        return float(t * t + 2 * t + 1);
    }
    return 0.0f;
}

} // namespace

// The order matters: leeren reads the parameters to set frame size, slots and gains, so the start
// values go in first. It also clears the slot processors, which therefore have to exist by then.
GlazardEffekt::GlazardEffekt()
{
    for (int i = 0; i < kParam; ++i) p_[i] = kParamTabelle[i].start;
    kurvenRev_.store(1);
    kurvenVorgabe();
    for (int s = 0; s < kSlots; ++s)
        for (int t = 0; t < kTypen; ++t) {
            // macheStein may yield null for a type; every use of steine_ checks for that, and such
            // a slot passes its input through.
            steine_[s][t] = macheStein(t);
            if (steine_[s][t]) steine_[s][t]->vorbereiten();
        }
    for (auto& a : anzeige_) a.store(-120.0f, std::memory_order_relaxed);
    baueTonart(60, nullptr, 0, 0);
    for (auto& v : traegerRing_) v = 0;
    for (int k = 0; k < kMaxBins; ++k) traegerMag_[k] = traegerPh_[k] = traegerFreq_[k] = traegerVor_[k] = 0;
    leeren();
}

GlazardEffekt::~GlazardEffekt() = default;

const qivtarn::ParamInfo* GlazardEffekt::param(int i) const { return &kParamTabelle[klemmeI(i, 0, kParam - 1)]; }

// The argument is ignored, and the frame size comes from parameter 20 instead.
void GlazardEffekt::vorbereiten(int) { leeren(); }

void GlazardEffekt::setzeParam(int i, float wert)
{
    if (i < 0 || i >= kParam) return;
    const auto& r = kParamTabelle[i];
    // std::clamp would let a NaN through, so it is refused here and the old value stays.
    // Infinities end up at the range limits.
    if (std::isnan(wert)) return;
    wert = std::clamp(wert, r.min, r.max);
    p_[i] = wert;
}

bool GlazardEffekt::leseParam(int i, float& wert) const
{
    if (i < 0 || i >= kParam) return false;
    wert = p_[i];
    return true;
}

int GlazardEffekt::anzeigeDaten(float* aus, int anzahl) const
{
    if (!aus || anzahl < 1) return 0;
    const int n = std::min(anzahl, kBaender);
    for (int i = 0; i < n; ++i) aus[i] = anzeige_[i].load(std::memory_order_relaxed);
    // With room for one more value than there are bands, the caller also gets the current frame
    // size, and the return value counts it.
    if (anzahl > kBaender) {
        aus[kBaender] = float(n_);
        return kBaender + 1;
    }
    return n;
}

// An unusable tempo or bar length leaves the last good one in force. The position is taken over
// only while the song plays; otherwise rechne keeps advancing from where it was, so the LFOs go on
// turning.
void GlazardEffekt::setzeSongzeit(bool spielt, double tempo, double ppq, double taktViertel)
{
    if (std::isfinite(tempo) && tempo > 1) tempo_ = std::clamp(tempo, 20.0, 999.0);
    if (std::isfinite(taktViertel) && taktViertel > 0) taktViertel_ = taktViertel;
    if (spielt && std::isfinite(ppq)) songPos_ = songEnde_ = ppq;
    spielt_ = spielt;
}

// Parameter 20 rounds to 0, 1 or 2 and gives 1024, 2048 or 4096 samples. That is only a request:
// frame makes the change at the next hop.
int GlazardEffekt::angefragteGroesse() const { return 1024 << klemmeI(int(std::lround(p_[20])), 0, 2); }

void GlazardEffekt::setzeKurve(int i, const float* werte)
{
    if (i < 0 || i >= kKurven || !werte) return;
    for (int j = 0; j < kKurvenPunkte; ++j) {
        const float v = werte[j];
        // Anything not finite becomes 0, and that includes positive infinity, which is not treated
        // as a large value.
        const float w = !std::isfinite(v) || v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
        kurven_[i][j].store(w, std::memory_order_relaxed);
    }
    // Raised after the points are stored: a frame that sees the new revision also sees at least
    // these points when it rebuilds its bin curves.
    kurvenRev_.fetch_add(1);
}

void GlazardEffekt::holeKurve(int i, float* aus) const
{
    if (i < 0 || i >= kKurven || !aus) return;
    for (int j = 0; j < kKurvenPunkte; ++j) aus[j] = kurven_[i][j].load(std::memory_order_relaxed);
}

int GlazardEffekt::anzahlPresets() const { return kPresets; }

const qivtarn::PresetInfo* GlazardEffekt::preset(int i) const
{
    return &kPresetTabelle[klemmeI(i, 0, kPresets - 1)].info;
}

// Returns all curves of the set one after another, or null if the preset brings none. The caller
// does not own the memory.
const float* GlazardEffekt::presetKurven(int i) const
{
    const int satz = kPresetTabelle[klemmeI(i, 0, kPresets - 1)].satz;
    return satz >= 0 && satz < kSaetze ? &saetze().w[satz][0][0] : nullptr;
}

void GlazardEffekt::setzeTonart(int grundton, const float* liste, int anzahl, double centVersatz)
{
    baueTonart(grundton, liste, anzahl, centVersatz);
}

// Bytes first, count last: the frame routine reads the count with acquire.
int GlazardEffekt::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    // A null pointer or a count of zero or less empties the chord, and akkordAufloesen then falls
    // back to a triad on the root.
    const int n = !noten || anzahl <= 0 ? 0 : std::min(anzahl, 8);
    for (int i = 0; i < n; ++i) akkordNoten_[i].store(noten[i] & 0x7F, std::memory_order_relaxed);
    akkordOktave_.store(klemmeI(oktave, -3, 3), std::memory_order_relaxed);
    akkordAnzahlBus_.store(n, std::memory_order_release);
    return n;
}

void GlazardEffekt::kurvenVorgabe()
{
    for (int c = 0; c < kKurven; ++c)
        for (int j = 0; j < kKurvenPunkte; ++j) kurven_[c][j].store(c == 0 ? 0.35f : 0.5f, std::memory_order_relaxed);
    kurvenRev_.fetch_add(1);
}

// Resamples the curves from their 64 points to one value per bin, on a logarithmic axis from 20 Hz
// to 20 kHz.
void GlazardEffekt::kurvenNeu(int N)
{
    float punkte[kKurvenPunkte];
    const int bins = N / 2 + 1;
    for (int c = 0; c < kKurven; ++c) {
        for (int j = 0; j < kKurvenPunkte; ++j) punkte[j] = kurven_[c][j].load(std::memory_order_relaxed);
        for (int k = 0; k < bins; ++k) {
            const double f = double(k) * 48000.0 / N;
            // Bins below 20 Hz take the first point. 1000 Hz gives x = 35.68, so the value lies
            // 0.68 of the way from point 35 to point 36.
            const double x = 63.0 * std::clamp(std::log(std::max(f, 20.0) / 20.0) / std::log(1000.0), 0.0, 1.0);
            // At x = 63 the index stops at 62, so that punkte[i + 1] stays inside the array.
            const int i = std::min(int(std::floor(x)), 62);
            binKurven_[c][k] = float(punkte[i] + (punkte[i + 1] - punkte[i]) * (x - i));
        }
    }
}

void GlazardEffekt::baueTonart(int grund, const float* liste, int anzahl, double centVersatz)
{
    // The new key is built in the record that is not active and becomes visible only with the
    // release store at the end. Calls must not overlap, since both would pick the same record.
    const int ziel = 1 - tonartAktuell_.load(std::memory_order_acquire);
    Tonart& t = tonart_[ziel];
    const bool mitListe = liste && anzahl > 0;
    if (mitListe) {
        // The last entry is the period, and the root is not listed. The list 200, 400, 500, 700,
        // 900, 1100, 1200 gives seven degrees, 0 to 1100, with a period of 1200. Entries outside
        // the period are dropped.
        t.periode = liste[anzahl - 1] > 1 ? liste[anzahl - 1] : 1200.0f;
        t.stufen = 1;
        t.stufenCent[0] = 0;
        for (int j = 0; j + 1 < anzahl && t.stufen < 256; ++j)
            if (liste[j] > 0 && liste[j] < t.periode) t.stufenCent[t.stufen++] = liste[j];
    } else {
        t.periode = 1200;
        t.stufen = 12;
        for (int s = 0; s < 12; ++s) t.stufenCent[s] = 100.0f * s;
    }
    const double grundHz = 440.0 * std::pow(2.0, (grund - 69) / 12.0) * std::pow(2.0, centVersatz / 1200.0);
    int n = 0;
    for (int e = -12; e <= 12 && n < 1024; ++e)
        for (int s = 0; s < t.stufen && n < 1024; ++s) {
            const double f = grundHz * std::pow(2.0, (double(t.stufenCent[s]) + e * double(t.periode)) / 1200.0);
            if (f >= 20 && f <= 20000) t.skalaHz[n++] = float(f);
        }
    // The list need not be ascending, but schnappe searches by halving and relies on ascending
    // frequencies.
    std::sort(t.skalaHz, t.skalaHz + n);
    t.skalaAnzahl = n;
    t.grundton = grund;
    t.hatSkala = mitListe;
    t.grundHz = float(grundHz);
    a4Cent_.store(centVersatz, std::memory_order_relaxed);
    tonartAktuell_.store(ziel, std::memory_order_release);
}

// Snaps to the nearest scale tone by pitch, not by Hz. It reads the scale through ktx_, so the
// frame must have set those pointers first.
float GlazardEffekt::schnappe(float f) const
{
    const float* s = ktx_.skalaHz;
    const int n = ktx_.skalaAnzahl;
    if (!s || n <= 0) return f;
    if (f <= s[0]) return s[0];
    if (f >= s[n - 1]) return s[n - 1];
    int lo = 0, hi = n - 1;
    // Throughout the loop s[lo] <= f < s[hi], until the two are neighbours.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (s[mid] <= f) lo = mid;
        else hi = mid;
    }
    // In double and with a little room, so that a note exactly halfway goes up
    // whatever the single-precision rounding of the three values.
    const double q = double(f) * double(f) / (double(s[lo]) * double(s[hi]));
    // q is 1 at the geometric mean of the neighbours. Between 440 and 466.16 Hz, a tone of 450 Hz
    // gives 0.987 and goes down to 440.
    return q < 1.0 - 1e-6 ? s[lo] : s[hi];
}

float GlazardEffekt::akkordNoteHz(int note, int oktave) const
{
    const Tonart& t = tonart_[tonartAktuell_.load(std::memory_order_acquire)];
    if (akkordStufig_.load(std::memory_order_relaxed) && t.hatSkala && t.stufen >= 1) {
        // In step mode the distance from the root counts degrees. With seven degrees and root 60,
        // note 69 is k = 9: one whole period plus degree 2. Notes below the root count as the
        // root.
        const int k = std::max(note - t.grundton, 0);
        const double c = double(k / t.stufen + oktave) * t.periode + t.stufenCent[k % t.stufen];
        return float(t.grundHz * std::pow(2.0, c / 1200.0));
    }
    return float(440.0 * std::pow(2.0, a4Cent_.load(std::memory_order_relaxed) / 1200.0 + (note + 12.0 * oktave - 69.0) / 12.0));
}

// Fills ktx_.akkordHz with at most eight distinct frequencies in ascending order, each snapped to
// the key.
void GlazardEffekt::akkordAufloesen()
{
    float behalten[8];
    int n = 0;
    auto nimm = [&](float f) {
        if (!(f > 20 && f < 20000) || n >= 8) return;
        // Two notes may snap to the same tone; one within 0.01 percent of a kept tone is dropped,
        // so the carrier does not double it.
        for (int i = 0; i < n; ++i)
            if (std::fabs(behalten[i] / f - 1) < 0.0001f) return;
        behalten[n++] = f;
    };
    const int bus = akkordAnzahlBus_.load(std::memory_order_acquire);
    for (int i = 0; i < bus; ++i) nimm(schnappe(akkordNoteHz(akkordNoten_[i].load(std::memory_order_relaxed),
                                                          akkordOktave_.load(std::memory_order_relaxed))));
    // Also reached when every bus note fell outside 20 to 20000 Hz. The triad uses the root and
    // tones about 386 and 702 cents above it, each snapped to the key.
    if (n == 0) {
        const float r = ktx_.grundHz;
        nimm(schnappe(r));
        nimm(schnappe(r * 1.2497735f));
        nimm(schnappe(r * 1.500039f));
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && behalten[j] < behalten[j - 1]; --j) std::swap(behalten[j], behalten[j - 1]);
    for (int i = 0; i < n; ++i) ktx_.akkordHz[i] = behalten[i];
    ktx_.akkordAnzahl = n;
}

void GlazardEffekt::baueFenster(int N)
{
    // Dividing by N rather than N - 1 makes the window periodic: its squares, overlapped at a hop
    // of N/4, add up to exactly 1.5, which the factor 2/3 in frameRechnen cancels.
    for (int i = 0; i < N; ++i) fenster_[i] = float(0.5 - 0.5 * std::cos(kZweiPi * i / N));
}

void GlazardEffekt::alleSteineLeeren()
{
    for (auto& slot : steine_)
        for (auto& s : slot)
            if (s) s->leeren();
}

// Returns the signal path to silence and takes the slot controls, gains and frame size straight
// from the parameters, so nothing glides in from old settings.
void GlazardEffekt::leeren()
{
    frameZaehler_ = 0;
    for (int c = 0; c < 2; ++c) {
        std::fill(std::begin(anaRing_[c]), std::end(anaRing_[c]), 0.0f);
        std::fill(std::begin(trockenRing_[c]), std::end(trockenRing_[c]), 0.0f);
        std::fill(std::begin(olaRing_[c]), std::end(olaRing_[c]), 0.0f);
        std::fill(std::begin(ausRing_[c]), std::end(ausRing_[c]), 0.0f);
        std::fill(std::begin(olaGewicht_), std::end(olaGewicht_), 0.0f);
        for (int k = 0; k < kMaxBins; ++k) mag_[c][k] = phase_[c][k] = freq_[c][k] = vorPhase_[c][k] = ausPhase_[c][k] = 0;
    }
    ausPos_ = schreibPos_ = lesePos_ = hopZaehler_ = 0;
    uebergang_ = 0;
    n_ = angefragtN_ = angefragteGroesse();
    baueFenster(n_);
    // No frame has size 0 and no tilt comes near 1e9, so the next frame rebuilds both the bin
    // curves and the tilt gains.
    kurvenNGemacht_ = 0;
    tiltGemacht_ = 1e9f;
    for (int s = 0; s < kSlots; ++s) {
        slotTyp_[s] = klemmeI(int(std::lround(p_[s * 5])), 0, 16);
        slotA_[s] = p_[s * 5 + 1] * 0.01f;
        slotB_[s] = p_[s * 5 + 2] * 0.01f;
        slotC_[s] = p_[s * 5 + 3] * 0.01f;
        slotMix_[s] = p_[s * 5 + 4] * 0.01f;
        aEff_[s] = slotA_[s];
    }
    alleSteineLeeren();
    drive_ = zielDrive_ = std::pow(10.0f, p_[22] / 20.0f);
    mix_ = zielMix_ = p_[23] * 0.01f;
    aus_ = zielAus_ = std::pow(10.0f, p_[24] / 20.0f);
    for (auto& a : anzeige_) a.store(-120.0f, std::memory_order_relaxed);
}

void GlazardEffekt::traegerSample()
{
    // The form blends in two halves: 0 to 0.5 goes from saw to square, 0.5 to 1 from square to
    // noise. At 0.25 saw and square are equal; at 0.75 the square is full and e is 0.5.
    const float w = std::min(2 * traegerForm_, 1.0f), e = std::max(2 * traegerForm_ - 1, 0.0f);
    double summe = 0;
    for (int i = 0; i < traegerAnzahl_; ++i) {
        const double f = traegerHz_[i];
        // Two oscillators per note, about 7 cents below and above it.
        const double inc[2] = {f * 0.99597 / 48000.0, f * 1.00405 / 48000.0};
        for (int o = 0; o < 2; ++o) {
            double& p = traegerPhase_[i][o];
            p += inc[o];
            if (p >= 1) p -= std::floor(p);
            double q = p + 0.5;
            if (q >= 1) q -= 1;
            const double saw = 2 * p - 1 - blep(p, inc[o]);
            // A saw minus the same saw half a period later is a square wave, and both of its edges
            // inherit the smoothing from blep.
            const double sq = saw - (2 * q - 1 - blep(q, inc[o]));
            summe += w * sq + (1 - w) * saw;
        }
    }
    rauschen_ = xorshift(rauschen_);
    // The upper 24 bits, scaled to -1 up to just below 1.
    const double rausch = 2.0 * double(rauschen_ >> 8) * (1.0 / 16777216.0) - 1.0;
    // Uses the same ring position as the input sample written afterwards, so carrier and input
    // frames cover the same stretch of time.
    traegerRing_[schreibPos_] = float(0.15 * (2.0 * e * rausch + (1.0 - e) * summe));
}

// Analyses the carrier over the same window position as the channels. Frequencies come out in
// bins: a phase advance pi/4 beyond the expected one gives k + 0.5.
void GlazardEffekt::traegerFrame(int N, int versatz)
{
    const int start = schreibPos_ - versatz - N;
    for (int i = 0; i < N; ++i) zeit_[i] = traegerRing_[(start + i) & 4095] * fenster_[i];
    fft_.vor(zeit_, traegerMag_, traegerPh_, N);
    const int bins = N / 2 + 1;
    for (int k = 0; k < bins; ++k) {
        const double d = wickle(double(traegerPh_[k]) - traegerVor_[k] - (k & 3) * (kPi / 2));
        traegerFreq_[k] = float(k + d / (kPi / 2));
        traegerVor_[k] = traegerPh_[k];
    }
}

// Works in place. Each sample is written into the rings, the finished output is read from the
// overlap ring, and a new frame is computed every quarter frame. The total delay is 4096 samples
// plus the 64 of ausRing_, for every frame size.
void GlazardEffekt::rechne(float* links, float* rechts, int n)
{
    if (n <= 0 || !links || !rechts) return;
    angefragtN_ = angefragteGroesse();
    zielDrive_ = std::pow(10.0f, p_[22] / 20.0f);
    zielMix_ = p_[23] * 0.01f;
    zielAus_ = std::pow(10.0f, p_[24] / 20.0f);
    const double schritt = tempo_ / 60.0 / 48000.0;
    songEnde_ += n * schritt;
    float* io[2] = {links, rechts};
    for (int i = 0; i < n; ++i) {
        songPos_ += schritt;
        if (traegerAn_) traegerSample();
        // The gains approach their targets with a time constant of 500 samples, about 10 ms, so
        // parameter jumps do not click.
        drive_ += 0.002f * (zielDrive_ - drive_);
        mix_ += 0.002f * (zielMix_ - mix_);
        aus_ += 0.002f * (zielAus_ - aus_);
        clip_ += 0.002f * (clipZiel_ - clip_);
        const float gewicht = olaGewicht_[lesePos_];
        // Each place in the overlap rings is cleared once read, because later frames add to it
        // when the ring comes round again.
        olaGewicht_[lesePos_] = 0;
        for (int c = 0; c < 2; ++c) {
            float x = io[c][i];
            if (!endlich(x)) x = 0;
            // Read before the new sample overwrites it: this is the input from 4096 samples ago,
            // which lines up with the processed signal.
            const float trocken = trockenRing_[c][schreibPos_];
            trockenRing_[c][schreibPos_] = x;
            anaRing_[c][schreibPos_] = x * drive_;
            float y = olaRing_[c][lesePos_];
            olaRing_[c][lesePos_] = 0;
            // While old and new frame sizes overlap, the summed window weight is not 1, so it is
            // divided out. The floor of 0.05 keeps nearly empty places from being blown up.
            if (uebergang_ > 0) y /= std::max(gewicht, 0.05f);
            y *= aus_;
            const float ay = std::fabs(y);
            if (ay > 0.8f && clip_ > 0.0001f) {
                // Levels up to 0.8 pass unchanged; above that the curve bends towards 0.989. An
                // input of 1.0 gives about 0.948.
                const float weich = std::copysign(0.8f + 0.189f * std::tanh((ay - 0.8f) / 0.189f), y);
                y += clip_ * (weich - y);
            }
            // Reading before writing turns the 64-place ring into a delay of exactly 64 samples.
            io[c][i] = ausRing_[c][ausPos_];
            ausRing_[c][ausPos_] = mix_ * y + (1 - mix_) * trocken * aus_;
        }
        if (uebergang_ > 0) --uebergang_;
        ausPos_ = (ausPos_ + 1) & 63;
        schreibPos_ = (schreibPos_ + 1) & 4095;
        lesePos_ = (lesePos_ + 1) & 8191;
        // The positions are already advanced here, so the frame finds its newest input at
        // schreibPos_ - 1 and the next output at lesePos_.
        if (++hopZaehler_ >= n_ / 4) {
            hopZaehler_ = 0;
            frame();
        }
    }
}

// Runs once per hop, carries out a pending change of frame size and then computes the current
// frame.
void GlazardEffekt::frame()
{
    // 1. frame size
    if (angefragtN_ != n_) {
        const int alt = n_;
        n_ = angefragtN_;
        uebergang_ = 8192;   // until every frame of the old size has been read out
        baueFenster(n_);
        // Bin k stands for another frequency after the change, so the stored phases no longer fit
        // as predecessors.
        for (int k = 0; k < kMaxBins; ++k) {
            traegerVor_[k] = 0;
            for (int c = 0; c < 2; ++c) vorPhase_[c][k] = ausPhase_[c][k] = 0;
        }
        alleSteineLeeren();
        kurvenNGemacht_ = 0;
        tiltGemacht_ = 1e9f;
        // The old frames' last three quarters lack their successors, which a
        // smaller frame does not reach back to: frames of the new size fill
        // them in from the input still held, oldest first.
        if (n_ < alt) {
            const int hop = n_ / 4;
            // The second limit keeps versatz + N within the 4096 samples of the ring. From 4096 to
            // 1024 the hop is 256 and k starts at 12, not 15.
            for (int k = std::min(alt / hop - 1, (4096 - n_) / hop); k >= 1; --k) frameRechnen(k * hop);
        }
    }
    frameRechnen(0);
}

// Computes one frame that ends versatz samples before the newest input: analysis, slots,
// resynthesis and display levels.
void GlazardEffekt::frameRechnen(int versatz)
{
    const int N = n_, bins = N / 2 + 1;
    const float binHz = kRate / float(N);
    {
        // Subtracting N here puts each input sample 4096 samples later in the output whatever the
        // frame size, so a change of size does not shift the sound in time.
        const int basis = lesePos_ + 4096 - N - versatz;
        // Sums the same squared window and scale that the audio gets below, so it is 1 wherever
        // four frames overlap. Both channels share it.
        for (int i = 0; i < N; ++i) olaGewicht_[(basis + i) & 8191] += fenster_[i] * fenster_[i] * (2.0f / 3.0f);
    }

    // 2. curves
    const unsigned rev = kurvenRev_.load(std::memory_order_acquire);
    if (rev != kurvenRevGemacht_ || N != kurvenNGemacht_) {
        kurvenNeu(N);
        kurvenRevGemacht_ = rev;
        kurvenNGemacht_ = N;
    }

    // 3. tilt, 0 dB at 1 kHz, bins below 20 Hz counted as 20 Hz
    const float tilt = p_[21];
    if (std::fabs(tilt - tiltGemacht_) > 0.0001f) {
        // The tilt is in dB per octave: a value of 3 gives +3 dB at 2 kHz and -3 dB at 500 Hz.
        for (int k = 0; k < bins; ++k)
            tiltGain_[k] = float(std::pow(10.0, tilt * std::log2(std::max(k * 48000.0 / N, 20.0) / 1000.0) / 20.0));
        tiltGemacht_ = tilt;
    }

    // 4. slot types and per-frame smoothing
    for (int s = 0; s < kSlots; ++s) {
        const int typ = klemmeI(int(std::lround(p_[s * 5])), 0, 16);
        if (typ != slotTyp_[s]) {
            slotTyp_[s] = typ;
            // The processor may still hold state from the last time this slot used it, so it
            // starts empty.
            if (steine_[s][typ]) steine_[s][typ]->leeren();
        }
        // These steps are taken per frame, so the controls glide more slowly with larger frames.
        slotA_[s] += 0.35f * (p_[s * 5 + 1] * 0.01f - slotA_[s]);
        slotB_[s] += 0.35f * (p_[s * 5 + 2] * 0.01f - slotB_[s]);
        slotC_[s] += 0.35f * (p_[s * 5 + 3] * 0.01f - slotC_[s]);
        slotMix_[s] += 0.35f * (p_[s * 5 + 4] * 0.01f - slotMix_[s]);
    }

    // 5. context
    const Tonart& t = tonart_[tonartAktuell_.load(std::memory_order_acquire)];
    ktx_.skalaHz = t.skalaHz;
    ktx_.skalaAnzahl = t.skalaAnzahl;
    ktx_.stufen = t.stufen;
    ktx_.hatSkala = t.hatSkala;
    ktx_.grundHz = t.grundHz;
    for (int c = 0; c < kKurven; ++c) ktx_.kurve[c] = binKurven_[c];
    zufallZustand_ = xorshift(zufallZustand_);
    // The set lowest bit guarantees that the processors never get a zero.
    ktx_.zufall = zufallZustand_ | 1u;
    ktx_.frameNr = frameZaehler_++;
    // Must come after the scale fields above, which schnappe and the fallback triad read from
    // ktx_.
    akkordAufloesen();
    // The song position at the middle of the frame rather than at its newest sample, so that LFOs
    // match the sound being processed.
    ktx_.songBeat = songPos_ - (N / 2 + versatz) / 48000.0 * tempo_ / 60.0;

    // 6. LFOs on A
    for (int s = 0; s < kSlots; ++s) {
        float& d = lfoTiefe_[s];
        d += 0.35f * (p_[26 + 2 * s] * 0.01f - d);
        if (std::fabs(d) < 0.00001f) {
            d = 0;
            aEff_[s] = slotA_[s];
        } else {
            const int r = klemmeI(int(std::lround(p_[25 + 2 * s])), 0, 8);
            // With rate 4 and four quarters to the bar, one LFO period lasts four beats.
            const double periode = kTakte[r] * taktViertel_;
            const double phase = ktx_.songBeat / periode;
            // Full depth swings A by 0.5 either way, limited to 0..1. Subtracting the floor also
            // yields a valid phase for negative positions.
            aEff_[s] = klemme(slotA_[s] + 0.5f * d * float(std::sin(kZweiPi * (phase - std::floor(phase)))), 0, 1);
        }
    }

    // 7. carrier for the first live Vocoder slot
    int u = -1;
    for (int s = 0; s < kSlots && u < 0; ++s)
        if (slotTyp_[s] == 14 && slotMix_[s] > 0.001f) u = s;
    if (u < 0) {
        traegerAn_ = false;
        ktx_.traegerMag = ktx_.traegerFreq = nullptr;
    } else {
        if (!traegerAn_) {
            // Samples are written only while the carrier is on, so the ring and the phases are
            // stale from its last use.
            std::fill(std::begin(traegerRing_), std::end(traegerRing_), 0.0f);
            std::fill(std::begin(traegerVor_), std::end(traegerVor_), 0.0f);
            traegerAn_ = true;
        }
        traegerForm_ = aEff_[u];
        // C selects the octave: 0 gives -2, 0.5 gives 0 and 1 gives +2.
        const int okt = klemmeI(int(std::lround(4 * slotC_[u])), 0, 4) - 2;
        traegerAnzahl_ = ktx_.akkordAnzahl;
        for (int i = 0; i < traegerAnzahl_; ++i) traegerHz_[i] = std::min(ktx_.akkordHz[i] * std::ldexp(1.0f, okt), 21600.0f);
        traegerFrame(N, versatz);
        ktx_.traegerMag = traegerMag_;
        ktx_.traegerFreq = traegerFreq_;
    }

    // 8. channels
    float spitze[kBaender];
    std::fill(std::begin(spitze), std::end(spitze), 0.0f);
    const float halbPi = float(kPi / 2);
    for (int c = 0; c < 2; ++c) {
        float* mag = mag_[c];
        float* ph = phase_[c];
        float* fr = freq_[c];
        // Cleared for the first channel only, so a slot that ran on either channel turns the soft
        // limit on.
        if (c == 0) clipZiel_ = 0;

        const int start = schreibPos_ - versatz - N;
        for (int i = 0; i < N; ++i) zeit_[i] = anaRing_[c][(start + i) & 4095] * fenster_[i];
        fft_.vor(zeit_, mag, ph, N);
        for (int k = 0; k < bins; ++k) {
            // the expected advance per hop is k*pi/2, which only matters modulo 2*pi
            const double d = wickle(double(ph[k]) - vorPhase_[c][k] - (k & 3) * (kPi / 2));
            fr[k] = float(k + d / (kPi / 2));
            vorPhase_[c][k] = ph[k];
            mag[k] *= tiltGain_[k];
        }

        Frame f;
        f.groesse = N;
        f.bins = bins;
        f.kanal = c;
        f.hopSek = float(N / 4) / kRate;
        f.binHz = binHz;
        f.mag = mag;
        f.phase = ph;
        f.freq = fr;
        f.phasenNeu = false;
        f.ktx = &ktx_;
        bool gelaufen = false;
        for (int s = 0; s < kSlots; ++s) {
            Stein* st = steine_[s][slotTyp_[s]].get();
            const float m = slotMix_[s];
            // Written as a negation so that a NaN mix skips the slot as well.
            if (!st || !(m > 0.001f)) continue;
            gelaufen = true;
            if (m >= 0.999f) {
                st->verarbeite(f, aEff_[s], slotB_[s], slotC_[s]);
                continue;
            }
            // The processors change the frame in place, so the dry spectrum has to be kept for the
            // blend.
            std::copy(mag, mag + bins, mischMag_);
            std::copy(ph, ph + bins, mischPhase_);
            std::copy(fr, fr + bins, mischFreq_);
            const bool vorher = f.phasenNeu;
            st->verarbeite(f, aEff_[s], slotB_[s], slotC_[s]);
            for (int k = 0; k < bins; ++k) {
                const float nass = mag[k] * m, trocken = mischMag_[k] * (1 - m);
                mag[k] = nass + trocken;
                // Magnitudes are blended, but phase and frequency come whole from the louder part.
                // With m = 0.5, wet 0.2 and dry 0.6 the result is 0.4 with the dry phase.
                if (nass < trocken) {
                    ph[k] = mischPhase_[k];
                    fr[k] = mischFreq_[k];
                }
            }
            // A partly mixed slot cannot withdraw an earlier slot's request for new phases.
            f.phasenNeu = f.phasenNeu || vorher;
        }

        if (gelaufen) {
            mag[0] = 0;
            // The bin width decides how many go: at N = 4096 bin 1 lies at 11.7 Hz and is cleared,
            // at 2048 it lies at 23.4 Hz and stays.
            for (int k = 1; k < bins && k * binHz < 20.0f; ++k) mag[k] = 0;
            mag[bins - 1] = 0;
            clipZiel_ = 1;
        }

        bool zuruecksetzen = false;
        for (int k = 0; k < bins; ++k) {
            // One bad value would spread through the inverse transform over the whole frame, so
            // the bin is silenced and set to its centre frequency.
            if (!endlich(mag[k]) || !endlich(fr[k]) || !endlich(ph[k])) {
                mag[k] = 0;
                fr[k] = float(k);
                ph[k] = 0;
                zuruecksetzen = true;
            } else if (mag[k] < 0) {
                mag[k] = -mag[k];
            }
        }

        float* aph = ausPhase_[c];
        if (f.phasenNeu) {
            // Advances the last output phase by the bin's frequency over one hop, the reverse of
            // the analysis above, so changed frequencies continue without a break.
            for (int k = 0; k < bins; ++k) aph[k] = float(wickle(double(aph[k]) + double(fr[k]) * halbPi));
        } else {
            // The copy also leaves the starting point from which a later frame with new phases
            // carries on.
            std::copy(ph, ph + bins, aph);
        }

        // A non-finite result may also sit in a processor's memory and return with the next frame,
        // so all of them are cleared.
        if (zuruecksetzen) alleSteineLeeren();

        fft_.rueck(mag, aph, zeit_, N);
        const int basis = lesePos_ + 4096 - N - versatz;
        float* ola = olaRing_[c];
        for (int i = 0; i < N; ++i) ola[(basis + i) & 8191] += zeit_[i] * fenster_[i] * (2.0f / 3.0f);

        const float skala = 4.0f / float(N);
        const float lnTausend = std::log(1000.0f);
        for (int k = 1; k < bins; ++k) {
            const float hz = k * binHz;
            if (hz < 20.0f) continue;
            if (hz > 20000.0f) break;
            // 96 equal logarithmic bands from 20 Hz to 20 kHz: 1000 Hz falls into band 54. The
            // clamp catches the upper edge, where the formula yields 96.
            const int b = klemmeI(int(std::floor(96.0f * std::log(hz / 20.0f) / lnTausend)), 0, kBaender - 1);
            // The loudest bin of either channel decides the band, so the display shows a peak and
            // not a sum.
            spitze[b] = std::max(spitze[b], mag[k] * skala);
        }
    }

    // 9. display levels: rise at once, fall a quarter of the way per frame
    for (int b = 0; b < kBaender; ++b) {
        // The threshold corresponds to -120 dB and keeps log10 away from zero.
        const float L = spitze[b] > 0.000001f ? 20.0f * std::log10(spitze[b]) : -120.0f;
        float lev = anzeige_[b].load(std::memory_order_relaxed);
        // From -20 dB towards -60 dB the first step lands at -30 dB.
        lev = L > lev ? L : lev + 0.25f * (L - lev);
        anzeige_[b].store(lev, std::memory_order_relaxed);
    }
}

std::unique_ptr<GlazardEffekt> macheGlazard() { return std::make_unique<GlazardEffekt>(); }

} // namespace glazard

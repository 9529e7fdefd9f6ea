// The renderer: three-band split, drive and excitation, the engine with its
// crossfade, level match, the colour stages and the output stage.
#include "TinctorEffekt.h"

#include <algorithm>
#include <cmath>

namespace tinctor {

namespace {

// One-pole step 1 - exp(-1/960) at 48 kHz: after 960 samples a smoother has covered about 63 % of
// the way to its target.
constexpr float kGlatt20 = 0.0010411143f;  // 20 ms per sample
constexpr float kPegel = 0.0022197366f;    // 300 ms per 32 samples
// The knee plus its span gives the output ceiling, 0.7943 + 0.1942 = 0.9886, about -0.1 dBFS.
constexpr float kKnie = 0.7943282f;        // -2 dBFS
constexpr float kKnieSpanne = 0.1942249f;
constexpr int kTeil = 32;

// Keeps wild or non-numeric samples out of the recursive filters, where one bad value would stay
// in the state.
inline float sauber(float x) { return (std::fabs(x) < 10000.0f) ? x : 0.0f; }  // NaN fails too

inline float folge(float w, float x, float auf, float ab) { return w + (x > w ? auf : ab) * (x - w); }

// ln(cosh(u)), the antiderivative of tanh, rewritten so that no large exponential is formed: cosh
// itself would overflow a float near u = 90. At u = 0 the two logarithm terms cancel to 0.
inline float logCosh(float u)
{
    const float a = std::fabs(u);
    return a + std::log1p(std::exp(-2.0f * a)) - 0.69314718f;
}

} // namespace

// Sets targets and leaves the smoothed values alone; those move in teilblock(), so a parameter
// jump does not click. Decibels become factors (20 dB gives 10), percentages become 0 to 1.
void TinctorEffekt::zieleSetzen()
{
    driveZiel_ = std::pow(10.0f, wert(pDrive) / 20.0f);
    gDrive_.ziel = driveZiel_;
    gMix_.ziel = wert(pMix) * 0.01f;
    gOut_.ziel = std::pow(10.0f, wert(pOutput) / 20.0f);
    gSub_.ziel = wert(pSub) * 0.01f;
    gFollow_.ziel = wert(pFollow) * 0.01f;
    gExcite_.ziel = wert(pExcite) * 0.01f;
    gOtt_.ziel = wert(pOtt) * 0.01f;
    // The smoothed value is the shifter's blend, not its frequency. Amounts within 0.05 of zero
    // fade the stage out, while the frequency itself travels in shiftHz_.
    gShift_.ziel = std::fabs(wert(pShift)) > 0.05f ? 1.0f : 0.0f;
    gTrack_.ziel = wert(pTrackbands) * 0.01f;
    gVowel_.ziel = wert(pVowel) * 0.01f;
    gCrush_.ziel = wert(pCrush) * 0.01f;
    gDetune_.ziel = wert(pDetune) * 0.01f;
    gWobble_.ziel = wert(pWobble) * 0.01f;
}

void TinctorEffekt::renderLeeren()
{
    // Targets must be refreshed before sofort() runs on the smoothers, or they would settle on
    // stale parameter values.
    zieleSetzen();
    for (Glatt* g : {&gDrive_, &gMix_, &gOut_, &gSub_, &gFollow_, &gExcite_, &gOtt_, &gShift_, &gTrack_, &gVowel_,
                     &gCrush_, &gDetune_, &gWobble_})
        g->sofort();
    for (int i = 0; i < 8; ++i) {
        bandFilter_[i].null();
        bandHuelle_[i] = 0.0f;
    }
    for (int c = 0; c < 2; ++c) {
        split_[c].null();
        luft_[c].null();
        luftAllpass_[c].null();
        nassHp_[c][0].null();
        nassHp_[c][1].null();
        // The pair must stay matched: fVor_ is logCosh(uVor_), and logCosh(0) is 0, so the first
        // difference quotient after a reset is valid.
        uVor_[c] = 0;
        fVor_[c] = 0;
    }
    for (int k = 0; k < kStimmen; ++k) {
        // Current pitch is put on the planned pitch, so no glide from an earlier note is left
        // over.
        aktuell_[k] = ziel_[k];
        Stimme& s = stimmen_[k];
        s.sprung = true;
        s.weiter = false;
        s.gainZiel = 0.0f;
        s.pan[0] = s.pan[1] = 0.0f;
        s.bandGain = 1.0f;
    }
    kammPos_ = 0;
    farbenLeeren();
    schnell_ = langsam_ = transient_ = 0;
    hochEnv_ = hochMittel_ = 0;
    exEnv_ = burst_ = 0;
    burstBereit_ = true;
    leistungEin_ = leistungAus_ = 0;
    summeEin_ = summeAus_ = 0;
    // Clears the eight delay lines as one flat run, which relies on verz having exactly eight rows
    // of kRing values.
    std::fill(&snap_->verz[0][0], &snap_->verz[0][0] + 8 * Snap::kRing, 0.0f);
    snap_->verzPos = 0;
    pegelGain_ = 1.0f;
}

void TinctorEffekt::farbenLeeren()
{
    vocoder_.null();
    ton_.null();
    bass_.null();
    ott_.null();
    schieber_.null();
    vokal_.null();
    wobble_.null();
    crush_.null();
    wobbleAnzeige_ = 0.0f;
}

// Works in place on one block. Parameters that need no per-sample smoothing are read here once,
// then the block is cut into pieces of at most kTeil samples for teilblock(). Empty or null input
// returns before any state changes.
void TinctorEffekt::rechne(float* links, float* rechts, int n)
{
    if (n <= 0 || links == nullptr || rechts == nullptr) return;

    const int e = std::clamp(int(wert(pEngine)), 0, 3);
    if (e != engineJetzt_) {
        // The outgoing engine is remembered because it keeps running until blende_ reaches 1. Just
        // the incoming one goes through engineLeeren(), so the old sound can fade out undisturbed.
        engineVorher_ = engineJetzt_;
        engineJetzt_ = e;
        blende_ = 0.0f;
        blendeZaehler_ = 0;
        engineLeeren(e);
    }
    const float split = wert(pSplit);
    for (int c = 0; c < 2; ++c) {
        split_[c].setze(split);
        // Two second-order high passes with k = sqrt(2) in series give a fourth-order slope at the
        // split frequency. teilblock() uses them to clear the wet signal below the split.
        nassHp_[c][0].setzeK(split, 1.4142135f);
        nassHp_[c][1].setzeK(split, 1.4142135f);
    }
    const float air = wert(pAir);
    // From 19500 Hz upwards the air band is switched off. Its filters are cleared meanwhile, so
    // switching it on again does not replay old state.
    luftAn_ = air < 19500.0f;
    for (int c = 0; c < 2; ++c) {
        if (luftAn_) {
            luft_[c].setze(air);
            luftAllpass_[c].setze(air);
        } else {
            luft_[c].null();
            luftAllpass_[c].null();
        }
    }
    zieleSetzen();
    snap_->mengeZiel = wert(pSnap) * 0.01f;
    punch_ = wert(pPunch) * 0.01f;
    // Octave-spaced centres: 88.4, 176.8, 353.6 and so on up to about 11314 Hz for i = 7.
    for (int i = 0; i < 8; ++i) bandFilter_[i].setzeK(88.388f * float(1 << i), 0.8333333f);

    // Vocode: tilt of the band gains and the band-envelope release.
    const float kipp = wert(pTone) * 0.01f * 12.0f;
    // The factor (2i - 23) / 23 runs from -1 at band 0 to +1 at band 23. With the tone parameter
    // at 100 the lowest band gets -12 dB (0.25) and the highest +12 dB (3.98).
    for (int i = 0; i < Vocoder::kBaender; ++i)
        vocoder_.kipp[i] = std::pow(10.0f, kipp * float(2 * i - 23) / 23.0f / 20.0f);
    const float abfallMs = std::clamp(wert(pDecay) * 0.3f, 10.0f, 1500.0f);
    // Turns milliseconds into a per-sample release at 48 samples per ms. A decay parameter of 1000
    // gives 300 ms, a time constant of 14400 samples.
    vocoder_.abfall = 1.0f - std::exp(-1.0f / (abfallMs * 48.0f));
    // The analysis must also run while engine 2 is fading out, since its envelopes still shape the
    // outgoing sound.
    vocodeAnalyse_ = engineJetzt_ == 2 || (blende_ < 1.0f && engineVorher_ == 2);
    // Starts as soon as the parameter is above zero and runs on after it returns to zero, until
    // the smoothed amount has died away; stopping at once would cut the tail. The vowel and crush
    // stages use the same scheme.
    ottLaeuft_ = wert(pOtt) * 0.01f > 0.0f || gOtt_.wert > 0.001f;
    splitHz_ = split;
    shiftHz_ = wert(pShift);
    bass_.ziel = bass_.tonhoehe;
    wobbleAnzeige_ = 0.0f;

    // Quarter notes per sample: 120 beats per minute gives 2 / 48000, about 0.0000417.
    qps_ = tempo_ / 60.0 / 48000.0;
    const double pos0 = spielt_ ? ppq_ : freiPos_;
    laufJetzt_ = laufSchritt(pos0);
    voxWert_ = wert(pVoxLane) > 0.5f ? lauf_[0][laufJetzt_].load(std::memory_order_relaxed) : kLeer;
    stimmenPlanen();
    // Taken before the sub-blocks run, because a lane step inside the block can replan the voices
    // and change geplant_.
    const int geplantStart = geplant_;

    for (int o = 0; o < n; o += kTeil) {
        const int m = std::min(kTeil, n - o);
        teilblock(links + o, rechts + o, m, pos0 + o * qps_);
    }

    if (!spielt_) {
        freiPos_ += n * qps_;
        if (freiPos_ > 1e6) freiPos_ = 0.0;
    }
    // Display values are independent of one another, so relaxed stores are enough; a reader may
    // see a mix of two blocks. Pitch is kept as a base-2 logarithm and exp2 turns it back into a
    // frequency.
    for (int k = 0; k < kStimmen; ++k) {
        const bool an = aktiv_[k] && gain_[k] > 0.01f;
        anz_[k].store(an ? float(std::exp2(aktuell_[k])) : 0.0f, std::memory_order_relaxed);
        anz_[8 + k].store(aktiv_[k] ? gain_[k] : 0.0f, std::memory_order_relaxed);
    }
    anz_[24].store(transient_, std::memory_order_relaxed);
    anz_[25].store(wobbleAnzeige_, std::memory_order_relaxed);
    anz_[26].store(float(geplantStart), std::memory_order_relaxed);
    anz_[27].store(float(engineJetzt_), std::memory_order_relaxed);
    anz_[28].store(wert(pSnap), std::memory_order_relaxed);
    const bool laeufe = wert(pVoxLane) > 0.5f || wert(pBassLane) > 0.5f;
    anz_[29].store(laeufe ? float(laufJetzt_) : -1.0f, std::memory_order_relaxed);
    anz_[30].store(bass_.gain > 0.5f ? float(std::exp2(bass_.tonhoehe)) : 0.0f, std::memory_order_relaxed);
}

void TinctorEffekt::teilblock(float* links, float* rechts, int n, double pos)
{
    const int schritt = laufSchritt(pos);
    if (schritt != laufJetzt_) {
        laufJetzt_ = schritt;
        const int v = wert(pVoxLane) > 0.5f ? lauf_[0][schritt].load(std::memory_order_relaxed) : kLeer;
        // Replanning happens when the lane value differs, not on every step, so a held note
        // running over several steps leaves the plan alone. With the lane off, v is kLeer and a
        // former lane note is dropped.
        if (v != voxWert_) {
            voxWert_ = v;
            stimmenPlanen();
        }
    }
    const int bass = lauf_[1][laufJetzt_].load(std::memory_order_relaxed);
    const bool bassAn = wert(pBassLane) > 0.5f && bass != kLeer;
    bass_.teil(bassAn, bassAn ? bassTonhoehe(bass) : 0.0);

    // Arpeggio step and phase from the song position.
    static constexpr double kRateViertel[7] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0};
    const int rate = std::clamp(int(wert(pRate)), 0, 8);
    // Lengths are in quarter notes; rates 7 and 8 mean one and two bars. The floor of 0.25 keeps
    // the division below away from zero. With rate 2 (0.25) and pos 1.6, q is 6.4: step 6, phase
    // 0.4.
    const double laenge = rate < 7 ? kRateViertel[rate] : std::max(taktViertel_, 0.25) * (rate == 7 ? 1.0 : 2.0);
    const double q = pos / laenge;
    const double sf = std::floor(q);
    const float phase = float(q - sf);
    // The clamp comes before the cast because converting a double outside the int64 range is
    // undefined.
    const int64_t schrittArp = int64_t(std::clamp(sf, -1e15, 1e15));
    const int arpModus = std::clamp(int(wert(pArp)), 0, 8);
    float ziele[kStimmen];
    arp::ziele(arpModus, geplant_, schrittArp, std::clamp(int(wert(pArpoffset)), 0, 7), phase, ziele);
    for (int k = 0; k < kStimmen; ++k) stimmen_[k].gainZiel = ziele[k];

    // Stepped once per sub-block, so its coefficient stands for 32 samples (about 50 ms overall),
    // and it must move before koeffizienten() runs. The wobble smoother below works the same way
    // at about 60 ms.
    gDetune_.schritt(0.013244867f);
    koeffizienten();

    // Wobble, vowel and crush coefficients.
    gWobble_.schritt(0.011049628f);
    wobble_.setze(wert(pWobble) * 0.01f, gWobble_.wert, phase, splitHz_);
    if (wobble_.aktiv) wobbleAnzeige_ = wobble_.lambda;
    wobbleHz_ = wobble_.aktiv ? wobbleHz(wobble_.lambda, std::fabs(gWobble_.wert), splitHz_) : 16000.0f;
    vokalLaeuft_ = wert(pVowel) > 0.001f || gVowel_.wert > 0.001f;
    if (vokalLaeuft_) {
        // The mean is taken over logarithmic pitches, so it is a geometric mean: 220 and 440 Hz
        // give about 311 Hz. Without planned voices mu stays 0 and the divisor is held at 1.
        double mu = 0.0;
        for (int k = 0; k < geplant_; ++k) mu += ziel_[k];
        mu /= double(std::max(geplant_, 1));
        vokalMitte_ = vokalMitte(mu);
        // An active wobble narrows the vowel: with wobble at 0.5 and lambda at 1 the factor is 1 -
        // 0.7 * 0.5 = 0.65, and it does not fall below 0.3 while lambda stays within 0 to 1.
        const float breite =
            wobble_.aktiv ? 1.0f - 0.7f * std::min(std::fabs(gWobble_.wert), 1.0f) * wobble_.lambda : 1.0f;
        vokal_.setze(mu, gVowel_.wert, breite);
    }
    crushLaeuft_ = wert(pCrush) > 0.001f || gCrush_.wert > 0.001f;
    if (crushLaeuft_) crush_.setze(gCrush_.wert);
    // Voice gains open in about 3 ms. They close in about 30 ms with an arpeggio running and about
    // 15 ms without.
    const float gateAuf = 0.0069203973f;
    const float gateAb = arpModus != 0 ? 0.0006942153f : 0.0013879538f;

    float* kanal[2] = {links, rechts};
    summeEin_ = summeAus_ = 0;
    for (int i = 0; i < n; ++i) {
        for (Glatt* g : {&gDrive_, &gMix_, &gOut_, &gSub_, &gFollow_, &gExcite_, &gOtt_, &gShift_, &gTrack_})
            g->schritt(kGlatt20);
        gVowel_.schritt(0.0002603531f);
        gCrush_.schritt(0.0002603531f);
        for (int k = 0; k < kStimmen; ++k)
            if (aktiv_[k]) {
                const float z = stimmen_[k].gainZiel;
                gain_[k] += (z - gain_[k]) * (gain_[k] < z ? gateAuf : gateAb);
            }

        float x[2], tief[2], hoch[2], proz[2], luft[2], ex[2];
        for (int c = 0; c < 2; ++c) {
            x[c] = sauber(kanal[c][i]);
            split_[c].tick(x[c], tief[c], hoch[c]);
            if (luftAn_) {
                luft_[c].tick(hoch[c], proz[c], luft[c]);
                // The low band skips the air crossover, so it gets the matching allpass; otherwise
                // its phase would differ from the other two bands and their sum would colour the
                // sound around the air frequency.
                tief[c] = luftAllpass_[c].allpass(tief[c]);
            } else {
                proz[c] = hoch[c];
                luft[c] = 0.0f;
            }
            // tanh with first-order antiderivative anti-aliasing.
            const float u = proz[c] * gDrive_.wert;
            const float F = logCosh(u);
            const float d = u - uVor_[c];
            // The output is the mean of tanh between two input samples: from 0 to 1 it is
            // logCosh(1) = 0.434, not tanh(1) = 0.762. For tiny steps the quotient would be
            // rounding noise, so tanh at the midpoint replaces it.
            const float y = std::fabs(d) <= 0.0001f ? std::tanh(0.5f * (u + uVor_[c])) : (F - fVor_[c]) / d;
            uVor_[c] = u;
            fVor_[c] = F;
            // Half the drive in decibels is taken back: a drive factor of 4 raises quiet signals
            // by 2.
            ex[c] = y / std::sqrt(gDrive_.wert);
        }

        const float p = std::max(std::fabs(x[0]), std::fabs(x[1]));
        schnell_ = folge(schnell_, p, 0.067088f, 0.0013879538f);
        langsam_ = folge(langsam_, p, 0.00083297491f, 0.00013887882f);
        // Compares a fast with a slow envelope: a ratio of 1.3 or less gives 0, 1.9 gives 0.5, 2.5
        // or more gives 1. Below 0.0001 the ratio is ignored, as near silence it means nothing.
        const float t = schnell_ > 0.0001f ? std::clamp((schnell_ / (langsam_ + 1e-6f) - 1.3f) / 1.2f, 0.0f, 1.0f) : 0.0f;
        transient_ = t > transient_ ? t : transient_ + 0.0005207062f * (t - transient_);

        ton_.eingang(0.5f * (x[0] + x[1]));

        hochEnv_ = folge(hochEnv_, std::max(std::fabs(hoch[0]), std::fabs(hoch[1])), 0.010362625f, 0.00026035309f);
        hochMittel_ += 0.00006943941f * (hochEnv_ - hochMittel_);

        if (gTrack_.wert > 0.001f) {
            const float m = 0.5f * (proz[0] + proz[1]);
            for (int b = 0; b < 8; ++b) {
                const float v = std::fabs(bandFilter_[b].k * bandFilter_[b].tick(m).bp);
                bandHuelle_[b] = folge(bandHuelle_[b], v, 0.00415802f, 0.00034713745f);
            }
        }

        const float a = gExcite_.wert;
        if (a > 0.001f) {
            exEnv_ = folge(exEnv_, std::max(std::fabs(proz[0]), std::fabs(proz[1])), 0.020617843f, 0.0006942153f);
            // One burst per hit: it fires above 0.5 and is armed again below 0.2, so wavering
            // around one threshold cannot retrigger it.
            if (transient_ > 0.5f && burstBereit_) {
                burst_ = 1.0f;
                burstBereit_ = false;
            }
            if (transient_ < 0.2f) burstBereit_ = true;
            burst_ *= 1.0f - 0.0069203973f;
            const float menge = (8.0f * exEnv_ + std::min(4.0f * exEnv_, 1.0f) * burst_ * 0.5f) * a;
            // The driven signal gives way to noise early: at a = 0.25 it keeps 0.55, and from a =
            // 0.5 on it stays at 0.1.
            const float trocken = 1.0f - 0.9f * std::min(2.0f * a, 1.0f);
            for (int c = 0; c < 2; ++c) {
                rausch_ = rausch_ * 1664525u + 1013904223u;
                // Drops the low 8 bits, the weakest ones of such a generator, and maps the other
                // 24 to the range -1 up to just under 1. The generator advances per channel, so
                // left and right get different noise.
                const float r = float(rausch_ >> 8) * (1.0f / 8388608.0f) - 1.0f;
                ex[c] = ex[c] * trocken + menge * r;
            }
        }

        if (vocodeAnalyse_) {
            const float m = 0.5f * (ex[0] + ex[1]);
            for (int b = 0; b < Vocoder::kBaender; ++b) {
                Svf* f = vocoder_.analyse[b];
                const float u = f[0].k * f[0].tick(m).bp;
                const float v = std::fabs(f[1].k * f[1].tick(u).bp);
                vocoder_.huelle[b] = folge(vocoder_.huelle[b], v, 0.010362625f, vocoder_.abfall);
            }
        }

        // Snap delay alignment: with Snap in use the dry paths and the
        // signals that steer them come out as late as Snap's output.
        float tiefSumme = tief[0] + tief[1];
        float trans = transient_, hEnv = hochEnv_, hMittel = hochMittel_;
        {
            Snap& sn = *snap_;
            float* werte[8] = {&tiefSumme, &proz[0], &proz[1], &luft[0], &luft[1], &trans, &hEnv, &hMittel};
            // Snap's share of the output, following the engine crossfade in both directions, so
            // the dry paths slide between undelayed and delayed instead of jumping.
            const float ws = engineJetzt_ == 3 ? blende_ : (engineVorher_ == 3 && blende_ < 1.0f ? 1.0f - blende_ : 0.0f);
            const int32_t alt = (sn.verzPos - Snap::kVerzug) & (Snap::kRing - 1);
            for (int k = 0; k < 8; ++k) {
                // Written even when Snap is idle, so the lines already hold the recent past when a
                // fade to Snap begins. The masked index needs kRing to be a power of two.
                sn.verz[k][sn.verzPos] = *werte[k];
                if (ws > 0.0f) *werte[k] += ws * (sn.verz[k][alt] - *werte[k]);
            }
            sn.verzPos = (sn.verzPos + 1) & (Snap::kRing - 1);
        }

        tiefSumme = bass_.tick(p, tiefSumme);

        float snapAus[2] = {0.0f, 0.0f};
        const bool snapLaeuft = engineJetzt_ == 3 || (engineVorher_ == 3 && blende_ < 1.0f);
        // Must run once per sample, outside the channel loop: it advances Snap's counter and
        // clears the output it reads. Both rechneEngine() calls share the result.
        if (snapLaeuft) snapTick(ex[0], ex[1], snapAus);

        float nass[2];
        for (int c = 0; c < 2; ++c) {
            nass[c] = rechneEngine(engineJetzt_, c, ex[c], snapAus);
            if (blende_ < 1.0f) {
                const float vorher = rechneEngine(engineVorher_, c, ex[c], snapAus);
                nass[c] = nass[c] * blende_ + vorher * (1.0f - blende_);
            }
        }
        kammPos_ = (kammPos_ + 1) & 4095;
        // Counted in whole samples: summed floats of 1/960 fall just short of 1.
        if (blende_ < 1.0f) {
            ++blendeZaehler_;
            blende_ = blendeZaehler_ >= 960 ? 1.0f : float(blendeZaehler_) * 0.0010416667f;
        }

        // Power is measured before pegelGain_ is applied, so the level match does not react to its
        // own correction.
        summeEin_ += 0.5 * (double(proz[0]) * proz[0] + double(proz[1]) * proz[1]);
        summeAus_ += 0.5 * (double(nass[0]) * nass[0] + double(nass[1]) * nass[1]);

        float w[2] = {nass[0] * pegelGain_, nass[1] * pegelGain_};
        if (ottLaeuft_) ott_.tick(w[0], w[1], gOtt_.wert);
        if (gShift_.wert > 0.0001f) schieber_.tick(w[0], w[1], gShift_.wert, shiftHz_);
        for (int c = 0; c < 2; ++c) {
            if (vokalLaeuft_) w[c] = vokal_.tick(c, w[c]);
            w[c] = wobble_.tick(c, w[c]);
            // The colour stages can create energy below the split, where the low band is added
            // separately; this removes it before the two are summed.
            w[c] = nassHp_[c][1].tick(nassHp_[c][0].tick(w[c]).hp).hp;
        }
        if (crushLaeuft_) crush_.tick(w[0], w[1], gCrush_.wert);

        const float f = gFollow_.wert;
        // Punch swaps wet for dry during a hit: with mix at 1 and g at 0.5 the output holds equal
        // parts of w and proz.
        const float g = trans * punch_;
        const float mono = 0.5f * gSub_.wert * tiefSumme;
        for (int c = 0; c < 2; ++c) {
            // At full follow, highs at twice their running mean double the wet signal and silent
            // highs mute it; the cap at 4 limits the boost after quiet passages.
            if (f > 0.001f) w[c] *= 1.0f + f * (std::min(hEnv / (hMittel + 0.0001f), 4.0f) - 1.0f);
            const float mix = gMix_.wert;
            float aus = (mono + luft[c] + (1.0f - mix) * proz[c] + mix * ((1.0f - g) * w[c] + g * proz[c])) * gOut_.wert;
            if (!std::isfinite(aus)) aus = 0.0f;
            const float b = std::fabs(aus);
            // Below the knee the sample is untouched; above it tanh starts with slope 1, so there
            // is no corner. An input of 1.0 comes out at about 0.947.
            if (b > kKnie) aus = std::copysign(kKnie + kKnieSpanne * std::tanh((b - kKnie) / kKnieSpanne), aus);
            kanal[c][i] = aus;
        }
    }

    leistungEin_ += kPegel * (summeEin_ / n - leistungEin_);
    leistungAus_ += kPegel * (summeAus_ / n - leistungAus_);
    // A non-finite value would never leave these recursive averages, so everything is reset and
    // the gain update is skipped.
    if (!std::isfinite(leistungAus_) || !std::isfinite(pegelGain_)) {
        leeren();
        return;
    }
    // In quiet passages, under -50 dB of input power, the gain is held rather than pushed up.
    // Otherwise input power 0.04 against output power 0.01 aims at a gain of 2, within 24 dB
    // either way.
    if (leistungEin_ > 1e-5 && leistungAus_ > 1e-14) {
        const float ziel = std::clamp(float(std::sqrt(leistungEin_ / leistungAus_)), 0.0630957f, 15.848932f);
        pegelGain_ += kPegel * (ziel - pegelGain_);
    }
    if (int(wert(pSource)) == 1 && ton_.neu >= 256) {
        ton_.neu = 0;
        ton_.analysiere(skalen_.jetzt());
        erkannt_ = ton_.erkannt;
        erkanntGueltig_ = ton_.gueltig;
    }
}

} // namespace tinctor

/*
 * Follows the input's spectral peaks with up to 64 sine tracks, pulls their pitches towards a
 * grid, lets them ring on or freeze, and plays them as the wet signal. Everything runs from tick,
 * one sample at a time: analyse spreads a 4096-point transform and peak search over many ticks,
 * then verfolge matches the finished peaks to the tracks in a cycle of small steps. spurUpdate
 * turns each track's targets into rotations and amplitude ramps every 32 ticks, and tick's
 * oscillator bank plays them. The stages hand over through member state, so their order inside
 * tick matters.
 */
#include "HazzKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivtarn::hzgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2.0 * kPi;
constexpr double kRate = 48000.0;
constexpr double kBinBreite = kRate / kFenster; // 11.71875 Hz
constexpr double kMitteC = 261.6256;
constexpr double kGlatt40ms = 0.01652854617838251; // 1 - exp(-1/60) per control update
constexpr double kAmpK = 0.021977127515399486;     // 1 - exp(-1/45)
constexpr double kFreiK = 0.04347126089697073;     // 1 - exp(-1/22.5)
// Unlike the factors above, this one is applied per sample: 240 samples are 5 ms.
constexpr double kOctaveK = 0.004157998154890041;  // 1 - exp(-1/240)
constexpr double kMeterFall = 0.9999166701387925;  // 0.25 s
constexpr double kUpdate = 1.0 / 1500.0;           // seconds per control update
// Bins 3 to 1842 are about 35 Hz to 21586 Hz. The peak test reads two bins to either side, so the
// lower bound must stay at 2 or more.
constexpr int kMaximaVon = 3, kMaximaBis = 1842;

// NaN fails both comparisons and passes through unchanged.
inline double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double frac(double v) { return v - std::floor(v); }
inline double cents(double f) { return 1200.0 * std::log2(f / kMitteC); }

} // namespace

void Kern::zuruecksetzen()
{
    // This also clears the tables and tabellenFertig, so the next tick rebuilds them. It works
    // only while the record holds plain data without owning members.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    frost = 0;
    raster = 0;
    glide = 300;
    mix = 100;
    rasterRevision = 1;
    nebel = 0;
    dichte = 100;
    lock = 1;
    pegel = 0;
    hold = 0;
    octave = 0;
    grundCent = 0;
    tremoloBasis = 25;
    // These must match the zeroed mixWert: tick recomputes the pair only when the mix changes.
    mixCos = 1;
    mixSin = 0;
}

void Kern::baueTabellen()
{
    for (int i = 0; i < kFenster; ++i) {
        fenster[i] = 0.5 - 0.5 * std::cos(kZweiPi * i / kFenster);
        int r = 0;
        // Reverses the 12 index bits, so 1 becomes 2048; the butterflies need their input in this
        // order.
        for (int b = 0; b < 12; ++b)
            if (i & (1 << b)) r |= 1 << (11 - b);
        bitrev[i] = r;
    }
    for (int i = 0; i < kFenster / 2; ++i) {
        twRe[i] = std::cos(kZweiPi * i / kFenster);
        twIm[i] = -std::sin(kZweiPi * i / kFenster);
    }
    // Stage s joins blocks of 1 << s values, and its twiddles lie 2048 >> s entries apart in the
    // shared table.
    for (int s = 0; s < 12; ++s) {
        stufeHalb[s] = 1 << s;
        stufeKehr[s] = 1.0 / double(1 << s);
        stufeSchritt[s] = 2048 >> s;
    }
    // Display columns: 55 Hz upwards, 7 octaves over 96 columns.
    for (int d = 0; d < kSpalten; ++d) {
        const int lo = int(std::floor(55.0 * std::pow(2.0, 7.0 * d / 96.0) / kBinBreite));
        const int naechst = int(std::floor(55.0 * std::pow(2.0, 7.0 * (d + 1) / 96.0) / kBinBreite));
        spalteVon[d] = lo;
        // Each column gets at least one bin. Column 0 covers 4.69 to 4.94 bins, both floored to 4,
        // so it becomes the range 4 to 5 and reads bin 4.
        spalteBis[d] = std::min(2048, std::max(lo + 1, naechst));
    }
    tabellenFertig = 1;
}

// One step of the analysis schedule; the step counter counts samples since capture.
void Kern::analyse()
{
    // Steps 0 to 127 copy 32 samples each, steps 128 to 639 do 48 butterflies each (512 * 48 = 12
    // stages of 2048), and step 640 prepares the state machine that does the rest. All of it has
    // to finish before the next capture, which resets the state and drops an unfinished frame.
    const int s = analyseSchritt;
    if (s < 128) {
        // Copy the last 4096 samples windowed, rotated by half a frame, in bit-reversed order.
        const int basis = frameStart - (kFenster - 1);
        for (int i = s * 32, e = i + 32; i < e; ++i) {
            // The half-frame rotation makes the phases refer to the window's centre, which geburt
            // relies on. New samples keep arriving during the copy, so the ring has to be longer
            // than the window.
            const int k = (i + 2048) & (kFenster - 1);
            const int ziel = bitrev[i];
            fftRe[ziel] = ring[(basis + k) & (kRing - 1)] * fenster[k];
            fftIm[ziel] = 0;
        }
        return;
    }
    if (s < 640) {
        // b counts butterflies through all stages in order, so a step may run from one stage into
        // the next. For b = 4099: stage 2, j = 3, h = 4, giving the pair 3 and 7 with twiddle 3 *
        // 512 = 1536, three eighths of a turn.
        for (int b = (s - 128) * 48, e = b + 48; b < e; ++b) {
            const int st = b >> 11, j = b & 2047;
            const int h = stufeHalb[st];
            const int g = j >> st, t = j & (h - 1);
            const int a = g * (h << 1) + t, z = a + h;
            const int w = t * stufeSchritt[st];
            const double pr = twRe[w] * fftRe[z] - twIm[w] * fftIm[z];
            const double pi = twRe[w] * fftIm[z] + twIm[w] * fftRe[z];
            fftRe[z] = fftRe[a] - pr;
            fftIm[z] = fftIm[a] - pi;
            fftRe[a] += pr;
            fftIm[a] += pi;
        }
        return;
    }
    if (s == 640) {
        analyseZustand = Betraege;
        unterIndex = 0;
        groessterBetrag = 0;
        return;
    }
    switch (analyseZustand) {
    case Betraege: {
        const int von = unterIndex * 32, bis = std::min(kBins, von + 32);
        for (int k = von; k < bis; ++k) {
            const double m = std::sqrt(fftRe[k] * fftRe[k] + fftIm[k] * fftIm[k]);
            mag[k] = m;
            if (m > groessterBetrag) groessterBetrag = m;
        }
        ++unterIndex;
        if (bis == kBins) {
            // Peaks more than about 70 dB below the loudest bin are dropped. A magnitude of 1024
            // stands for amplitude 1, so the fixed floor is an amplitude of 0.000015.
            schwelle = std::max(0.00032 * groessterBetrag, 0.01536);
            analyseZustand = Maxima;
            unterIndex = 0;
            kandAnzahl = 0;
        }
        break;
    }
    case Maxima: {
        const int von = kMaximaVon + unterIndex * 32, bis = std::min(kMaximaBis + 1, von + 32);
        for (int k = von; k < bis; ++k) {
            const double m = mag[k];
            // Strict on the left and loose on the right, so of two equal neighbouring bins just
            // the lower one counts. Candidates come out in rising bin order, at least three bins
            // apart; once the list is full, higher ones are lost.
            if (m >= schwelle && m > mag[k - 1] && m >= mag[k + 1] && m > mag[k - 2] && m >= mag[k + 2] &&
                kandAnzahl < kKandidatenMax)
                kand[kandAnzahl++] = Kandidat{k, m, fftRe[k], fftIm[k]};
        }
        for (int d = 2 * unterIndex; d < 2 * unterIndex + 2 && d < kSpalten; ++d) {
            double groesst = -1;
            for (int k = spalteVon[d]; k < spalteBis[d]; ++k) groesst = std::max(groesst, mag[k]);
            // Magnitude 1024 reads as 0 dB, and the added 1e-9 keeps the logarithm finite with a
            // floor of -180 dB.
            anzeige[kAnzeigeSpektrum + d] =
                float(20.0 * std::log10(groesst >= 0 ? groesst * (1.0 / 1024.0) + 1e-9 : 1e-9));
        }
        spektrumGeloescht = 0;
        ++unterIndex;
        if (bis == kMaximaBis + 1) {
            analyseZustand = Auswahl;
            auswahlPos = 0;
            auswahlAnzahl = 0;
        }
        break;
    }
    case Auswahl: {
        const int bis = std::min(kandAnzahl, auswahlPos + 8);
        for (int c = auswahlPos; c < bis; ++c) {
            const int b = kand[c].bin;
            const double v = kand[c].mag;
            bool maskiert = false;
            // A louder candidate up to 14 bins away hides weak ones near it, which are likely its
            // window skirt. At 3 bins the limit is 0.07 * (2.6 / 3)^3, so anything under 4.6 % of
            // the neighbour goes; the limit falls with the cube of the distance.
            for (int o = std::max(c - 8, 0), oe = std::min(c + 9, kandAnzahl); o < oe && !maskiert; ++o) {
                if (o == c) continue;
                const int d = std::abs(kand[o].bin - b);
                if (d == 0 || d > 14) continue;
                const double mo = mag[kand[o].bin];
                const double q = 2.6 / d;
                maskiert = mo > v && v < std::min(0.5, 0.07 * q * q * q) * mo;
            }
            if (maskiert) continue;
            // A full list gives up its last and weakest entry only to a strictly louder candidate.
            if (auswahlAnzahl == kSpuren && !(v > gewaehlt[kSpuren - 1].mag)) continue;
            // Falling magnitude; equal ones keep their earlier places.
            int i = auswahlAnzahl < kSpuren ? auswahlAnzahl++ : kSpuren - 1;
            while (i > 0 && gewaehlt[i - 1].mag < v) {
                gewaehlt[i] = gewaehlt[i - 1];
                --i;
            }
            gewaehlt[i] = Gewaehlt{c, v};
        }
        auswahlPos += 8;
        // With no candidates this holds at once, and an empty list still goes on to become a ready
        // frame.
        if (auswahlPos >= kandAnzahl) {
            analyseZustand = Interpolation;
            unterIndex = 0;
        }
        break;
    }
    case Interpolation: {
        if (unterIndex < auswahlAnzahl) {
            const int p = unterIndex;
            const Kandidat& k = kand[gewaehlt[p].kandidat];
            const double l = std::log(mag[k.bin - 1] + 1e-30), c = std::log(mag[k.bin] + 1e-30),
                         r = std::log(mag[k.bin + 1] + 1e-30);
            // Fits a parabola through three log magnitudes. With l = -1, c = 0, r = -0.5 the
            // denominator is -1.5 and delta is +0.167, towards the louder side; at bin 40 that
            // gives 470.7 Hz. A flat top keeps the bin centre.
            const double nenner = l - 2 * c + r;
            const double delta = nenner < -1e-12 ? klemme(0.5 * (l - r) / nenner, -0.5, 0.5) : 0.0;
            peakFreq[p] = (k.bin + delta) * kBinBreite;
            // The window sums to 2048 and a real sine puts half its amplitude into this bin, hence
            // 2 / 2048.
            peakAmp[p] = std::exp(c - 0.25 * (l - r) * delta) * (2.0 / 2048.0);
            peakPhase[p] = std::atan2(k.im, k.re);
            ++unterIndex;
        }
        if (unterIndex >= auswahlAnzahl) {
            // The count is stored plus one because 0 means that no frame is waiting; an empty
            // frame is 1.
            frameBereit = auswahlAnzahl + 1;
            frameAlter = analyseSchritt;
            analyseZustand = Ruhe;
        }
        break;
    }
    default:
        break;
    }
}

// Starts a track for peak p at f Hz in the first free slot, or in a stolen one. Everything a
// former owner left that would be heard or compared is overwritten here.
void Kern::geburt(int p, double f)
{
    int j = -1;
    for (int t = 0; t < kSpuren; ++t)
        if (!aktiv[t]) {
            j = t;
            break;
        }
    if (j < 0) {
        // Every slot busy: steal the quietest unclaimed track quieter than the peak.
        double leisest = peakAmp[p];
        for (int t = 0; t < kSpuren; ++t)
            if (!beansprucht[t] && amp[t] < leisest) {
                leisest = amp[t];
                j = t;
            }
        // No slot is quieter than the peak, so the peak is dropped.
        if (j < 0) return;
    }
    // The birth number times irrational constants gives phases, pans and tremolo rates that are
    // well spread yet repeat exactly after a reset.
    const double n = ++geburten;
    const bool warFrei = !aktiv[j];
    aktiv[j] = beansprucht[j] = 1;
    alter[j] = 0;
    freq[j] = f;
    amp[j] = gemessen[j] = peakAmp[p];
    // Below full density the track stays mute until this cycle's ranking has given it a weight.
    dichteGewicht[j] = dichte > 99.9 ? 1 : 0;
    letztePhase[j] = peakPhase[p];
    phaseGueltig[j] = 1;
    tonhoehe[j] = freiGlatt[j] = cents(f);
    // Revisions start at 1 and rise, so -1 never matches and rasterSchritt is sure to run for this
    // track.
    revisionGesehen[j] = -1;
    neu[j] = 1;
    mergeGain[j] = mergeGlatt[j] = 1;
    ampZiel[j] = ampJetzt[j] = ampSchritt[j] = 0;
    klingt[j] = 0;
    const double omega = kZweiPi * f / kRate;
    double phi;
    if (lock < 0.5) {
        phi = kZweiPi * frac(n * 0.3819660113);
    } else {
        // The phase the input will have when this track's first update lets it sound.
        const int bisUpdate = ((j / 2 - updateZaehler + 32) % 32);
        // The peak phase belongs to the frame's centre, so it is carried on by about half a
        // window, the frame's age and the wait for this slot's update. Slot 10 is in pair 5; with
        // the counter at 30 it waits 7 ticks.
        phi = omega * (2046.0 + zyklusSeit + bisUpdate) + peakPhase[p];
    }
    x[j] = std::cos(phi);
    y[j] = std::sin(phi);
    // The two detuned voices start about a third of a turn apart from the main one and from each
    // other.
    obX[j] = std::cos(phi + 2.1);
    obY[j] = std::sin(phi + 2.1);
    unX[j] = std::cos(phi + 4.2);
    unY[j] = std::sin(phi + 4.2);
    rotC[j] = obC[j] = unC[j] = std::cos(omega);
    rotS[j] = obS[j] = unS[j] = std::sin(omega);
    // The angle lies between 9 and 81 degrees, so no track sits fully on one side, and cosine and
    // sine keep its power constant.
    const double theta = (1.0 + 1.6 * frac(n * 0.6180339887) - 0.8) * (kPi / 4);
    stereoC[j] = std::cos(theta);
    stereoS[j] = std::sin(theta);
    tremRate[j] = 0.15 + 1.15 * frac(n * 0.7548776662);
    tremPhase[j] = frac(n * 0.5698402909);
    // A stolen slot was already counted.
    if (warFrei) ++aktivAnzahl;
}

void Kern::rasterSchritt(int j)
{
    // skala holds the step count, the period, then the steps with the period last. A zeroed count,
    // a period of 1 cent or less, or a non-finite one means no grid.
    const double n = skala[0], P = skala[1];
    if (n >= 1 && P > 1 && n <= kSkalaMax && std::isfinite(P)) {
        const int anzahl = int(n);
        const double d = tonhoehe[j] - grundCent;
        const double o = std::floor(d / P);
        const double r = d - o * P;
        double bester = 0;
        int index = 0;
        double naehe = std::fabs(r);
        // The root is the starting choice, and ties keep the lower step. With steps 400, 700, 1200
        // a pitch of 1150 takes the period: target 1200, degree 0 * 3 + 3 = 3. A pitch of 1230
        // takes the root one period up: target 1200, degree 1 * 3 + 0 = 3. Both get the same
        // degree, so mergeSchritt sees them as one note.
        for (int k = 1; k <= anzahl; ++k) {
            const double a = std::fabs(r - skala[1 + k]);
            if (a < naehe) {
                naehe = a;
                bester = skala[1 + k];
                index = k;
            }
        }
        ziel[j] = grundCent + o * P + bester;
        // The clamp comes before the conversion, since an out-of-range double to int32_t is
        // undefined.
        grad[j] = int32_t(klemme(o * anzahl + index, -2e9, 2e9));
    } else {
        ziel[j] = tonhoehe[j];
        // Gives every track its own degree, so that none merge without a grid.
        grad[j] = -1 - j;
    }
    abstand[j] = std::fabs(ziel[j] - tonhoehe[j]);
    revisionGesehen[j] = rasterRevision;
    // A new track starts on its target instead of gliding from the slot's former pitch.
    if (neu[j]) {
        stufe1[j] = stufe2[j] = ziel[j];
        neu[j] = 0;
    }
}

void Kern::mergeSchritt(int j)
{
    // Merging fades in between 50 % and 95 % grid; at 72.5 % both s and a are 0.5.
    const double s = klemme((rasterGlatt - 0.5) / 0.45, 0, 1);
    const double a = s * s * (3 - 2 * s);
    if (a <= 0.001) {
        mergeGain[j] = 1;
        return;
    }
    double E = 0;
    bool verliert = false;
    for (int t = 0; t < kSpuren; ++t) {
        if (t == j || !aktiv[t] || grad[t] != grad[j]) continue;
        E += amp[t] * amp[t];
        // One track per degree wins: the one nearest the target, with the lower index on a tie, so
        // two tracks can't both lose to each other.
        if (abstand[t] < abstand[j] || (abstand[t] == abstand[j] && t < j)) verliert = true;
    }
    if (verliert)
        mergeGain[j] = std::sqrt(1 - a);
    else
        mergeGain[j] = E == 0 ? 1.0 : std::min(8.0, std::sqrt(1 + a * E / std::max(amp[j] * amp[j], 1e-20)));
}

// Runs one step of a tracking cycle. Each group of steps needs the one before it finished for all
// tracks: matching, decay, grid, merge, then ranking and gain.
void Kern::verfolge(int schritt)
{
    if (schritt == 0) {
        std::memset(beansprucht, 0, sizeof(beansprucht));
        const double f = frostGlatt;
        gefroren = f > 0.995;
        // The decay time is 0.25 s / (1 - f)^2: 0.25 s at no freeze, 1 s at 50 %. Near full freeze
        // the quotient would blow up, so a fixed factor just below 1 takes over.
        zerfall = f >= 0.995 ? 0.9999999999786666 : std::exp(-1024.0 / (0.25 / ((1 - f) * (1 - f)) * kRate));
        if (gefroren) zyklusPeaks = 0;
    } else if (schritt == 1) {
        if (gefroren && !gefrorenMerker) {
            groessteAmp = 0;
            for (int t = 0; t < kSpuren; ++t)
                if (aktiv[t]) groessteAmp = std::max(groessteAmp, amp[t]);
        }
    } else if (schritt == 2) {
        // On entering the freeze, young tracks below a quarter of the loudest are zeroed, so that
        // passing blips aren't held; the decay steps then free their slots. Setting the marker
        // afterwards makes this happen once per freeze.
        if (gefroren && !gefrorenMerker)
            for (int t = 0; t < kSpuren; ++t)
                if (aktiv[t] && amp[t] < 0.25 * groessteAmp && alter[t] < 12) amp[t] = gemessen[t] = 0;
        gefrorenMerker = gefroren;
    } else if (schritt <= 66) {
        // Peaks arrive loudest first, so strong ones get first choice of the tracks.
        const int p = schritt - 3;
        if (p >= zyklusPeaks) return;
        double f = peakFreq[p];
        int j = -1;
        // A track matches within 1.1 bins.
        double naehe = 12.890625;
        for (int t = 0; t < kSpuren; ++t) {
            if (!aktiv[t] || beansprucht[t]) continue;
            const double a = std::fabs(freq[t] - f);
            if (a < naehe) {
                naehe = a;
                j = t;
            }
        }
        if (j < 0) {
            geburt(p, f);
            return;
        }
        beansprucht[j] = 1;
        if (phaseGueltig[j]) {
            // The phase advance over one hop refines the bin estimate.
            const double omega = kZweiPi * f / kRate;
            double e = (peakPhase[p] - letztePhase[j]) - 1024.0 * omega;
            // Wraps the phase error into -pi to pi. An error of 0.1 rad over 1024 samples moves
            // the estimate by 0.75 Hz; a correction of 0.6 bins or more is rejected and the
            // interpolated value stays.
            e -= kZweiPi * std::floor((e + kPi) / kZweiPi);
            const double f2 = (e / 1024.0 + omega) * kRate / kZweiPi;
            if (std::fabs(f2 - f) < 7.03125) f = f2;
        }
        freq[j] = f;
        gemessen[j] = peakAmp[p];
        letztePhase[j] = peakPhase[p];
        phaseGueltig[j] = 1;
        alter[j] = std::min(alter[j] + 1, 1000);
        tonhoehe[j] = cents(f);
        revisionGesehen[j] = -1;
    } else if (schritt <= 98) {
        for (int j = 2 * (schritt - 67), e = j + 2; j < e; ++j) {
            if (!aktiv[j]) continue;
            // A missed frame leaves no phase to compare with, so the next match must skip the
            // refinement.
            if (gefroren || !beansprucht[j]) {
                gemessen[j] = 0;
                phaseGueltig[j] = 0;
            }
            // Rises at once to the measured level but falls no faster than the decay factor.
            amp[j] = std::max(gemessen[j], amp[j] * zerfall);
            if (amp[j] < 0.00001 && gemessen[j] == 0) {
                aktiv[j] = klingt[j] = 0;
                ampJetzt[j] = ampZiel[j] = ampSchritt[j] = 0;
            }
        }
    } else if (schritt <= 162) {
        const int j = schritt - 99;
        // Only tracks whose pitch was measured anew or whose grid has changed need snapping.
        if (aktiv[j] && revisionGesehen[j] != rasterRevision) rasterSchritt(j);
    } else if (schritt <= 226) {
        const int j = schritt - 163;
        if (aktiv[j]) mergeSchritt(j);
    } else if (schritt == 227) {
        int n = 0;
        for (int t = 0; t < kSpuren; ++t) {
            effAmp[t] = aktiv[t] ? amp[t] * mergeGlatt[t] : 0.0;
            n += aktiv[t];
        }
        // The decay steps free slots without touching the counter, so it is recounted here.
        aktivAnzahl = n;
        // With 10 tracks at 25 % density this is 2.5: ranks 0 and 1 play fully, rank 2 at half
        // weight and the rest are mute. The fraction lets tracks fade in and out as the setting
        // moves.
        behalten = std::max(2.0, klemme(dichte / 100.0, 0.05, 1) * n);
        keptEnergie = totalEnergie = 0;
    } else if (schritt <= 291) {
        const int j = schritt - 228;
        if (!aktiv[j]) {
            dichteGewicht[j] = 1;
            return;
        }
        int platz = 0;
        // Ties go to the lower index, so every active track has a distinct rank.
        for (int t = 0; t < kSpuren; ++t)
            if (aktiv[t] && (effAmp[t] > effAmp[j] || (effAmp[t] == effAmp[j] && t < j))) ++platz;
        const double w = klemme(behalten - platz, 0, 1);
        dichteGewicht[j] = w;
        keptEnergie += effAmp[j] * effAmp[j] * w * w;
        totalEnergie += effAmp[j] * effAmp[j];
    } else {
        // Hazz::ausgangGain replaces both sums just before this last step, with 1 and g * g, so
        // the result is its gain g, limited to 2.
        ausgangGain = std::min(2.0, 1.0 / std::sqrt(std::max(keptEnergie / std::max(totalEnergie, 1e-30), 0.25)));
    }
}

void Kern::spurUpdate(int j)
{
    if (!aktiv[j]) {
        anzeige[2 + 3 * j] = 0;
        return;
    }
    // Two smoothers in series give the glide a soft start as well as a soft end.
    stufe1[j] += (ziel[j] - stufe1[j]) * glideK;
    stufe2[j] += (stufe1[j] - stufe2[j]) * glideK;
    freiGlatt[j] += (tonhoehe[j] - freiGlatt[j]) * kFreiK;
    mergeGlatt[j] += (mergeGain[j] - mergeGlatt[j]) * mergeK;

    // Blends in cents between the free pitch and the gliding grid pitch; the octave shift is added
    // afterwards and doesn't affect the snapping.
    const double q = freiGlatt[j] + rasterGlatt * (stufe2[j] - freiGlatt[j]);
    const double f = kMitteC * std::exp2(q / 1200.0 + octaveGlatt);
    double band;
    // Mutes up to 20 Hz and fades out from 19200 to 21600 Hz, below half the sample rate; at 20400
    // Hz the factor is 0.5.
    if (f <= 20)
        band = 0;
    else if (f <= 19200)
        band = 1;
    else if (f < 21600)
        band = 0.5 * (1 + std::cos((f / kRate - 0.4) * kPi / 0.05));
    else
        band = 0;

    const double v = std::sin(kZweiPi * (zeit * tremRate[j] + tremPhase[j]));
    const double omega = kZweiPi * f / kRate;
    rotC[j] = std::cos(omega);
    rotS[j] = std::sin(omega);

    ampZiel[j] += (mergeGlatt[j] * amp[j] * band * (1 + tremoloTiefe * v) * dichteGewicht[j] * ausgangGain -
                   ampZiel[j]) *
                  kAmpK;
    // The ramp lands on the target after 32 samples, just as this track's next update comes.
    ampSchritt[j] = (ampZiel[j] - ampJetzt[j]) / 32.0;

    if (nebelGlatt > 0.0005) {
        // The detuning sways between 10 % and 100 % of detune, slowly and differently for each
        // track.
        const double h =
            (0.55 + 0.45 * std::sin(kZweiPi * (tremPhase[j] + 0.7 * tremRate[j] * zeit + 0.25))) * detune / 1200.0;
        const double wo = omega * std::exp2(h), wu = omega * std::exp2(-h);
        obC[j] = std::cos(wo);
        obS[j] = std::sin(wo);
        unC[j] = std::cos(wu);
        unS[j] = std::sin(wu);
        const double lo = 1.0 / std::sqrt(obX[j] * obX[j] + obY[j] * obY[j] + 1e-30);
        obX[j] *= lo;
        obY[j] *= lo;
        const double lu = 1.0 / std::sqrt(unX[j] * unX[j] + unY[j] * unY[j] + 1e-30);
        unX[j] *= lu;
        unY[j] *= lu;
    }

    anzeige[1 + 3 * j] = float(q);
    anzeige[2 + 3 * j] = float(ausgangGain * ampZiel[j]);
    anzeige[3 + 3 * j] = float(ziel[j]);
    anzeige[kAnzeigeFrei + j] = float(freiGlatt[j]);

    // Repeated rotation lets rounding errors change the radius, so it is brought back to 1 at
    // every update.
    const double lm = 1.0 / std::sqrt(x[j] * x[j] + y[j] * y[j] + 1e-30);
    x[j] *= lm;
    y[j] *= lm;
    // The current amplitude counts too: tick skips silent tracks, and a ramp down to zero has to
    // finish first.
    klingt[j] = ampZiel[j] > 1e-9 || ampJetzt[j] > 1e-9;
}

void Kern::tick(double inL, double inR, double* out)
{
    // A. octave
    octaveGlatt += (klemme(octave, -3, 3) - octaveGlatt) * kOctaveK;

    // B. tables
    if (tabellenFertig < 0.5) {
        baueTabellen();
        // A reset leaves the gain at 0, and the first tracks may sound before a cycle has computed
        // one.
        ausgangGain = 1;
    }

    // C. input; a non-finite sample would poison every frame it lies in.
    double m = (inL + inR) * 0.5;
    if (!std::isfinite(m)) m = 0;
    ring[schreibIndex] = m;
    const double F = std::max(frost, 100.0 * hold) / 100.0;
    // 4100 samples outlast the 4096-sample window, so analysis goes on until the last sound has
    // left it.
    if (std::fabs(m) > 0.000003)
        aktivCountdown = 4100;
    else if (aktivCountdown > 0)
        --aktivCountdown;

    // D. analysis schedule
    if (hopPos == 0) {
        if (frostGlatt > 0.995 || aktivCountdown == 0) {
            analyseLaeuft = 0;
            analyseZustand = Ruhe;
            // Silence clears the spectrum display once, while a freeze keeps the last picture.
            if (!(frostGlatt > 0.995) && !spektrumGeloescht) {
                for (int d = 0; d < kSpalten; ++d) anzeige[kAnzeigeSpektrum + d] = -180.0f;
                spektrumGeloescht = 1;
            }
        } else {
            analyseLaeuft = 1;
            analyseSchritt = 0;
            frameStart = schreibIndex;
            analyseZustand = Ruhe;
        }
    }
    if (analyseLaeuft)
        analyse();
    else if (hopPos == 640) {
        // Without analysis an empty frame still starts a cycle each hop, so that held tracks go on
        // decaying and the freeze steps run.
        frameBereit = 1;
        frameAlter = 640;
    }

    // E. a ready frame starts a cycle, unless one is running
    if (frameBereit > 0) {
        // A frame that arrives during a running cycle is discarded.
        if (verfolgSchritt == 0) {
            verfolgSchritt = 1;
            zyklusPeaks = frameBereit - 1;
            zyklusSeit = frameAlter;
        }
        frameBereit = 0;
    }

    // F. tracking cycle
    if (verfolgSchritt > 0) {
        const int schritt = verfolgSchritt - 1;
        verfolge(schritt);
        verfolgSchritt = schritt == kZyklus - 1 ? 0 : verfolgSchritt + 1;
    }

    // G. control update
    if (updateZaehler == 0) {
        rasterGlatt += (klemme(raster / 100.0, 0, 1) - rasterGlatt) * kGlatt40ms;
        frostGlatt += (klemme(F, 0, 1) - frostGlatt) * kGlatt40ms;
        const double T = std::max(glide / 1000.0, 0.005);
        // Two stages of T / 4.7 cover about 95 % of a step within the glide time; the single merge
        // stage below does the same with T / 3.
        glideK = 1 - std::exp(-kUpdate / std::max(T / 4.7, 0.01));
        mergeK = 1 - std::exp(-kUpdate / std::max(T / 3, 0.03));
        zeit += kUpdate;
        const double s = klemme(nebel / 100.0, 0, 1);
        nebelGlatt += (std::min(1.0, 1.5 * s) - nebelGlatt) * kGlatt40ms;
        // Keeps the power of the main voice plus two side voices at gain nebelGlatt constant: at 1
        // the factor is 0.577.
        kompensation = 1 / std::sqrt(1 + 2 * nebelGlatt * nebelGlatt);
        detune = 38 * s * s;
        tremoloTiefe = 0.2 * s + 0.0032 * tremoloBasis;
        anzeige[kAnzeigeAktiv] = float(aktivAnzahl);
        anzeige[kAnzeigeGefroren] = float(gefrorenMerker);
        anzeige[kAnzeigeAktivitaet] = float(aktivitaet);
        anzeige[kAnzeigePeakEin] = float(peakEin);
        anzeige[kAnzeigePeakNass] = float(peakNass);
    }

    // H. two track updates
    const bool spielt = aktivAnzahl > 0;
    // Two tracks per tick cover all 64 in 32 ticks. The counter moves on only afterwards, because
    // geburt has already used its value in this tick.
    if (spielt) {
        spurUpdate(2 * updateZaehler);
        spurUpdate(2 * updateZaehler + 1);
        pegelGeloescht = 0;
    } else if (!pegelGeloescht) {
        for (int j = 0; j < kSpuren; ++j) anzeige[2 + 3 * j] = 0;
        pegelGeloescht = 1;
    }
    updateZaehler = (updateZaehler + 1) & 31;

    // I. oscillator bank
    double wl = 0, wr = 0;
    if (spielt) {
        const double komp = kompensation;
        if (nebelGlatt > 0.0005) {
            const double ns = nebelGlatt;
            for (int j = 0; j < kSpuren; ++j) {
                if (!klingt[j]) continue;
                ampJetzt[j] += ampSchritt[j];
                const double a = ampJetzt[j] * komp, b = a * ns;
                const double xm = x[j], xo = obX[j], xu = unX[j];
                // The upper voice takes the mirrored pan position and the lower one the track's
                // own, which widens the image.
                wl += a * xm * stereoC[j] + b * (xo * stereoS[j] + xu * stereoC[j]);
                wr += a * xm * stereoS[j] + b * (xo * stereoC[j] + xu * stereoS[j]);
                // xm keeps the old x, since the line for y still needs it after x has been
                // overwritten.
                x[j] = xm * rotC[j] - y[j] * rotS[j];
                y[j] = y[j] * rotC[j] + xm * rotS[j];
                obX[j] = xo * obC[j] - obY[j] * obS[j];
                obY[j] = obY[j] * obC[j] + xo * obS[j];
                unX[j] = xu * unC[j] - unY[j] * unS[j];
                unY[j] = unY[j] * unC[j] + xu * unS[j];
            }
        } else {
            for (int j = 0; j < kSpuren; ++j) {
                if (!klingt[j]) continue;
                ampJetzt[j] += ampSchritt[j];
                const double a = ampJetzt[j] * komp;
                const double xm = x[j];
                wl += a * xm * stereoC[j];
                wr += a * xm * stereoS[j];
                x[j] = xm * rotC[j] - y[j] * rotS[j];
                y[j] = y[j] * rotC[j] + xm * rotS[j];
            }
        }
    }

    // J. output
    if (pegel != pegelFuer || pegelFaktor == 0) {
        // The zero test above forces the first computation after a reset, when level and cached
        // level are both 0.
        pegelFuer = pegel;
        pegelFaktor = std::pow(10.0, pegel / 20.0);
    }
    wl *= pegelFaktor;
    wr *= pegelFaktor;
    // Leaves the wet signal alone up to 0.8 and bends it towards 1 above that; 1.0 becomes 0.952.
    if (std::fabs(wl) > 0.8) wl = std::copysign(0.8 + 0.2 * std::tanh((std::fabs(wl) - 0.8) / 0.2), wl);
    if (std::fabs(wr) > 0.8) wr = std::copysign(0.8 + 0.2 * std::tanh((std::fabs(wr) - 0.8) / 0.2), wr);

    const double antrieb = std::max(std::max(rasterGlatt, frostGlatt), std::fabs(octaveGlatt));
    // The wet path opens only when grid, freeze or octave is in use, fully from 5 % on, and
    // follows in about 9 ms. With all three at zero the dry signal passes alone.
    aktivitaet += (std::max(0.0, std::min(1.0, 20 * antrieb)) - aktivitaet) * 0.0023;
    const double mm = klemme(mix / 100.0, 0, 1) * aktivitaet;
    if (mm != mixWert) {
        mixWert = mm;
        mixCos = std::cos(mm * kPi / 2);
        mixSin = std::sin(mm * kPi / 2);
    }
    double ol = inL * mixCos + wl * mixSin, orr = inR * mixCos + wr * mixSin;
    if (!std::isfinite(ol)) ol = 0;
    if (!std::isfinite(orr)) orr = 0;
    out[0] = ol;
    out[1] = orr;

    const double ein = std::max(std::fabs(inL), std::fabs(inR));
    peakEin = std::max(std::isfinite(ein) ? ein : 0.0, peakEin * kMeterFall);
    const double nass = mixSin * std::max(std::fabs(wl), std::fabs(wr));
    peakNass = std::max(std::isfinite(nass) ? nass : 0.0, peakNass * kMeterFall);

    // The masks wrap correctly only for powers of two.
    schreibIndex = (schreibIndex + 1) & (kRing - 1);
    hopPos = (hopPos + 1) & (kHop - 1);
    // Both counters stop at a cap so that they can't overflow during a long freeze or silence.
    analyseSchritt = std::min(analyseSchritt + 1, 100000);
    zyklusSeit = std::min(zyklusSeit + 1, 100000);
}

} // namespace qivtarn::hzgen

// Key, chord and song time, and the plan of the voice pitches.
#include "TinctorEffekt.h"

#include <algorithm>
#include <cmath>

namespace tinctor {

namespace {

// A tone joins unless one within 30 cents is there already or the list is full.
void dazu(float* tone, int& n, float v)
{
    // Arrival order decides: of two close tones the one already listed stays. The distance is
    // plain cents, not folded by the period, so 0 and 1200 both stay.
    if (n >= kStimmen) return;
    for (int i = 0; i < n; ++i)
        if (std::fabs(tone[i] - v) < 30.0f) return;
    tone[n++] = v;
}

// Lists of zero or one entry are left alone, so callers can sort from tone + 1 without checking
// the length.
void sortiere(float* a, int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && a[j] < a[j - 1]; --j) std::swap(a[j], a[j - 1]);
}

} // namespace

// Fills the set that is not active and switches to it only at the end. The last entry of `liste`
// is the period and the others are degrees in cents above the root, which is implied: {200, 400,
// 1200} gives degrees 0, 200, 400 and period 1200.
void TinctorEffekt::setzeTonart(int grund, const float* liste, int n, double stimmungCent)
{
    const int32_t ziel = 1 - skalen_.aktiv.load(std::memory_order_relaxed);
    Skala& s = skalen_.satz[ziel];
    if (liste == nullptr || n < 1) {
        snarel::skalaVorgabe(s);
        stimmung_ = 0.0;
    } else {
        std::fill(s.stufe, s.stufe + snarel::kMaxStufen, 0.0f);
        const float p = liste[n - 1];
        s.periode = p > 1.0f ? p : 1200.0f;
        int m = 1;
        // Only strictly ascending degrees below the period are kept.
        for (int i = 0; i < n - 1 && m < snarel::kMaxStufen; ++i)
            if (liste[i] > s.stufe[m - 1] && liste[i] < s.periode) s.stufe[m++] = liste[i];
        s.anzahl = m;
        s.grund = grund;
        // Kept in double: rounded to float, a tuned root on the centre could
        // land a whole period up in the plan.
        s.bezugHz = 440.0 * std::pow(2.0, (grund - 69) / 12.0) * std::pow(2.0, stimmungCent / 1200.0);
        stimmung_ = stimmungCent;
    }
    skalen_.schalte(ziel);
}

void TinctorEffekt::setzeAkkord(const uint8_t* noten, int n, int oktave) { akkord_.setze(noten, n, oktave); }

// A tempo or bar length that is not positive falls back to 120 and 4 instead of being clamped.
void TinctorEffekt::setzeSongzeit(bool spielt, double tempo, double ppq, double taktViertel)
{
    spielt_ = spielt;
    tempo_ = tempo > 0.0 ? std::clamp(tempo, 20.0, 400.0) : 120.0;
    ppq_ = ppq;
    taktViertel_ = taktViertel > 0.0 ? taktViertel : 4.0;
}

// Returns a scale degree, not cents. Without a held chord or a valid detected pitch the source
// falls back to the root, degree 0.
int TinctorEffekt::grundStufe(const Skala& s) const
{
    const int quelle = int(wert(pSource));
    if (quelle == 0 && akkord_.anzahl > 0) {
        double c = 1e30;
        for (int i = 0; i < akkord_.anzahl; ++i)
            c = std::min(c, snarel::akkTonCent(s, akkord_.stufig, akkord_.noten[i], akkord_.oktave));
        return snarel::naechsteStufe(s, float(c));
    }
    if (quelle == 1 && erkanntGueltig_) return erkannt_;
    return 0;
}

void TinctorEffekt::akkordTone(const Skala& s, float* tone, int& anzahl, float& anker, int laufWert) const
{
    anzahl = 0;
    anker = 0.0f;
    const float p = s.periode;
    const int T = int(wert(pColor)) + 3;
    // Chord step in degrees, about two sevenths of the scale: 2 for seven degrees, 3 for twelve,
    // and never below 1, so that stacked tones keep rising.
    const int b = std::max(1, int(std::lround(2.0 * s.anzahl / 7.0)));
    auto cent = [&](int d) { return float(snarel::stufeCent(s, d)); };

    if (laufWert != kLeer) {
        // The anchor stays on the unmoved base degree, so a lane value shifts the chord without
        // changing the period it is placed in.
        const int d = grundStufe(s);
        anker = cent(d);
        for (int i = 0; i < T; ++i) dazu(tone, anzahl, cent(d + laufWert + b * i));
        sortiere(tone + 1, anzahl - 1);
        return;
    }
    if (int(wert(pSource)) == 0 && akkord_.anzahl > 0) {
        float c[snarel::kMaxAkkord];
        const int k = akkord_.anzahl;
        for (int i = 0; i < k; ++i)
            c[i] = float(snarel::akkTonCent(s, akkord_.stufig, akkord_.noten[i], akkord_.oktave));
        sortiere(c, k);
        const float c0 = c[0];
        for (int i = 0; i < k; ++i) {
            // Folds each note into the period above the lowest one. The 1 cent margin makes a
            // rounded period fold onto c0, where dazu drops it: 0, 700, 1200 becomes 0, 700.
            float v = c[i];
            while (v >= c0 + p - 1.0f) v -= p;
            dazu(tone, anzahl, v);
        }
        sortiere(tone, anzahl);
        if (anzahl < T) {
            const int d0 = snarel::naechsteStufe(s, c0);
            const float basis = cent(d0);
            const int vorher = anzahl;
            int reibt = 0;
            // Fills up from the fourth stacked tone on. S ends at 5, or at 6 once a candidate was
            // rejected, so the list may stay shorter than T.
            for (int S = 3; anzahl < T && S < 7 && S <= 5 + reibt; ++S) {
                // The added offset keeps new tones in tune with a chord whose lowest note lies off
                // the scale.
                const float kand = cent(d0 + b * S) + (c0 - basis);
                bool reibung = false;
                for (int i = 0; i < vorher; ++i) {
                    // Rejects a candidate about a semitone above a chord tone, in any period. Over
                    // 0, 400, 700, the candidate 1700 lies 1300 above 400, which folds to 100 and
                    // is skipped.
                    float r = std::fmod(kand - tone[i], p);
                    if (r < 0) r += p;
                    if (r > 50.0f && r < 150.0f) reibung = true;
                }
                if (reibung) {
                    ++reibt;
                    continue;
                }
                dazu(tone, anzahl, kand);
            }
        }
        sortiere(tone + 1, anzahl - 1);
        anker = tone[0];
        return;
    }
    const int d = grundStufe(s);
    for (int i = 0; i < T; ++i) dazu(tone, anzahl, cent(d + b * i));
    sortiere(tone + 1, anzahl - 1);
    anker = tone[0];
}

void TinctorEffekt::stimmenPlanen()
{
    const Skala& s = skalen_.jetzt();
    float tone[kStimmen];
    int n = 0;
    float a = 0.0f;
    akkordTone(s, tone, n, a, voxWert_);
    if (n < 1) {
        tone[0] = 0.0f;
        n = 1;
        a = 0.0f;
    }
    const int V = std::clamp(int(wert(pNotes)), 1, kStimmen);
    const double P = s.periode;
    const double logR = std::log2(s.bezugHz);
    const double mitte = std::log2(440.0) + (12.0 * int(wert(pOctave)) + 48.0 - 69.0) / 12.0 + stimmung_ / 1200.0;
    const double A = a / 1200.0 + logR;
    // Whole periods, up or down, that bring the anchor to the lowest position at or above the
    // centre. The 1e-9 keeps an anchor exactly on the centre from being rounded a period higher.
    const double hub = std::ceil((mitte - A) / (P / 1200.0) - 1e-9) * P / 1200.0;
    const int spread = int(wert(pSpread));
    double hoehe[kStimmen];
    float stufe[kStimmen];
    for (int i = 0; i < V; ++i) {
        // Voices beyond the n tones repeat them a period higher: with three tones, voice 4 takes
        // tone 1 plus P.
        double F = double(i / n) * P + tone[i % n];
        if (spread == 1 && (i & 1)) F += P;
        if (spread == 2) F += double(i % 3) * P;
        hoehe[i] = std::clamp(F / 1200.0 + logR + hub, std::log2(24.0), std::log2(5000.0));
        const double H = (hoehe[i] - logR) * 1200.0;
        const int g = snarel::naechsteStufe(s, float(H));
        const int N = std::max<int>(s.anzahl, 1);
        // Shown degree, folded to 0..N-1; -2 marks a pitch 5 cents or more off the scale, such as
        // one moved by the clamp.
        stufe[i] = std::fabs(snarel::stufeCent(s, g) - H) < 5.0 ? float(((g % N) + N) % N) : -2.0f;
    }
    for (int i = 1; i < V; ++i)
        for (int j = i; j > 0 && hoehe[j] < hoehe[j - 1]; --j) {
            std::swap(hoehe[j], hoehe[j - 1]);
            std::swap(stufe[j], stufe[j - 1]);
        }
    for (int k = 0; k < kStimmen; ++k) {
        // Voices from V on keep their previous target; only their display slot is set to -1.
        if (k < V) ziel_[k] = hoehe[k];
        anz_[16 + k].store(k < V ? stufe[k] : -1.0f, std::memory_order_relaxed);
    }
    geplant_ = V;
}

double TinctorEffekt::bassTonhoehe(int v) const
{
    const Skala& s = skalen_.jetzt();
    const int r = grundStufe(s);
    const double grundC = snarel::stufeCent(s, r);
    const double bassC = snarel::stufeCent(s, r + v);
    const double logR = std::log2(s.bezugHz);
    const double P = s.periode / 1200.0;
    const double mitte = std::log2(440.0) + (12.0 * int(wert(pBassOct)) + 28.0 - 69.0) / 12.0 + stimmung_ / 1200.0;
    // The period is chosen from the base degree alone, so v moves the bass freely and a negative v
    // can go below the centre.
    const double k = std::ceil((mitte - (logR + grundC / 1200.0)) / P - 1e-9);
    return std::clamp(k * P + logR + bassC / 1200.0, 4.0, std::log2(600.0));
}

int TinctorEffekt::skalaAnzeige(float* aus, int max, float& grundHz, float& periode) const
{
    // Root and period are written even when `aus` is null; the return value counts only the
    // degrees copied.
    const Skala& s = skalen_.anzeige();
    grundHz = float(s.bezugHz);
    periode = s.periode;
    if (aus == nullptr || max < 1) return 0;
    const int m = std::min({max, int(s.anzahl), snarel::kMaxStufen});
    std::copy(s.stufe, s.stufe + m, aus);
    return m;
}

} // namespace tinctor

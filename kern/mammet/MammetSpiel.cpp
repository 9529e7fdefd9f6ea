// Mammet playback on the audio thread: takes the newest published render,
// crossfades to it, and plays it as a loop or as up to four pitched voices.
// No allocation, no lock, no system call here.
#include "MammetMotorIntern.h"

#include <algorithm>
#include <cmath>

namespace qivtarn {

using namespace mammetmotor;

namespace {

// Envelope steps per sample: a full rise takes 240 samples, a fall from full level 3840.
constexpr float kAnstieg = 1.0f / 240.0f;
constexpr float kAbklingen = 1.0f / 3840.0f;
// Share of the remaining bend distance covered at each glide step; about half is done after ten
// steps.
constexpr double kBendFaktor = 0.0645;

// Limits playback to three octaves down or up.
double klemmeRate(double r) { return std::clamp(r, 0.125, 8.0); }

} // namespace

// A note-off releases every held voice on its key, even without a render; a note-on needs one and
// is dropped otherwise.
void Mammet::start(const Ereignis& e, const mammet::Result* r)
{
    const Note& n = e.note;
    if (n.art == Note::Aus) {
        for (auto& s : stimmen) {
            if (s.aktiv && s.gehalten && s.taste == n.hoehe) {
                s.gehalten = false;
                s.abkling = kAbklingen;
            }
        }
        return;
    }
    if (n.art != Note::An || !r) return;

    size_t k = kStimmen;
    for (size_t i = 0; i < size_t(kStimmen); ++i) {
        if (!stimmen[i].aktiv) {
            k = i;
            break;
        }
    }
    // With no free voice the one with the lowest envelope is taken over. The envelope is not reset
    // below, so it climbs on from the level it had.
    if (k == size_t(kStimmen)) {
        k = 0;
        for (size_t i = 1; i < size_t(kStimmen); ++i)
            if (stimmen[i].huelle < stimmen[k].huelle) k = i;
    }

    const double wert = std::isfinite(n.wert) ? double(n.wert) : 0.0;
    // Distance from the root in cents, including the fractional part of the note.
    double c = (double(n.hoehe) + wert - p(pCRoot)) * 100.0;
    const int m = int(p(pCN));
    if (p(pFollow) >= 0.5f && p(pCOn) >= 0.5f && m > 0) {
        const double P = std::max(double(p(pCPeriod)), 1.0);
        const double o = std::floor(c / P) * P;
        const double d = c - o;
        double beste = 1e18, wahl = 0;
        // The extra candidate at j = m is the period itself, the first step of the next one. With
        // steps 0, 400, 700 and period 1200, 1350 splits into 1200 + 150 and snaps to 1200, while
        // 1050 also goes up to 1200.
        for (int j = 0; j <= m; ++j) {
            const double kand = j < m ? double(p(pCCent0 + j)) : P;
            if (std::fabs(kand - d) < beste) {
                beste = std::fabs(kand - d);
                wahl = kand;
            }
        }
        c = o + wahl;
    }
    // One octave above the root reads the render at double speed, the root itself at speed 1.
    const double rate = klemmeRate(std::exp2(c / 1200.0));
    Stimme& s = stimmen[k];
    // grundRate keeps the unbent speed, from which the glide recomputes rate each time so that no
    // rounding error builds up.
    s.rate = s.grundRate = rate;
    bendIst[k] = bendZiel[k] = 0;
    s.aktiv = s.gehalten = true;
    s.taste = n.hoehe;
    s.pos = 0;
    // A curve flatter than linear: strength 64 gives about 0.62 instead of 0.5.
    s.gain = float(std::pow(double(n.staerke) / 127.0, 0.7));
    s.abkling = 0;
}

void Mammet::rechne(float* L, float* R, int n)
{
    if (offline.load(std::memory_order_relaxed)) warteAufWerk();
    // Block start: drop everything, or take the newest published render.
    if (verwerfen.exchange(false)) {
        // slotWort packs three slot numbers: the playing one in the low byte, the fading one above
        // it, the newly published one in the third.
        slotWort.store(0xFFFFFFu, std::memory_order_release);
        aktuell = vorher = kKeiner;
        blendeLaenge = 0;
    } else {
        uint32_t w = slotWort.load(std::memory_order_acquire);
        while (((w >> 16) & 0xFF) != kKeiner) {
            const uint32_t pub = (w >> 16) & 0xFF, alt0 = w & 0xFF;
            const uint32_t neu = pub | (alt0 << 8) | (kKeiner << 16);
            // One exchange takes the published slot, keeps the old one listed for the fade and
            // empties the third byte. With slot 1 playing and slot 2 published, the low bytes
            // become 0x0102. If the exchange fails, w is reloaded and the test repeats with the
            // current word.
            if (slotWort.compare_exchange_weak(w, neu, std::memory_order_acq_rel, std::memory_order_acquire)) {
                vorher = alt0;
                aktuell = pub;
                blendeZaehler = 0;
                if (alt0 == kKeiner) {
                    blendeLaenge = 0;
                } else {
                    const int32_t x = int32_t(double(p(pCrossfade)) * 0.001 * kRate);
                    // The fade time is in milliseconds. At least one sample is needed here because
                    // a length of 0 means that no fade is running.
                    blendeLaenge = x >= 2 ? x : 1;
                }
                break;
            }
        }
        aktuell = slotWort.load(std::memory_order_acquire) & 0xFF;
        if (blendeLaenge == 0) vorher = kKeiner;
    }
    if (positionNeu.exchange(false)) schleifePos = 0;

    const bool modus = p(pMode) >= 0.5f;
    const double mix = p(pMix);
    const bool vorhoeren = p(pAudition) >= 0.5f;
    const bool spielt = laeuft.load(std::memory_order_relaxed);

    const mammet::Result* r = aktuell < uint32_t(kSlots) ? &slots[aktuell] : nullptr;
    const int64_t F = r && !r->audio.empty() ? int64_t(r->audio[0].size()) : 0;
    const bool spielbar = F >= 2;
    const float* xl = spielbar ? r->audio[0].data() : nullptr;
    // A mono render feeds both sides. Channel 1 is indexed with the length of channel 0, so it
    // must not be shorter.
    const float* xr = spielbar ? (r->audio.size() >= 2 ? r->audio[1].data() : xl) : nullptr;

    const mammet::Result* b = vorher < uint32_t(kSlots) && blendeLaenge > 0 ? &slots[vorher] : nullptr;
    const int64_t G = b && !b->audio.empty() ? int64_t(b->audio[0].size()) : 0;
    if (G < 2) b = nullptr;
    const float* bl = b ? b->audio[0].data() : nullptr;
    const float* br = b ? (b->audio.size() >= 2 ? b->audio[1].data() : bl) : nullptr;

    const bool schleife = spielbar && modus && (vorhoeren || spielt);

    // Stable by offset: insertion sort on the fixed queue.
    for (int i = 1; i < anzahlEreignisse; ++i) {
        const Ereignis e = ereignisse[size_t(i)];
        int j = i - 1;
        // The strict comparison leaves events with equal offsets in the order they were queued.
        while (j >= 0 && ereignisse[size_t(j)].offset > e.offset) {
            ereignisse[size_t(j + 1)] = ereignisse[size_t(j)];
            --j;
        }
        ereignisse[size_t(j + 1)] = e;
    }
    int naechstes = 0;

    // A new render may be shorter than the one a voice was reading.
    if (spielbar) {
        // The reading position indexes the audio without a further check, so it must lie in [0, F)
        // from here on: 5000 in a render of 3000 samples becomes 2000.
        for (auto& s : stimmen)
            if (s.aktiv && !(s.pos >= 0 && s.pos < double(F))) s.pos = std::isfinite(s.pos) ? std::fmod(std::fabs(s.pos), double(F)) : 0.0;
    }

    for (int i = 0; i < n; ++i) {
        while (naechstes < anzahlEreignisse && ereignisse[size_t(naechstes)].offset <= i)
            start(ereignisse[size_t(naechstes++)], spielbar ? r : nullptr);

        if (bendGleitet) {
            ++bendTakt;
            // bendTakt runs on across blocks, so the glide does not depend on the block size.
            if (bendTakt % 16 == 0) {
                bool weiter = false;
                for (size_t k = 0; k < size_t(kStimmen); ++k) {
                    if (bendIst[k] != bendZiel[k]) {
                        const double d = bendZiel[k] - bendIst[k];
                        // Close to the target the bend jumps onto it; otherwise the approach would
                        // go on and bendGleitet would stay set.
                        bendIst[k] = std::fabs(d) < 1e-4 ? bendZiel[k] : bendIst[k] + d * kBendFaktor;
                        if (stimmen[k].aktiv) stimmen[k].rate = klemmeRate(std::exp2(bendIst[k] / 12.0) * stimmen[k].grundRate);
                    }
                    weiter = weiter || bendIst[k] != bendZiel[k];
                }
                bendGleitet = weiter;
            }
        }

        bool stimmeAktiv = false;
        for (const auto& s : stimmen) stimmeAktiv = stimmeAktiv || s.aktiv;

        double sl = 0, sr = 0;
        // A sounding voice silences the loop and stops its position, so the loop later resumes
        // where it was left.
        if (schleife && !stimmeAktiv) {
            const int64_t q = schleifePos % F;
            sl = double(xl[q]) * mix;
            sr = double(xr[q]) * mix;
            if (b) {
                // Linear fade in which each render loops at its own length. With a length of 4
                // samples t runs through 0, 0.25, 0.5 and 0.75, then the old render is let go.
                const double t = std::min(double(blendeZaehler) / double(blendeLaenge), 1.0);
                const int64_t qb = schleifePos % G;
                sl = t * sl + (1 - t) * double(bl[qb]) * mix;
                sr = t * sr + (1 - t) * double(br[qb]) * mix;
            }
            ++schleifePos;
        }
        if (b) { // the fade time runs on while voices play
            if (++blendeZaehler >= blendeLaenge) {
                blendeLaenge = 0;
                b = nullptr;
            }
        }

        if (!spielbar) {
            for (auto& s : stimmen) s.aktiv = false;
        } else {
            for (auto& s : stimmen) {
                if (!s.aktiv) continue;
                const int64_t j = int64_t(s.pos);
                const double f = s.pos - double(j);
                // The last sample is interpolated towards the first, so the voice loops without a
                // gap.
                const int64_t j1 = j + 1 < F ? j + 1 : 0;
                const double vl = (1 - f) * double(xl[j]) + f * double(xl[j1]);
                const double vr = (1 - f) * double(xr[j]) + f * double(xr[j1]);
                const double g = double(s.gain) * double(s.huelle) * mix;
                sl += g * vl;
                sr += g * vr;
                s.pos += s.rate;
                if (s.pos >= double(F)) s.pos -= double(F);
                // Needed when one step is longer than the render: with F = 2 and rate 8, position
                // 1 goes to 9, the subtraction leaves 7 and fmod gives 1.
                if (s.pos >= double(F)) s.pos = std::fmod(s.pos, double(F));
                if (s.gehalten) {
                    s.huelle = std::min(s.huelle + kAnstieg, 1.0f);
                } else {
                    s.huelle -= s.abkling;
                    if (s.huelle <= 0) {
                        s.huelle = 0;
                        s.aktiv = false;
                    }
                }
            }
        }

        // std::clamp would let NaN through, so it is tested first.
        L[i] = std::isnan(sl) ? -1.0f : float(std::clamp(sl, -1.0, 1.0));
        R[i] = std::isnan(sr) ? -1.0f : float(std::clamp(sr, -1.0, 1.0));
    }

    while (naechstes < anzahlEreignisse) start(ereignisse[size_t(naechstes++)], spielbar ? r : nullptr);
    // Events at or beyond the block end have just been handled too, so emptying the queue loses no
    // note-off.
    anzahlEreignisse = 0;
    if (blendeLaenge == 0) vorher = kKeiner;

    if (spielbar) spielKopf.store(float(double(schleifePos % F) / double(F)), std::memory_order_relaxed);
    bool aktiv = false;
    for (const auto& s : stimmen) aktiv = aktiv || s.aktiv;
    // The loop counts as sounding here as well as the voices.
    klingt.store(schleife || aktiv, std::memory_order_relaxed);
}

} // namespace qivtarn

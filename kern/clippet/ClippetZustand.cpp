// Clippet engine: presets with their locks, undo, the bar-long glide, the
// engine's state text and the display block.
#include "ClippetImpl.h"

#include <climits>
#include <cstring>

namespace qivtarn {

using namespace clippet;

namespace {

// Row numbers of the 13 lock parameters, looked up by name in the parameter table: three per zone
// and one global. The zone number is appended to the name, so zone 2 asks for "sperre_steps2",
// "sperre_sound2" and "schloss2". Renaming a row in the table must be matched here.
struct Sperren {
    int steps[4], sound[4], schloss[4], global;
    Sperren()
    {
        const gen::ParamZeile* t = kParam();
        for (int z = 0; z < 4; ++z) {
            const std::string n = std::to_string(z);
            steps[z] = gen::suchParam(t, kAnzahlZeilen, ("sperre_steps" + n).c_str());
            sound[z] = gen::suchParam(t, kAnzahlZeilen, ("sperre_sound" + n).c_str());
            schloss[z] = gen::suchParam(t, kAnzahlZeilen, ("schloss" + n).c_str());
        }
        global = gen::suchParam(t, kAnzahlZeilen, "sperre_global");
    }
};

const Sperren& sperren()
{
    // Built on first use and then shared. Without the static, every setzbar call would repeat 13
    // string searches, and a preset load calls setzbar once per parameter.
    static const Sperren s;
    return s;
}

// The lock guarding parameter j (below 404), -1 for the four never set.
int sperreFuer(int j)
{
    const Sperren& s = sperren();
    if (j < kBereiche * kBlock) {
        // k is negative for stage values and 0 to 15 for zone values. Index 101 gives z = 1, k =
        // -75, a stage value under steps[1]; index 180 gives z = 1, k = 4, which is bMute and so
        // falls under schloss[1].
        const int z = j / kBlock, k = j % kBlock - 80;
        if (k < 0) return s.steps[z];
        switch (k) {
        case bOrder: case bLen: case bDiv: case bAuto: case bSnap: return s.steps[z];
        case bMute: case bSolo: return s.schloss[z];
        default: return s.sound[z];
        }
    }
    if (j == gVol || j == gTasten || j == gGleiten || j == gOhr) return -1;
    return s.global;
}

// Says whether a parameter moves continuously during a glide. The others keep their old value and
// jump to the target when the glide ends, see gInterp and gAmEnde in gleitenUebernehmen. Index 106
// is k = 10, the sPos of zone 1's second stage, and moves; index 110 is k = 14, its sProb, and
// jumps.
bool gleitetStufenlos(int j)
{
    if (j < kBereiche * kBlock) {
        const int k = j % kBlock;
        if (k < 80) return k % 10 == sPos;
        switch (k - 80) {
        case bVol: case bSemi: case bGsize: case bGdens: case bGsprO: case bGsprT: return true;
        default: return false;
        }
    }
    return j == gSwing || (j >= mS1 && j < mS1 + 8);
}

// A decimal int with optional blanks and sign in front, like atoi, but a
// number too long for an int is reported instead of being undefined.
// Returns false when no digit is there or the number is out of range.
bool liesInt(const std::string& s, size_t& p, int& aus)
{
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
    bool minus = false;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) minus = s[p++] == '-';
    const size_t anfang = p;
    long long v = 0;
    bool zuGross = false;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        // Once the value has passed the limit it stops growing, so even a very long digit string
        // can't overflow v, but the digits are still consumed. The limit is INT_MAX + 1 because
        // -2147483648 is a valid int; a positive 2147483648 is turned down by the range test after
        // the sign is applied.
        if (!zuGross) {
            v = v * 10 + (s[p] - '0');
            if (v > static_cast<long long>(INT_MAX) + 1) zuGross = true;
        }
        ++p;
    }
    if (p == anfang) return false;
    if (minus) v = -v;
    if (zuGross || v > INT_MAX || v < INT_MIN) return false;
    aus = int(v);
    return true;
}

} // namespace

// ---- presets and undo ----

const char* const* ClippetImpl::preset(int i) const
{
    // One row of four pointers per thread, so the result holds only until the same thread calls
    // preset again. An index out of range yields four empty strings, not null pointers.
    static thread_local const char* zeile[4];
    if (i < 0 || i >= kAnzahlPresets) {
        for (auto& t : zeile) t = "";
        return zeile;
    }
    const PresetZeile& p = kPresets[i];
    zeile[0] = p.name;
    zeile[1] = p.nameEn;
    zeile[2] = p.text;
    zeile[3] = p.textEn;
    return zeile;
}

// True when a preset or undo may write parameter j: it lies within the preset's values, has a lock
// assigned to it and that lock isn't at 1. The locks are read at the time of the call, so changing
// one between load and undo changes what undo touches.
bool ClippetImpl::setzbar(int j) const
{
    if (j < 0 || j >= kPresetWerte) return false;
    const int s = sperreFuer(j);
    return s >= 0 && naechst(w(s)) != 1.0;
}

// Brings the marked values into effect, either at once or, while the engine runs with a glide
// length above 0, by handing a block to the audio thread. Both callers hold presetMutex, which
// keeps the block to a single writer.
void ClippetImpl::zielAnwenden(const float* ziel, const bool* setz)
{
    // Set before anything else so that the audio thread drops a glide still in progress; otherwise
    // its next step would write over the values stored here. If a new glide starts in the same
    // call, gFrisch protects that one.
    direktAnfrage.store(true, std::memory_order_release);
    const int G = int(naechst(w(gGleiten)));
    if (laeuftPub.load(std::memory_order_acquire) && G > 0) {
        const uint32_t c = gZaehler.load(std::memory_order_relaxed);
        // An odd counter marks the block as being written, an even one as complete. The release
        // fence keeps the block's stores from becoming visible ahead of the odd value, and the
        // final release store publishes them. The reader skips odd counts and checks afterwards
        // that the count hasn't moved.
        gZaehler.store(c + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int j = 0; j < kAnzahlParam; ++j) {
            gBlockStart[j].store(werte[j].load(std::memory_order_relaxed), std::memory_order_relaxed);
            gBlockZiel[j].store(ziel[j], std::memory_order_relaxed);
            gBlockSetz[j].store(setz[j], std::memory_order_relaxed);
        }
        // Length in ticks at 768 per bar, capped at eight bars: G = 2 gives 1536, G = 12 gives
        // 6144.
        gBlockLaenge.store(int64_t(naechst(std::min(8, G) * 768.0)), std::memory_order_relaxed);
        gZaehler.store(c + 2, std::memory_order_release);
        return;
    }
    for (int j = 0; j < kAnzahlParam; ++j)
        if (setz[j]) werte[j].store(ziel[j], std::memory_order_relaxed);
}

void ClippetImpl::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    const PresetZeile& p = kPresets[i];
    std::lock_guard<std::mutex> sperre(presetMutex);
    float ziel[kAnzahlParam];
    bool setz[kAnzahlParam];
    const gen::ParamZeile* tab = kParam();
    for (int j = 0; j < kAnzahlParam; ++j) {
        setz[j] = setzbar(j);
        ziel[j] = 0.0f;
        // A value the preset leaves unset falls back to the table's start value, so loading
        // doesn't depend on what was set before. The table is read only for settable indices.
        if (setz[j]) ziel[j] = nichtGesetzt(p.werte[j]) ? tab[j].kopf.start : p.werte[j];
    }
    // Must come before zielAnwenden, which may overwrite werte straight away. All values are
    // saved, locked ones too; rueckgaengig applies the locks itself.
    for (int j = 0; j < kAnzahlParam; ++j) undoWerte[j] = werte[j].load(std::memory_order_relaxed);
    undoDa = true;
    zielAnwenden(ziel, setz);
    // The extra pairs are stored directly, without a glide and without asking the locks. They come
    // after zielAnwenden so that they win over a value it has just stored.
    for (int k = 0; k < p.nPaare; ++k)
        if (p.paare[k].index >= 0 && p.paare[k].index < kAnzahlParam)
            werte[p.paare[k].index].store(p.paare[k].wert, std::memory_order_relaxed);
}

// Swaps the saved and the current values, so a second call redoes what the first undid. Without an
// earlier ladePreset it does nothing.
void ClippetImpl::rueckgaengig()
{
    std::lock_guard<std::mutex> sperre(presetMutex);
    if (!undoDa) return;
    float ziel[kAnzahlParam];
    bool setz[kAnzahlParam];
    for (int j = 0; j < kAnzahlParam; ++j) {
        setz[j] = setzbar(j);
        ziel[j] = undoWerte[j];
        undoWerte[j] = werte[j].load(std::memory_order_relaxed);
    }
    zielAnwenden(ziel, setz);
}

// ---- glide, on the audio thread ----

void ClippetImpl::gleitenUebernehmen()
{
    // Takes over a block only if it is complete and not yet used. It never waits: if the writer
    // gets in between, the copy is discarded, gZuletzt stays as it was and the next call tries
    // again.
    const uint32_t c = gZaehler.load(std::memory_order_acquire);
    if ((c & 1u) == 0 && c != gZuletzt) {
        for (int j = 0; j < kAnzahlParam; ++j) {
            gKopieStart[j] = gBlockStart[j].load(std::memory_order_relaxed);
            gKopieZiel[j] = gBlockZiel[j].load(std::memory_order_relaxed);
            gKopieSetz[j] = gBlockSetz[j].load(std::memory_order_relaxed);
        }
        const int64_t laenge = gBlockLaenge.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // The second look at the counter, after the acquire fence, proves that the copy isn't a
        // mix of two blocks. Only then may gKopieStart, gKopieZiel and gKopieSetz be used.
        if (gZaehler.load(std::memory_order_relaxed) == c) {
            gZuletzt = c;
            // An unfinished glide is first brought to its targets, because the flags and end
            // points it needs for that are overwritten just below.
            if (gAktiv) gleitenBeenden();
            gAktiv = true;
            gStart = std::max<int64_t>(0, aktTick);
            gLaenge = laenge;
            gLetzte = gStart;
            gFrisch = true;
            for (int j = 0; j < kAnzahlParam; ++j) {
                gInterp[j] = gAmEnde[j] = false;
                const float a = gKopieStart[j], b = gKopieZiel[j];
                // Unchanged parameters are left out, so a user's edit to one of them during the
                // glide survives. NaN on either side counts as a change.
                if (!gKopieSetz[j] || (a == b && !std::isnan(a) && !std::isnan(b))) continue;
                gVon[j] = a;
                gNach[j] = b;
                (gleitetStufenlos(j) ? gInterp[j] : gAmEnde[j]) = true;
            }
        }
    }
    // Runs after the takeover on purpose: a request that came with a block just started must not
    // stop that glide, while one without a block ends whatever was running and leaves the directly
    // stored values alone.
    if (direktAnfrage.exchange(false, std::memory_order_acq_rel)) {
        if (!gFrisch) gAktiv = false;
    }
    // "Started in this call" holds for this call only.
    gFrisch = false;
}

// Writes the exact target of every parameter in the glide, both the moving and the jumping ones,
// so no rounding from the last step remains.
void ClippetImpl::gleitenBeenden()
{
    for (int j = 0; j < kAnzahlParam; ++j)
        if (gInterp[j] || gAmEnde[j]) werte[j].store(gNach[j], std::memory_order_relaxed);
    gAktiv = false;
}

void ClippetImpl::gleitenSchritt(int64_t t)
{
    if (!gAktiv) return;
    const int64_t d = t - gStart;
    // Values are refreshed at most every 24 ticks, except that reaching the end is acted on at
    // once. A one-bar glide of 768 ticks thus has 32 such intervals; at d = 384 the factor f is
    // 0.5.
    if (d < (gLetzte - gStart) + 24 && d < gLaenge) return;
    gLetzte = t;
    if (d >= gLaenge) {
        gleitenBeenden();
        return;
    }
    const double f = double(d) / double(gLaenge);
    for (int j = 0; j < kAnzahlParam; ++j) {
        if (!gInterp[j]) continue;
        double v = double(gVon[j]) + f * (double(gNach[j]) - double(gVon[j]));
        // Parameters that aren't continuous are rounded on the way, so the engine doesn't meet a
        // fractional value in them.
        if (paramArt(j) != gen::Stetig) v = naechst(v);
        werte[j].store(float(v), std::memory_order_relaxed);
    }
}

// ---- state text ----

std::string ClippetImpl::zustand() const
{
    std::string s = "clippet1\nsel";
    for (const auto& a : auswahl) s += " " + std::to_string(a.load());
    s += "\n";
    for (int i = 0; i < kSlots; ++i) {
        const AudioPuffer* p = slots[i].load(std::memory_order_acquire);
        // The path comes from the name of the buffer in the slot, not from pfade; empty slots and
        // nameless buffers get no line.
        if (p == nullptr || p->name == nullptr || p->name[0] == 0) continue;
        s += "pfad " + std::to_string(i) + " " + p->name + "\n";
    }
    return s;
}

// Reads the text written by zustand. The first line is skipped unchecked, unknown lines are
// ignored, and all stored paths are cleared first, so a slot without a line ends up empty. Paths
// are only remembered here for zustandPfad; no audio is loaded.
void ClippetImpl::setzeZustand(const std::string& text)
{
    for (auto& p : pfade) p.clear();
    size_t anfang = 0;
    bool kopf = true;
    while (anfang < text.size()) {
        size_t ende = text.find('\n', anfang);
        if (ende == std::string::npos) ende = text.size();
        const std::string zeile = text.substr(anfang, ende - anfang);
        anfang = ende + 1;
        if (kopf) {
            kopf = false;
            continue;
        }
        if (zeile.compare(0, 4, "sel ") == 0) {
            int st[4] = {0, 0, 0, 0}, n = 0;
            size_t p = 4;
            bool kaputt = false;
            while (n < 4) {
                size_t q = p;
                int v = 0;
                // Reading goes through the copy q, because liesInt moves its position even when it
                // fails, and the check below has to look again from the old place.
                if (!liesInt(zeile, q, v)) {
                    // a number too long for an int spoils the line
                    size_t r = p;
                    while (r < zeile.size() && (zeile[r] == ' ' || zeile[r] == '\t')) ++r;
                    if (r < zeile.size() && (zeile[r] == '-' || zeile[r] == '+')) ++r;
                    kaputt = r < zeile.size() && zeile[r] >= '0' && zeile[r] <= '9';
                    break;
                }
                st[n++] = std::clamp(v, 0, 7);
                p = q;
            }
            // "sel 3 9" gives 3 7 0 0, since values are clamped and missing ones stay 0. "sel 3 x"
            // gives 3 0 0 0, but "sel 3 99999999999" leaves the whole selection as it was.
            if (kaputt || n == 0) continue;
            for (int z = 0; z < 4; ++z) auswahl[z].store(st[z]);
        } else if (zeile.size() > 4 && zeile.compare(0, 5, "pfad ") == 0) {
            const size_t blank = zeile.find(' ', 5);
            size_t p = 5;
            int slot = -1;
            if (blank == std::string::npos || !liesInt(zeile, p, slot)) continue;
            if (slot < 0 || slot >= kSlots) continue;
            // Everything after the blank belongs to the path, so names containing blanks survive.
            pfade[slot] = zeile.substr(blank + 1);
        }
    }
}

const std::string& ClippetImpl::zustandPfad(int slot) const
{
    return (slot >= 0 && slot < kSlots) ? pfade[slot] : leer;
}

// ---- display ----

void ClippetImpl::anzeigeMerken()
{
    // Copies the engine's plain fields into relaxed atomics for anzeigeDaten. Each value is whole
    // in itself, but a reader may see some from this call and some from the one before.
    for (int z = 0; z < 4; ++z) {
        const Bereich& b = bz[z];
        Anzeige& a = anz[z];
        a.pos.store(float(b.zeigePos), std::memory_order_relaxed);
        a.pulsZ.store(b.pulsZ, std::memory_order_relaxed);
        a.pulse.store(b.pulse, std::memory_order_relaxed);
        a.triggerAnz.store(b.triggerAnz, std::memory_order_relaxed);
        a.still.store(b.still, std::memory_order_relaxed);
        a.klingt.store(b.klingt, std::memory_order_relaxed);
        for (int k = 0; k < 5; ++k) a.letzter[k].store(float(b.letzterTrigger[k]), std::memory_order_relaxed);
    }
    anzLane.store(float(laneWert), std::memory_order_relaxed);
    anzLaneSchritt.store(laneSchritt, std::memory_order_relaxed);
    int takt = 0;
    // The double modulo keeps the result in 0 to 767 even when the bar origin lies ahead: tick 100
    // with origin 768 gives -668, then 100.
    if (laeuft && aktTick >= 0 && taktUrsprung >= 0) takt = int(((aktTick - taktUrsprung) % 768 + 768) % 768);
    anzTakt.store(takt, std::memory_order_relaxed);
    anzLaeuft.store(laeuft, std::memory_order_relaxed);
}

// Fills buf with 12 head values and four zone blocks of 72 + m floats, and returns the number
// written. It returns 0 and writes nothing for a null buffer or one below 300 floats.
int ClippetImpl::anzeigeDaten(float* buf, int n) const
{
    if (buf == nullptr || n < 300) return 0;
    // m is the number of waveform columns per zone that fit, at most 400: n = 300 leaves 0, n =
    // 1000 gives 175 and n = 1900 or more gives 400.
    const int m = std::min(400, (n - 12) / 4 - 72);
    const int blockLaenge = 72 + m;
    std::fill(buf, buf + 12 + 4 * blockLaenge, 0.0f);
    buf[0] = 1.0f;
    buf[1] = anzLaeuft.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    buf[2] = float(anzTakt.load(std::memory_order_relaxed));
    buf[3] = anzLane.load(std::memory_order_relaxed);
    buf[4] = float(m);
    buf[5] = 32.0f;
    buf[6] = float(hostTempo.load(std::memory_order_relaxed));
    buf[7] = float(anzLaneSchritt.load(std::memory_order_relaxed));

    const AudioPuffer* p[kSlots];
    for (int i = 0; i < kSlots; ++i) p[i] = slots[i].load(std::memory_order_acquire);
    const bool eins = einSpur.load();
    for (int z = 0; z < 4; ++z) {
        float* o = buf + 12 + z * blockLaenge;
        // q is the zone whose audio is shown: with einSpur only zone 0 has one; otherwise it is
        // the zone itself or, if its slot 5 z is empty, the first zone with a filled one. It stays
        // -1 when there is none.
        int q = -1;
        if (eins) {
            if (z == 0 && p[0] != nullptr) q = 0;
        } else if (p[5 * z] != nullptr) {
            q = z;
        } else {
            for (int k = 0; k < 4 && q < 0; ++k)
                if (p[5 * k] != nullptr) q = k;
        }
        const Anzeige& a = anz[z];
        const clippetanalyse::AnalyseDaten* d = q >= 0 ? analyseZ[q].load(std::memory_order_acquire) : nullptr;
        if (q >= 0) {
            o[0] = 1.0f;
            o[1] = float(double(p[5 * q]->laenge) / 48000.0);
        }
        o[2] = a.pos.load(std::memory_order_relaxed);
        o[3] = float(gespielt[z].load(std::memory_order_relaxed) + 1);
        o[4] = float(a.pulsZ.load(std::memory_order_relaxed));
        o[5] = d != nullptr ? float(d->schlaege.size()) : 0.0f;
        o[6] = float(a.triggerAnz.load(std::memory_order_relaxed));
        for (int k = 0; k < 5; ++k) o[7 + k] = a.letzter[k].load(std::memory_order_relaxed);
        o[12] = float(a.pulse.load(std::memory_order_relaxed));
        o[13] = a.still.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
        o[14] = a.klingt.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
        int bits = 0;
        for (int s = 1; s <= 4; ++s)
            if (p[5 * z + s] != nullptr) bits |= 1 << (s - 1);
        // One bit per filled slot after the zone's first: the second and fourth of them give 2 + 8
        // = 10.
        o[15] = float(bits);
        if (d == nullptr) continue;
        for (int art = 0; art < 3; ++art)
            for (int k = 0; k < 8; ++k) o[16 + 8 * art + k] = float(d->orte[art][k]);
        const int anzahl = int(d->schlaege.size());
        const int zeigen = std::min(anzahl, 32);
        for (int j = 0; j < zeigen; ++j) {
            // Above 32 beats an even selection is shown: of 100 beats, entry 1 is beat 3 and entry
            // 31 is beat 96. o[5] still carries the full count.
            const int idx = anzahl <= 32 ? j : int(int64_t(j) * anzahl / 32);
            const double x = d->dateiMs > 0 ? double(d->schlaege[size_t(idx)]) * d->rahmenMs / d->dateiMs : 0.0;
            o[40 + j] = float(std::floor(x * 10000.0 + 0.5) / 10000.0);
        }
        const int c = int(d->spalten.size());
        const int g = std::min(m, c);
        for (int j = 0; j < g; ++j) {
            // Each display column takes the largest value of its share, so short peaks stay
            // visible. With 1000 columns shown as 400, entry 0 covers 0 to 1 and entry 1 covers 2
            // to 4. With fewer columns than m each is shown once and the rest stays 0.
            const int von = int(int64_t(j) * c / g);
            const int bis = std::min(c - 1, std::max(int(int64_t(j + 1) * c / g), von + 1) - 1);
            float gross = 0.0f;
            bool da = false;
            for (int k = von; k <= bis; ++k) {
                gross = da ? std::max(gross, d->spalten[size_t(k)]) : d->spalten[size_t(k)];
                da = true;
            }
            o[72 + j] = da ? gross : 0.0f;
        }
    }
    return 300 + 4 * m;
}

} // namespace qivtarn

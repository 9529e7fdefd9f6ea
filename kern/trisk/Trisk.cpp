// Trisk engine: voices, scale following with snap and harmonic masks, the
// transport, strikes, sustain and the gesture, around the generated kernel.
#include "TriskInstrument.h"

#include "GenKern.h"
#include "TriskGeste.h"
#include "TriskTabellen.h"
#include "gen/TriskKern.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace qivtarn {
namespace {

using trgen::kStimmen;
// Floats in the display block: the kernel's own values first, the held count and strike number at
// 128 and 129, zeros up to 135, then three runs of 32 gesture columns from 136, which ends at 232.
constexpr int kAnzeigeWerte = 232;
constexpr int kMaxStufen = 32;

// Kernel input of table row i, or -1 for the rows the engine reads itself.
constexpr int kernEingang(int zeile)
{
    if (zeile <= 12) return zeile; // speed .. spread share the order
    // Rows 18, 21 and 30 end at -1 because blockArbeit and ereignis read them from speicher as
    // kFolgen, kSnap and kClear.
    switch (zeile) {
    case 13: return trgen::PZIEL;
    case 14: return trgen::PRATE;
    case 15: return trgen::PMENGE;
    case 16: return trgen::PDECAY;
    case 17: return trgen::VOL;
    case 19: return trgen::KEY;
    case 20: return trgen::NUDGE;
    case 23: return trgen::GLEN;
    case 24: return trgen::GAMT;
    case 25: return trgen::GREC;
    case 27: return trgen::PULLON;
    case 28: return trgen::PULLPOS;
    case 29: return trgen::PULLAMT;
    default: return -1;
    }
}

constexpr int kFolgen = 18, kSnap = 21, kClear = 30;

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// A scale in cents above its root grund, which is in semitones. Degree 0 is implied and the last
// of the zahl entries is the period: twelve equal steps are stored as 100, 200 and so on to 1200,
// with zahl = 12.
struct Skala {
    bool gueltig = false;
    uint32_t zahl = 0;
    double stufen[kMaxStufen]{};
    double grund = 0;
};

// gueltig is left out, so blockArbeit tests it separately. Comparing the full 32 slots works
// because setzeSkala zeroes those past zahl.
bool gleich(const Skala& a, const Skala& b)
{
    if (a.zahl != b.zahl || a.grund != b.grund) return false;
    for (int i = 0; i < kMaxStufen; ++i)
        if (a.stufen[i] != b.stufen[i]) return false;
    return true;
}

// alter is a stamp from a shared counter, not a duration, so the smallest value marks the voice
// touched longest ago. serial grows with every note the voice takes.
struct Stimme {
    int32_t note = -1;
    int32_t kanal = 0;
    double pitch = -1;
    double offset = 0;
    double vel = 0;
    double serial = 0;
    double alter = 0;
    double maske = 0;
    bool aktiv = false;
    bool wartet = false; // released under sustain
    // The pitch was moved onto a degree at note-on and already contains the reference shift, so
    // offset stays 0.
    bool gerastet = false;
};

class Trisk final : public TriskInstrument {
public:
    Trisk() : kern(new trgen::Kern())
    {
        // speicher has no initialiser of its own, so the start values must be in place before the
        // first block reads them.
        for (int i = 0; i < trisk::kAnzahlParam; ++i) speicher[i] = trisk::kParam[i].kopf.start;
        kern->zuruecksetzen();
        vorbereiten(1024);
    }
    ~Trisk() override { delete kern; }
    Trisk(const Trisk&) = delete;
    Trisk& operator=(const Trisk&) = delete;

    // ---- Instrument
    const char* name() const override { return "Qiv Trisk"; }
    int anzahlParam() const override { return trisk::kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < trisk::kAnzahlParam) ? &trisk::kParam[i].kopf : nullptr;
    }

    void vorbereiten(int) override
    {
        kern->zuruecksetzen();
        pos = 0;
        spielt = false;
        tempoKern = 120;
        taktKern = 4;
        kern->ein[trgen::TEMPO] = 120;
        kern->ein[trgen::TAKT] = 4;
        schlange.leeren();
        alter = 0;
        sustainSchalter.store(false);
        sustainZustand = false;
        for (Stimme& s : stimmen) s = Stimme{};
        letzterDruck = letzterBend = 0;
        cache = Skala{};
        angewandtSk = Skala{};
        anstossGesehen = 0;
        // The current count is taken as seen, so a pedal change from before the reset is not
        // replayed. The -1 below makes the next block take note of the clear row instead of wiping
        // the gesture.
        sustainGesehen = sustainZaehler.load();
        letzterClear = -1;
        gehaltenZahl = 0;
    }

    void setzeParam(int i, float wert) override
    {
        gen::setzeInSpeicher(trisk::kParam, trisk::kAnzahlParam, speicher, i, wert);
    }
    bool leseParam(int i, float& wert) const override
    {
        if (i < 0 || i >= trisk::kAnzahlParam) return false;
        wert = speicher[i];
        return true;
    }

    void note(const Note& n, int versatz) override { schlange.einreihen(n, versatz); }

    void rechne(float* L, float* R, int n) override
    {
        gen::FtzSchutz ftz;
        for (int z = 0; z < trisk::kAnzahlParam; ++z) {
            const int e = kernEingang(z);
            if (e >= 0) kern->ein[e] = double(speicher[z]);
        }
        kern->ein[trgen::WHEEL] = rad;
        // Remembered before the samples run, so the comparison at the end shows whether the kernel
        // wrote to the gesture and a new copy must be published.
        const double geschrieben = kern->gesteGeschrieben;
        bool geaendert = tausch.hole(kern->geste);
        // Comes after the incoming gesture is fetched, so a clear in the same block wins over it,
        // and before schritt is formed, so a new tempo counts from the first sample of this block.
        geaendert |= blockArbeit();
        // 2880000 is 48000 samples times 60 seconds, so pos counts quarters: a tempo of 120 adds 1
        // / 24000 per sample.
        const double schritt = spielt ? tempoKern / 2880000.0 : 0.0;
        // Adapter that lets ruheBlock ask whether the kernel can rest and pass over samples. The
        // transport keeps moving meanwhile, in pieces of up to 64 phases: k = 150 runs as 64, 64
        // and 22.
        struct Schlaefer {
            Trisk& e;
            double schritt;
            bool kannRuhen() const { return e.kern->kannRuhen(); }
            void ruhe(int k)
            {
                double b[64];
                for (int s = 0; s < k; s += 64) {
                    const int m = std::min(64, k - s);
                    for (int i = 0; i < m; ++i) b[i] = e.bruch(schritt);
                    e.kern->ruhe(m, b);
                }
            }
        } schlaefer{*this, schritt};
        if (!gen::ruheBlock(schlange, schlaefer, L, R, n)) {
            double aus[3] = {0, 0, 0};
            gen::rechneBlock(
                schlange, L, R, n, [this](const Note& e) { ereignis(e); }, [](int) {},
                [&](int) {
                    const double b = spielt ? pos - std::floor(pos) : 0.0;
                    // The whole quarter is written while playing; after a stop the kernel input
                    // keeps its last value.
                    if (spielt) kern->ein[trgen::GANZ] = std::floor(pos);
                    kern->tick(b, aus);
                    pos += schritt;
                    return aus;
                });
        }
        if (geaendert || kern->gesteGeschrieben != geschrieben) tausch.veroeffentliche(kern->geste);
        anzeigeBauen();
    }

    // Queued notes are dropped, and active voices get gate 0 through loslassen even if sustain was
    // holding them.
    void allesAus() override
    {
        schlange.leeren();
        sustainZustand = false;
        for (int v = 0; v < kStimmen; ++v)
            if (stimmen[v].aktiv) loslassen(v);
        gehaltenZahl = 0;
    }

    int anzeigeDaten(float* aus, int max) const override
    {
        if (aus == nullptr || max <= 0) return 0;
        const int n = max < kAnzeigeWerte ? max : kAnzeigeWerte;
        std::memcpy(aus, anzeige, sizeof(float) * size_t(n));
        return n;
    }

    void setzeTransport(double tempo, bool sp) override
    {
        if (!std::isfinite(tempo)) return;
        pubTempo = tempo;
        pubSpielt = sp;
        // Marks a transport without a position, which blockArbeit answers by starting at 0. The
        // counter goes up last, so a block that sees the new count also finds these fields
        // written.
        pubVier = false;
        transportZaehler.fetch_add(1);
    }

    // ---- presets and rows
    int anzahlPresets() const override { return trisk::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return gen::presetNameAus(trisk::kPresets, trisk::kAnzahlPresets, i);
    }
    const PresetInfo* preset(int i) const override
    {
        return gen::presetSatz(trisk::kPresets, trisk::kAnzahlPresets, i);
    }
    void ladePreset(int i) override
    {
        gen::wendePresetAn(trisk::kParam, trisk::kAnzahlParam, trisk::kPresets, trisk::kAnzahlPresets, i,
                           trisk::kPresetWerte, speicher);
    }
    int paramIndex(const char* id) const override { return gen::suchParam(trisk::kParam, trisk::kAnzahlParam, id); }
    int paramArt(int i) const override { return (i >= 0 && i < trisk::kAnzahlParam) ? trisk::kParam[i].art : 0; }
    const char* const* paramEnum(int i) const override
    {
        return (i >= 0 && i < trisk::kAnzahlParam) ? trisk::kParam[i].wahl : nullptr;
    }

    // ---- device controls; non-finite values are ignored
    void setzeRad(double w) override
    {
        if (std::isfinite(w)) rad = klemme(w, 0, 1);
    }
    void setzeDruck(double p) override
    {
        if (std::isfinite(p)) druck = klemme(p, 0, 1);
    }
    void setzeBend(double st) override
    {
        if (std::isfinite(st)) bend = klemme(st, -48, 48);
    }
    void setzeBezug(double c) override
    {
        if (std::isfinite(c)) bezug = klemme(c, -100, 100);
    }

    void setzeSkala(int grundton, const float* cents, int n) override
    {
        if (n < 1 || cents == nullptr) {
            const uint32_t s = skSeq.load(std::memory_order_relaxed);
            skSeq.store(s + 1, std::memory_order_release);
            skGueltig = false;
            skSeq.store(s + 2, std::memory_order_release);
            return;
        }
        double w[64];
        const int k = n < 64 ? n : 64;
        for (int i = 0; i < k; ++i) w[i] = double(cents[i]);
        const double* wert = w;
        int m = k;
        // A leading 0 is the implied degree 0 and is left out: 0, 200, 400, 1200 becomes 200, 400,
        // 1200 with m = 3.
        if (n > 1 && w[0] == 0) {
            ++wert;
            m = (n - 1) < 63 ? (n - 1) : 63;
        }
        // The last entry is the period that maskeFuer and gerastet divide by, so it must be above
        // 0. m >= 1 is tested first and guards the index; a NaN fails the comparison.
        bool ok = m >= 1 && m <= kMaxStufen && wert[m - 1] > 0;
        for (int i = 0; ok && i < m; ++i) ok = std::isfinite(wert[i]);
        // The counter is odd while the fields change and even again afterwards, which is how
        // blockArbeit recognises a half-written scale. A rejected scale leaves the old degrees in
        // place and turns skGueltig off.
        const uint32_t s = skSeq.load(std::memory_order_relaxed);
        skSeq.store(s + 1, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_release);
        if (ok) {
            skZahl = uint32_t(m);
            skGrund = double(grundton);
            for (int i = 0; i < kMaxStufen; ++i) skStufen[i] = i < m ? wert[i] : 0;
        }
        skGueltig = ok;
        skSeq.store(s + 2, std::memory_order_release);
    }

    void setzeTransport(bool sp, double tempo, double position, double viertelProTakt) override
    {
        if (!std::isfinite(tempo) || !std::isfinite(position) || !std::isfinite(viertelProTakt)) return;
        pubTempo = tempo;
        pubPos = position;
        pubTakt = viertelProTakt;
        pubSpielt = sp;
        pubVier = true;
        transportZaehler.fetch_add(1);
    }

    // This only counts; blockArbeit turns a changed count into one strike, so several calls
    // between two blocks make a single strike.
    void anstoss() override { anstossZaehler.fetch_add(1); }

    std::string gesteText() const override { return tausch.text(); }
    void setzeGesteText(const std::string& text) override
    {
        float w[trgen::kGesteWerte];
        trisk::textZuGeste(text, w);
        tausch.bringe(w);
    }

    int gehalten() const override { return gehaltenZahl; }

    void setzeSustain(bool an) override
    {
        sustainSchalter.store(an);
        sustainZaehler.fetch_add(1);
    }

    double kernWert(const char* name, int i) const override
    {
        // The voice names are tried while i is a voice index, "geste" takes i as a value index,
        // and the other names ignore i. An unknown name or an unusable index ends in NAN.
        if (name == nullptr) return NAN;
        const bool v = i >= 0 && i < kStimmen;
        if (v) {
            const Stimme& s = stimmen[i];
            if (std::strcmp(name, "note") == 0) return s.note;
            if (std::strcmp(name, "pitch") == 0) return s.pitch;
            if (std::strcmp(name, "offset") == 0) return s.offset;
            if (std::strcmp(name, "maske") == 0) return s.maske;
            if (std::strcmp(name, "aktiv") == 0) return s.aktiv ? 1 : 0;
            if (std::strcmp(name, "wartet") == 0) return s.wartet ? 1 : 0;
            if (std::strcmp(name, "gate") == 0) return kern->block[i][trgen::B_GATE];
            if (std::strcmp(name, "blockMaske") == 0) return kern->block[i][trgen::B_MASKE];
            if (std::strcmp(name, "blockOffset") == 0) return kern->block[i][trgen::B_OFFSET];
            if (std::strcmp(name, "blockDruck") == 0) return kern->block[i][trgen::B_DRUCK];
            if (std::strcmp(name, "blockBend") == 0) return kern->block[i][trgen::B_BEND];
            if (std::strcmp(name, "klingt") == 0) return kern->st[i][trgen::S_KLINGT];
        }
        if (std::strcmp(name, "geste") == 0 && i >= 0 && i < trgen::kGesteWerte) return kern->geste[i];
        if (std::strcmp(name, "schlag") == 0) return kern->ein[trgen::STRIKE];
        if (std::strcmp(name, "position") == 0) return pos;
        if (std::strcmp(name, "spielt") == 0) return kern->ein[trgen::PLAYING];
        if (std::strcmp(name, "tempo") == 0) return kern->ein[trgen::TEMPO];
        if (std::strcmp(name, "takt") == 0) return kern->ein[trgen::TAKT];
        return NAN;
    }

private:
    // The same step as the sample callback in rechne, fraction first and then the advance. If the
    // two differed, the phase would slip whenever the engine changes between rest and sound.
    double bruch(double schritt)
    {
        const double b = spielt ? pos - std::floor(pos) : 0.0;
        if (spielt) kern->ein[trgen::GANZ] = std::floor(pos);
        pos += schritt;
        return b;
    }

    // Copies the voice's state to the kernel in one go. Pressure and bend come from the values
    // last applied, so a note that starts inside a block gets the same ones as its neighbours.
    void schreibeBlock(int v, double gate)
    {
        const Stimme& s = stimmen[v];
        float* b = kern->block[v];
        b[trgen::B_PITCH] = float(s.pitch);
        b[trgen::B_VEL] = float(s.vel);
        b[trgen::B_GATE] = float(gate);
        b[trgen::B_SERIAL] = float(s.serial);
        b[trgen::B_BEND] = float(letzterBend);
        b[trgen::B_DRUCK] = float(letzterDruck);
        b[trgen::B_MASKE] = float(s.maske);
        b[trgen::B_OFFSET] = float(s.offset);
    }

    void zaehleGehalten()
    {
        int n = 0;
        for (const Stimme& s : stimmen) n += s.aktiv ? 1 : 0;
        gehaltenZahl = n;
    }

    double bezugHalbtoene() const { return bezug != 0 ? bezug / 100 : 0.0; }

    // Bit h-1 set: harmonic h lies more than 35 cents from every degree.
    double maskeFuer(double tonhoehe) const
    {
        // Needs zahl >= 1 for the period lookup, which holds because the callers come here only
        // while following is on, and blockArbeit checks the count for that.
        const Skala& k = angewandtSk;
        const double P = k.stufen[k.zahl - 1];
        const double r = bezugHalbtoene() + k.grund;
        const double x = (tonhoehe - r) * 100;
        int maske = 0;
        for (int h = 1; h <= 16; ++h) {
            // Cents of harmonic h above the root, folded into one period. For a note on the root
            // of twelve equal steps, h = 7 folds to 968.8, 31.2 from a degree, and its bit stays
            // clear; h = 11 folds to 551.3, 48.7 away, and bit 10 is set.
            double c = 1200 * std::log2(double(h)) + x;
            c -= std::floor(c / P) * P;
            double best = std::fabs(c); // degree 0
            for (uint32_t j = 0; j < k.zahl; ++j) {
                const double d = std::fabs(c - k.stufen[j]); // degrees and the period
                if (d < best) best = d;
            }
            if (best > 35) maske |= 1 << (h - 1);
        }
        return maske;
    }

    double gerastet(double p) const
    {
        const Skala& k = angewandtSk;
        const double P = k.stufen[k.zahl - 1];
        const double r = bezugHalbtoene() + k.grund;
        // The reference shift cancels out here and comes back through r in the result, so snapping
        // depends on the played key and the scale alone.
        const double x = (p + bezugHalbtoene() - r) * 100;
        const double kk = std::floor(x / P);
        double best = 0, abst = INFINITY;
        // Neighbouring periods are searched too, because a pitch just under the period can lie
        // closest to the next root. With degrees 200, 400, 500, 700, 900, 1100, 1200, root 60, no
        // reference shift and p = 61, 0 and 200 tie at 100 cents; the strict comparison keeps the
        // first, so the result is 60.
        for (int q = -1; q <= 1; ++q)
            for (uint32_t j = 0; j < k.zahl; ++j) {
                const double grad = j == 0 ? 0 : k.stufen[j - 1];
                const double kand = grad + (kk + q) * P;
                const double d = std::fabs(kand - x);
                if (d < abst) {
                    abst = d;
                    best = kand;
                }
            }
        return best / 100 + r;
    }

    // Block work before the samples; true when the gesture was cleared.
    bool blockArbeit()
    {
        // 1. the scale, read consistently or taken from the last good copy
        Skala neu;
        const uint32_t s1 = skSeq.load(std::memory_order_acquire);
        bool ok = (s1 & 1u) == 0;
        if (ok) {
            neu.gueltig = skGueltig;
            neu.zahl = skZahl;
            neu.grund = skGrund;
            for (int i = 0; i < kMaxStufen; ++i) neu.stufen[i] = skStufen[i];
            std::atomic_thread_fence(std::memory_order_acquire);
            ok = skSeq.load(std::memory_order_relaxed) == s1;
        }
        // If a write was under way or came in between, the block goes on with the previous copy
        // instead of waiting, and a later block picks up the new scale.
        if (!ok) neu = cache;
        cache = neu;
        // 2. does anything the voices depend on differ?
        const bool folgenAn = std::floor(speicher[kFolgen] + 0.5) == 1 && neu.gueltig && neu.zahl >= 1 &&
                              neu.zahl <= kMaxStufen;
        // Offsets and masks are recomputed just when following, the reference or the scale has
        // changed, since maskeFuer walks 16 harmonics over the degrees for each active voice.
        bool update = folgenAn != letztesFolgen || bezug != letzterBezug;
        if (folgenAn && (!gleich(neu, angewandtSk) || !angewandtSk.gueltig)) update = true;
        if (folgenAn) angewandtSk = neu;
        letztesFolgen = folgenAn;
        letzterBezug = bezug;
        // 3. offsets and masks of the voices
        if (update) {
            for (int v = 0; v < kStimmen; ++v) {
                Stimme& s = stimmen[v];
                if (!s.aktiv) {
                    if (s.maske != 0) {
                        s.maske = 0;
                        kern->block[v][trgen::B_MASKE] = 0;
                    }
                    continue;
                }
                // A snapped voice keeps the pitch it got at note-on and has its mask renewed; an
                // unsnapped one follows the reference through offset. The mask comes afterwards
                // because it depends on that offset.
                if (!s.gerastet) {
                    s.offset = (folgenAn && bezug != 0) ? bezug / 100 : 0.0;
                    kern->block[v][trgen::B_OFFSET] = float(s.offset);
                }
                const double m = folgenAn ? maskeFuer(s.pitch + s.offset) : 0.0;
                if (m != s.maske) {
                    s.maske = m;
                    kern->block[v][trgen::B_MASKE] = float(m);
                }
            }
        }
        // 4. pressure and bend
        if (druck != letzterDruck) {
            letzterDruck = druck;
            // Released voices get pressure 0, whereas the bend below goes to every voice block,
            // released or not.
            for (int v = 0; v < kStimmen; ++v) kern->block[v][trgen::B_DRUCK] = stimmen[v].aktiv ? float(druck) : 0.0f;
        }
        if (bend != letzterBend) {
            letzterBend = bend;
            for (auto& b : kern->block) b[trgen::B_BEND] = float(bend);
        }
        // 5. sustain
        const uint32_t sz = sustainZaehler.load();
        if (sz != sustainGesehen) {
            sustainGesehen = sz;
            const bool an = sustainSchalter.load();
            // The count shows that the pedal was touched, this test whether it ended up elsewhere:
            // down and up again between two blocks changes nothing. On release, the voices whose
            // note-off was held back are let go, while keys still down keep sounding.
            if (an != sustainZustand) {
                sustainZustand = an;
                if (!an) {
                    for (int v = 0; v < kStimmen; ++v)
                        if (stimmen[v].aktiv && stimmen[v].wartet) loslassen(v);
                    zaehleGehalten();
                }
            }
        }
        // 6. strikes
        const uint32_t az = anstossZaehler.load();
        if (az != anstossGesehen) {
            anstossGesehen = az;
            // Wrapping at 1000000 keeps the number an exact integer when anzeigeBauen stores it as
            // float.
            schlagSerial = std::fmod(schlagSerial + 1, 1000000.0);
        }
        kern->ein[trgen::STRIKE] = schlagSerial;
        // 7. "Clear Gesture": every change after the first value seen
        bool geleert = false;
        const double cl = speicher[kClear];
        // A negative letzterClear means that no value has been seen since the reset, so the row's
        // first value is remembered without clearing. After that a change in either direction
        // clears.
        if (letzterClear < 0) {
            letzterClear = cl;
        } else if (cl != letzterClear) {
            letzterClear = cl;
            std::memset(kern->geste, 0, sizeof kern->geste);
            geleert = true;
        }
        // 8. transport
        const uint32_t tz = transportZaehler.load();
        if (tz != transportGesehen) {
            transportGesehen = tz;
            tempoKern = pubTempo;
            const bool sp = pubSpielt;
            if (pubVier) {
                taktKern = pubTakt;
                // While playing, a deviation up to 0.02 quarters, which is 480 samples at tempo
                // 120, is ignored so that small jitter in the reported position does not make the
                // phase jump. A start or a larger distance takes the given position.
                if (sp && (!spielt || std::fabs(pos - pubPos) > 0.02)) pos = pubPos;
            } else if (sp && !spielt) {
                pos = 0;
            }
            // Set after the tests above, which need the old state to recognise a start.
            spielt = sp;
        }
        kern->ein[trgen::TEMPO] = tempoKern;
        kern->ein[trgen::TAKT] = taktKern;
        kern->ein[trgen::PLAYING] = spielt ? 1 : 0;
        return geleert;
    }

    // The fresh stamp puts this voice behind those freed earlier, so ereignis reuses it last and
    // its release can ring longer. The held count is left to the caller.
    void loslassen(int v)
    {
        Stimme& s = stimmen[v];
        s.aktiv = s.wartet = false;
        alter += 1;
        s.alter = alter;
        schreibeBlock(v, 0);
    }

    void ereignis(const Note& e)
    {
        const int p = e.hoehe, c = e.kanal;
        if (e.art == Note::Aus) {
            for (int v = 0; v < kStimmen; ++v) {
                Stimme& s = stimmen[v];
                if (!s.aktiv || s.note != p || s.kanal != c) continue;
                // Under sustain the voice stays active and is merely marked, so it still counts as
                // held until blockArbeit sees the pedal go up.
                if (sustainZustand)
                    s.wartet = true;
                else
                    loslassen(v);
            }
            zaehleGehalten();
            return;
        }
        // A strength of 0 in a note that is not Aus counts as 1, so it still sounds.
        const int vel = e.staerke == 0 ? 1 : e.staerke;
        alter += 1;
        // Three passes: the active voice with the same note and channel is struck again, else the
        // free voice with the smallest stamp is taken, else the active one with the smallest. With
        // all voices busy, stamps 7, 3, 5 would give up the second.
        int wahl = -1;
        for (int v = 0; v < kStimmen && wahl < 0; ++v)
            if (stimmen[v].aktiv && stimmen[v].note == p && stimmen[v].kanal == c) wahl = v;
        if (wahl < 0)
            for (int u = 0; u < kStimmen; ++u)
                if (!stimmen[u].aktiv && (wahl < 0 || stimmen[u].alter < stimmen[wahl].alter)) wahl = u;
        if (wahl < 0) {
            wahl = 0;
            for (int u = 1; u < kStimmen; ++u)
                if (stimmen[u].alter < stimmen[wahl].alter) wahl = u;
        }
        Stimme& s = stimmen[wahl];
        // Uses the decision made at the start of the block, so that angewandtSk is known to hold a
        // usable scale here.
        const bool folgenAn = letztesFolgen;
        if (!folgenAn) {
            s.pitch = p;
            s.offset = 0;
            s.gerastet = false;
            s.maske = 0;
        } else {
            if (std::floor(speicher[kSnap] + 0.5) == 1) {
                s.pitch = gerastet(p);
                s.offset = 0;
                s.gerastet = true;
            } else {
                s.pitch = p;
                s.offset = bezugHalbtoene();
                s.gerastet = false;
            }
            s.maske = maskeFuer(s.pitch + s.offset);
        }
        s.note = p;
        s.kanal = c;
        s.vel = vel < 127 ? vel / 127.0 : 1.0;
        s.aktiv = true;
        s.wartet = false;
        // Restriking the same note leaves pitch and gate as they were, so the changed serial is
        // what tells the two notes apart in the block. The wrap keeps it exact as float.
        s.serial = std::fmod(s.serial + 1, 1000000.0);
        s.alter = alter;
        schreibeBlock(wahl, 1);
        zaehleGehalten();
    }

    void anzeigeBauen()
    {
        for (int i = 0; i < trgen::kAnzeige; ++i) anzeige[i] = kern->anzeige[i];
        anzeige[128] = float(gehaltenZahl);
        anzeige[129] = float(schlagSerial);
        for (int i = 130; i < 136; ++i) anzeige[i] = 0;
        for (int k = 0; k < 32; ++k) {
            int an = 0;
            double p = 0, a = 0;
            // The gesture is read as 256 points of three values, a flag and two numbers, with 8
            // points to a column. The means cover the flagged points: two of them with 0.2 and 0.4
            // show 0.3, and a column without any shows 0.
            for (int j = 8 * k; j < 8 * k + 8; ++j)
                if (kern->geste[3 * j] > 0.5f) {
                    ++an;
                    p += kern->geste[3 * j + 1];
                    a += kern->geste[3 * j + 2];
                }
            anzeige[136 + k] = an > 0 ? 1.0f : 0.0f;
            anzeige[168 + k] = an > 0 ? float(p / an) : 0.0f;
            anzeige[200 + k] = an > 0 ? float(a / an) : 0.0f;
        }
    }

    // Owned by this object and freed in the destructor; copying is deleted, so no second object
    // can free it again.
    trgen::Kern* kern; // allocated once, reset in place
    float speicher[trisk::kAnzahlParam];
    double rad = 0, druck = 0, bend = 0, bezug = 0;
    // the scale as written, under its sequence counter
    std::atomic<uint32_t> skSeq{0};
    bool skGueltig = false;
    uint32_t skZahl = 0;
    double skGrund = 0;
    double skStufen[kMaxStufen]{};
    // angewandtSk is the scale the voices were last tuned to and keeps its content while following
    // is off; cache is the last copy read without a clash.
    Skala angewandtSk, cache;
    bool letztesFolgen = false;
    double letzterBezug = 0;
    // transport
    double pubTempo = 120, pubTakt = 4, pubPos = 0;
    bool pubSpielt = false, pubVier = false;
    std::atomic<uint32_t> transportZaehler{0};
    uint32_t transportGesehen = 0;
    double pos = 0;
    bool spielt = false;
    double tempoKern = 120, taktKern = 4;
    // strikes and sustain
    std::atomic<uint32_t> anstossZaehler{0}, sustainZaehler{0};
    std::atomic<bool> sustainSchalter{false};
    uint32_t anstossGesehen = 0, sustainGesehen = 0;
    double schlagSerial = 0;
    double letzterClear = -1;
    bool sustainZustand = false;
    Stimme stimmen[kStimmen];
    gen::Schlange<512> schlange;
    double alter = 0;
    double letzterDruck = 0, letzterBend = 0;
    int32_t gehaltenZahl = 0;
    float anzeige[kAnzeigeWerte]{};
    trisk::GesteTausch tausch;
};

} // namespace

// The caller owns the result and sees just the interface, as the class itself stays local to this
// source.
std::unique_ptr<TriskInstrument> macheTriskInstrument() { return std::make_unique<Trisk>(); }

} // namespace qivtarn

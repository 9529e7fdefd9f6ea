// Dulvar engine: note events become strikes on one plate; parameters cross
// to the audio thread as atomic values with a dirty mask.
#include "DulvarInstrument.h"

#include "DulvarKern.h"
#include "GenKern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qivtarn {

namespace {

namespace dk = dulvarkern;

// Table positions of the parameters the engine treats itself; pEco is the last one, so loops
// running to pEco visit the rest.
enum : int { pOrt = 5, pVary = 13, pEco = 14 };

// One bit for each of the 15 parameters. The mask starts with all of them set, so the first piece
// hands over every start value.
constexpr uint32_t kAlle = 0x7FFF;
constexpr int kSchlange = 256;

// versatz counts frames from the start of the next piece to be rendered.
struct Ereignis {
    int32_t versatz;
    bool an;
    uint8_t hoehe;
    uint8_t staerke;
};

// Only werte and schmutz are atomic. The queue, the held keys and the kernels are plain state, so
// note, rechne, allesAus and leeren must not overlap one another.
class DulvarImpl final : public DulvarInstrument {
public:
    DulvarImpl()
    {
        for (int i = 0; i < kDulvarAnzahlParam; ++i) werte[i].store(kDulvarParam[i].start);
    }

    const char* name() const override { return "QIV Dulvar"; }
    int anzahlParam() const override { return kDulvarAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return (i >= 0 && i < kDulvarAnzahlParam) ? &kDulvarParam[i] : nullptr;
    }
    void vorbereiten(int) override {}

    void setzeParam(int i, float v) override
    {
        // Clamping keeps NaN, which would reach the kernel inputs.
        if (i < 0 || i >= kDulvarAnzahlParam || !std::isfinite(v)) return;
        werte[i].store(std::clamp(v, kDulvarParam[i].min, kDulvarParam[i].max));
        // The bit is set after the value is stored, and teil clears the mask before it reads
        // values. A change arriving in between is thus read at once or flagged again for the next
        // piece.
        schmutz.fetch_or(1u << i);
    }

    void note(const Note& n, int versatz) override
    {
        // With 256 events waiting, further ones are dropped.
        if (anzahl >= kSchlange) return;
        // The mask keeps the pitch within 0..127, the range of gehalten.
        const Ereignis e {std::max(0, versatz), n.art != Note::Aus, uint8_t(n.hoehe & 0x7F), n.staerke};
        // After the last event whose offset is not larger: equal offsets keep their order.
        int pos = anzahl;
        while (pos > 0 && schlange[pos - 1].versatz > e.versatz) {
            schlange[pos] = schlange[pos - 1];
            --pos;
        }
        schlange[pos] = e;
        ++anzahl;
    }

    void rechne(float* L, float* R, int n) override
    {
        if (n < 1) return;
        gen::FtzSchutz ftz;
        // 2500 frames run as 1024, 1024 and 452; parameter changes take effect at the start of a
        // piece.
        for (int o = 0; o < n; o += 1024) teil(L + o, R + o, std::min(1024, n - o));
    }

    void allesAus() override
    {
        // Drops waiting events and closes the gate, but leaves the plate's motion to die away
        // through the kernel's losses.
        anzahl = 0;
        std::fill(std::begin(gehalten), std::end(gehalten), false);
        anzahlGehalten = 0;
        kerne.setp(dk::eTor, 0.0);
    }

    void leeren() override
    {
        allesAus();
        kerne.setp(dk::eAusloeser, 0.0);
        // The counter restarts with the trigger inputs: a counter that had just
        // wrapped to 0 would otherwise equal the cleared kernels' last count.
        zaehler = 0.0;
        kerne.voll->leeren();
        kerne.eco->leeren();
    }

    int anzahlPresets() const override { return kDulvarAnzahlPresets; }
    const PresetInfo* preset(int i) const override
    {
        return (i >= 0 && i < kDulvarAnzahlPresets) ? &kDulvarPresets[i] : nullptr;
    }
    void ladePreset(int i) override
    {
        if (i < 0 || i >= kDulvarAnzahlPresets) return;
        const PresetInfo& p = kDulvarPresets[i];
        for (int k = 0; k < p.anzahl && k < kDulvarAnzahlParam; ++k) setzeParam(k, p.werte[k]);
    }
    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < kDulvarAnzahlParam; ++i)
            if (std::strcmp(kDulvarParam[i].id, id) == 0) return i;
        return -1;
    }

    const double* kernEingaenge(bool e) const override { return e ? kerne.eco->ein : kerne.voll->ein; }
    double schlagZaehler() const override { return zaehler; }
    uint32_t zufallsStand() const override { return zufall; }

private:
    double wert(int i) const { return double(werte[i].load()); }

    uint32_t xorshift()
    {
        uint32_t x = zufall;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        zufall = x;
        return x;
    }

    void anschlagen(const Ereignis& e)
    {
        // Striking a held key again counts it once, so a single note-off still releases it.
        if (!gehalten[e.hoehe]) {
            gehalten[e.hoehe] = true;
            ++anzahlGehalten;
        }
        kerne.setp(dk::eTor, 1.0);
        // Velocity 0 strikes like velocity 1, and values above 127 count as 127.
        double g = e.staerke == 0 ? 1.0 / 127.0 : std::min(127, int(e.staerke)) / 127.0;
        const double spot = std::clamp(ort, 0.0, 1.0);
        // Key 24 and below give 0. With ort at 0.5 the divisor is 60, so key 54 gives 0.5 and key
        // 84 gives 1.
        double p = std::clamp((double(e.hoehe) - 24.0) / (24.0 + 72.0 * spot), 0.0, 1.0);
        if (vary > 0.0) {
            const double v = std::min(vary, 1.0);
            // The top 24 bits over 2^24 give 0 <= u < 1. At full vary the place moves by up to
            // 0.08 either way and the strength drops by less than 30 percent, never rising.
            const double u1 = double(xorshift() >> 8) / 16777216.0;
            const double u2 = double(xorshift() >> 8) / 16777216.0;
            p = std::clamp(p + (2.0 * u1 - 1.0) * v * 0.08, 0.0, 1.0);
            g *= 1.0 - 0.3 * v * u2;
        }
        kerne.setp(dk::eOrt, p);
        kerne.setp(dk::eStaerke, g);
        // The kernel strikes when the count differs from the last one it saw, so wrapping from
        // 999999 to 0 still triggers.
        zaehler = std::fmod(zaehler + 1.0, 1000000.0);
        kerne.setp(dk::eAusloeser, zaehler);
    }

    void loslassen(const Ereignis& e)
    {
        // A note-off for a key that is not held leaves the count alone, so it cannot go negative.
        if (gehalten[e.hoehe]) {
            gehalten[e.hoehe] = false;
            --anzahlGehalten;
        }
        // The gate stays open until the last held key is released.
        if (anzahlGehalten == 0) kerne.setp(dk::eTor, 0.0);
    }

    void teil(float* L, float* R, int n)
    {
        const uint32_t m = schmutz.exchange(0);
        for (int i = 0; i < pEco; ++i) {
            if (!(m & (1u << i))) continue;
            if (i == pOrt) ort = wert(i);
            else if (i == pVary) vary = wert(i);
            else kerne.setp(kDulvarKern[i], wert(i));
        }
        // Also entered on the first piece, when every bit is set.
        if (m & (1u << pEco)) {
            const bool neu = wert(pEco) > 0.5;
            if (neu != eco) {
                eco = neu;
                // Only the selected kernel is ticked, so the one taking over could still hold an
                // old ring; it is cleared first.
                if (eco) kerne.eco->leeren();
                else kerne.voll->leeren();
                zaehler = 0.0;
                kerne.setp(dk::eAusloeser, 0.0);
            }
            for (int i = 0; i < pEco; ++i)
                if (kDulvarKern[i] >= 0) kerne.setp(kDulvarKern[i], wert(i));
            // A key held across the switch keeps the gate open.
            kerne.setp(dk::eTor, anzahlGehalten > 0 ? 1.0 : 0.0);
        }

        int naechstes = 0;
        for (int k = 0; k < n; ++k) {
            bool angeschlagen = false;
            // The test is <= because a postponed note-on has an offset already behind k. Two
            // note-ons at offset 10 strike at frames 10 and 11; two counts before one tick would
            // look like a single change.
            while (naechstes < anzahl && schlange[naechstes].versatz <= k) {
                const Ereignis& e = schlange[naechstes];
                if (e.an) {
                    // One note-on per frame: the next one strikes a frame later.
                    if (angeschlagen) break;
                    angeschlagen = true;
                    anschlagen(e);
                } else {
                    loslassen(e);
                }
                ++naechstes;
            }
            const double* aus;
            if (eco) {
                kerne.eco->tick();
                aus = kerne.eco->aus;
            } else {
                kerne.voll->tick();
                aus = kerne.voll->aus;
            }
            L[k] = float(aus[0]);
            R[k] = float(aus[1]);
        }

        // What is left waits for the next piece, moved to the front.
        int rest = 0;
        // An event at offset 1500 after a 1024-frame piece moves to 476; an overdue one becomes 0.
        // Writing never passes reading, so the move works in place.
        for (int i = naechstes; i < anzahl; ++i) {
            Ereignis e = schlange[i];
            e.versatz = std::max(0, e.versatz - n);
            schlange[rest++] = e;
        }
        anzahl = rest;
    }

    std::atomic<float> werte[kDulvarAnzahlParam];
    std::atomic<uint32_t> schmutz {kAlle};
    dk::Kerne kerne;
    bool eco = false;
    Ereignis schlange[kSchlange] {};
    int anzahl = 0;
    // anzahlGehalten equals the number of true entries here; change both together.
    bool gehalten[128] {};
    int anzahlGehalten = 0;
    double zaehler = 0.0;
    double ort = 0.5;
    double vary = 0.0;
    // Must not be zero, since xorshift would then return zero forever.
    uint32_t zufall = 2463534242u;
};

} // namespace

std::unique_ptr<DulvarInstrument> macheDulvar() { return std::make_unique<DulvarImpl>(); }

} // namespace qivtarn

/*
 * Gives the chain one interface to its devices, whether a processor implements it or has to be
 * wrapped. The wrapper passes chain context and MIDI questions on to the processor or its kernel,
 * and answers with a neutral value where a needed kernel is absent. For modulation it also keeps
 * state of its own: the host value of a parameter is saved when modulation starts and handed back
 * on release. The same parameter indices run through the saved values, the host parameters and the
 * JSON model, so an index read from the model can be used as a modulation target.
 */
#include "KettenGeraet.h"

#include "QivProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>
#include "JsonText.h"
#include "ZahlText.h"

namespace qivvst {

namespace {

// Marks "no modulation" and "nothing saved". NaN compares unequal even to itself, so the tests use
// std::isfinite rather than ==.
constexpr float kKeinWert = std::numeric_limits<float>::quiet_NaN();

// The chain view of a kernel-based device processor, built from what the
// processor and its kernel offer.
class QivHuelle : public KettenGeraet {
public:
    explicit QivHuelle(QivProcessor& p) : proc(p)
    {
        const int n = kern() != nullptr ? kern()->anzahlParam() : 0;
        // Atomics can be neither copied nor moved, so the vector is built at its final size and
        // never grows; a missing kernel or a negative count gives an empty one.
        gespeichert = std::vector<std::atomic<float>>((size_t)std::max(n, 0));
        for (auto& g : gespeichert) g.store(kKeinWert);
    }

    void setzeKettenKontext(int index, int laenge, int ebene) override { proc.setzeKettenKontext(index, laenge, ebene); }
    void setzeVorlauf(bool mpeDavor, bool sequenzerDavor) override
    {
        proc.upstreamMpe = mpeDavor;
        proc.upstreamSequenzer = sequenzerDavor;
    }
    bool verbrauchtMidi() const override { return kern() != nullptr && kern()->verbrauchtMidi(); }
    bool mpe() const override { return kern() != nullptr && kern()->mpe(); }
    bool brauchtEingang() const override { return kern() != nullptr && kern()->brauchtEingang(); }
    void eingang(const float* l, const float* r, int n) override
    {
        if (kern() != nullptr) kern()->eingang(l, r, n);
    }
    bool hatBegleitMidi() const override
    {
        // Accompaniment can come from the kernel now or still wait in the processor from before,
        // so either one counts; holeBegleitMidi then fetches through the processor.
        return kern() != nullptr && (kern()->hatBegleitMidi() || proc.begleitungWartet());
    }
    int holeBegleitMidi(Kern::MidiOut* aus, int max, int n) override
    {
        return proc.begleitungHolen(aus, max, n);
    }

    // Example: with the host value at 0.3, a first call with 0.8 saves 0.3 and modulates to 0.8; a
    // second with 1.7 keeps the saved 0.3 and is clamped to 1.0; NaN ends the modulation and sets
    // the host value to 0.3 again.
    void modSetze(int index, double wert) override
    {
        if (index < 0 || index >= (int)gespeichert.size()) return;
        auto* hp = proc.hostParam(index);
        if (hp == nullptr) return;
        if (!std::isfinite(wert)) {
            // Read before the next line clears the modulation, otherwise it would be false on
            // every release. A repeated release therefore doesn't notify the host again.
            const bool war = std::isfinite(proc.modulation(index));
            proc.setzeModulation(index, kKeinWert);
            // The exchange takes the saved value and empties the slot in one step, so it is handed
            // back at most once.
            const float alt = gespeichert[(size_t)index].exchange(kKeinWert);
            if (war && std::isfinite(alt)) hp->setValueNotifyingHost(alt);
            return;
        }
        // Must come before setzeModulation, whose finite value marks the modulation as running;
        // later calls then leave the saved value alone.
        if (!std::isfinite(proc.modulation(index))) gespeichert[(size_t)index].store(hp->getValue());
        proc.setzeModulation(index, (float)std::min(1.0, std::max(0.0, wert)));
    }

    std::string modModell(int uid) const override
    {
        // A MIDI device counts as an instrument unless its kernel generates MIDI; without a kernel
        // the midi flag alone decides.
        const bool inst = proc.geraet().midi && (kern() == nullptr || !kern()->erzeugtMidi());
        std::string t = "{\"uid\":" + std::to_string(uid) + ",\"name\":\"" + modEscape(proc.geraet().name)
            + "\",\"inst\":" + (inst ? "1" : "0") + ",\"p\":[";
        bool erstes = true;
        for (int i = 0; i < (int)gespeichert.size(); ++i) {
            auto* hp = proc.hostParam(i);
            // No null check on the kernel here: if it was missing at construction, gespeichert is
            // empty and the loop doesn't run.
            const auto* info = kern()->param(i);
            if (hp == nullptr || info == nullptr) continue;
            char wert[48];
            qivtarn::formatC(wert, sizeof wert, "%.6f", (double)hp->getValue());
            // The comma depends on a flag and not on i, since index 0 may be skipped. Rows carry
            // their own index, so gaps don't shift the others: [2,"Mix",0.500000] may come first.
            if (!erstes) t += ",";
            erstes = false;
            t += "[" + std::to_string(i) + ",\"" + modEscape(info->name != nullptr ? info->name : "") + "\"," + wert + "]";
        }
        return t + "]}";
    }

    // Decided by device id, so another modulating device has to be added here to be recognised.
    bool moduliert() const override { return proc.geraet().id == "zephal" || proc.geraet().id == "raskel"; }
    void setzeModRufe(Kern::ModFn senden, Kern::KettenTextFn text) override
    {
        if (kern() == nullptr) return;
        kern()->modulation = std::move(senden);
        kern()->kettenText = std::move(text);
    }

private:
    // Asks the processor at each use instead of keeping the pointer, so a null answer is handled
    // call by call.
    Kern* kern() const { return proc.holeKern(); }
    // A reference without ownership: the processor must outlive the wrapper.
    QivProcessor& proc;
    // Host values from before modulation, by parameter index; its size is also the index limit for
    // modSetze and modModell.
    std::vector<std::atomic<float>> gespeichert;
};

} // namespace

std::string modEscape(const std::string& s)
{
    // Returns the content alone; modModell puts the surrounding quotes on.
    return qivtarn::jsonText(s);
}

// The returned pointer owns a new wrapper, while sicht is the view to use. A null return with
// sicht set means p is its own view; both null means the device has none. A wrapper's sicht is
// valid only while the returned pointer is kept.
std::unique_ptr<KettenGeraet> kettenHuelle(juce::AudioProcessor& p, KettenGeraet*& sicht)
{
    // Tried first so that a device's own implementation wins over the wrapper. The cast goes
    // sideways between two unrelated bases, which needs dynamic_cast.
    sicht = dynamic_cast<KettenGeraet*>(&p);
    if (sicht != nullptr) return nullptr;
    if (auto* qp = dynamic_cast<QivProcessor*>(&p)) {
        auto h = std::make_unique<QivHuelle>(*qp);
        // Taken before the return moves ownership out of h; the object itself stays where it is.
        sicht = h.get();
        return h;
    }
    return nullptr;
}

} // namespace qivvst

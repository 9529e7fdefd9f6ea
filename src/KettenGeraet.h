// What the chain needs of a device beyond juce::AudioProcessor: its place in
// the chain, what ran before it, whether it consumes its MIDI, its side
// audio and MIDI, and the modulation links. Devices may implement it
// themselves; the host wraps the kernel-based device processor in one.
#pragma once

#include "Kern.h"

#include <memory>
#include <string>

namespace juce {
class AudioProcessor;
}

namespace qivvst {

class KettenGeraet {
public:
    virtual ~KettenGeraet() = default;

    // Written for every entry (also switched-off ones) at the start of a block.
    virtual void setzeKettenKontext(int index, int laenge, int ebene) = 0;
    // Written into instruments before they render.
    virtual void setzeVorlauf(bool mpeDavor, bool sequenzerDavor) = 0;

    // MIDI devices, asked after they ran.
    virtual bool verbrauchtMidi() const { return false; }
    virtual bool mpe() const { return false; }
    virtual bool istSequenzer() const { return false; }

    // Instruments: the chain audio before them, and accompaniment MIDI.
    virtual bool brauchtEingang() const { return false; }
    virtual void eingang(const float*, const float*, int) {}
    virtual bool hatBegleitMidi() const { return false; }
    virtual int holeBegleitMidi(Kern::MidiOut*, int, int) { return 0; }

    // Modulation target: kernel parameter index, normalised value; not finite releases.
    virtual void modSetze(int index, double wert) = 0;
    // {"uid":U,"name":"N","inst":I,"p":[[i,"L",V],...]}
    virtual std::string modModell(int uid) const = 0;

    // Devices that modulate others get the host's two callbacks.
    virtual bool moduliert() const { return false; }
    virtual void setzeModRufe(Kern::ModFn senden, Kern::KettenTextFn text) = 0;
};

// The chain view of a device: the device itself when it implements the
// interface, else a wrapper for the kernel-based device processor, else null.
std::unique_ptr<KettenGeraet> kettenHuelle(juce::AudioProcessor& p, KettenGeraet*& sicht);

// JSON string content without escaping beyond backslash and double quote.
std::string modEscape(const std::string& s);

} // namespace qivvst

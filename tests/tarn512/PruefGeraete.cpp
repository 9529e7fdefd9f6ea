/*
 * Implements a configurable fake device whose sound, MIDI, latency and failures follow from one
 * settings record, plus the table of such devices. Each table row holds a factory that captures
 * its settings; calling it constructs a device, which then acts by its kind in processBlock. What
 * the chain hands over is kept in members for tests to read back, and the eingang value also feeds
 * the instrument output. Global counters track factory calls, living devices and destructions on
 * the message thread.
 */
#include "PruefGeraete.h"

#include "Processor.h"

#include <stdexcept>
#include <thread>

namespace pruef {

std::atomic<int> lebende { 0 };
std::atomic<int> aufNachrichtenThreadZerstoert { 0 };
std::atomic<int> fabrikAufrufe { 0 };

namespace {

} // namespace

juce::AudioProcessor::BusesProperties Geraet::busse(qivvst::ModulArt art)
{
    BusesProperties b;
    if (art == qivvst::ModulArt::effekt) b = b.withInput("Input", juce::AudioChannelSet::stereo(), true);
    return b.withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

namespace {

// Runs while the base class argument is being evaluated, so a throw leaves no device behind:
// neither the constructor body nor the destructor runs, and lebende stays balanced.
const Bauart& pruefeBauart(const Bauart& b)
{
    if (b.wirft) throw std::runtime_error("test device refuses to be built");
    return b;
}

} // namespace

Geraet::Geraet(std::string i, const Bauart& b)
    : juce::AudioProcessor(busse(pruefeBauart(b).art)), id(std::move(i)), bauart(b)
{
    // The Surlow stand-in carries the ids the host's Surlow slots look for.
    for (int k = 0; k < b.parameter; ++k)
        addParameter(new juce::AudioParameterFloat(juce::ParameterID { id == "surlow" && k < 48 ? juce::String(murv::kPanthalRegler[k].id)
                                                                                            : "p" + juce::String(k), 1 },
                                                   "Param " + juce::String(k),
                                                   juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f));
    setLatencySamples(b.latenz);
    ++lebende;
}

Geraet::~Geraet()
{
    // A pending callback must not reach a half destroyed object. The message manager is only
    // looked up, not created, so without one the thread count is skipped.
    cancelPendingUpdate();
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread()) ++aufNachrichtenThreadZerstoert;
    --lebende;
}

void Geraet::handleAsyncUpdate()
{
    // Triggered only when the device has more than one parameter, so param(1) exists. Several
    // note-ons before the callback collapse into one update with the latest velocity.
    param(1)->setValueNotifyingHost(editorWert.load());
}

juce::AudioParameterFloat* Geraet::param(int i) const
{
    const auto& p = getParameters();
    return i >= 0 && i < p.size() ? dynamic_cast<juce::AudioParameterFloat*>(p[i]) : nullptr;
}

void Geraet::prepareToPlay(double, int block)
{
    vorbereitetMit = block;
    setLatencySamples(bauart.latenz);
}

void Geraet::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    const int n = audio.getNumSamples();
    ++bloecke;
    letzteMidi.clear();
    for (const auto m : midi) letzteMidi.emplace_back(m.samplePosition, m.getMessage());
    switch (bauart.art) {
    case qivvst::ModulArt::midi: {
        // Events go to a second buffer because midi must not change while it is iterated. Note-ons
        // and note-offs shift alike, so pairs still match; 120 would become 132 and is limited to
        // 127.
        juce::MidiBuffer aus;
        for (const auto m : midi) {
            auto msg = m.getMessage();
            if (msg.isNoteOnOrOff()) msg.setNoteNumber(juce::jlimit(0, 127, msg.getNoteNumber() + 12));
            aus.addEvent(msg, m.samplePosition);
        }
        midi.swapWith(aus);
        audio.clear();
        break;
    }
    case qivvst::ModulArt::instrument: {
        for (const auto m : midi) {
            const auto msg = m.getMessage();
            if (msg.isNoteOn()) {
                // Counts note-ons, not pitches: a key struck twice needs two note-offs before the
                // sound stops.
                ++gehalten;
                // A change made inside the device, as its own editor would make it.
                if (bauart.parameter > 1) {
                    editorWert.store(msg.getFloatVelocity());
                    triggerAsyncUpdate();
                }
            }
            else if (msg.isNoteOff() && gehalten > 0) --gehalten;
        }
        // Decided once after all events, so the whole block gets one value: a note-on at sample
        // 500 sounds from sample 0, and a note that starts and ends within the block adds nothing.
        const bool klingt = gehalten > 0 || bauart.dauerton;
        const float w = ((klingt && bauart.parameter > 0) ? param(0)->get() : 0.0f) + eingangWert;
        for (int c = 0; c < audio.getNumChannels(); ++c) juce::FloatVectorOperations::fill(audio.getWritePointer(c), w, n);
        break;
    }
    case qivvst::ModulArt::effekt:
        audio.applyGain(0.5f);
        break;
    }
}

void Geraet::setzeKettenKontext(int index, int laenge, int ebene)
{
    kontextIndex = index;
    kontextLaenge = laenge;
    kontextEbene = ebene;
}

void Geraet::setzeVorlauf(bool mpeDavor, bool sequenzerDavor)
{
    vorMpe = mpeDavor;
    vorSequenzer = sequenzerDavor;
}

void Geraet::eingang(const float* l, const float*, int n)
{
    eingangWert = n > 0 ? l[0] : 0.0f;
}

int Geraet::holeBegleitMidi(qivvst::Kern::MidiOut* aus, int max, int)
{
    ++begleitAbrufe;
    // Writes all three events or none; the call is counted either way. Offsets -5 and 900 lie
    // before the start and, for a 512-sample block, past the end.
    if (max < 3) return 0;
    aus[0] = { 0x91, 61, 90, -5 };
    aus[1] = { 0x81, 61, 0, 900 };
    aus[2] = { 0x12, 1, 2, 3 }; // not a channel message: dropped
    return 3;
}

void Geraet::modSetze(int index, double wert)
{
    std::lock_guard<std::mutex> l(modSperre);
    modEmpfangen.emplace_back(index, wert);
}

std::string Geraet::modModell(int uid) const
{
    std::string t = "{\"uid\":" + std::to_string(uid) + ",\"name\":\"" + id + "\",\"inst\":"
        + (bauart.art == qivvst::ModulArt::instrument ? "1" : "0") + ",\"p\":[]}";
    return t;
}

void Geraet::setzeModRufe(qivvst::Kern::ModFn senden, qivvst::Kern::KettenTextFn text)
{
    modSenden = std::move(senden);
    kettenText = std::move(text);
}

void Geraet::getStateInformation(juce::MemoryBlock& ziel)
{
    if (bauart.zustandWirft) throw std::runtime_error("test device cannot save");
    if (bauart.zustandWarteMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(bauart.zustandWarteMs));
    // Replaces whatever ziel held. The layout matches geraeteWerte: two integers, then one float
    // per parameter, so 4 parameters give 24 bytes.
    juce::MemoryOutputStream s(ziel, false);
    s.writeInt(0x54475250); // "PRGT"
    s.writeInt(bauart.parameter);
    for (int k = 0; k < bauart.parameter; ++k) s.writeFloat(param(k)->get());
}

void Geraet::setStateInformation(const void* daten, int groesse)
{
    ++setzeZustandAufrufe;
    const auto* b = static_cast<const uint8_t*>(daten);
    // Recorded before the check, so tests can see even rejected bytes.
    zuletztEmpfangen.assign(b, b + groesse);
    juce::MemoryInputStream s(daten, (size_t)groesse, false);
    if (s.readInt() != 0x54475250) return;
    const int n = s.readInt();
    // Stops at the smallest of stored count, own parameters and bytes left; parameters beyond that
    // keep their values. With a range of 0 to 1, the stored value equals the normalised one passed
    // here.
    for (int k = 0; k < n && k < bauart.parameter && s.getNumBytesRemaining() >= 4; ++k)
        param(k)->setValueNotifyingHost(s.readFloat());
}

namespace {

qivvst::ModulDef zeile(const char* id, const char* name, const Bauart& b)
{
    qivvst::ModulDef d;
    d.id = id;
    d.name = name;
    d.art = b.art;
    // The factory owns copies of id and settings. It counts a call before constructing, so a
    // device that throws is counted too.
    const std::string i = id;
    d.fabrik = [i, b]() -> std::unique_ptr<juce::AudioProcessor> {
        ++fabrikAufrufe;
        return std::make_unique<Geraet>(i, b);
    };
    return d;
}

template <class F>
Bauart mit(Bauart b, F f)
{
    f(b);
    return b;
}

} // namespace

const std::vector<qivvst::ModulDef>& tafel()
{
    using A = qivvst::ModulArt;
    // Built once, on the first call, so later calls return the same rows. The braces fill Bauart
    // in declaration order: { A::instrument, 40, 0, 300 } means 40 parameters, no latency and a
    // 300 ms sleep on saving.
    static const std::vector<qivvst::ModulDef> t = {
        zeile("pmidi", "P Midi", { A::midi, 4 }),
        zeile("pinst", "P Inst", { A::instrument, 40 }),
        zeile("pfx", "P Fx", { A::effekt, 8 }),
        zeile("pgross", "P Gross", { A::instrument, 60 }),
        zeile("plang", "P Lang", { A::instrument, 40, 0, 300 }),
        zeile("pwirf", "P Wirf", { A::instrument, 4, 0, 0, true }),
        zeile("plat", "P Lat", { A::effekt, 2, 64 }),
        zeile("pzwirf", "P Zwirf", { A::instrument, 4, 0, 0, false, true }),
        zeile("nimsel", "Nimsel", { A::instrument, 4 }),
        zeile("surlow", "Surlow", { A::instrument, 4 }),
        zeile("slabbe", "Slabbe", { A::effekt, 4 }),
        zeile("pverb", "P Verb", mit({ A::midi, 4 }, [](Bauart& b) { b.verbraucht = b.mpe = true; })),
        zeile("pseq", "P Seq", mit({ A::midi, 4 }, [](Bauart& b) { b.sequenzer = true; })),
        zeile("pbegl", "P Begl", mit({ A::instrument, 4 }, [](Bauart& b) { b.begleitung = true; })),
        zeile("pein", "P Ein", mit({ A::instrument, 4 }, [](Bauart& b) { b.eingang = true; })),
        zeile("pmod", "P Mod", mit({ A::midi, 4 }, [](Bauart& b) { b.moduliert = true; })),
        zeile("pton", "P Ton", mit({ A::instrument, 4 }, [](Bauart& b) { b.dauerton = true; })),
    };
    return t;
}

} // namespace pruef

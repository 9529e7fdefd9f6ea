/*
 * Drives a plug-in bundle block by block in place of a real host and records the notes it sends.
 * Constructing a Gast loads the bundle, attaches the scripted transport and prepares playback;
 * each block() call then processes cleared buffers, collects the note events and moves a playing
 * transport on. Parameters are changed by name, while a hand-built state goes through the VST3 XML
 * wrapping before it reaches the instance.
 */
#include "Gastgeber.h"

#include "Lader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace mtest {

juce::Optional<juce::AudioPlayHead::PositionInfo> Transport::getPosition() const
{
    // An empty result plays the part of a host that reports no position.
    if (!mitPosition) return {};
    PositionInfo p;
    p.setIsPlaying(spielt);
    p.setPpqPosition(ppq);
    p.setBpm(bpm);
    p.setTimeSignature(TimeSignature { zaehler, nenner });
    p.setIsLooping(loop);
    p.setLoopPoints(LoopPoints { loopStart, loopEnde });
    return p;
}

std::ostream& operator<<(std::ostream& os, const Ereignis& e)
{
    return os << "{block " << e.block << " @" << e.offset << (e.an ? " on " : " off ") << "ch" << e.kanal << " key "
              << e.note << " vel " << e.velocity << "}";
}

namespace {
void i32(juce::MemoryBlock& mb, int32_t v)
{
    uint8_t b[4] = { (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24) };
    mb.append(b, 4);
}
void f32(juce::MemoryBlock& mb, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    i32(mb, v);
}
} // namespace

juce::MemoryBlock zustandMitSong(const std::vector<Sektion>& song)
{
    // Version 1 of the saved state: five normalised values, MTS, sections.
    juce::MemoryBlock mb;
    // i32 writes the low byte first, so the state opens with the bytes C, V, I, Q.
    i32(mb, ('Q' << 24) | ('I' << 16) | ('V' << 8) | 'C');
    i32(mb, 1);
    f32(mb, 0.0f); // channel A
    f32(mb, 0.0f); // root C
    f32(mb, 0.0f); // scale 0
    // Normalises 440 within a range of 415 to 466: 25 / 51 is about 0.49.
    f32(mb, (440.0f - 415.0f) / 51.0f);
    f32(mb, 1.0f); // chords on
    i32(mb, 0);
    i32(mb, (int32_t)song.size());
    for (auto& s : song) {
        i32(mb, s.takt);
        i32(mb, s.grundton);
        i32(mb, s.skala);
        i32(mb, s.stufe);
        i32(mb, s.typ);
    }
    return mb;
}

juce::File bundle(bool midi)
{
    return qivhost::bundlePfad(midi ? MAESTREL_MIDI_ARTEFAKTE : MAESTREL_ARTEFAKTE,
                               midi ? "tarn maestrel MIDI" : "tarn maestrel");
}

Gast::Gast(bool midiBundle, double r, int b) : rate(r), groesse(b)
{
    juce::String fehler;
    const auto pfad = bundle(midiBundle);
    inst = qivhost::ladeBundle(pfad.getFullPathName(), r, b, fehler);
    if (!inst) throw std::runtime_error(("cannot load " + pfad.getFullPathName() + ": " + fehler).toStdString());
    // The instance keeps a raw pointer; transport is declared before inst, so it is destroyed
    // after it.
    inst->setPlayHead(&transport);
    inst->prepareToPlay(r, b);
    audio.setSize(std::max(1, inst->getTotalNumOutputChannels()), b);
    if (inst->getTotalNumOutputChannels() == 0) audio.setSize(0, b);
}

std::vector<Ereignis> Gast::block()
{
    midi.clear();
    audio.clear();
    inst->processBlock(audio, midi);
    std::vector<Ereignis> aus;
    for (const auto m : midi) {
        const auto msg = m.getMessage();
        // JUCE counts a note-on with velocity 0 as a note-off, so it is recorded with an = false.
        if (msg.isNoteOn() || msg.isNoteOff())
            aus.push_back({ nummer, m.samplePosition, msg.isNoteOn(), msg.getChannel(), msg.getNoteNumber(),
                            msg.getVelocity() });
    }
    ++nummer;
    // Advances in quarter notes: 512 samples at 120 bpm and 48000 Hz add about 0.0213. Nothing
    // here wraps ppq at loopEnde, so a caller that wants the jump sets ppq itself.
    if (transport.spielt) transport.ppq += groesse * transport.bpm / 60.0 / rate;
    return aus;
}

std::vector<Ereignis> Gast::bloecke(int anzahl)
{
    std::vector<Ereignis> alle;
    for (int i = 0; i < anzahl; ++i) {
        auto e = block();
        alle.insert(alle.end(), e.begin(), e.end());
    }
    return alle;
}

std::vector<juce::AudioProcessorParameter*> Gast::parameter()
{
    std::vector<juce::AudioProcessorParameter*> aus;
    for (auto* p : inst->getParameters()) {
        const auto name = p->getName(100);
        if (name == "Bypass" || name.startsWith("MIDI CC")) continue;
        aus.push_back(p);
    }
    return aus;
}

juce::AudioProcessorParameter* Gast::parameter(const juce::String& name)
{
    for (auto* p : parameter())
        if (p->getName(100) == name) return p;
    // Throwing instead of returning null lets setze use the result unchecked.
    throw std::runtime_error(("no parameter " + name).toStdString());
}

void Gast::setze(const juce::String& name, float wert, float min, float max)
{
    // Hosts set parameters as 0 to 1: value 3 in a range of 0 to 4 becomes 0.75. max must differ
    // from min.
    parameter(name)->setValueNotifyingHost((wert - min) / (max - min));
}

void Gast::zustand(const juce::MemoryBlock& roh)
{
    // A hosted VST3 takes its component state wrapped in the host's XML.
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(roh.toBase64Encoding());
    juce::MemoryBlock mb;
    juce::AudioProcessor::copyXmlToBinary(xml, mb);
    inst->setStateInformation(mb.getData(), (int)mb.getSize());
}

void Gast::song(const std::vector<Sektion>& s)
{
    zustand(zustandMitSong(s));
}

} // namespace mtest

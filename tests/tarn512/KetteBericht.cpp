// tarn512_bericht <bundle.vst3> [saved state file]
// Loads the bundle through its VST3 factory, restores the saved chain (by
// default a two-device chain), plays a short session and prints the chain
// the plug-in restored, read back from its own saved state.
#include "HostZustand.h"
#include "Lader.h"
#include "PanthalZustand.h"

#include <cstdio>

namespace {

// Builds the default state by hand: magic, version, device count, then an id and a zero state size
// for each device. The counts must match the entries that follow them, since the reader has
// nothing else to go by.
juce::MemoryBlock beispiel()
{
    qivvst::PnthSchreiber s;
    s.zahl(qivvst::kPnthMagie);
    s.zahl(qivvst::kPnthVersion);
    s.zahl(2);
    for (const char* id : { "nimsel", "slabbe" }) {
        s.text(id);
        s.zahl(0);
    }
    // Three tagged parts end the state: active device 0, then two lists led by their length 2. The
    // blocks 0 and 3 are printed as M1 and M4, and the flags 0 and 1 leave nimsel on and slabbe
    // off.
    for (int32_t v : { qivvst::kPnthAktiv, 0, qivvst::kPnthBloecke, 2, 0, 3, qivvst::kPnthAus, 2, 0, 1 }) s.zahl(v);
    return juce::MemoryBlock(s.bytes().data(), s.bytes().size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <bundle.vst3> [saved state file]\n", argv[0]);
        return 2;
    }
    // Declared before the plug-in instance, so that JUCE is still up when the instance is
    // destroyed at the end of main.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String fehler;
    auto p = qivhost::ladeBundle(argv[1], 48000.0, 512, fehler);
    if (p == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], fehler.toRawUTF8());
        return 1;
    }
    juce::MemoryBlock gespeichert = beispiel();
    if (argc > 2 && !juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).loadFileAsData(gespeichert)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    p->setPlayConfigDetails(0, 2, 48000.0, 512);
    p->prepareToPlay(48000.0, 512);
    pruef::setzeGastZustand(*p, gespeichert.getData(), gespeichert.getSize());
    // Lets messages posted during the restore run before the first block is played.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    juce::AudioBuffer<float> a(2, 512);
    float spitze = 0.0f;
    int midiAus = 0;
    for (int k = 0; k < 16; ++k) {
        juce::MidiBuffer m;
        if (k == 0) m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        // The note ends at block 12, which leaves blocks 12 to 15 for its release.
        if (k == 12) m.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        a.clear();
        p->processBlock(a, m);
        spitze = std::max(spitze, a.getMagnitude(0, 512));
        // The buffer that carried the input now holds what the plug-in left in it, so notes passed
        // through count as well.
        midiAus += m.getNumEvents();
    }

    qivvst::PnthInhalt vorher, nachher;
    // An unreadable input state does not stop the run; it is reported below, next to what the
    // plug-in made of it.
    const bool gueltig = qivvst::liesPnth(gespeichert.getData(), gespeichert.getSize(), vorher);
    const juce::MemoryBlock jetzt = pruef::holeGastZustand(*p);
    if (!qivvst::liesPnth(jetzt.getData(), jetzt.getSize(), nachher)) {
        std::fprintf(stderr, "the plug-in wrote no readable state\n");
        return 1;
    }
    std::printf("%s: %d in, %d out, MIDI in %s, MIDI out %s, latency %d samples\n", p->getName().toRawUTF8(),
                p->getTotalNumInputChannels(), p->getTotalNumOutputChannels(), p->acceptsMidi() ? "yes" : "no",
                p->producesMidi() ? "yes" : "no", p->getLatencySamples());
    std::printf("saved chain: %s, %d device(s)\n", gueltig ? "valid" : "not a tarn512 state", (int)vorher.saetze.size());
    std::printf("restored chain: %d device(s), active %d\n", (int)nachher.saetze.size(), nachher.aktiv);
    // Walks both lists in step, with j in the saved chain and i in the restored one. Saved A, B, C
    // against restored A, C matches A, prints B as skipped and then matches C. This relies on the
    // restore keeping the saved order.
    size_t j = 0;
    for (size_t i = 0; i < nachher.saetze.size(); ++i) {
        while (j < vorher.saetze.size() && vorher.saetze[j].id != nachher.saetze[i].id) {
            std::printf("  skipped: %s\n", vorher.saetze[j].id.c_str());
            ++j;
        }
        ++j;
        // Without block data b is -1, which prints as M0.
        const int b = nachher.bloeckeDa ? nachher.bloecke[i] : -1;
        const bool aus = nachher.ausDa && nachher.aus[i] != 0;
        std::printf("  %d: %s, block M%d, %s, %d state bytes\n", (int)i, nachher.saetze[i].id.c_str(), b + 1,
                    aus ? "off" : "on", (int)nachher.saetze[i].groesse);
    }
    // Saved devices behind the last match were not restored either.
    for (; j < vorher.saetze.size(); ++j) std::printf("  skipped: %s\n", vorher.saetze[j].id.c_str());
    std::printf("session: 16 blocks of 512, peak %.3f, %d MIDI events out\n", spitze, midiAus);
    return 0;
}

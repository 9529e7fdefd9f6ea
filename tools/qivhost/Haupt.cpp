// Command-line headless VST3 host: loads a bundle through its factory, lists
// what it exposes, plays a MIDI script or file through it and writes the result.
#include "Host.h"
#include "Lader.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

const char* kHilfe = R"(usage: qivhost <bundle.vst3> [options]
  --rate <Hz>            sample rate (48000)
  --block <n>            block size (512)
  --blocks <n>           blocks to process (0: process nothing)
  --list                 list the parameters (default when nothing else is asked)
  --cc-params            include the wrapper's MIDI CC rows in the list
  --script <file>        MIDI and transport script ("<sample> on 60 100", "0 tempo 90", ...)
  --midi <file.mid>      play a standard MIDI file
  --tempo <bpm> --pos <quarters> --play --no-position   starting transport
  --input <silence|sine|impulse>   audio fed to an effect's input
  --set <index>=<normalised>       set a parameter before processing
  --program <n>          select a program before processing
  --load-state <file>    restore state from a file first
  --save-state <file>    save state after processing
  --raw-state            states in files are the plug-in's own bytes, not the host's wrapper
  --wav <file>           write the output audio as 32-bit float WAV
  --print-midi           print the MIDI the plug-in sent, with sample times
)";

int fehler(const juce::String& text)
{
    std::cerr << "qivhost: " << text << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray a;
    for (int i = 1; i < argc; ++i) a.add(juce::String::fromUTF8(argv[i]));
    if (a.isEmpty() || a.contains("--help") || a.contains("-h")) {
        std::cout << kHilfe;
        return a.isEmpty() ? 1 : 0;
    }

    juce::String bundle, skript, mid, ladeZustand, speicherZustand, wav, eingang = "silence";
    qivhost::Lauf lauf;
    lauf.bloecke = 0;
    bool liste = false, ccParams = false, zeigeMidi = false, roh = false;
    int programm = -1;
    juce::StringArray setzen;
    for (int i = 0; i < a.size(); ++i) {
        const auto& o = a[i];
        auto wert = [&]() -> juce::String {
            if (i + 1 >= a.size()) throw std::runtime_error(("missing value after " + o).toStdString());
            return a[++i];
        };
        try {
            if (o == "--rate") lauf.rate = wert().getDoubleValue();
            else if (o == "--block") lauf.block = wert().getIntValue();
            else if (o == "--blocks") lauf.bloecke = wert().getIntValue();
            else if (o == "--list") liste = true;
            else if (o == "--cc-params") ccParams = true;
            else if (o == "--script") skript = wert();
            else if (o == "--midi") mid = wert();
            else if (o == "--tempo") lauf.transport.tempo = wert().getDoubleValue();
            else if (o == "--pos") lauf.transport.ppq = wert().getDoubleValue();
            else if (o == "--play") lauf.transport.spielt = true;
            else if (o == "--no-position") lauf.transport.mitPosition = false;
            else if (o == "--input") eingang = wert();
            else if (o == "--set") setzen.add(wert());
            else if (o == "--program") programm = wert().getIntValue();
            else if (o == "--load-state") ladeZustand = wert();
            else if (o == "--save-state") speicherZustand = wert();
            else if (o == "--raw-state") roh = true;
            else if (o == "--wav") wav = wert();
            else if (o == "--print-midi") zeigeMidi = true;
            else if (o.startsWith("--")) return fehler("unknown option " + o);
            else if (bundle.isEmpty()) bundle = o;
            else return fehler("more than one bundle given");
        } catch (const std::exception& e) {
            return fehler(e.what());
        }
    }
    if (bundle.isEmpty()) return fehler("no bundle given");
    if (!(lauf.rate >= 8000.0 && lauf.rate <= 384000.0)) return fehler("rate must be 8000..384000");
    if (lauf.block < 1 || lauf.block > 65536) return fehler("block must be 1..65536");
    if (lauf.bloecke < 0) return fehler("blocks must be 0 or more");
    if (eingang != "silence" && eingang != "sine" && eingang != "impulse") return fehler("unknown input " + eingang);

    juce::String grund;
    auto p = qivhost::ladeBundle(bundle, lauf.rate, lauf.block, grund);
    if (p == nullptr) return fehler(grund);
    qivhost::vorbereiten(*p, lauf.rate, lauf.block);

    std::cout << "plug-in: " << p->getName() << "\n"
              << "inputs: " << p->getTotalNumInputChannels() << ", outputs: " << p->getTotalNumOutputChannels()
              << ", MIDI in: " << (p->acceptsMidi() ? "yes" : "no") << ", MIDI out: " << (p->producesMidi() ? "yes" : "no")
              << ", latency: " << p->getLatencySamples() << "\n";
    std::cout << "programs: " << p->getNumPrograms();
    for (int i = 0; i < p->getNumPrograms(); ++i) std::cout << (i == 0 ? " (" : ", ") << p->getProgramName(i);
    std::cout << (p->getNumPrograms() > 0 ? ")" : "") << "\n";

    if (ladeZustand.isNotEmpty()) {
        juce::MemoryBlock m;
        if (!juce::File::getCurrentWorkingDirectory().getChildFile(ladeZustand).loadFileAsData(m))
            return fehler("cannot read " + ladeZustand);
        p->setStateInformation(roh ? qivhost::hostZustandMit(m).getData() : m.getData(),
                               int(roh ? qivhost::hostZustandMit(m).getSize() : m.getSize()));
    }
    if (programm >= 0) p->setCurrentProgram(programm);
    for (const auto& s : setzen) {
        const int idx = s.upToFirstOccurrenceOf("=", false, false).getIntValue();
        const float v = s.fromFirstOccurrenceOf("=", false, false).getFloatValue();
        if (idx < 0 || idx >= p->getParameters().size() || !s.contains("=")) return fehler("bad --set " + s);
        p->getParameters()[idx]->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
    }

    if (liste || (lauf.bloecke == 0 && speicherZustand.isEmpty())) {
        std::cout << "parameters:\n";
        for (const auto& z : qivhost::parameterListe(*p, ccParams)) {
            std::cout << "  " << z.index << "\t" << z.name << "\t[" << z.textMin << " .. " << z.textMax << "]"
                      << (z.einheit.isNotEmpty() ? " " + z.einheit : juce::String()) << "\tdefault " << z.textStandard
                      << "\tnow " << z.textJetzt << (z.boolesch ? "\tboolean" : (z.diskret ? "\tsteps " + juce::String(z.schritte) : ""))
                      << "\n";
        }
    }

    if (skript.isNotEmpty()) {
        const auto f = juce::File::getCurrentWorkingDirectory().getChildFile(skript);
        if (!f.existsAsFile()) return fehler("cannot read " + skript);
        if (!qivhost::leseSkript(f.loadFileAsString(), lauf.ereignisse, grund)) return fehler(skript + ": " + grund);
    }
    if (mid.isNotEmpty()
        && !qivhost::leseMidiDatei(juce::File::getCurrentWorkingDirectory().getChildFile(mid), lauf.rate,
                                   lauf.ereignisse, grund))
        return fehler(grund);
    std::stable_sort(lauf.ereignisse.begin(), lauf.ereignisse.end(),
                     [](const auto& x, const auto& y) { return x.zeit < y.zeit; });

    const double rate = lauf.rate;
    if (eingang == "sine")
        lauf.eingang = [rate](juce::AudioBuffer<float>& b, int64_t start) {
            for (int k = 0; k < b.getNumSamples(); ++k) {
                const float s = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(start + k) / rate));
                for (int c = 0; c < b.getNumChannels(); ++c) b.setSample(c, k, s);
            }
        };
    else if (eingang == "impulse")
        lauf.eingang = [](juce::AudioBuffer<float>& b, int64_t start) {
            if (start == 0)
                for (int c = 0; c < b.getNumChannels(); ++c) b.setSample(c, 0, 1.0f);
        };

    if (lauf.bloecke > 0) {
        const auto aus = qivhost::spiele(*p, lauf);
        float spitze = 0.0f;
        for (int c = 0; c < aus.audio.getNumChannels(); ++c)
            spitze = juce::jmax(spitze, aus.audio.getMagnitude(c, 0, aus.audio.getNumSamples()));
        std::cout << "processed " << lauf.bloecke << " blocks of " << lauf.block << " at " << lauf.rate
                  << " Hz, peak " << spitze << ", MIDI out " << int(aus.midi.size()) << "\n";
        if (zeigeMidi)
            for (const auto& m : aus.midi) std::cout << "  midi " << m.zeit << "\t" << m.msg.getDescription() << "\n";
        if (wav.isNotEmpty()) {
            if (!qivhost::schreibeWav(juce::File::getCurrentWorkingDirectory().getChildFile(wav), aus.audio, lauf.rate,
                                      grund))
                return fehler(grund);
            std::cout << "wrote " << wav << "\n";
        }
    }

    if (speicherZustand.isNotEmpty()) {
        juce::MemoryBlock m;
        p->getStateInformation(m);
        if (roh) m = qivhost::ohneWrapperAnhang(qivhost::eigenerZustand(m));
        if (!juce::File::getCurrentWorkingDirectory().getChildFile(speicherZustand).replaceWithData(m.getData(), m.getSize()))
            return fehler("cannot write " + speicherZustand);
        std::cout << "saved state (" << int(m.getSize()) << " bytes) to " << speicherZustand << "\n";
    }
    p->releaseResources();
    return 0;
}

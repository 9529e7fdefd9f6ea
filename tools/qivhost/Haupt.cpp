// Command-line headless VST3 host: loads a bundle (or several in series)
// through its factory, tells what it exposes, plays a MIDI script or file
// through it and writes the result.
#include "Host.h"
#include "Lader.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

const char* kHilfe = R"(usage: qivhost <bundle.vst3> [options] [--then <bundle.vst3> [options]] ...
  --rate <Hz>            sample rate (48000)
  --block <n>            block size (512)
  --blocks <n>           blocks to process (0: process nothing)
  --offline              tell the bundles they render offline (as a DAW's export does): devices
                         whose scripts run on worker threads wait for them, so a render is
                         the same on every run and on any machine
  --paced                hand the blocks over at the audio clock's pace, as a live audio
                         callback does (4 s of audio take 4 s)
  --list                 list the programs and parameters (else one line per bundle)
  --cc-params            include the wrapper's MIDI CC rows in the list
  --script <file>        MIDI and transport script ("<sample> on 60 100", "0 tempo 90", ...)
  --midi <file.mid>      play a standard MIDI file
  --tempo <bpm> --pos <quarters> --play --no-position   starting transport
  --input <silence|sine|impulse>   audio fed to the first bundle's input
  --wav <file>           write the last bundle's output audio as 32-bit float WAV
  --print-midi           print the MIDI the last bundle sent, with sample times
  --midi-log <file>      write every bundle's MIDI output: "<bundle> <sample> <status> <data1> <data2>"
  --run-after <command>  run a program (words split at spaces) after processing, while the
                         bundles are still loaded and prepared, and print its output
  --then <bundle.vst3>   the next bundle in series: it gets the MIDI and audio of the one
                         before it, on the same clock and transport
  --with <bundle.vst3>   a bundle beside the one before it: it gets the same MIDI and audio,
                         and its output is added to that one's (two instruments on one track)
 options of the bundle named last:
  --set <index>=<normalised>       set a parameter before processing
  --program <n>          select a program before processing
  --load-state <file>    restore state from a file first
  --save-state <file>    save state after processing
  --raw-state            states in files are the plug-in's own bytes, not the host's wrapper
  --gain <dB>            scale its output (-60..24 dB), as a mixer's fader
  --stem <file>          write its own output (after --gain) as 32-bit float WAV
  --no-midi-in           it gets none of the MIDI before it, only the transport (a track
                         that does not hear the MIDI of the tracks before it)
 bundles side by side are delay-compensated: each one's output is delayed by the largest
 latency among them less its own, as a DAW's plug-in delay compensation does
)";

// Returns the exit code, so main can report and leave in one statement.
int fehler(const juce::String& text)
{
    std::cerr << "qivhost: " << text << "\n";
    return 1;
}

// One bundle of the run with the options that followed it on the command line. An empty path means
// the step is skipped, and program -1 leaves the selection alone. The order of these entries is
// the order of the stages in spieleReihe().
struct Glied {
    juce::String bundle, ladeZustand, speicherZustand, stamm;
    juce::StringArray setzen;
    int programm = -1;
    bool roh = false;
    bool neben = false; // plays beside the bundle before it
    bool ohneMidi = false; // hears none of the MIDI before it
    float pegel = 1.0f; // its output's gain
    std::unique_ptr<juce::AudioPluginInstance> p;
};

// The kind as the bundle declares it to a host, then by its buses.
juce::String art(juce::AudioPluginInstance& p)
{
    // The order of the tests matters: a plug-in without any audio channels is called a MIDI effect
    // even if it declares itself an instrument, and an instrument without inputs isn't taken for a
    // generator.
    const int ein = p.getTotalNumInputChannels(), aus = p.getTotalNumOutputChannels();
    if (ein == 0 && aus == 0) return "MIDI effect";
    if (p.getPluginDescription().isInstrument) return "instrument";
    if (ein == 0) return p.producesMidi() ? "MIDI generator" : "generator";
    return "effect";
}

// One line: name, kind, buses, parameter and program counts, latency.
void zeile(juce::AudioPluginInstance& p)
{
    const int params = int(qivhost::parameterListe(p).size());
    // Counts the programs of all lists together, as liste() does with the names.
    size_t programme = 0;
    for (const auto& l : qivhost::programmListen(p)) programme += l.size();
    std::cout << p.getName() << ": " << art(p) << ", in " << p.getTotalNumInputChannels() << " / out "
              << p.getTotalNumOutputChannels() << ", MIDI " << (p.acceptsMidi() ? "in" : "-") << "/"
              << (p.producesMidi() ? "out" : "-") << ", " << params << " parameters, " << programme
              << (programme == 1 ? " program" : " programs") << ", latency " << p.getLatencySamples()
              << "\n";
}

// The number in front of each parameter is its place in the plug-in's full parameter list, so it
// can be used with --set even when the MIDI CC rows are hidden and the numbers have gaps.
void liste(juce::AudioPluginInstance& p, bool ccParams)
{
    juce::StringArray namen;
    for (const auto& l : qivhost::programmListen(p))
        for (const auto& n : l) namen.add(n);
    std::cout << "programs: " << namen.size() << (namen.isEmpty() ? "" : " (" + namen.joinIntoString(", ") + ")") << "\n";
    std::cout << "parameters:\n";
    for (const auto& z : qivhost::parameterListe(p, ccParams)) {
        std::cout << "  " << z.index << "\t" << z.name << "\t[" << z.textMin << " .. " << z.textMax << "]"
                  << (z.einheit.isNotEmpty() ? " " + z.einheit : juce::String()) << "\tdefault " << z.textStandard
                  << "\tnow " << z.textJetzt << (z.boolesch ? "\tboolean" : (z.diskret ? "\tsteps " + juce::String(z.schritte) : ""))
                  << "\n";
    }
}

// Relative paths start at the current folder; getChildFile() takes an absolute path as it is.
juce::File datei(const juce::String& pfad) { return juce::File::getCurrentWorkingDirectory().getChildFile(pfad); }

} // namespace

int main(int argc, char** argv)
{
    // Creates the message manager that the dispatch loops below need. Being declared first, it is
    // destroyed last, after the plug-in instances in the chain.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray a;
    for (int i = 1; i < argc; ++i) a.add(juce::String::fromUTF8(argv[i]));
    // Help that was asked for exits with 0; a call without arguments prints the same text but
    // exits with 1.
    if (a.isEmpty() || a.contains("--help") || a.contains("-h")) {
        std::cout << kHilfe;
        return a.isEmpty() ? 1 : 0;
    }

    juce::String skript, mid, wav, midiLog, nachher, eingang = "silence";
    qivhost::Lauf lauf;
    // Without --blocks nothing is rendered: the bundles are loaded, described, listed if wanted,
    // and their states saved.
    lauf.bloecke = 0;
    bool alleParameter = false, ccParams = false, zeigeMidi = false, offline = false;
    std::vector<Glied> reihe;
    for (int i = 0; i < a.size(); ++i) {
        // This reference stays on the option while wert() moves i on, so error messages name the
        // option and not its value.
        const auto& o = a[i];
        // Takes the next argument whatever it looks like, so a value may begin with a minus, as in
        // "--gain -6". The loop's own increment then steps past it.
        auto wert = [&]() -> juce::String {
            if (i + 1 >= a.size()) throw std::runtime_error(("missing value after " + o).toStdString());
            return a[++i];
        };
        // Bundle options apply to the bundle named last. The reference is good only until the next
        // bundle is added, since the vector may move its elements.
        auto glied = [&]() -> Glied& {
            if (reihe.empty()) throw std::runtime_error((o + " before any bundle").toStdString());
            return reihe.back();
        };
        try {
            if (o == "--rate") lauf.rate = wert().getDoubleValue();
            else if (o == "--block") lauf.block = wert().getIntValue();
            else if (o == "--blocks") lauf.bloecke = wert().getIntValue();
            else if (o == "--list") alleParameter = true;
            else if (o == "--offline") offline = true;
            else if (o == "--paced") lauf.getaktet = true;
            else if (o == "--cc-params") ccParams = true;
            else if (o == "--script") skript = wert();
            else if (o == "--midi") mid = wert();
            else if (o == "--tempo") lauf.transport.tempo = wert().getDoubleValue();
            else if (o == "--pos") lauf.transport.ppq = wert().getDoubleValue();
            else if (o == "--play") lauf.transport.spielt = true;
            else if (o == "--no-position") lauf.transport.mitPosition = false;
            else if (o == "--input") eingang = wert();
            else if (o == "--wav") wav = wert();
            else if (o == "--print-midi") zeigeMidi = true;
            else if (o == "--midi-log") midiLog = wert();
            else if (o == "--run-after") nachher = wert();
            else if (o == "--then") {
                // A series needs something to follow, so the first bundle has to be given as a
                // plain argument.
                if (reihe.empty()) return fehler("--then before the first bundle");
                reihe.emplace_back().bundle = wert();
            } else if (o == "--with") {
                if (reihe.empty()) return fehler("--with before the first bundle");
                auto& g = reihe.emplace_back();
                g.bundle = wert();
                // Joins the group of the bundle before it. Several --with in a row all belong to
                // the same group.
                g.neben = true;
            } else if (o == "--gain") {
                const double db = wert().getDoubleValue();
                // Written as a negated range so that NaN is refused too. The result is a linear
                // factor: -6 dB gives about 0.501, and 0 dB gives exactly 1, which spieleReihe()
                // skips.
                if (!(db >= -60.0 && db <= 24.0)) return fehler("--gain must be -60..24 dB");
                glied().pegel = float(std::pow(10.0, db / 20.0));
            } else if (o == "--stem") glied().stamm = wert();
            else if (o == "--no-midi-in") glied().ohneMidi = true;
            else if (o == "--set") glied().setzen.add(wert());
            else if (o == "--program") glied().programm = wert().getIntValue();
            else if (o == "--load-state") glied().ladeZustand = wert();
            else if (o == "--save-state") glied().speicherZustand = wert();
            else if (o == "--raw-state") glied().roh = true;
            else if (o.startsWith("--")) return fehler("unknown option " + o);
            else if (reihe.empty()) reihe.emplace_back().bundle = o;
            else return fehler("more than one bundle given (use --then for a series)");
        } catch (const std::exception& e) {
            // The exceptions thrown by wert() and glied() end here and become ordinary error
            // messages.
            return fehler(e.what());
        }
    }
    if (reihe.empty()) return fehler("no bundle given");
    // Also refuses NaN. Checked before loading, because rate and block size go into every bundle's
    // preparation and into the sample times of a MIDI file.
    if (!(lauf.rate >= 8000.0 && lauf.rate <= 384000.0)) return fehler("rate must be 8000..384000");
    if (lauf.block < 1 || lauf.block > 65536) return fehler("block must be 1..65536");
    if (lauf.bloecke < 0) return fehler("blocks must be 0 or more");
    if (eingang != "silence" && eingang != "sine" && eingang != "impulse") return fehler("unknown input " + eingang);

    // Filled with the reason by whichever helper fails.
    juce::String grund;
    for (auto& g : reihe) {
        g.p = qivhost::ladeBundle(g.bundle, lauf.rate, lauf.block, grund);
        if (g.p == nullptr) return fehler(grund);
        auto& p = *g.p;
        // The order sets who wins: prepare, then state, then program, then single parameters. A
        // --set therefore overrides the value from a loaded state or program, wherever the options
        // stood on the command line.
        qivhost::vorbereiten(p, lauf.rate, lauf.block, offline);
        if (g.ladeZustand.isNotEmpty()) {
            juce::MemoryBlock m;
            if (!datei(g.ladeZustand).loadFileAsData(m)) return fehler("cannot read " + g.ladeZustand);
            // Raw bytes are first packed into the host's XML form, the one setStateInformation()
            // is given in both cases.
            const auto host = g.roh ? qivhost::hostZustandMit(m) : m;
            p.setStateInformation(host.getData(), int(host.getSize()));
        }
        if (g.programm >= 0) p.setCurrentProgram(g.programm);
        for (const auto& s : g.setzen) {
            // "3=0.5" gives index 3 and value 0.5. Without an equals sign the value would read as
            // 0, so the check below asks for the sign itself. Values outside 0..1 are clamped: 1.7
            // becomes 1.
            const int idx = s.upToFirstOccurrenceOf("=", false, false).getIntValue();
            const float v = s.fromFirstOccurrenceOf("=", false, false).getFloatValue();
            if (idx < 0 || idx >= p.getParameters().size() || !s.contains("=")) return fehler("bad --set " + s);
            p.getParameters()[idx]->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
        }
        // Printed last, so that program, parameters and latency are those after state and settings
        // were applied.
        zeile(p);
    }
    // What the instances do asynchronously after a state load is done before the first
    // block, as in a DAW that opened a project before play was pressed; the last one
    // loaded would otherwise start its first block with it still pending.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread()) mm->runDispatchLoopUntil(200);
    // Comes after the dispatch loop, so the "now" column includes what the plug-ins changed while
    // it ran.
    if (alleParameter)
        for (auto& g : reihe) {
            if (reihe.size() > 1) std::cout << "--- " << g.p->getName() << "\n";
            liste(*g.p, ccParams);
        }

    // Script events are appended first, those of the MIDI file after them.
    if (skript.isNotEmpty()) {
        const auto f = datei(skript);
        if (!f.existsAsFile()) return fehler("cannot read " + skript);
        if (!qivhost::leseSkript(f.loadFileAsString(), lauf.ereignisse, grund)) return fehler(skript + ": " + grund);
    }
    if (mid.isNotEmpty() && !qivhost::leseMidiDatei(datei(mid), lauf.rate, lauf.ereignisse, grund)) return fehler(grund);
    // spieleReihe() walks the events once, front to back, and needs them in ascending time. The
    // sort is stable, so at the same sample script events stay ahead of those from the MIDI file,
    // and each source keeps its own order.
    std::stable_sort(lauf.ereignisse.begin(), lauf.ereignisse.end(),
                     [](const auto& x, const auto& y) { return x.zeit < y.zeit; });

    // The lambda takes a copy of the rate.
    const double rate = lauf.rate;
    if (eingang == "sine")
        lauf.eingang = [rate](juce::AudioBuffer<float>& b, int64_t start) {
            for (int k = 0; k < b.getNumSamples(); ++k) {
                // The phase comes from the absolute sample number, so the sine runs on without a
                // jump from block to block.
                const float s = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(start + k) / rate));
                for (int c = 0; c < b.getNumChannels(); ++c) b.setSample(c, k, s);
            }
        };
    else if (eingang == "impulse")
        lauf.eingang = [](juce::AudioBuffer<float>& b, int64_t start) {
            // One sample of 1.0 at the very start of the run, on every channel; later blocks stay
            // silent.
            if (start == 0)
                for (int c = 0; c < b.getNumChannels(); ++c) b.setSample(c, 0, 1.0f);
        };

    // Returns false only if the program can't be started; a non-zero exit code is printed and the
    // run goes on. Reading the output waits for the program to finish.
    auto nachherLaufen = [&nachher] {
        juce::ChildProcess kind;
        if (!kind.start(juce::StringArray::fromTokens(nachher, " ", "\"")))
            return false;
        std::cout << kind.readAllProcessOutput() << std::flush;
        if (kind.getExitCode() != 0) std::cout << "(" << nachher << " exited with " << int(kind.getExitCode()) << ")\n";
        // Marks the command as done, so the second call after the processing branch doesn't run it
        // again. When the start fails the text is kept for the error message.
        nachher.clear();
        return true;
    };

    if (lauf.bloecke > 0) {
        // Four lists with one entry per bundle, in the same order, as spieleReihe() expects. The
        // pointers don't own anything; the chain keeps the instances.
        std::vector<juce::AudioPluginInstance*> ps;
        std::vector<bool> neben;
        std::vector<float> pegel;
        std::vector<bool> ohneMidi;
        for (auto& g : reihe) {
            ps.push_back(g.p.get());
            neben.push_back(g.neben);
            pegel.push_back(g.pegel);
            ohneMidi.push_back(g.ohneMidi);
        }
        // One wanted stem makes the run keep the audio of every stage, which costs memory for the
        // whole length each time.
        for (auto& g : reihe) lauf.stufenAudio = lauf.stufenAudio || g.stamm.isNotEmpty();
        const auto aus = qivhost::spieleReihe(ps, lauf, neben, pegel, ohneMidi);
        // At once, before the files are written: what the program reads (the bus's heartbeat,
        // say) is as the last block left it, however slow the disk or busy the machine.
        if (nachher.isNotEmpty() && !nachherLaufen()) return fehler("cannot run " + nachher);
        // Non-finite samples are reported separately and kept out of the peak, so the peak still
        // describes the remaining samples.
        float spitze = 0.0f;
        bool endlich = true;
        for (int c = 0; c < aus.audio.getNumChannels(); ++c) {
            const float* d = aus.audio.getReadPointer(c);
            for (int k = 0; k < aus.audio.getNumSamples(); ++k) {
                if (!std::isfinite(d[k])) endlich = false;
                else spitze = juce::jmax(spitze, std::abs(d[k]));
            }
        }
        // Length of the audio in seconds: 100 blocks of 512 at 48000 Hz are about 1.07 s. The load
        // printed below is the time spent in the plug-ins divided by this, so 0.25 means a quarter
        // of real time.
        const double dauer = double(lauf.bloecke) * lauf.block / lauf.rate;
        // Unpaced blocks while the bundles believe they run live: what their worker threads
        // manage then depends on the machine's speed, so the line says so.
        const juce::String modus = juce::String(offline ? "offline" : "live") + (lauf.getaktet ? ", paced" : ", unpaced");
        std::cout << "processed " << lauf.bloecke << " blocks of " << lauf.block << " at " << lauf.rate
                  << " Hz, peak " << spitze << (endlich ? "" : ", NON-FINITE samples") << ", MIDI out "
                  << int(aus.midi.size()) << ", " << juce::String(dauer, 2) << " s rendered in "
                  << juce::String(aus.sekunden, 3) << " s (" << juce::String(aus.sekunden / dauer, 4)
                  << " of real time), " << modus;
        if (lauf.getaktet) std::cout << ", " << juce::String(aus.wandzeit, 3) << " s of wall time";
        std::cout << "\n";
        // Goes to the error stream, apart from the result line.
        if (!offline && !lauf.getaktet)
            std::cerr << "qivhost: rendered live but unpaced: devices with worker threads may differ "
                         "between runs (use --offline or --paced)\n";
        if (zeigeMidi)
            for (const auto& m : aus.midi) std::cout << "  midi " << m.zeit << "\t" << m.msg.getDescription() << "\n";
        if (midiLog.isNotEmpty()) {
            std::ofstream f(datei(midiLog).getFullPathName().toStdString());
            // The bundle number in the log counts from 0 in command-line order, and the bundles'
            // events are written one bundle after the other, not merged by time.
            for (size_t i = 0; i < aus.midiJeStufe.size(); ++i)
                for (const auto& m : aus.midiJeStufe[i]) {
                    const auto* r = m.msg.getRawData();
                    // Messages shorter than three bytes are filled up with zeros, so every row has
                    // five columns: a program change C0 05 is logged as 192 5 0. Longer ones are
                    // cut after the third byte.
                    const int n = m.msg.getRawDataSize();
                    f << i << " " << m.zeit << " " << (n > 0 ? int(r[0]) : 0) << " " << (n > 1 ? int(r[1]) : 0) << " "
                      << (n > 2 ? int(r[2]) : 0) << "\n";
                }
            // A stream that couldn't be opened is in the failed state as well, so this one test
            // covers opening and writing.
            if (!f) return fehler("cannot write " + midiLog);
        }
        // This is the summed output of the last group, so bundles added by --with are in it; the
        // stems below hold single bundles.
        if (wav.isNotEmpty()) {
            if (!qivhost::schreibeWav(datei(wav), aus.audio, lauf.rate, grund)) return fehler(grund);
            std::cout << "wrote " << wav << "\n";
        }
        for (size_t i = 0; i < reihe.size(); ++i)
            if (reihe[i].stamm.isNotEmpty()
                && !qivhost::schreibeWav(datei(reihe[i].stamm), aus.audioJeStufe[i], lauf.rate, grund))
                return fehler(grund);
    }
    // Reached with the command still set only when no blocks were processed.
    if (nachher.isNotEmpty() && !nachherLaufen()) return fehler("cannot run " + nachher);

    // Saved after the run, so the state includes what processing changed.
    for (auto& g : reihe) {
        if (g.speicherZustand.isEmpty()) continue;
        juce::MemoryBlock m;
        g.p->getStateInformation(m);
        // The way back from loading: unpack the component's bytes from the host's XML, then cut
        // off what the JUCE wrapper appended.
        if (g.roh) m = qivhost::ohneWrapperAnhang(qivhost::eigenerZustand(m));
        if (!datei(g.speicherZustand).replaceWithData(m.getData(), m.getSize()))
            return fehler("cannot write " + g.speicherZustand);
        std::cout << "saved state (" << int(m.getSize()) << " bytes) to " << g.speicherZustand << "\n";
    }
    // Every instance was prepared above, so each is released here, before the chain is destroyed.
    for (auto& g : reihe) g.p->releaseResources();
    return 0;
}

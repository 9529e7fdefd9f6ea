// The typical chain of the paced benchmark, block after block, for counting
// instructions: run it under callgrind with --collect-atstart=no, and only
// the host's processBlock calls of the counted blocks are collected (on the
// calling thread; a sequencer's worker stays out). Rendered offline by
// default, so that a sequencer's notes are the same in every run however
// slowly the tool runs it. QIV_KETTE_OHNE leaves devices out (ids,
// comma-separated; "alle" leaves every device out), QIV_KETTE_BLOECKE counts
// that many blocks (64) after QIV_KETTE_VORLAUF (94, a second), and
// QIV_KETTE_LIVE=1 renders as a live host does. Outside callgrind the line at
// the end gives the calling thread's CPU time in the counted blocks over
// their audio time (a load elsewhere on the machine stays out of it).
#include "EchtzeitGeraet.h"
#include "PanthalProcessor.h"

#include <valgrind/callgrind.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <time.h>

namespace {

const std::array<const char*, 8> kKette{"quasten", "nimsel", "drubb", "ombrel", "fidrin", "ruckvel", "hallorn", "slabbe"};

int zahl(const char* name, int vorgabe)
{
    const char* w = std::getenv(name);
    return w != nullptr ? std::max(0, std::atoi(w)) : vorgabe;
}

bool ohne(const std::string& liste, const std::string& id)
{
    if (liste == "alle") return true;
    size_t a = 0;
    while (a <= liste.size()) {
        const size_t e = std::min(liste.find(',', a), liste.size());
        if (liste.compare(a, e - a, id) == 0) return true;
        a = e + 1;
    }
    return false;
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const char* o = std::getenv("QIV_KETTE_OHNE");
    const std::string liste = o != nullptr ? o : "";
    const int bloecke = zahl("QIV_KETTE_BLOECKE", 64), vorlauf = zahl("QIV_KETTE_VORLAUF", 94);
    const bool live = zahl("QIV_KETTE_LIVE", 0) != 0;
    qivvst::PanthalProcessor h(true);
    std::string kette;
    for (const char* id : kKette)
        if (!ohne(liste, id)) {
            h.fuegeEin(id, -1);
            kette += std::string(kette.empty() ? "" : " ") + id;
        }
    qivbench::Kopf120 kopf;
    h.setPlayHead(&kopf);
    h.setPlayConfigDetails(0, 2, 48000.0, 512);
    h.setNonRealtime(!live);
    h.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    double summe = 0, cpu = 0;
    const auto cpuJetzt = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    };
    for (int b = 0; b < vorlauf + bloecke; ++b) {
        midi.clear();
        if (kopf.samples == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        audio.clear();
        const bool zaehlen = b >= vorlauf;
        if (zaehlen) CALLGRIND_TOGGLE_COLLECT;
        const double t0 = cpuJetzt();
        h.processBlock(audio, midi);
        const double t1 = cpuJetzt();
        if (zaehlen) CALLGRIND_TOGGLE_COLLECT;
        if (zaehlen) cpu += t1 - t0;
        if (zaehlen)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 512; ++k) summe += std::fabs(double(audio.getReadPointer(c)[k]));
        kopf.samples += 512;
    }
    std::printf("chain: %s\n%d blocks counted after %d; mean magnitude %.9g\nCPU time / audio time %.4f\n",
                kette.empty() ? "(empty)" : kette.c_str(), bloecke, vorlauf, summe / (1024.0 * std::max(bloecke, 1)),
                cpu / (std::max(bloecke, 1) * 512.0 / 48000.0));
    h.releaseResources();
    return 0;
}

// Cost of Yendle at 120 bpm and 48 kHz.
// Loesen: one solve of a 4-bar take of 64 notes in the real embedded script,
// reported in milliseconds. Geraet: the device as the table row builds it,
// with a 4-bar take and evolve 100, playing in 64-frame blocks paced in real
// time across a loop start (where a pass is taken over and the next one
// solved ahead); "audio/real" is the audio thread's CPU time over audio
// time without the clock readings' own cost (also as "render/real"), "worker/real" the rest of the process over
// audio time.
#include "EchtzeitGeraet.h"
#include "Geraete.h"
#include "JsSeqMotor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto cpu = qivbench::cpuZeit;

// 64 notes over 4 bars: a melody in eighths, each with a lower note.
std::string take(bool alsJs)
{
    std::string n;
    int zahl = 0;
    for (int i = 0; zahl < 64; ++i) {
        const int s = i * 96, p = 67 + (i * 5) % 12, l = 90;
        auto add = [&](int pp, int ll) {
            if (zahl >= 64)
                return;
            n += std::string(zahl ? "," : "") + (alsJs ? "{s:" : "[") + std::to_string(s) + (alsJs ? ",l:" : ",")
                 + std::to_string(ll) + (alsJs ? ",p:" : ",") + std::to_string(pp) + (alsJs ? ",v:90}" : ",90]");
            ++zahl;
        };
        add(p, l);
        add(55 + (i * 7) % 10, i % 2 ? 90 : 180);
    }
    return n;
}

std::string uri(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            r += char(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

void Loesen(benchmark::State& st)
{
    qivvst::JsSeqMotor m(qivvst::Geraet::yendle);
    m.init();
    const std::string a = "(function(){var t0=Date.now();var r=YENDLE.loese({bar:768,len:3072,n:[" + take(true)
                          + "]},{root:0,mode:0,bar:768,len:3072,seed:1,spread:0.3,finesse:0.5,pocket:0.2,fills:0.3,"
                            "evolve:1,pass:1});return r.noten.length;})()";
    double ms = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(m.js(a.c_str()));
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    st.counters["loesen_ms"] = ms / double(st.iterations());
}

struct Kopf : juce::AudioPlayHead {
    int64_t samples = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm(120.0);
        p.setIsPlaying(true);
        p.setTimeInSamples(samples);
        p.setPpqPosition(double(samples) / 24000.0);
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        return p;
    }
};

void Geraet(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* def = qivvst::modulDef("yendle");
    if (def == nullptr) {
        st.SkipWithError("no table row");
        return;
    }
    auto p = def->fabrik();
    const std::string z = "{\"v\":1,\"presets\":\"\",\"blob\":\""
                          + uri("{\"v\":1,\"bar\":768,\"len\":3072,\"off\":0,\"n\":[" + take(false) + "]}") + "\"}";
    const std::string xml = "<QIVSEQ><P evolve=\"100\" play=\"1\" g_folgen=\"0\" fills=\"30\"/><Z>" + z + "</Z></QIVSEQ>";
    juce::MemoryBlock mb;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), mb);
    Kopf kopf;
    // Half a second before the loop's end: the measured time holds a loop start.
    kopf.samples = 14 * 24000;
    p->setPlayHead(&kopf);
    p->setPlayConfigDetails(0, 2, 48000, 64);
    p->prepareToPlay(48000, 64);
    p->setStateInformation(mb.getData(), int(mb.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    juce::AudioBuffer<float> audio(2, 64);
    // One buffer for the whole run, as a host keeps its own.
    juce::MidiBuffer midi;
    qivbench::Blockuhr uhr;
    std::vector<double> sekunden;
    double eigen = 0, alles = 0, dauer = 0;
    long noten = 0;
    auto spiele = [&](int bloecke, bool messen) {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < bloecke; ++b) {
            midi.clear();
            audio.clear();
            if (messen) {
                uhr.miss([&] { p->processBlock(audio, midi); });
                for (const auto m : midi)
                    noten += m.getMessage().isNoteOn();
            } else {
                p->processBlock(audio, midi);
            }
            kopf.samples += 64;
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(b + 1) * 4000 / 3));
        }
    };
    spiele(375, false);
    for (auto _ : st) {
        const double p0 = cpu(CLOCK_PROCESS_CPUTIME_ID), e0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        spiele(750, true);
        alles += cpu(CLOCK_PROCESS_CPUTIME_ID) - p0;
        eigen += cpu(CLOCK_THREAD_CPUTIME_ID) - e0;
        dauer += 1.0;
        sekunden.push_back(uhr.anteil(64.0 / 48000.0));
    }
    p->releaseResources();
    st.counters["audio/real"] = qivbench::median(sekunden);
    st.counters["render/real"] = qivbench::median(sekunden);
    st.counters["audio/real_hoechst"] = qivbench::hoechst(sekunden);
    st.counters["verdraengt/s"] = double(uhr.verdraengt()) / dauer;
    st.counters["worker/real"] = (alles - eigen) / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
}

} // namespace

BENCHMARK(Loesen)->MinTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(Geraet)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

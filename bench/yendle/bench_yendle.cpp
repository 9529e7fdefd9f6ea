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
#include <string>

namespace {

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

void Geraet(benchmark::State& st)
{
    const std::string z = "{\"v\":1,\"presets\":\"\",\"blob\":\""
                          + uri("{\"v\":1,\"bar\":768,\"len\":3072,\"off\":0,\"n\":[" + take(false) + "]}") + "\"}";
    const std::string xml = "<QIVSEQ><P evolve=\"100\" play=\"1\" g_folgen=\"0\" fills=\"30\"/><Z>" + z + "</Z></QIVSEQ>";
    // Half a second before the loop's end: the measured time holds a loop start.
    qivbench::geraetInEchtzeit(
        st, "yendle",
        [&](juce::AudioProcessor& p) {
            juce::MemoryBlock mb;
            juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), mb);
            p.setStateInformation(mb.getData(), int(mb.getSize()));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        },
        14 * 24000);
    st.counters["render/real"] = st.counters["audio/real"];
}

} // namespace

BENCHMARK(Loesen)->MinTime(0.3)->Unit(benchmark::kMillisecond);
BENCHMARK(Geraet)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

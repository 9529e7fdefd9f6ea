// Amblet engine cost without audio: engine CPU time / engine time for one
// track that answers every tick and plays a chord per beat, the same for the
// real device script playing "Init" and a heavy setting, the scale dice, and the time to
// build a facade whose script texts are loaded four times.
#include "Fixtur.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

using qivtarn::AmbletNotes;
using qivtarn::AmbletNotesNote;
using qivtarn::JsWert;

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// 60 s at 120 BPM in 512-sample steps, the notes drained as the kernel does.
void BM_EineSpurSechzigSekunden(benchmark::State& st)
{
    ambletfixtur::MitFixtur f;
    AmbletNotes n(0);
    int64_t noten = 0;
    n.aufNote = [&](const AmbletNotesNote&) { ++noten; };
    n.roh(0, "tu", {JsWert("akkord = 1")});
    n.takt(0, true, 120);
    int64_t t = 0;
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 60 * 48000 / 512; ++i) {
            t += 512;
            n.rechneBis(t);
        }
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * 60.0);
    st.counters["noten"] = double(noten);
}
BENCHMARK(BM_EineSpurSechzigSekunden)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The real script: 60 s at 120 BPM after `einrichten`, CPU time / 60 s.
template <typename F>
void echtesSkript(benchmark::State& st, F einrichten)
{
    AmbletNotes n(0);
    if (!n.bereit()) {
        st.SkipWithError("the script did not load");
        return;
    }
    int64_t noten = 0;
    n.aufNote = [&](const AmbletNotesNote&) { ++noten; };
    einrichten(n);
    n.takt(0, true, 120);
    int64_t t = 0;
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 60 * 48000 / 512; ++i) {
            t += 512;
            n.rechneBis(t);
        }
        sek += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sek / (double(st.iterations()) * 60.0);
    st.counters["noten"] = double(noten);
    if (n.jsFehler() != 0)
        st.SkipWithError(n.letzterFehler().c_str());
}

void BM_InitSechzigSekunden(benchmark::State& st)
{
    echtesSkript(st, [](AmbletNotes& n) { n.setzePreset(0, 0); });
}
BENCHMARK(BM_InitSechzigSekunden)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// 16 Poly stages with ratchet 4, fan-out 200 ms and a doubled float on 31 equal steps.
void BM_SechzehnPolyStufen(benchmark::State& st)
{
    echtesSkript(st, [](AmbletNotes& n) {
        n.setzePreset(0, 0);
        n.setzeParam(0, "g_skala", 123);
        n.setzeParam(0, "a_len", 16);
        n.setzeParam(0, "a_faech", 200);
        n.setzeParam(0, "a_schw", 8);
        n.setzeParam(0, "a_schwart", 1);
        for (int i = 1; i <= 16; ++i) {
            const std::string s = "s" + std::to_string(i) + "_";
            n.setzeParam(0, (s + "gate").c_str(), 4);
            n.setzeParam(0, (s + "ratchet").c_str(), 4);
            n.setzeParam(0, (s + "stufe").c_str(), (i * 5) % 31);
        }
    });
}
BENCHMARK(BM_SechzehnPolyStufen)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Leading with the chord link: eight stages of eighths in chance order with
// random accumulator steps, every stage announced 96 ticks ahead from the
// plan, a melody sequencer's notes arriving each beat; the logic thread's
// CPU time / 60 s.
void BM_AkkordVerbund(benchmark::State& st)
{
    AmbletNotes n(0);
    if (!n.bereit()) {
        st.SkipWithError("the script did not load");
        return;
    }
    int64_t ansagen = 0;
    n.aufBus = [&](const std::vector<JsWert>& w) { ansagen += !w.empty() && w[0].text() == "akkord"; };
    n.setzePreset(0, 0);
    n.setzeParam(0, "g_sync", 3);
    n.setzeParam(0, "a_len", 8);
    n.setzeParam(0, "a_teiler", 1);
    n.setzeParam(0, "a_ordnung", 3);
    n.setzeParam(0, "a_akkuzufall", 1);
    for (int i = 1; i <= 8; ++i) {
        const std::string s = "s" + std::to_string(i) + "_";
        n.setzeParam(0, (s + "stufe").c_str(), i % 7);
        n.setzeParam(0, (s + "akku").c_str(), 2);
        n.setzeParam(0, (s + "chance").c_str(), 80);
    }
    n.bus(0, {JsWert("akkordstand"), JsWert("500"), JsWert(3.0), JsWert(1.0), JsWert(0.0), JsWert(0.0)});
    n.takt(0, true, 120);
    int64_t t = 0;
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 60 * 48000 / 512; ++i) {
            t += 512;
            if (i % 47 == 0)
                n.bus(t, {JsWert("ton"), JsWert("500"), JsWert(3.0), JsWert(1.0), JsWert(0.0), JsWert(0.0),
                          JsWert(double(60 + i % 12)), JsWert(0.0)});
            n.rechneBis(t);
        }
        sek += cpuSekunden() - t0;
    }
    st.counters["logik/real"] = sek / (double(st.iterations()) * 60.0);
    st.counters["ansagen"] = double(ansagen);
    if (n.jsFehler() != 0)
        st.SkipWithError(n.letzterFehler().c_str());
    if (ansagen < 100)
        st.SkipWithError("the chord link announced nothing");
}
BENCHMARK(BM_AkkordVerbund)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The scale dice on "Init": engine time until the job ends (a 1 ms step runs at
// most one slice), the longest later slice's CPU time and the starting call's.
void BM_SkalenWuerfel(benchmark::State& st)
{
    AmbletNotes n(0);
    if (!n.bereit()) {
        st.SkipWithError("the script did not load");
        return;
    }
    n.setzePreset(0, 0);
    int64_t t = 0;
    double laengste = 0, dauer = 0, start = 0;
    for (auto _ : st) {
        const int64_t anfang = t;
        double c0 = cpuSekunden();
        n.roh(t, "skwuerfel", {});
        start = std::max(start, cpuSekunden() - c0);
        while (n.auswerten("wuerfelJob === null") != "true" && t - anfang < 48000 * 5) {
            t += 48;
            c0 = cpuSekunden();
            n.rechneBis(t);
            laengste = std::max(laengste, cpuSekunden() - c0);
        }
        dauer = std::max(dauer, double(t - anfang) / 48.0);
        t += 48000;
        n.rechneBis(t);
    }
    st.counters["engine_ms"] = dauer;
    st.counters["slice_ms_max"] = laengste * 1000.0;
    st.counters["start_ms_max"] = start * 1000.0;
    if (n.jsFehler() != 0)
        st.SkipWithError(n.letzterFehler().c_str());
}
BENCHMARK(BM_SkalenWuerfel)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A device script of about 300 KB: the stand-in with a large table before it.
std::string grossesSkript()
{
    std::string s = "var __tabelle = [";
    for (int i = 0; s.size() < 300000; ++i)
        s += std::to_string(i * 7919 % 100003) + ",";
    s += "0];\n";
    return s + ambletfixtur::kSkript;
}

// Slot 2: the catalogue context, two placeholders and the track.
void BM_AufbauVierLadungen(benchmark::State& st)
{
    const std::string skript = grossesSkript();
    ambletfixtur::MitFixtur f(skript.c_str());
    double sek = 0;
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        AmbletNotes n(2);
        benchmark::DoNotOptimize(n.bereit());
        sek += cpuSekunden() - t0;
        if (!n.bereit())
            st.SkipWithError("the script did not load");
    }
    st.counters["sekunden"] = sek / double(st.iterations());
}
BENCHMARK(BM_AufbauVierLadungen)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Mumbel in the sequencer insert with four tracks looping at 120 bpm, 48 kHz,
// 64-frame blocks paced in real time as a host calls them. render/real is the
// audio thread's time in verarbeite over the audio time; worker/real is the
// CPU the rest of the process (the insert's worker running the script) used
// over the audio time.
#include "MumbelMotor.h"
#include "SeqEinschub.h"
#include "SeqProfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace qivvst;

namespace {

double wand()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu(clockid_t uhr)
{
    timespec t{};
    clock_gettime(uhr, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const char* const kB64 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_.";

std::string b64(int v, int n)
{
    std::string s(n, '0');
    for (int i = n - 1; i >= 0; --i, v >>= 6)
        s[i] = kB64[v & 63];
    return s;
}

// Two bars of sixteenths over a rising and falling line, legato every fourth.
std::string spur(int tief)
{
    std::string s = "M1" + b64(1536 / 48, 2) + b64(64, 2);
    for (int i = 0; i < 32; ++i) {
        const int x = (tief + (i < 16 ? i : 32 - i) % 9 + 16) * 16;
        s += b64(i * 48, 3) + b64(x, 2) + b64(40, 1) + b64(i % 4 == 3 ? 3 : 1, 1);
        s += b64(i * 48 + 40, 3) + b64(x, 2) + b64(0, 1) + b64(0, 1);
    }
    return s;
}

void lauf(benchmark::State& st, bool mitSpuren)
{
    const SeqProfil* profil = seqProfilMumbel();
    std::vector<float> werte;
    for (const auto& q : profil->params)
        werte.push_back(float(q.vorgabe));
    SeqEinschub::Anbindung a;
    a.paramWert = [&werte](int i) { return i >= 0 && i < int(werte.size()) ? werte[i] : 0.0f; };
    a.kanalWahl = [] { return 0; };
    SeqEinschub e(std::move(a), profil);
    e.bereit(48000);
    e.starte();
    e.warteBereit(5000);
    if (mitSpuren)
        e.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"" + spur(0) + "," + spur(3) + "," + spur(7) + ","
                   + spur(-4) + "\"}");
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    SeqTransport t;
    t.laeuft = true;
    t.bpm = 120;
    double ppq = 0, audio = 0, worker = 0;
    long bloecke = 0, noten = 0;
    const int n = 750; // one second per run
    // Two seconds first, unmeasured: a new script engine compiles its hot
    // functions once (about 15 ms of compiler threads), which a plug-in pays
    // at load and not while it plays.
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < 2 * n; ++b) {
            midi.clear();
            t.ppq = ppq;
            e.verarbeite(t, false, 64, midi);
            ppq += 64 * 2.0 / 48000.0;
            std::this_thread::sleep_until(start + std::chrono::microseconds((b + 1) * 1333));
        }
    }
    for (auto _ : st) {
        const double p0 = cpu(CLOCK_PROCESS_CPUTIME_ID), a0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < n; ++b) {
            midi.clear();
            t.ppq = ppq;
            const double w0 = wand();
            e.verarbeite(t, false, 64, midi);
            audio += wand() - w0;
            ppq += 64 * 2.0 / 48000.0;
            for (const auto m : midi)
                noten += m.getMessage().isNoteOn();
            std::this_thread::sleep_until(start + std::chrono::microseconds((b + 1) * 1333));
        }
        worker += (cpu(CLOCK_PROCESS_CPUTIME_ID) - p0) - (cpu(CLOCK_THREAD_CPUTIME_ID) - a0);
        bloecke += n;
    }
    const double dauer = double(bloecke) * 64 / 48000.0;
    st.counters["render/real"] = audio / dauer;
    st.counters["worker/real"] = worker / dauer;
    st.counters["noten/s"] = double(noten) / dauer;
    e.beenden(1500);
}

// The engine alone, driven as the worker drives it (a position call per tick
// after running its clock there), four seconds of four tracks: the script's
// share of the worker's CPU.
void Motor(benchmark::State& st)
{
    MumbelMotor m;
    m.init();
    m.setzeZustand("{\"v\":1,\"presets\":\"\",\"tracks\":\"" + spur(0) + "," + spur(3) + "," + spur(7) + ","
                   + spur(-4) + "\"}");
    m.rufe("__run", {"1"});
    int64_t tick = 0;
    double summe = 0;
    long noten = 0, laeufe = 0;
    for (auto _ : st) {
        const double c0 = cpu(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < 4 * 384; ++i, ++tick) {
            m.rechneBis(28800 + tick * 125);
            m.rufe("__pos", {std::to_string(tick)});
        }
        for (const auto& x : m.holeMidi())
            noten += (x.status & 0xF0) == 0x90;
        summe += cpu(CLOCK_THREAD_CPUTIME_ID) - c0;
        ++laeufe;
    }
    st.counters["motor/real"] = summe / (double(laeufe) * 4.0);
    st.counters["noten/s"] = double(noten) / (double(laeufe) * 4.0);
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Four tracks playing, and none: the worker's own wake-ups without any note.
void Vier(benchmark::State& st) { lauf(st, true); }
void Leer(benchmark::State& st) { lauf(st, false); }

BENCHMARK(Vier)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(Motor)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(Leer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();

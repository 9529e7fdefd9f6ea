// Worker-side cost of a script sequencer device: the script engine driven
// the way the worker drives it (192 position calls per quarter note at
// 120 bpm, the clock advanced to every tick, a repeating task and a note
// every eighth), as thread CPU time over audio time; and the cost of one bus
// check while the followed channel stays unchanged.
#include "Bus.h"
#include "FakeMotor.h"
#include "JsSeqMotor.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

const char* kSkript = R"JS(
var PARAMS = [{id: 'a', name: 'A', min: 0, max: 1, init: 0}];
var schritt = 0, offen = -1, leiter = [0, 2, 4, 5, 7, 9, 11];
function bang() {}
function pos(tick) {
  if (tick % 96 !== 0) return;
  if (offen >= 0) { outlet(0, 128); outlet(0, offen); outlet(0, 0); }
  offen = 48 + leiter[Math.floor(Math.random() * 7)] + 12 * (schritt % 3);
  outlet(0, 144); outlet(0, offen); outlet(0, 80 + (schritt++ % 40));
}
var t = new Task(function () { outlet(1, 'phase', schritt, offen); }); t.interval = 125; t.repeat();
)JS";

double cpuSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void Viertel(benchmark::State& st)
{
    qivvst::GeraetSkript s{kSkript, std::strlen(kSkript), "bench.js"};
    qivvst::JsSeqMotor m(qivvst::Geraet::vrell, s);
    m.init();
    int64_t tick = 0;
    double sekunden = 0;
    long noten = 0;
    std::vector<std::string> args(1);
    for (auto _ : st) {
        const double t0 = cpuSekunden();
        for (int i = 0; i < 192; ++i, ++tick) {
            m.rechneBis(28800 + tick * 125); // 24000 samples per quarter note
            args[0] = std::to_string(tick);
            m.rufe("__pos", args);
        }
        noten += long(m.holeMidi().size());
        sekunden += cpuSekunden() - t0;
    }
    st.counters["render/real"] = sekunden / (double(st.iterations()) * 0.5);
    st.counters["midi/viertel"] = double(noten) / double(st.iterations());
}

// Following a live channel whose content does not change.
void BusPruefung(benchmark::State& st)
{
    const std::string name = "/qivbench_jsseq_" + std::to_string(::getpid());
    ::setenv("QIVVST_BUS_NAME", name.c_str(), 1);
    qivvst::BusRaum* raum = qivvst::busAbbilden(name.c_str());
    qivvst::BusKanal k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    k.herzschlag = qivvst::busJetztMs();
    k.basis.stufen = 7;
    k.basis.periode = 1200;
    for (int i = 0; i < 7; ++i)
        k.basis.cents[i] = float(i * 200 - (i > 2 ? 100 : 0));
    qivvst::busSchreiben(raum->kanal[0], k);
    {
        // A following device: every check also compares the section's key.
        auto p = std::make_shared<Protokoll>();
        SeqProfil profil;
        profil.id = "fake";
        profil.params = {{"g_folgen", "Follow", "MAIN", 0, 1, 1, true}};
        profil.fabrik = [p] { return std::make_unique<FakeMotor>(p); };
        SeqEinschub::Anbindung an;
        an.paramWert = [](int) { return 1.0f; };
        an.kanalWahl = [] { return 0; };
        struct Halter {
            std::unique_ptr<SeqEinschub> e;
            ~Halter() { e->beenden(1500); }
        } a{std::make_unique<SeqEinschub>(std::move(an), &profil)};
        a.e->bereit(48000);
        a.e->starte();
        a.e->warteBereit(3000);
        double ns = 0;
        long n = 0;
        for (auto _ : st) {
            // Fresh heartbeat outside the timing, as a live Maestrel writes it.
            k.herzschlag = qivvst::busJetztMs();
            qivvst::busSchreiben(raum->kanal[0], k);
            a.e->messeBusPruefung(1, 1000); // takes the new copy
            ns += a.e->messeBusPruefung(1000, 5000);
            ++n;
        }
        st.counters["ns/pruefung"] = ns / double(n);
    }
    qivvst::busFreigeben(raum);
    ::shm_unlink(name.c_str());
}

double kleinster(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(Viertel)->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(3)->ComputeStatistics("min", kleinster);
BENCHMARK(BusPruefung)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(3)->ComputeStatistics("min", kleinster);

} // namespace

BENCHMARK_MAIN();

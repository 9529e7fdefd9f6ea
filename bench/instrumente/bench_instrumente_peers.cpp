// Every instrument of the device table in tarn512 at its defaults beside the
// synthesisers users would pick instead (synthv1, amsynth, ZynAddSubFX), on
// five-note chords held 1.5 s and released 0.5 s, at 48 kHz in 512-frame
// blocks on one pinned core. Each round plays the instrument and then every
// peer; a ratio is taken within its round and the median printed, so that a
// drifting machine hits all alike. Beside the CPU time it counts retired user
// instructions (where the kernel lets us), which a loaded machine does not
// blur. Idle: a fresh instance on silence, past its first second.
//
// QIV_PEER_SEKUNDEN (default 4) sets the seconds of pattern per round,
// QIV_PEER_RUNDEN (default 3) the rounds, QIV_PEER_GERAETE=a,b a subset.
#include "KettenBench.h"

#include "Geraete.h"

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Retired user-space instructions of this thread; -1 where not permitted.
class Befehlszaehler {
public:
    Befehlszaehler()
    {
        perf_event_attr a {};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof a;
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        fd = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~Befehlszaehler()
    {
        if (fd >= 0) close(fd);
    }
    Befehlszaehler(const Befehlszaehler&) = delete;
    Befehlszaehler& operator=(const Befehlszaehler&) = delete;
    double lies() const
    {
        long long v = 0;
        if (fd < 0 || read(fd, &v, sizeof v) != sizeof v) return -1;
        return double(v);
    }

private:
    int fd = -1;
};

struct Figur {
    double zeit = 0;   // CPU time / audio time
    double befehle = -1; // instructions per second of audio
    float spitze = 0;    // output peak: an instrument that drones by default is not silent when idle
};

Figur miss(const qivpeer::Lauf& lauf, const qivpeer::Muster& m, int block, const Befehlszaehler& z)
{
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    std::vector<qivpeer::MidiEreignis> ev;
    ev.reserve(m.ereignisse.size());
    size_t naechstes = 0;
    double t = 0, b = 0;
    float spitze = 0;
    bool zaehlt = true;
    for (int64_t f = 0; f < m.frames; f += block) {
        const int n = int(std::min<int64_t>(block, m.frames - f));
        ev.clear();
        while (naechstes < m.ereignisse.size() && m.ereignisse[naechstes].frame < f + n) {
            qivpeer::MidiEreignis e = m.ereignisse[naechstes++];
            e.frame = std::max<int64_t>(0, e.frame - f);
            ev.push_back(e);
        }
        const double b0 = z.lies(), t0 = kettenbench::cpuSekunden();
        lauf(m, f, n, ev.data(), int(ev.size()), l.data(), r.data());
        t += kettenbench::cpuSekunden() - t0;
        const double b1 = z.lies();
        if (b0 < 0 || b1 < 0) zaehlt = false;
        b += b1 - b0;
        for (int k = 0; k < n; ++k) spitze = std::max({ spitze, std::fabs(l[size_t(k)]), std::fabs(r[size_t(k)]) });
    }
    const double audio = double(m.frames) / m.rate;
    return { t / audio, zaehlt ? b / audio : -1, spitze };
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

int runden()
{
    const char* s = std::getenv("QIV_PEER_RUNDEN");
    const int v = s ? std::atoi(s) : 0;
    return v > 0 ? v : 3;
}

std::vector<const qivvst::ModulDef*> instrumente()
{
    std::vector<std::string> wahl;
    if (const char* s = std::getenv("QIV_PEER_GERAETE")) {
        std::stringstream ss(s);
        for (std::string w; std::getline(ss, w, ',');)
            if (!w.empty()) wahl.push_back(w);
    }
    std::vector<const qivvst::ModulDef*> v;
    for (const auto& d : qivvst::modulListe())
        if (d.art == qivvst::ModulArt::instrument
            && (wahl.empty() || std::find(wahl.begin(), wahl.end(), d.id) != wahl.end()))
            v.push_back(&d);
    return v;
}

void InstrumenteGegenPeers(benchmark::State& st)
{
    juce::ScopedJuceInitialiser_GUI juce;
    static nmbench::Peers peers = nmbench::ladePeers(48000, 512);
    qivpeer::pinne(sched_getcpu());
    const Befehlszaehler zaehler;
    const int block = 512, nRunden = runden();
    const double sek = nmbench::musterSekunden();
    const qivpeer::Muster akkord = qivpeer::akkordMuster(48000, sek);
    const qivpeer::Muster stille = qivpeer::stilleMuster(48000, std::min(sek, 2.0));
    std::vector<qivpeer::Lauf> peerLauf;
    for (auto& p : peers.liste) peerLauf.push_back(qivpeer::laufVon(*p));
    const size_t nP = peerLauf.size();
    size_t s1 = nP; // synthv1's place
    for (size_t i = 0; i < nP; ++i)
        if (peers.kurz[i] == "synthv1") s1 = i;

    // peers' figures over every round of every instrument: ratios to synthv1
    std::vector<std::vector<double>> peerX(nP), peerXb(nP);
    std::vector<double> synthZeit;
    struct Zeile {
        std::string name;
        double x = 0, xb = -1, zeit = 0, still = 0, stillB = -1;
        float stillSpitze = 0;
    };
    std::vector<Zeile> zeilen;
    for (auto _ : st) {
        for (const qivvst::ModulDef* d : instrumente()) {
            Zeile z;
            z.name = d->name;
            std::vector<double> x, xb, zeit, still, stillB;
            {
                kettenbench::PeerKette k(d->id.c_str());
                const qivpeer::Lauf unser = k.lauf();
                miss(unser, qivpeer::stilleMuster(48000, 0.5), block, zaehler); // first blocks' setup
                for (int r = 0; r < nRunden; ++r) {
                    const Figur u = miss(unser, akkord, block, zaehler);
                    std::vector<Figur> p;
                    for (const auto& l : peerLauf) p.push_back(miss(l, akkord, block, zaehler));
                    zeit.push_back(u.zeit);
                    if (s1 < nP) {
                        const Figur& s = p[s1];
                        synthZeit.push_back(s.zeit);
                        if (s.zeit > 0) x.push_back(u.zeit / s.zeit);
                        if (s.befehle > 0 && u.befehle >= 0) xb.push_back(u.befehle / s.befehle);
                        for (size_t i = 0; i < nP; ++i) {
                            if (s.zeit > 0) peerX[i].push_back(p[i].zeit / s.zeit);
                            if (s.befehle > 0 && p[i].befehle >= 0) peerXb[i].push_back(p[i].befehle / s.befehle);
                        }
                    }
                }
            }
            {
                kettenbench::PeerKette k(d->id.c_str());
                const qivpeer::Lauf unser = k.lauf();
                miss(unser, qivpeer::stilleMuster(48000, 1.0), block, zaehler);
                for (int r = 0; r < nRunden; ++r) {
                    const Figur u = miss(unser, stille, block, zaehler);
                    still.push_back(u.zeit);
                    if (u.befehle >= 0) stillB.push_back(u.befehle);
                    z.stillSpitze = std::max(z.stillSpitze, u.spitze);
                }
            }
            z.x = median(x);
            z.xb = xb.empty() ? -1 : median(xb);
            z.zeit = median(zeit);
            z.still = *std::min_element(still.begin(), still.end());
            z.stillB = stillB.empty() ? -1 : median(stillB);
            st.counters["x_synthv1_" + d->id] = z.x;
            st.counters["still_" + d->id] = z.still;
            zeilen.push_back(z);
        }
    }
    const double s1Zeit = median(synthZeit);
    std::printf("\nchords 60 64 67 71 74 vel 100, 1.5 s held / 0.5 s released, 48 kHz / 512, %.1f s x %d rounds, "
                "pinned; synthv1 %.4f render/real (median)\n",
                sek, nRunden, s1Zeit);
    std::printf("%-12s %12s %12s %10s %12s %16s %12s\n", "device", "x synthv1", "x synthv1", "render", "idle",
                "idle", "idle peak");
    std::printf("%-12s %12s %12s %10s %12s %16s %12s\n", "", "(cpu time)", "(instr.)", "/real", "/real", "instr./s",
                "dBFS");
    // "-" where the kernel offers no instruction counter (virtual machines)
    auto zahl = [](double v, const char* form) {
        char t[32];
        if (v < 0) std::snprintf(t, sizeof t, "-");
        else std::snprintf(t, sizeof t, form, v);
        return std::string(t);
    };
    for (size_t i = 0; i < nP; ++i)
        std::printf("%-12s %12.2f %12s %10s %12s %16s %12s\n", peers.kurz[i].c_str(), median(peerX[i]),
                    zahl(peerXb[i].empty() ? -1.0 : median(peerXb[i]), "%.2f").c_str(), "", "", "", "");
    // Silent idle reads "silent"; a level says the instrument plays with no notes (a drone).
    auto pegel = [](float v) {
        char t[32];
        if (!(v > 1e-6f)) std::snprintf(t, sizeof t, "silent");
        else std::snprintf(t, sizeof t, "%.1f", 20.0 * std::log10(double(v)));
        return std::string(t);
    };
    for (const Zeile& z : zeilen)
        std::printf("%-12s %12.2f %12s %10.4f %12.4f %16s %12s\n", z.name.c_str(), z.x, zahl(z.xb, "%.2f").c_str(),
                    z.zeit, z.still, zahl(z.stillB, "%.3g").c_str(), pegel(z.stillSpitze).c_str());
    std::fflush(stdout);
}

} // namespace

BENCHMARK(InstrumenteGegenPeers)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

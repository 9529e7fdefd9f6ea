// Patterns and timing shared by every peer benchmark.
#include "Lv2Peer.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qivpeer {
namespace {

// Seconds as a double, for differences only. The clock id decides what is counted: miss() passes
// the CPU clocks of the calling thread and of the whole process.
double uhr(clockid_t c)
{
    timespec t {};
    clock_gettime(c, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace

// Plays only whole periods of hold and release. With rate 48000, 4 s, hold 1 s and release 0.5 s,
// a period is 72000 frames; chords start at 0 and 72000, and the rest of the 192000 frames stays
// silent. Events come out in ascending frame order, which miss() relies on.
Muster akkordMuster(double rate, double sekunden, std::vector<int> noten, int staerke, double halten,
                    double loslassen)
{
    Muster m;
    m.rate = rate;
    m.frames = int64_t(std::llround(sekunden * rate));
    const int64_t an = int64_t(std::llround(halten * rate)), periode = an + int64_t(std::llround(loslassen * rate));
    for (int64_t t = 0; t + periode <= m.frames; t += periode) {
        for (int n : noten) m.ereignisse.push_back({ t, { 0x90, uint8_t(n), uint8_t(staerke) }, 3 });
        for (int n : noten) m.ereignisse.push_back({ t + an, { 0x80, uint8_t(n), 0 }, 3 });
    }
    return m;
}

Muster stilleMuster(double rate, double sekunden)
{
    Muster m;
    m.rate = rate;
    m.frames = int64_t(std::llround(sekunden * rate));
    return m;
}

Muster rauschMuster(double rate, double sekunden, uint32_t seed)
{
    Muster m = stilleMuster(rate, sekunden);
    // A seed of 0 is run as 1, so both give the same noise. The state carries on from the first
    // channel to the second, which makes the two differ.
    uint32_t z = seed ? seed : 1;
    for (auto& kanal : m.ein) {
        kanal.resize(size_t(m.frames));
        // Paul Kellet's pink filter over a linear congruential white source.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (auto& s : kanal) {
            z = z * 1664525u + 1013904223u;
            const double w = double(int32_t(z)) / 2147483648.0;
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            s = float(0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362));
            // Set after the sum on purpose: this term enters the next sample, one step late.
            b6 = w * 0.115926;
        }
    }
    return m;
}

// The returned function keeps a reference to the peer, so the peer must outlive it. The zero
// buffer is shared by copies of the function and grows to the largest block seen. An empty left
// channel reads zeros, an empty right one repeats the left.
Lauf laufVon(Peer& p)
{
    auto null = std::make_shared<std::vector<float>>();
    return [&p, null](const Muster& m, int64_t frame0, int n, const MidiEreignis* ev, int nEv, float* l, float* r) {
        if (null->size() < size_t(n)) null->assign(size_t(n), 0.f);
        const float* el = m.ein[0].empty() ? null->data() : m.ein[0].data() + frame0;
        const float* er = m.ein[1].empty() ? el : m.ein[1].data() + frame0;
        p.rechne(el, er, l, r, n, ev, nEv);
    };
}

Messung miss(const Lauf& lauf, const Muster& m, int block)
{
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    std::vector<MidiEreignis> ev;
    // Reserved for the worst case, so the block loop doesn't allocate for events.
    ev.reserve(m.ereignisse.size());
    size_t naechstes = 0;
    double tZeit = 0, tProzess = 0;
    for (int64_t f = 0; f < m.frames; f += block) {
        const int n = int(std::min<int64_t>(block, m.frames - f));
        ev.clear();
        while (naechstes < m.ereignisse.size() && m.ereignisse[naechstes].frame < f + n) {
            MidiEreignis e = m.ereignisse[naechstes++];
            // Event frames become offsets within the block: frame 700 in the block starting at 512
            // is passed as 188.
            e.frame = std::max<int64_t>(0, e.frame - f);
            ev.push_back(e);
        }
        const double t0 = uhr(CLOCK_THREAD_CPUTIME_ID), p0 = uhr(CLOCK_PROCESS_CPUTIME_ID);
        lauf(m, f, n, ev.data(), int(ev.size()), l.data(), r.data());
        tZeit += uhr(CLOCK_THREAD_CPUTIME_ID) - t0;
        tProzess += uhr(CLOCK_PROCESS_CPUTIME_ID) - p0;
    }
    // CPU seconds per second of audio, thread first, then process: 0.05 means a twentieth of one
    // core.
    const double audio = double(m.frames) / m.rate;
    return { tZeit / audio, tProzess / audio };
}

// Runs every candidate once per round, so slow changes in machine speed hit them alike. The result
// is indexed by round, then by candidate.
std::vector<std::vector<Messung>> abwechselnd(const std::vector<Lauf>& kandidaten, const Muster& m, int block,
                                              int runden)
{
    std::vector<std::vector<Messung>> f(static_cast<size_t>(runden));
    for (auto& runde : f)
        for (const auto& k : kandidaten) runde.push_back(miss(k, m, block));
    return f;
}

// Median of the ratios taken within each round, so one disturbed round hardly moves it: 0.8, 1.0,
// 1.1 and 3.0 give 1.05. Rounds where b measured zero are left out; 0 means none remained.
double rundenVerhaeltnis(const std::vector<std::vector<Messung>>& figuren, int a, int b)
{
    std::vector<double> v;
    for (const auto& r : figuren)
        if (r[size_t(b)].renderReal > 0) v.push_back(r[size_t(a)].renderReal / r[size_t(b)].renderReal);
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

double bester(const std::vector<std::vector<Messung>>& figuren, int k)
{
    // Stays at 1e30 when there are no rounds.
    double b = 1e30;
    for (const auto& r : figuren) b = std::min(b, r[size_t(k)].renderReal);
    return b;
}

bool pinne(int kern)
{
    cpu_set_t s;
    CPU_ZERO(&s);
    CPU_SET(kern, &s);
    return pthread_setaffinity_np(pthread_self(), sizeof s, &s) == 0;
}

} // namespace qivpeer

// The side-by-side effect bench: one device and Debian-packaged LV2 peers
// render the same 10 s of 48 kHz stereo pink noise at -18 dBFS RMS in
// 512-frame blocks, in alternating rounds; the best render time / audio time
// of each is printed on one line. A peer that is not installed is reported as
// skipped. Without the peer runner (no lilv) only our own figure is printed.
#pragma once

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef QIV_MIT_LV2PEER
#include "Lv2Peer.h"
#endif

namespace qivbench {

// Processes n frames in place (left, right).
using EffektLauf = std::function<void(float* l, float* r, int n)>;

struct PeerAngabe {
    const char* name;
    const char* uri;
};

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kSekunden = 10.0;

inline double threadSekunden()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Paul Kellet's pink filter over a fixed white source, scaled to -18 dBFS RMS.
inline std::vector<float> rosaRauschen(int64_t frames, uint32_t saat)
{
    std::vector<float> x(static_cast<size_t>(frames));
    uint32_t z = saat;
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, summe = 0;
    for (auto& s : x) {
        z = z * 1664525u + 1013904223u;
        const double w = double(int32_t(z)) / 2147483648.0;
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        s = float(v);
        summe += v * v;
    }
    const double skala = std::pow(10.0, -18.0 / 20.0) / std::sqrt(summe / double(x.size()));
    for (auto& s : x) s = float(s * skala);
    return x;
}

// Best render/real of `lauf` over `runden` passes of the signal (no peers).
inline double allein(const EffektLauf& lauf, int runden)
{
    const int64_t frames = int64_t(kSekunden * kRate);
    const auto el = rosaRauschen(frames, 1), er = rosaRauschen(frames, 2);
    std::vector<float> l(kBlock), r(kBlock);
    double best = 1e30;
    for (int k = 0; k < runden; ++k) {
        double t = 0;
        for (int64_t f = 0; f < frames; f += kBlock) {
            const int n = int(std::min<int64_t>(kBlock, frames - f));
            std::copy(el.begin() + f, el.begin() + f + n, l.begin());
            std::copy(er.begin() + f, er.begin() + f + n, r.begin());
            const double t0 = threadSekunden();
            lauf(l.data(), r.data(), n);
            t += threadSekunden() - t0;
        }
        best = std::min(best, t / kSekunden);
    }
    return best;
}

// Prints "<titel>: ours x | peer y | ..." for one device and its peers.
inline void nebeneinander(const char* titel, const char* unserName, const EffektLauf& unser,
                          const std::vector<PeerAngabe>& peers, int runden = 3)
{
#ifdef QIV_MIT_LV2PEER
    qivpeer::Muster m = qivpeer::stilleMuster(kRate, kSekunden);
    m.ein[0] = rosaRauschen(m.frames, 1);
    m.ein[1] = rosaRauschen(m.frames, 2);
    std::vector<qivpeer::Lauf> laeufe;
    std::vector<std::string> namen;
    std::vector<std::unique_ptr<qivpeer::Peer>> gehalten;
    laeufe.push_back([&unser](const qivpeer::Muster& mm, int64_t f, int n, const qivpeer::MidiEreignis*, int,
                              float* l, float* r) {
        std::copy(mm.ein[0].begin() + f, mm.ein[0].begin() + f + n, l);
        std::copy(mm.ein[1].begin() + f, mm.ein[1].begin() + f + n, r);
        unser(l, r, n);
    });
    namen.push_back(unserName);
    std::string uebersprungen;
    for (const auto& p : peers) {
        std::string fehler;
        auto peer = qivpeer::macheLv2Peer(p.uri, kRate, kBlock, fehler);
        if (!peer) {
            uebersprungen += std::string(" | ") + p.name + " skipped (" + fehler + ")";
            continue;
        }
        laeufe.push_back(qivpeer::laufVon(*peer));
        namen.push_back(p.name);
        gehalten.push_back(std::move(peer));
    }
    const auto fig = qivpeer::abwechselnd(laeufe, m, kBlock, runden);
    std::printf("%s, 10 s pink noise -18 dBFS, 48 kHz, 512-frame blocks, render/real best of %d:", titel, runden);
    for (size_t k = 0; k < laeufe.size(); ++k)
        std::printf("%s %s %.4f", k ? " |" : "", namen[k].c_str(), qivpeer::bester(fig, int(k)));
    std::printf("%s\n", uebersprungen.c_str());
#else
    std::printf("%s, 10 s pink noise -18 dBFS, 48 kHz, 512-frame blocks, render/real best of %d: %s %.4f "
                "| peers skipped (built without the LV2 peer runner)\n",
                titel, runden, unserName, allein(unser, runden));
    (void)peers;
#endif
    std::fflush(stdout);
}

} // namespace qivbench

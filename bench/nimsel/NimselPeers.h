// Nimsel beside the synthesisers users would pick instead, in one run:
// synthv1 and ZynAddSubFX (LV2), amsynth (DSSI). Shared by the engine and the
// chain benchmark; a peer that is not installed is skipped with a line saying so.
#pragma once

#include "Lv2Peer.h"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace nmbench {

struct Peers {
    std::vector<std::unique_ptr<qivpeer::Peer>> liste;
    std::vector<std::string> kurz; // counter names
};

inline Peers ladePeers(double rate, int block)
{
    struct Wahl {
        const char* kurz;
        const char* uri;
        const char* dssi;
    };
    const Wahl wahl[] = {{"synthv1", "http://synthv1.sourceforge.net/lv2", nullptr},
                         {"amsynth", nullptr, "/usr/lib/dssi/amsynth_dssi.so"},
                         {"zyn", "http://zynaddsubfx.sourceforge.net", nullptr}};
    Peers p;
    for (const Wahl& w : wahl) {
        std::string fehler;
        auto peer = w.uri ? qivpeer::macheLv2Peer(w.uri, rate, block, fehler)
                          : qivpeer::macheDssiPeer(w.dssi, "", rate, block, fehler);
        if (!peer) {
            std::printf("peer %s: skipped (%s)\n", w.kurz, fehler.c_str());
            continue;
        }
        p.liste.push_back(std::move(peer));
        p.kurz.push_back(w.kurz);
    }
    std::fflush(stdout);
    return p;
}

// Seconds of pattern per candidate and round: brief in CI, QIV_PEER_SEKUNDEN=20
// for the full comparison.
inline double musterSekunden()
{
    const char* s = std::getenv("QIV_PEER_SEKUNDEN");
    const double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 4.0;
}

// Runs candidate 0 (ours) and every peer on the chord pattern, the same
// pattern with one note, and silence, alternating round by round; reports
// each one's best figure and the same-round ratios ours / peer. Silence is
// ours on `unserStill`: an instance that never played, past its first second.
inline void vergleiche(benchmark::State& st, const qivpeer::Lauf& unser, const qivpeer::Lauf& unserStill,
                       Peers& peers, double rate, int block, int runden)
{
    qivpeer::pinne(sched_getcpu()); // no migration between rounds
    const double sek = musterSekunden();
    const qivpeer::Muster akkord = qivpeer::akkordMuster(rate, sek);
    const qivpeer::Muster eine = qivpeer::akkordMuster(rate, sek, {67});
    const qivpeer::Muster stille = qivpeer::stilleMuster(rate, sek);
    std::vector<qivpeer::Lauf> k{unser};
    for (auto& p : peers.liste) k.push_back(qivpeer::laufVon(*p));
    std::vector<qivpeer::Lauf> kStill = k;
    kStill[0] = unserStill;
    qivpeer::miss(unserStill, qivpeer::stilleMuster(rate, 1.0), block);
    std::vector<std::vector<qivpeer::Messung>> fA, fE, fS;
    for (auto _ : st)
        for (int r = 0; r < runden; ++r) {
            fA.push_back(qivpeer::abwechselnd(k, akkord, block, 1)[0]);
            fE.push_back(qivpeer::abwechselnd(k, eine, block, 1)[0]);
            fS.push_back(qivpeer::abwechselnd(kStill, stille, block, 1)[0]);
        }
    // cost of each voice beyond the first: (five notes - one note) / 4, per round
    std::vector<std::vector<qivpeer::Messung>> fV = fA;
    for (size_t r = 0; r < fV.size(); ++r)
        for (size_t i = 0; i < k.size(); ++i)
            fV[r][i].renderReal = (fA[r][i].renderReal - fE[r][i].renderReal) / 4.0;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto medianVon = [&](const std::vector<std::vector<qivpeer::Messung>>& f, size_t i) {
        std::vector<double> v;
        for (const auto& r : f) v.push_back(r[i].renderReal);
        return median(v);
    };
    st.counters["render/real"] = qivpeer::bester(fA, 0);
    st.counters["still/real"] = qivpeer::bester(fS, 0);
    st.counters["stimme/real"] = medianVon(fV, 0);
    for (size_t i = 0; i < peers.kurz.size(); ++i) {
        const std::string& n = peers.kurz[i];
        st.counters[n] = qivpeer::bester(fA, int(i + 1));
        st.counters["x_" + n] = qivpeer::rundenVerhaeltnis(fA, 0, int(i + 1));
        st.counters[n + "_still"] = qivpeer::bester(fS, int(i + 1));
        st.counters[n + "_stimme"] = medianVon(fV, i + 1);
        std::vector<double> q;
        for (const auto& r : fV)
            if (r[i + 1].renderReal > 0) q.push_back(r[0].renderReal / r[i + 1].renderReal);
        st.counters["xstimme_" + n] = median(q);
    }
}

} // namespace nmbench

// Every pattern preset plays its own figure: the note logs of four bars at
// 120 BPM, rendered offline through the device kernel, all differ.
#include "dev_drubb.h"
#include "dev_drubb_intern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using qivvst::K_drubb;

TEST(DrubbPresetFiguren, EveryPresetPlaysItsOwnFigure)
{
    constexpr int m = 4800;
    auto kern = qivvst::macheKern_drubb();
    auto* k = static_cast<K_drubb*>(kern.get());
    k->vorbereiten(m);
    k->setzeOffline(true);
    k->extra("log", "1");
    std::vector<float> L(m), R(m);
    double pos = 0;
    auto block = [&](bool spielt) {
        k->setzeTransport4(spielt, 120, pos, 4);
        k->rechne(L.data(), R.data(), m);
        if (spielt) pos += double(m) / 48000.0 * 2.0;
    };
    std::vector<std::string> logs;
    for (int p = 0; p < 135; ++p) {
        k->extra("pwahl", std::to_string(p));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        block(false);
        block(false);
        pos = 0;
        k->hole(1);
        for (int i = 0; i < 80; ++i) block(true); // four bars
        // Records {time, on, pitch, velocity, channel, bend}; the first three
        // and the velocity make the figure.
        const std::string s = k->hole(1);
        std::string t;
        double t0 = -1;
        for (size_t q = s.find("[", 1); q != std::string::npos; q = s.find("[", q + 1)) {
            double z, an, h, v, c, b;
            if (std::sscanf(s.c_str() + q, "[%lf,%lf,%lf,%lf,%lf,%lf]", &z, &an, &h, &v, &c, &b) != 6) continue;
            if (t0 < 0) t0 = z;
            t += std::to_string(long(z - t0)) + ":" + std::to_string(int(an)) + ":" + std::to_string(int(h)) + ":" +
                 std::to_string(int(v)) + " ";
        }
        EXPECT_FALSE(t.empty()) << p;
        for (size_t q = 0; q < logs.size(); ++q) EXPECT_NE(logs[q], t) << p << " plays as " << q;
        logs.push_back(t);
    }
}

} // namespace

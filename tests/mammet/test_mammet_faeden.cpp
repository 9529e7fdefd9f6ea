// The Mammet engine's threads together: a loader storing sources, an audio
// thread moving parameters, notes and the tempo while it renders blocks, a
// display reader, and the worker between them. Run under ThreadSanitizer.
#include "MammetMotorHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace mammettest;
using qivtarn::Note;

TEST(MammetFaeden, SturmAusQuellenParameternUndBloecken)
{
    auto m = motor(Art::Echo);
    auto& bend = dynamic_cast<qivtarn::LaufendBend&>(*m);
    m->setzeParam(0, 1);
    m->setzeParam(38, 1);
    std::atomic<bool> fertig{false};

    std::thread lader([&] {
        std::mt19937 zufall(7);
        for (int k = 0; k < 40; ++k) {
            const int art = int(zufall() % 5);
            if (art == 0) {
                m->setzePuffer(0, nullptr);
            } else {
                const int64_t n = art == 1 ? 40 : 65 + int64_t(zufall() % 6000);
                std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    l[size_t(i)] = float(std::sin(0.01 * double(i + k)));
                    r[size_t(i)] = -l[size_t(i)];
                }
                AudioPuffer p{l.data(), art == 2 ? nullptr : r.data(), uint64_t(n), 2, 48000, nullptr};
                m->setzePuffer(0, &p);
            }
            schlafe(int(zufall() % 25));
        }
    });
    std::thread anzeiger([&] {
        std::vector<float> d(210);
        while (!fertig.load()) {
            m->anzeigeDaten(d.data(), 210);
            EXPECT_GE(d[1], 0.0f);
            EXPECT_LE(d[1], 3.0f);
            schlafe(1);
        }
    });

    std::mt19937 zufall(11);
    std::vector<float> L(256), R(256);
    const auto anfang = Uhr::now();
    const auto ende = anfang + std::chrono::milliseconds(2000);
    int block = 0;
    while (Uhr::now() < ende) {
        // Storms alternate with quiet spells in which delayed renders come due.
        const bool sturm = int(msSeit(anfang, Uhr::now()) / 500) % 2 == 0;
        const int i = 1 + int(zufall() % 107);
        if (sturm) m->setzeParam(i, float(zufall() % 1000) / 10.0f);
        if (block % 7 == 0) m->setzeTransport(100 + double(zufall() % 40), block % 14 == 0);
        if (block % 5 == 0) {
            Note n;
            n.art = block % 10 == 0 ? Note::An : Note::Aus;
            n.hoehe = uint8_t(50 + zufall() % 20);
            n.staerke = 100;
            m->note(n, int(zufall() % 300));
        }
        if (block % 9 == 0) bend.bendLaufend(55, double(zufall() % 24) - 12);
        if (block % 50 == 0) {
            const double stufen[] = {0, 200, 400, 500, 700, 900, 1100};
            m->setzeGrundtonSkala(block % 100 == 0, 60, 1200, 7, stufen, 4);
        }
        m->rechne(L.data(), R.data(), 256);
        for (int s = 0; s < 256; ++s) ASSERT_TRUE(L[size_t(s)] >= -1.0f && L[size_t(s)] <= 1.0f);
        ++block;
        if (block % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    lader.join();
    EXPECT_GT(Aufnahme::die().anzahl(), 3u);
    EXPECT_GT(anzeige(*m)[0], 0.0f);

    // After the storm a source still renders and plays.
    setzeSinus(*m, 4800, 440, 0.5);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 2.0f && Aufnahme::die().laeuft.load() == 0; }, 20000));
    m->setzeParam(31, 1);
    m->allesAus();
    // The worker may still be finishing the storm's last renders on a busy
    // machine: wait on sound to come, within a generous bound.
    double e = 0;
    const auto start = Uhr::now();
    while (e <= 0.0 && msSeit(start, Uhr::now()) < 20000) {
        m->rechne(L.data(), R.data(), 256);
        for (float v : L) e += double(v) * v;
        if (e <= 0.0) schlafe(1);
    }
    EXPECT_GT(e, 0.0);
    fertig = true;
    anzeiger.join();
}

} // namespace

// Sorvel passes over its post section while nothing sounds: with the pass-over
// allowed and forbidden the same notes give the same bits up to where it takes
// over, which is only once the full render has fallen under a 24-bit step and
// stays there; the notes after the silence differ by less than that step.
#include "SorvelInstrument.h"

#include "GenKern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using sorvel::SorvelInstrument;

namespace {

struct Spieler {
    std::unique_ptr<SorvelInstrument> e = sorvel::macheSorvel();
    std::vector<float> l, r;
    size_t ab = SIZE_MAX; // start of the block in which the pass-over began
    explicit Spieler(bool stille)
    {
        e->vorbereiten(512);
        e->erlaubeStille(stille);
        e->setzeTransport4(true, 120.0, 0.0, 4.0);
    }
    void setze(const char* id, float v) { e->setzeParam(SorvelInstrument::paramIndex(id), v); }
    void note(bool an, int hoehe)
    {
        qivtarn::Note n;
        n.art = an ? qivtarn::Note::An : qivtarn::Note::Aus;
        n.hoehe = uint8_t(hoehe);
        n.staerke = an ? 100 : 64;
        e->note(n, 0);
    }
    void akkord(bool an)
    {
        for (int h : {60, 64, 67, 71, 74}) note(an, h);
    }
    void samples(int n)
    {
        // The chain's control state: flush-to-zero on, as in the device.
        const qivtarn::gen::FtzSchutz ftz;
        float a[512], b[512];
        while (n > 0) {
            const int m = std::min(n, 512);
            const int64_t vor = e->stilleBloecke();
            e->rechne(a, b, m);
            if (ab == SIZE_MAX && e->stilleBloecke() > vor) ab = l.size();
            l.insert(l.end(), a, a + m);
            r.insert(r.end(), b, b + m);
            n -= m;
        }
    }
};

// Chord, release into its tail, a long silence, and a second chord.
void spiele(Spieler& s)
{
    s.akkord(true);
    s.samples(24000);
    s.akkord(false);
    s.samples(8 * 48000);
    s.note(true, 62);
    s.samples(4800);
    s.note(false, 62);
    s.samples(3 * 48000);
}

struct Fall {
    const char* name;
    int preset; // -1: the defaults
    float space, swell, comp, dirt;
};

TEST(SorvelStille, GleicheBitsMitUndOhneUebergehen)
{
    const Fall faelle[] = {
        {"defaults", -1, -1, -1, -1, -1},
        {"long reverb, swell, comp, dirt", -1, 100.0f, 60.0f, 70.0f, 50.0f},
        {"Slow Tide", 15, -1, -1, -1, -1},
        {"Bar Swell", 12, -1, -1, -1, -1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Spieler mit(true), ohne(false);
        for (Spieler* s : {&mit, &ohne}) {
            if (f.preset >= 0) {
                const auto& p = *SorvelInstrument::preset(f.preset);
                for (int k = 0; k < p.anzahl; ++k) s->e->setzeParam(k, p.werte[k]);
            }
            if (f.space >= 0) s->setze("space", f.space);
            if (f.swell >= 0) s->setze("swell", f.swell);
            if (f.comp >= 0) s->setze("comp", f.comp);
            if (f.dirt >= 0) s->setze("dirt", f.dirt);
            spiele(*s);
        }
        ASSERT_EQ(mit.l.size(), ohne.l.size());
        const size_t zweite = 24000 + 8 * 48000; // the second note
        ASSERT_LT(mit.ab, zweite) << "the silence was never passed over";
        EXPECT_EQ(ohne.ab, SIZE_MAX);
        // The same bits up to the pass-over; the first tail rang past its release.
        size_t letzterTon = 0;
        for (size_t i = 0; i < mit.ab; ++i) {
            ASSERT_EQ(std::memcmp(&mit.l[i], &ohne.l[i], sizeof(float)), 0) << "left at " << i;
            ASSERT_EQ(std::memcmp(&mit.r[i], &ohne.r[i], sizeof(float)), 0) << "right at " << i;
            if (ohne.l[i] != 0.0f || ohne.r[i] != 0.0f) letzterTon = i;
        }
        EXPECT_GT(letzterTon, size_t(24000 + 9600));
        // From there to the next note the full render is under a 24-bit step: no tail was cut.
        const float stufe = 1.0f / 16777216.0f;
        for (size_t i = mit.ab; i < zweite; ++i) {
            ASSERT_LT(std::fabs(ohne.l[i]), stufe) << "cut a tail at " << i;
            ASSERT_LT(std::fabs(ohne.r[i]), stufe) << "cut a tail at " << i;
            if (i >= mit.ab + 512) ASSERT_EQ(mit.l[i], 0.0f); // passed over from within that block on
        }
        // After it, what the cleared remnants would have added stays under that step.
        float abw = 0.0f, spitze = 0.0f;
        for (size_t i = zweite; i < mit.l.size(); ++i) {
            abw = std::max({abw, std::fabs(mit.l[i] - ohne.l[i]), std::fabs(mit.r[i] - ohne.r[i])});
            spitze = std::max(spitze, std::fabs(ohne.l[i]));
        }
        EXPECT_LT(abw, stufe);
        EXPECT_GT(spitze, 0.01f);
    }
}

} // namespace

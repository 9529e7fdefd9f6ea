// The shared key record, its degree and chord-tone functions, and the 2:1
// decimation low-pass.
#include "Skala.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace snarel;

namespace {
Skala mitStufen(std::vector<float> liste, int grund = 60, double stimmung = 0.0)
{
    Skala s;
    fuelleSkala(s, grund, liste.data(), int(liste.size()), stimmung);
    return s;
}
} // namespace

TEST(SnarelSkala, VorgabeIstCDurAmMittlerenC)
{
    SkalaPaar paar;
    const Skala& s = paar.jetzt();
    EXPECT_EQ(s.anzahl, 7);
    EXPECT_EQ(s.periode, 1200.0f);
    EXPECT_EQ(s.grund, 60);
    EXPECT_NEAR(s.bezugHz, 261.6256, 1e-9);
    EXPECT_EQ(stufeCent(s, 0), 0.0);
    EXPECT_EQ(stufeCent(s, 2), 400.0);
    EXPECT_EQ(stufeCent(s, 4), 700.0);
    EXPECT_EQ(stufeCent(s, 7), 1200.0);
    // A key without degrees falls back to the same pattern on its root.
    Skala t;
    fuelleSkala(t, 62, nullptr, 5, 0.0);
    EXPECT_EQ(t.anzahl, 7);
    EXPECT_EQ(t.grund, 62);
    EXPECT_EQ(stufeCent(t, 3), 500.0);
}

TEST(SnarelSkala, ListeGibtStufenUndPeriode)
{
    const Skala dur = mitStufen({200, 400, 500, 700, 900, 1100, 1200});
    EXPECT_EQ(dur.anzahl, 7);
    EXPECT_EQ(dur.periode, 1200.0f);
    EXPECT_EQ(dur.stufe[6], 1100.0f);

    // A last entry of 0 or below keeps the degrees but a period of 1200.
    for (float letzter : {0.0f, -30.0f, 1.0f}) {
        const Skala s = mitStufen({150, 350, 700, letzter});
        EXPECT_EQ(s.anzahl, 4) << letzter;
        EXPECT_EQ(s.periode, 1200.0f) << letzter;
        EXPECT_EQ(stufeCent(s, 4), 1200.0) << letzter;
    }
    // A period other than 1200 (Bohlen-Pierce's tritave).
    const Skala bp = mitStufen({146.3f, 292.6f, 1902.0f});
    EXPECT_EQ(bp.periode, 1902.0f);
    EXPECT_NEAR(stufeCent(bp, 4), 1902.0 + 146.3, 1e-3);

    // More than 128 entries keep 128 degrees; the period is still the last entry.
    std::vector<float> lang;
    for (int i = 1; i <= 140; ++i) lang.push_back(i * 10.0f);
    const Skala l = mitStufen(lang);
    EXPECT_EQ(l.anzahl, 128);
    EXPECT_EQ(l.periode, 1400.0f);
    EXPECT_EQ(l.stufe[127], 1270.0f);
    EXPECT_EQ(stufeCent(l, 128), 1400.0);
}

TEST(SnarelSkala, StufeZaehltPeriodenAuchNachUnten)
{
    const Skala eine = mitStufen({1200});
    EXPECT_EQ(eine.anzahl, 1);
    EXPECT_EQ(stufeCent(eine, 3), 3600.0);
    const Skala eineQuinte = mitStufen({700});
    EXPECT_EQ(stufeCent(eineQuinte, 3), 2100.0);
    EXPECT_EQ(stufeCent(eineQuinte, -2), -1400.0);

    Skala dur;
    skalaVorgabe(dur);
    EXPECT_EQ(stufeCent(dur, -1), 1100.0 - 1200.0);
    EXPECT_EQ(stufeCent(dur, -7), -1200.0);
    EXPECT_EQ(stufeCent(dur, -8), -1300.0);
    EXPECT_EQ(stufeCent(dur, 9), 1200.0 + 400.0);
}

TEST(SnarelSkala, NaechsteStufeUndGleichstand)
{
    Skala dur;
    skalaVorgabe(dur);
    const struct {
        float cent;
        int stufe;
    } faelle[] = {
        {0, 0}, {300, 1}, {299, 1}, {301, 2}, {450, 2}, {1150, 6}, {1151, 7}, {1199, 7},
        {-100, -1}, {-150, -1}, {-50, -1}, {-20, 0}, {2500, 14}, {-1250, -8},
    };
    for (const auto& f : faelle) EXPECT_EQ(naechsteStufe(dur, f.cent), f.stufe) << f.cent;
}

TEST(SnarelSkala, BusNotenRastenEinOderBleiben)
{
    Skala dur;
    skalaVorgabe(dur);
    // MIDI notes: in the scale as they are; 100 cents off every degree they keep their pitch.
    EXPECT_EQ(akkTonCent(dur, false, 64, 0), 400.0);
    EXPECT_EQ(akkTonCent(dur, false, 63, 0), 300.0);
    EXPECT_EQ(akkTonCent(dur, false, 70, 0), 1000.0);
    // Midway between two degrees (50 cents from each) onto the lower one.
    const Skala eng = mitStufen({250, 350, 700, 1200});
    EXPECT_EQ(akkTonCent(eng, false, 63, 0), 250.0);
    EXPECT_EQ(akkTonCent(eng, false, 63, 1), 1450.0);
    // Just below the next period's root: up to it only when strictly nearer.
    const Skala hoch = mitStufen({500, 1000, 1150});
    EXPECT_EQ(akkTonCent(hoch, false, 71, 0), 1150.0);
    const Skala mitte = mitStufen({500, 1050, 1150});
    EXPECT_EQ(akkTonCent(mitte, false, 71, 0), 1050.0);
    EXPECT_EQ(akkTonCent(dur, false, 64, -1), -800.0);
    EXPECT_EQ(akkTonCent(dur, false, 48, 1), 0.0);
    // Five equal degrees: the semitone note 300 cents lies 60 from every degree.
    const Skala fuenf = mitStufen({240, 480, 720, 960, 1200});
    EXPECT_EQ(akkTonCent(fuenf, false, 63, 0), 300.0);
    EXPECT_EQ(akkTonCent(fuenf, false, 62, 0), 240.0);
    // Step-wise: the byte is 60 + root + degree, the octave counts periods.
    const Skala bp = mitStufen({146.3f, 292.6f, 1902.0f}, 62);
    EXPECT_NEAR(akkTonCent(bp, true, 64, 0), 292.6, 1e-3);
    EXPECT_NEAR(akkTonCent(bp, true, 65, 1), 1902.0 + 1902.0, 1e-3);
    EXPECT_EQ(akkTonCent(bp, true, 50, 0), 0.0); // below the root counts as the root
}

TEST(SnarelSkala, StimmungUndAkkordSpeicher)
{
    const Skala a = mitStufen({1200}, 69, 1200.0 * std::log2(442.0 / 440.0));
    EXPECT_NEAR(a.bezugHz, 442.0, 1e-9);

    BusAkkord b;
    const uint8_t zehn[10] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
    b.setze(zehn, 10, -1);
    EXPECT_EQ(b.anzahl, 8);
    EXPECT_EQ(b.oktave, -1);
    EXPECT_EQ(b.noten[7], 72);
    b.setze(nullptr, 3, 0);
    EXPECT_EQ(b.anzahl, 0);
    b.setze(zehn, -4, 0);
    EXPECT_EQ(b.anzahl, 0);

    // The record a key change writes is not the one a reader holds.
    SkalaPaar paar;
    const Skala* vorher = &paar.jetzt();
    const float moll[7] = {200, 300, 500, 700, 800, 1000, 1200};
    paar.setze(57, moll, 7, 0.0);
    EXPECT_NE(&paar.jetzt(), vorher);
    EXPECT_EQ(vorher->grund, 60);
    EXPECT_EQ(paar.jetzt().grund, 57);
    EXPECT_EQ(paar.jetzt().stufe[2], 300.0f);
}

TEST(SnarelFir, SymmetrischSummeEinsUndGleichanteil)
{
    const float* t = firTab();
    EXPECT_EQ(t, firTab()) << "one table per process";
    double summe = 0.0;
    for (int i = 0; i < FirTab::kTaps; ++i) {
        EXPECT_EQ(t[i], t[64 - i]) << i;
        summe += t[i];
    }
    EXPECT_NEAR(summe, 1.0, 1e-6);
    EXPECT_NEAR(t[32], 0.450005, 2e-6);
    EXPECT_NEAR(t[31], 0.313324, 2e-6);
    EXPECT_NEAR(t[30], 0.0485155, 2e-7);
    EXPECT_NEAR(t[16], -0.00461467, 2e-8);
    EXPECT_NEAR(t[0], 3.52789e-5, 2e-10);

    // A constant 1 at the double rate comes out as 1 once the ring is full.
    float ring[128] = {};
    int pos = 0;
    float y = 0.0f;
    for (int k = 0; k < 100; ++k) {
        for (int j = 0; j < 2; ++j) {
            ring[pos] = 1.0f;
            pos = (pos + 1) & 127;
        }
        const int neu = (pos + 127) & 127;
        y = 0.0f;
        for (int j = 0; j < FirTab::kTaps; ++j) y += t[j] * ring[(neu - j) & 127];
    }
    EXPECT_NEAR(y, 1.0f, 1e-6f);
}

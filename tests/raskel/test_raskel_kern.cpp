// The Raskel kernel adapter on its own: presets and MPE flag, stepped bus
// chords through the kept key, and a steady state that allocates nothing.
#include "Allokzaehler.h"
#include "dev_raskel.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RaskelKern, PresetsUndMpe)
{
    auto k = qivvst::macheKern_raskel();
    EXPECT_TRUE(k->erzeugtMidi());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_TRUE(k->verbrauchtMidi());
    EXPECT_EQ(k->anzahlPresets(), 24);
    EXPECT_STREQ(k->presetName(6), "Quorin 16th Funk Chucks");
    int n = 0;
    const float* w = k->presetWerte(14, n);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(w[13], -2.f);
    EXPECT_TRUE(k->mpe());
    k->setzeParam(14, 2);
    EXPECT_FALSE(k->mpe());
    k->setzeParam(14, 1);
    EXPECT_TRUE(k->mpe());
}

TEST(RaskelKern, StufenAkkordUeberDieGehalteneTonart)
{
    auto k = std::make_unique<qivvst::K_raskel>();
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    k->setzeTonart(60, dur, 7, 1200, 440);
    const uint8_t stufen[3] = {60, 62, 64};
    k->setzeBusAkkordStufig(true);
    k->setzeBusAkkord(stufen, 3, 0);
    // C E G: the grip in force is C major.
    EXPECT_STREQ(k->eng().aktuellerGriff(0, 0).name, "C");
    k->setzeBusAkkordStufig(false);
    k->setzeBusAkkord(stufen, 3, 0); // C D E as notes: Cadd9
    EXPECT_STREQ(k->eng().aktuellerGriff(0, 0).name, "Cadd9");
}

TEST(RaskelKern, RuhezustandOhneAllokation)
{
    auto k = qivvst::macheKern_raskel();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    k->ladePreset(6);
    std::vector<qivvst::Kern::MidiOut> aus(256);
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    int64_t t0 = 0;
    auto block = [&] {
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        k->holeMidiBlock(aus.data(), 256, t0, 256, false);
        t0 += 256;
    };
    block();
    block();
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 400; ++i) {
        k->setzeParam(i % 17, float(i % 5));
        k->setzeParam(14, 0);
        k->setzeParam(16, 0);
        k->setzeTonart(60 + i % 12, dur, 7, 1200, 440);
        k->midiEin(0, 0x90, 48 + i % 12, 100);
        k->midiEin(0, 0x80, 48 + i % 12, 0);
        block();
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

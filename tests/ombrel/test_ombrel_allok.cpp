// The audio thread allocates nothing: blocks with notes in every keys mode,
// all rows changing, presets, keys and transport messages between them.
#include "Allokzaehler.h"
#include "EngineHelfer.h"

#include <gtest/gtest.h>

using namespace obengine;

TEST(OmbrelAllok, BloeckeAllokierenNichts)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting unavailable";
    Motor m;
    m->protokollAn(64);
    m.block(1024);
    const float dur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    // Engine set-up, the log and a first block come before the counter, so what they allocate is
    // not counted.
    qiv::allokzaehler::Zaehlung z;
    for (int runde = 0; runde < 6; ++runde) {
        m.setze("kmode", float(runde % 3));
        m.setze("kdir", float(runde % 4));
        m.setze("kdiv", 11);
        m.setze("kscl", float(runde));
        // Rounds 0 to 5 pick programs 13, 20, 27, 34, 41 and 48, all in the effect bank.
        m.setze("fxl", float(13 + runde * 7));
        for (int i = 0; i < 32; ++i) m.an(40 + i, 90);
        m->setzeSkala(runde, dur, 8);
        m->setzeTransport(runde % 2 == 0, 100 + runde, runde * 4.0, 4);
        // Motor splits this into calls of 1024, 1024, 1024 and 928 frames.
        m.block(4000);
        for (int i = 0; i < m->anzahlParam(); ++i) m->setzeParam(i, m->param(i)->start);
        m->ladePreset(146 + runde % 2);
        // Releases 40, 42 and so on up to 70; the sixteen odd notes get no note-off before
        // allesAus.
        for (int i = 0; i < 32; i += 2) m.aus(40 + i);
        m.block(4000);
        m->allesAus();
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

// The rendering thread allocates nothing: note starts of every body, bends,
// glides, stops, hammer-ons, cabinet changes and program loads included.
#include "Allokzaehler.h"
#include "BrontalIntern.h"
#include "Hilfe.h"
#include "RaskelSchreiber.h"
#include "dev_brontal.h"

#include <gtest/gtest.h>

using brtest::an;
using brtest::aus;

// Runs note starts, parameter changes, preset loads and blocks inside one counted lambda and
// demands a total of zero; building the hub and the kernel stays outside, where allocating is
// allowed.
TEST(BrontalAllok, RendernOhneAllokation)
{
    // A counter that is not hooked in would also report zero, so the test first proves that it
    // works.
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    auto hub = std::make_shared<qivvst::RaskelHub>();
    std::unique_ptr<qivvst::Kern> k;
    {
        // The publication ends with this scope, so the kernel has to pick up the hub while it is
        // being built.
        qivvst::HubVeroeffentlichung v(nullptr, hub);
        k = qivvst::macheKern_brontal();
    }
    k->vorbereiten(1024);
    brtest::RaskelSchreiber w{hub.get()};
    float l[1024], r[1024];
    // One block before the count keeps whatever the first block sets up out of the total.
    k->rechne(l, r, 256);
    qivvst::RaskelEintrag e;
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int runde = 0; runde < 8; ++runde) {
            k->setzeParam(0, float(runde % 4));      // body
            k->setzeParam(5, float((runde / 2) % 4)); // exciter
            k->setzeParam(18, runde % 3 == 0 ? 0.7f : 0.0f); // snap: guitar string
            k->setzeParam(20, float(runde % 4));     // cabinet
            k->setzeParam(7, 0.1f * float(runde));   // new Bessel tables
            for (int p = 0; p < 6; ++p) k->note(an(40 + 5 * p + runde));
            k->rechne(l, r, 1024);
            k->bendLaufend(40 + runde, 1.5f);
            k->rechne(l, r, 700);
            // Indices 0, 9 and so on up to 63, loaded before any note of the round gets its
            // note-off.
            k->ladePreset(runde * 9);
            k->note(aus(40 + runde));
            k->rechne(l, r, 512);
        }
        // linked: strum, hammer-on, stop
        w.kopf(3, 20);
        for (int s = 0; s < 6; ++s) w.note(45 + 5 * s, 100, s);
        for (int s = 0; s < 6; ++s) k->note(an(45 + 5 * s));
        k->rechne(l, r, 1024);
        w.fuelle(e, 47, 100, 0);
        e.hammer = 1;
        w.schreibe(e);
        k->note(an(47));
        k->rechne(l, r, 1024);
        w.stopp();
        k->rechne(l, r, 1024);
        k->leeren();
        k->rechne(l, r, 64);
    });
    EXPECT_EQ(n, 0u);
}

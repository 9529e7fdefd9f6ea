// The engine as MTS-ESP client: the stand-in library loaded through the
// run-time path, with the Maestrel's master sending the tuning.
#include "Allokzaehler.h"
#include "ColvaneKern.h"
#include "MtsMeister.h"
#include "Spektrum.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <memory>

using namespace qivcolvane;

namespace {

// Equal temperament with key 60 raised by 50 cents.
struct Quelle : qivvst::MtsMeister::Quelle {
    bool mtsAn() const override { return true; }
    uint32_t stimmHash() const override { return 7; }
    void stimmung(double aus[128]) const override
    {
        for (int k = 0; k < 128; ++k) aus[k] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
        aus[60] *= std::pow(2.0, 50.0 / 1200.0);
    }
};

// Key 36 raised by 50 cents.
struct Quelle36 : Quelle {
    void stimmung(double aus[128]) const override
    {
        for (int k = 0; k < 128; ++k) aus[k] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
        aus[36] *= std::pow(2.0, 50.0 / 1200.0);
    }
};

struct Fake {
    void* h = dlopen(FAKE_MTS_PFAD, RTLD_NOW | RTLD_LOCAL);
    void (*zurueck)(int) = reinterpret_cast<void (*)(int)>(dlsym(h, "fakeMtsZuruecksetzen"));
    int (*zahl)(int) = reinterpret_cast<int (*)(int)>(dlsym(h, "fakeMtsZahl"));
    Fake() { zurueck(1); }
    ~Fake() { dlclose(h); }
    int klienten() { return zahl(4); }
    int klientenAb() { return zahl(5); }
};

qivtarn::Note an(int note, int vel, float wert = 0.0f)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(note);
    n.staerke = static_cast<uint8_t>(vel);
    n.wert = wert;
    return n;
}

double centsUeber(double hz, double e) { return 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (e - 69.0) / 12.0))); }

} // namespace

TEST(ColvaneMts, WithoutTheLibraryTheSnapApplies)
{
    for (const char* pfad : { static_cast<const char*>(nullptr), "/nonexistent/libMTS.so" }) {
        MtsKlientBibliothek bib(pfad);
        EXPECT_FALSE(bib.geladen());
        ColvaneKern k(true, bib);
        EXPECT_EQ(k.mtsClient, nullptr);
        k.setzeFolge(false, 0, 7);
        EXPECT_NEAR(centsUeber(k.computeNoteHz(63, 0, 0), 63), -30, 0.02);
    }
    EXPECT_EQ(MTS_RegisterClient(MtsKlientBibliothek(nullptr)), nullptr);
    EXPECT_FALSE(MTS_HasMaster(nullptr));
    EXPECT_EQ(MTS_RetuningInSemitones(nullptr, 60, 0), 0.0);
    MTS_DeregisterClient(nullptr);
    // The installed library is not on this machine: a device's engine stays unregistered.
    if (!dlopen("libMTS.so", RTLD_NOW | RTLD_NOLOAD) && !dlopen("/usr/local/lib/libMTS.so", RTLD_NOW | RTLD_LOCAL)) {
        ColvaneKern k(true);
        EXPECT_EQ(k.mtsClient, nullptr);
    }
    // A library without the client calls counts as absent.
    MtsKlientBibliothek nurMeister(LIBDL_PFAD);
    EXPECT_FALSE(nurMeister.geladen());
}

TEST(ColvaneMts, MasterTuningReachesTheNoteOn)
{
    Fake fake;
    MtsKlientBibliothek bib(FAKE_MTS_PFAD);
    ASSERT_TRUE(bib.geladen());
    qivvst::MtsBibliothek meisterBib(FAKE_MTS_PFAD);
    {
        ColvaneKern fitter(false, bib);
        EXPECT_EQ(fitter.mtsClient, nullptr);
    }
    EXPECT_EQ(fake.klienten(), 0);
    EXPECT_EQ(fake.klientenAb(), 0);

    auto k = std::make_unique<ColvaneKern>(true, bib);
    ASSERT_NE(k->mtsClient, nullptr);
    EXPECT_EQ(fake.klienten(), 1);
    k->setzeFolge(false, 0, 7);   // PELOG: the snap holds while no master is there
    EXPECT_FALSE(MTS_HasMaster(k->mtsClient));
    EXPECT_NEAR(centsUeber(k->computeNoteHz(63, 0, 0), 63), -30, 0.02);

    Quelle q;
    qivvst::MtsMeister meister(q, meisterBib, false);
    meister.timerCallback();
    ASSERT_TRUE(meister.registriert());
    EXPECT_TRUE(MTS_HasMaster(k->mtsClient));
    EXPECT_NEAR(MTS_RetuningInSemitones(k->mtsClient, 60, 0), 0.5, 1e-9);

    k->note(an(60, 100));
    EXPECT_NEAR(centsUeber(k->voices[0].hz, 60), 50, 0.02);
    EXPECT_NEAR(centsUeber(k->computeNoteHz(63, 5, 0), 63), 0, 0.02);   // the master, not the snap
    EXPECT_NEAR(centsUeber(k->computeNoteHz(60, 0, 0.25f), 60.25), 0, 0.02);   // a channel bend skips it
    k->fitFine.store(0.1f);
    EXPECT_NEAR(centsUeber(k->computeNoteHz(60, 0, 0), 60), 60, 0.02);
    k->fitFine.store(0.0f);
    k->setzeParam(P_KEY_SNAP, 0);
    k->note(an(60, 100));   // legato on the held key: the target moves
    EXPECT_NEAR(centsUeber(k->voices[0].targetHz, 60), 0, 0.02);
    k->setzeParam(P_KEY_SNAP, 1);

    // A master that sends a broken tuning: the note keeps its equal-tempered pitch.
    auto senden = reinterpret_cast<void (*)(const double*)>(dlsym(fake.h, "MTS_SetNoteTunings"));
    double kaputt[128];
    for (double& x : kaputt) x = HUGE_VAL;
    senden(kaputt);
    EXPECT_EQ(MTS_RetuningInSemitones(k->mtsClient, 60, 0), 0.0);
    EXPECT_NEAR(centsUeber(k->computeNoteHz(60, 0, 0), 60), 0, 0.02);

    if (qiv::allokzaehler::wirkt()) {
        float summe = 0;
        const auto n = qiv::allokzaehler::zaehle([&] {
            for (int i = 0; i < 50; ++i) {
                k->note(an(40 + i, 90));
                summe += k->computeNoteHz(30 + i, i & 15, 0);
            }
        });
        EXPECT_EQ(n, 0u);
        EXPECT_GT(summe, 0);
    }

    k.reset();
    EXPECT_EQ(fake.klientenAb(), 1);
    EXPECT_EQ(fake.klienten(), 1);
}

// Row 0 with Key Snap on under a master that raises key 36 by 50 cents: the
// sounding fundamental and its sub-octave body follow for as long as the note
// lasts, because the tick asks the master again.
TEST(ColvaneMts, MasterTuningHoldsInTheRender)
{
    Fake fake;
    MtsKlientBibliothek bib(FAKE_MTS_PFAD);
    ASSERT_TRUE(bib.geladen());
    qivvst::MtsBibliothek meisterBib(FAKE_MTS_PFAD);
    auto k = std::make_unique<ColvaneKern>(true, bib);
    ASSERT_NE(k->mtsClient, nullptr);
    Quelle36 q;
    qivvst::MtsMeister meister(q, meisterBib, false);
    meister.timerCallback();
    ASSERT_TRUE(MTS_HasMaster(k->mtsClient));
    k->setzeParam(P_KEY_SNAP, 1);
    k->note(an(36, 100));
    std::vector<float> l(4800 + 48000), r(l.size());
    for (size_t t = 0; t < l.size(); t += 480) k->rechne(l.data() + t, r.data() + t, 480);
    const double f = 65.406 * std::pow(2.0, 50.0 / 1200.0);
    EXPECT_NEAR(1200.0 * std::log2(spitze(l, 4800, 48000, f - 3, f + 3) / f), 0.0, 2.0);
    EXPECT_NEAR(1200.0 * std::log2(spitze(l, 4800, 48000, f / 2 - 1.5, f / 2 + 1.5) / (f / 2)), 0.0, 2.0);
}

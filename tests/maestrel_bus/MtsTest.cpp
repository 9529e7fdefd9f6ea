// The MTS-ESP master against a stand-in library loaded through the run-time path.
#include "MtsMeister.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>

using namespace qivvst;

namespace {

// Feeds the master with hand-set values. The hash is not computed from the other fields, so a test
// that changes the tuning has to change it too. berechnet counts the tables asked for, which shows
// whether a tick did any work.
struct Quelle : MtsMeister::Quelle {
    bool an = true;
    uint32_t hash = 11;
    int grundton = 0, zeile = 0;
    double a4 = 440.0;
    mutable int berechnet = 0;
    bool mtsAn() const override { return an; }
    uint32_t stimmHash() const override { return hash; }
    void stimmung(double aus[128]) const override
    {
        ++berechnet;
        const Skala& s = skala(zeile);
        stimmungRechnen(a4, grundton, s.stufen, s.periode, s.cents, aus);
    }
};

// Test controls of the stand-in, from the same loaded image.
struct Fake {
    // Must stay the first member: the pointers below are initialised in declaration order and look
    // up their symbols through h. Opening the path that MtsBibliothek also opens yields the same
    // loaded image, so the counters read here are the ones the master moves.
    void* h = dlopen(FAKE_MTS_PFAD, RTLD_NOW | RTLD_LOCAL);
    void (*zurueck)(int) = reinterpret_cast<void (*)(int)>(dlsym(h, "fakeMtsZuruecksetzen"));
    void (*belegen)(int) = reinterpret_cast<void (*)(int)>(dlsym(h, "fakeMtsBelegen"));
    int (*zahl)(int) = reinterpret_cast<int (*)(int)>(dlsym(h, "fakeMtsZahl"));
    const double* (*stimmung)() = reinterpret_cast<const double* (*)()>(dlsym(h, "fakeMtsStimmung"));
    const char* (*name)() = reinterpret_cast<const char* (*)()>(dlsym(h, "fakeMtsName"));
    Fake() { zurueck(1); }
    ~Fake() { dlclose(h); }
    int registrierungen() { return zahl(0); }
    int abmeldungen() { return zahl(1); }
    int stimmungen() { return zahl(2); }
};

} // namespace

TEST(MaestrelMts, StimmungDerTasten)
{
    struct Fall {
        double a4;
        int grundton, zeile, taste;
        double hz;
    };
    // Keys count scale steps from the root's key, not semitones: in row 0 with root 0, key 61 is D
    // and key 67, seven steps up, is the octave. Row 334 reaches three times the base frequency
    // after 13 keys, so a period need not be an octave. Row 208 runs past both ends and is held at
    // 1 and 20000 Hz.
    const Fall faelle[] = {
        { 440, 0, 0, 60, 261.626 }, { 440, 0, 0, 61, 293.665 }, { 440, 0, 0, 67, 523.251 },
        { 440, 0, 0, 59, 246.942 }, { 440, 9, 0, 69, 440.0 },   { 432, 9, 42, 70, 457.69 },
        { 440, 0, 208, 0, 1.0 },    { 440, 0, 208, 127, 20000 }, { 440, 0, 334, 73, 261.626 * 3 },
    };
    for (const auto& f : faelle) {
        const Skala& s = skala(f.zeile);
        double t[128];
        stimmungRechnen(f.a4, f.grundton, s.stufen, s.periode, s.cents, t);
        // The tolerance is relative, about a third of a cent, so low and high keys are judged
        // alike.
        EXPECT_NEAR(t[f.taste], f.hz, f.hz * 2e-4) << "row " << f.zeile << " key " << f.taste;
        for (double x : t) {
            EXPECT_GE(x, 1.0);
            EXPECT_LE(x, 20000.0);
        }
    }
}

TEST(MaestrelMts, OhneBibliothekMeldetSichRegistriert)
{
    for (const char* pfad : { (const char*)nullptr, "/nonexistent/libMTS.so" }) {
        MtsBibliothek bib(pfad);
        EXPECT_FALSE(bib.geladen());
        Quelle q;
        MtsMeister m(q, bib, false);
        m.timerCallback();
        EXPECT_TRUE(m.registriert());
        // The table is computed once even though no library can take it.
        EXPECT_EQ(q.berechnet, 1);
        q.an = false;
        m.timerCallback();
        EXPECT_FALSE(m.registriert());
    }
}

TEST(MaestrelMts, MitBibliothek)
{
    Fake fake;
    ASSERT_NE(fake.h, nullptr) << dlerror();
    MtsBibliothek bib(FAKE_MTS_PFAD);
    ASSERT_TRUE(bib.geladen());
    Quelle q;
    {
        // The inner scope destroys the master while fake still holds the library open, so its
        // counters can be read afterwards.
        MtsMeister m(q, bib, false);
        m.timerCallback();
        EXPECT_TRUE(m.registriert());
        EXPECT_EQ(fake.registrierungen(), 1);
        ASSERT_EQ(fake.stimmungen(), 1);
        EXPECT_NEAR(fake.stimmung()[60], 261.626, 0.01);
        EXPECT_NEAR(fake.stimmung()[61], 293.665, 0.01);
        EXPECT_NEAR(fake.stimmung()[67], 523.251, 0.01);
        EXPECT_STREQ(fake.name(), "tarn maestrel");

        // Unchanged inputs send nothing.
        for (int i = 0; i < 5; ++i) m.timerCallback();
        EXPECT_EQ(fake.stimmungen(), 1);
        EXPECT_EQ(q.berechnet, 1);

        // berechnet stayed at 1 above, so the master goes by the hash and does not compare tables.
        // With root 2, key 62 becomes the D that key 61 was before.
        q.hash = 12;
        q.grundton = 2;
        m.timerCallback();
        EXPECT_EQ(fake.stimmungen(), 2);
        EXPECT_NEAR(fake.stimmung()[62], 293.665, 0.01);

        q.an = false;
        m.timerCallback();
        EXPECT_FALSE(m.registriert());
        EXPECT_EQ(fake.abmeldungen(), 1);
        m.timerCallback();
        EXPECT_EQ(fake.abmeldungen(), 1);

        // Switching on again sends at once, even with the same inputs.
        q.an = true;
        m.timerCallback();
        EXPECT_EQ(fake.registrierungen(), 2);
        EXPECT_EQ(fake.stimmungen(), 3);
    }
    // Destruction deregisters.
    EXPECT_EQ(fake.abmeldungen(), 2);
}

TEST(MaestrelMts, WartetBisDieRolleFreiIst)
{
    Fake fake;
    ASSERT_NE(fake.h, nullptr);
    fake.belegen(1);
    MtsBibliothek bib(FAKE_MTS_PFAD);
    Quelle q;
    MtsMeister m(q, bib, false);
    // While the role is taken, ticks neither register nor send. Once it is free, the next tick
    // does both.
    for (int i = 0; i < 3; ++i) m.timerCallback();
    EXPECT_FALSE(m.registriert());
    EXPECT_EQ(fake.registrierungen(), 0);
    EXPECT_EQ(fake.stimmungen(), 0);
    fake.belegen(0);
    m.timerCallback();
    EXPECT_TRUE(m.registriert());
    EXPECT_EQ(fake.stimmungen(), 1);
}

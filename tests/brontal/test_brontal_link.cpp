// The Brontal kernel with the chord generator's hub: link state, ring
// entries, stops, cabinet and drive, hammer-ons, whole-number parameters.
#include "BrontalIntern.h"
#include "Hilfe.h"
#include "RaskelSchreiber.h"
#include "dev_brontal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using brtest::an;
using brtest::aus;
using qivtarn::brontal::Brontal;

namespace {

// Puts the Brontal kernel next to a hub filled by a test writer and checks which voice each note
// lands on and what the link changes about it. Gelinkt publishes the hub while the kernel is being
// built, and schreiber.kopf then switches the link on. A test writes ring entries first, sends the
// matching notes to the kernel and then renders, since link and note take effect during rechne.
// After that it reads the voices, the hub's read counter or the sound directly.
struct Gelinkt {
    // Declared before schreiber because members are initialised in this order and the writer takes
    // its pointer from here. Null when the test wants no hub.
    std::shared_ptr<qivvst::RaskelHub> hub;
    std::unique_ptr<qivvst::Kern> kern;
    brtest::RaskelSchreiber schreiber;

    explicit Gelinkt(bool mitHub = true, int64_t generation = 0)
        : hub(mitHub ? std::make_shared<qivvst::RaskelHub>() : nullptr), schreiber{hub.get()}
    {
        // Set before the kernel exists, so the kernel meets a hub whose counter already stands at
        // this value.
        if (hub) hub->anschlaege = generation;
        {
            // The inner block limits the publication to the kernel's construction.
            qivvst::HubVeroeffentlichung v(nullptr, hub);
            kern = qivvst::macheKern_brontal();
        }
        kern->vorbereiten(1024);
    }
    // The static cast relies on macheKern_brontal having built the kernel; the dynamic one throws
    // if the engine is of another type.
    Brontal& b() { return dynamic_cast<Brontal&>(static_cast<qivvst::K_brontal&>(*kern).eng()); }
    void setze(const char* id, float v) { kern->setzeParam(b().paramIndex(id), v); }
    // Renders n samples in pieces of at most 512, the size of the stack buffers: 9600 becomes 18
    // full pieces and one of 384. Only the left channel is kept, appended to L.
    void rechne(int n, std::vector<float>* L = nullptr)
    {
        float l[512], r[512];
        while (n > 0) {
            const int k = std::min(n, 512);
            kern->rechne(l, r, k);
            if (L) L->insert(L->end(), l, l + k);
            n -= k;
        }
    }
};

} // namespace

TEST(BrontalLink, OhneOderMitInaktivemHubWieUngelinkt)
{
    std::vector<float> bezug;
    {
        // The reference is the bare instrument, without kernel or hub, rendered in the same block
        // size of 512.
        auto e = qivtarn::macheBrontalInstrument();
        e->note(an(50), 0);
        e->note(an(57, 90), 0);
        brtest::rendere(*e, 9600, bezug, nullptr, 512);
    }
    for (int fall = 0; fall < 2; ++fall) {
        // Case 0 has no hub. Case 1 has one with an entry, a body and a drive, but kopf is never
        // called, so none of it may reach the sound.
        Gelinkt g(fall == 1);
        if (fall == 1) {
            g.schreiber.note(50, 100, 0); // written but the hub is not active
            g.hub->body = 3;
            g.hub->drive = 1;
        }
        g.kern->note(an(50));
        g.kern->note(an(57, 90));
        std::vector<float> L;
        g.rechne(9600, &L);
        EXPECT_EQ(L, bezug) << fall;
        EXPECT_FALSE(g.b().verbunden);
    }
}

TEST(BrontalLink, SechsSaitenAufSechsStimmen)
{
    Gelinkt g;
    g.setze("voices", 1); // all six voices sound while linked
    g.schreiber.kopf(0);
    const int akkord[6] = {40, 45, 50, 55, 59, 64};
    // All six entries wait in the ring before the first note comes; each note finds its entry by
    // pitch, which sends string s to voice s.
    for (int s = 0; s < 6; ++s) g.schreiber.note(akkord[s], 100, s);
    for (int s = 0; s < 6; ++s) g.kern->note(an(akkord[s]));
    std::vector<float> L;
    g.rechne(4800, &L);
    Brontal& b = g.b();
    for (int s = 0; s < 6; ++s) {
        EXPECT_EQ(b.st[s].tonhoehe, akkord[s]) << s;
        EXPECT_EQ(b.st[s].saite, s);
        EXPECT_GT(b.st[s].aktiv, 0) << s;
        EXPECT_TRUE(b.st[s].gitarre);
        // Spreads the strings evenly from -1 to 1: string 0 gives -1, string 2 gives -0.2, string
        // 5 gives 1.
        EXPECT_FLOAT_EQ(float(b.satz[s].pan), (s - 2.5f) / 2.5f);
        // the string's modes sit 0.22 * pan further out on the 0..1 pan scale
        const float* k = b.st[s].block;
        for (int i = 0; i < 6; ++i) {
            // Each mode takes five floats, with the left gain third and the right one fourth. They
            // are cosine and sine of a pan angle, so atan2 over a quarter turn gives back the 0..1
            // position: 0.28 for mode 0 of string 0 and 0.72 for string 5.
            const double p = std::atan2(double(k[5 * i + 3]), double(k[5 * i + 2])) / (brtest::kPi / 2);
            const double soll = std::clamp(0.5 + 0.25 * 0.5 * std::sin(2.399963 * i) + 0.22 * (s - 2.5) / 2.5, 0.1, 0.9);
            EXPECT_NEAR(p, soll, 1e-5) << s << " " << i;
        }
    }
    EXPECT_EQ(g.hub->leseIndex, 6);

    // The same pitch on the lowest and on the highest string: darker and longer below.
    double tau[2], hell[2];
    for (int seite = 0; seite < 2; ++seite) {
        Gelinkt h;
        h.schreiber.kopf(0);
        h.schreiber.note(52, 100, seite == 0 ? 0 : 5);
        h.kern->note(an(52));
        // One sample is enough for the note to be taken up and its mode block filled.
        h.rechne(1);
        const float* k = h.b().st[seite == 0 ? 0 : 5].block;
        tau[seite] = brtest::tau(k, 1);
        double s = 0, sf = 0;
        for (int i = 0; i < int(k[qivtarn::brontal::H_N]); ++i) {
            // Squared amplitude as weight, so hell becomes the energy-weighted mean frequency of
            // the modes, a measure of brightness.
            const double w = double(k[5 * i + 4]) * k[5 * i + 4];
            s += w;
            sf += w * brtest::frequenz(k, i);
        }
        hell[seite] = sf / s;
    }
    EXPECT_GT(tau[0], 1.3 * tau[1]);
    EXPECT_LT(hell[0], hell[1]);
}

TEST(BrontalLink, RingAeltesteZuerstUndNurDieNeuesten128)
{
    Gelinkt g;
    g.schreiber.kopf(0);
    // The entries are 60, 48, 60. The first 60 takes entry 0 and the counter goes to 1; the second
    // takes entry 2, but entry 1 is still unread, so it stays; 48 frees that one and the counter
    // jumps to 3.
    g.schreiber.note(60, 100, 1);
    g.schreiber.note(48, 100, 4);
    g.schreiber.note(60, 100, 3);
    g.kern->note(an(60));
    g.rechne(1);
    EXPECT_EQ(g.b().st[1].tonhoehe, 60); // the older entry (string 1) first
    EXPECT_EQ(g.hub->leseIndex, 1);
    g.kern->note(an(60));
    g.rechne(1);
    EXPECT_EQ(g.b().st[3].tonhoehe, 60);
    EXPECT_EQ(g.hub->leseIndex, 1); // the ready entry for 48 keeps the counter
    g.kern->note(an(48));
    g.rechne(1);
    EXPECT_EQ(g.b().st[4].tonhoehe, 48);
    EXPECT_EQ(g.hub->leseIndex, 3);

    // More than 128 unread: the oldest are lost.
    for (int k = 0; k < 130; ++k) g.schreiber.note(k < 2 ? 70 : 71, 100, 2);
    g.kern->note(an(70));
    g.rechne(1);
    EXPECT_FALSE(g.b().st[2].tonhoehe == 70 && g.b().st[2].saite == 2);
    EXPECT_EQ(g.b().st[2].saite, -1); // unarticulated: voice choice, no string
    // a string above 5 plays voice 5
    qivvst::RaskelEintrag e;
    g.schreiber.fuelle(e, 80, 100, 7);
    g.schreiber.schreibe(e);
    g.kern->note(an(80));
    g.rechne(1);
    EXPECT_EQ(g.b().st[5].tonhoehe, 80);
    EXPECT_EQ(g.b().st[5].saite, 7);
}

TEST(BrontalLink, StoppDaempftAlleSaiten)
{
    Gelinkt g;
    g.setze("exc", 1);
    g.schreiber.kopf(0);
    g.schreiber.tight = 0;
    g.schreiber.note(45, 110, 1);
    g.kern->note(an(45));
    std::vector<float> vor;
    g.rechne(4800, &vor);
    // Level of the second half only, past the attack, as the reference for the fade after the
    // stop.
    const double pegel = brtest::rms(vor, 2400, 4800);
    g.kern->note(aus(45)); // released, ringing with its own damping
    g.rechne(256);
    const double vorher = g.b().st[1].daempfung;
    // Shows that a plain release stays below the stop's damping, so the 0.92 found later must come
    // from the stop.
    EXPECT_LT(vorher, 0.92);
    g.schreiber.stopp();
    std::vector<float> nach;
    g.rechne(480 * 12, &nach);
    EXPECT_GE(g.b().st[1].daempfung, 0.92);
    // Measures just the last 480 of the 5760 samples rendered since the stop.
    EXPECT_LT(brtest::rms(nach, 480 * 11, 480 * 12), pegel * 1e-3); // 60 dB down within 120 ms
    // the same value again: a new note rings on
    g.schreiber.note(45, 110, 1);
    g.kern->note(an(45));
    g.rechne(256);
    EXPECT_NEAR(g.b().st[1].daempfung, 0.45, 1e-6); // its own damping, no second stop
    EXPECT_TRUE(g.b().st[1].gehalten);
}

TEST(BrontalLink, GenerationBeimBauStopptEinmalStill)
{
    Gelinkt g(true, 5);
    g.schreiber.kopf(0);
    // Voice 0 sounds from before the first link call (set up directly).
    Brontal& b = g.b();
    b.note(an(50), 0);
    // Notes and link state go straight to the engine here, past the kernel, so the voice is
    // already sounding when the kernel first passes the hub on.
    b.setzeRaskelLink(false, 0, 0, 0, false);
    float l[16], r[16];
    b.rechne(l, r, 16);
    ASSERT_GT(b.st[0].aktiv, 0);
    g.rechne(1);
    EXPECT_GE(b.st[0].daempfung, 0.92);
    EXPECT_FALSE(b.st[0].gehalten);
    // Lowered by hand: a repeated stop would raise it again during the next render.
    b.st[0].daempfung = 0.1;
    g.rechne(1);
    EXPECT_EQ(b.st[0].daempfung, 0.1); // once only
}

TEST(BrontalLink, KabinettUndDriveVomHub)
{
    struct Fall {
        float cab, drive;
        int hubTon;
        float hubDrive;
        int kabinett;
        double wirksam;
    };
    // A host cabinet of 0 takes the hub's, any other wins over it, and a hub value of 7 ends at 3.
    // Hub drive counts in hundredths and adds to the host's: 0.5 and 30 give 0.8, while 0.8 and 50
    // would give 1.3 and are capped at 1.
    for (Fall f : {Fall{0, 0, 2, 0, 2, 0}, Fall{3, 0, 2, 0, 3, 0}, Fall{0, 0.5f, 1, 30, 1, 0.8},
                   Fall{1, 0.8f, 0, 50, 1, 1.0}, Fall{0, 0, 7, 0, 3, 0}}) {
        Gelinkt g;
        g.setze("cab", f.cab);
        g.setze("drive", f.drive);
        g.schreiber.kopf(f.hubTon, f.hubDrive);
        g.rechne(16);
        EXPECT_EQ(g.b().kabinett, f.kabinett) << f.cab << " " << f.hubTon;
        EXPECT_NEAR(g.b().drive, f.wirksam, 1e-6);
        // Once the link is released, the host's own cabinet has to come back, even where the hub
        // had replaced it.
        g.schreiber.loesen();
        g.rechne(16);
        EXPECT_EQ(g.b().kabinett, int(f.cab));
    }
}

TEST(BrontalLink, HammerOnAufKlingenderSaite)
{
    Gelinkt g;
    g.schreiber.kopf(0);
    g.schreiber.note(50, 100, 2);
    g.kern->note(an(50));
    g.rechne(2000);
    Brontal& b = g.b();
    // A copy, since the hammer-on rewrites this voice; s below is a reference and follows every
    // later render.
    const auto vorher = b.st[2];
    qivvst::RaskelEintrag e;
    g.schreiber.fuelle(e, 52, 100, 2);
    // The entry is filled first and then marked by hand, because a plain schreiber.note would
    // write it without the hammer flag.
    e.hammer = 1;
    g.schreiber.schreibe(e);
    g.kern->note(an(52));
    g.rechne(1);
    const auto& s = b.st[2];
    EXPECT_EQ(s.tonhoehe, 52);
    // An unchanged stamp shows that the voice was retuned, not started anew.
    EXPECT_EQ(s.stempel, vorher.stempel);
    EXPECT_EQ(s.burstAmp, vorher.burstAmp); // no new pick burst (this one has died away)
    EXPECT_LT(s.burstAmp, 0.01);
    EXPECT_NE(s.x[0], 0.0);                 // the resonators ring on
    EXPECT_NEAR(brtest::frequenz(s.block, 1) / brtest::frequenz(vorher.block, 1), std::pow(2.0, 2 / 12.0), 2e-3);
    EXPECT_EQ(s.gate, 1);
    g.kern->note(aus(52));
    g.rechne(48000 * 4);
    EXPECT_GT(s.aktiv, 0); // held up by its gate until a stop
    g.schreiber.stopp();
    g.rechne(48000);
    EXPECT_EQ(s.aktiv, 0);

    // On a silent string it plays as a normal articulated note.
    g.schreiber.schreibe(e);
    // The entry still carries the hammer flag, so only the voice having fallen silent decides for
    // the full start.
    g.kern->note(an(52));
    g.rechne(1);
    EXPECT_GT(s.aktiv, 0);
    EXPECT_EQ(s.tonhoehe, 52);
    EXPECT_GT(s.burstAmp, 0.9);
    EXPECT_EQ(s.einLaenge, 20);
    EXPECT_EQ(s.bedAmp, 0);
}

TEST(BrontalLink, GanzNurFuerWahlUndGanzzahl)
{
    Gelinkt g(false);
    // Runs past both ends of the 21 rows, so indices such as -1 and 21 have to give false too.
    for (int i = -2; i < 24; ++i)
        EXPECT_EQ(g.kern->ganz(i), i == 0 || i == 5 || i == 12 || i == 16 || i == 20) << i;
}

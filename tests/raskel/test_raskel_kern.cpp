// The Raskel kernel adapter on its own: presets and MPE flag, stepped bus
// chords through the kept key, and a steady state that allocates nothing.
#include "Allokzaehler.h"
#include "dev_raskel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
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

namespace {

// The adapter built as the host builds it: the hub published around the
// factory, the host callables installed afterwards.
struct Verlinkt {
    std::shared_ptr<qivvst::RaskelHub> hub = std::make_shared<qivvst::RaskelHub>();
    std::unique_ptr<qivvst::Kern> k;
    std::string kette;
    std::vector<std::tuple<int, int, double>> mods;
    std::vector<qivvst::Kern::MidiOut> aus = std::vector<qivvst::Kern::MidiOut>(256);
    int64_t t0 = 0;
    bool spielt = true;
    Verlinkt(const std::string& text, const char* muster = "1:100:50")
    {
        qivvst::RaskelHub::aktuell() = hub;
        k = qivvst::macheKern_raskel();
        qivvst::RaskelHub::aktuell().reset();
        kette = text;
        k->kettenText = [this] { return kette; };
        k->modulation = [this](int u, int i, double v) { mods.emplace_back(u, i, v); };
        k->setzeAbtastrate(48000);
        k->setzeParam(9, 0);
        k->extra("clear", "");
        for (int i = 0; i < 16; ++i)
            k->extra("step", std::to_string(i) + ":" + muster);
    }
    void bloecke(int n)
    {
        for (int b = 0; b < n; ++b) {
            k->setzeTransport4(spielt, 120, double(t0) / 24000.0, 4);
            k->holeMidiBlock(aus.data(), 256, t0, 256, false);
            t0 += 256;
        }
    }
    std::string link() const
    {
        const std::string j = k->anzeige();
        const size_t a = j.find("\"link\":\"") + 8;
        return j.substr(a, j.find('"', a) - a);
    }
};

const std::string kBrontal = R"([{"uid":7,"name":"Brontal","inst":1,"p":[[0,"Position"],[1,"Decay"]]}])";

} // namespace

TEST(RaskelZiel, LinkTexteUndFlaggen)
{
    Verlinkt v(kBrontal);
    v.k->setzeParam(14, 1);
    v.bloecke(1);
    EXPECT_EQ(v.link(), "MPE \xC2\xB7 CH 2-7");
    v.bloecke(40);
    EXPECT_EQ(v.hub->verbunden, 0);
    EXPECT_EQ(v.hub->schreibIndex, 0);
    v.k->setzeParam(14, 0);
    v.bloecke(16);
    EXPECT_EQ(v.link(), "LINKED: BRONTAL (6-STR)");
    EXPECT_EQ(v.hub->verbunden, 1);
    EXPECT_EQ(v.hub->body, 1);
    EXPECT_FLOAT_EQ(v.hub->tight, 0.62f);

    Verlinkt fx(R"([{"uid":3,"name":"Hallorn","inst":0,"p":[[0,"Cutoff"]]}])");
    fx.bloecke(1);
    EXPECT_EQ(fx.link(), "EXT \xC2\xB7 MPE CH 2-7");

    Verlinkt vosk(R"([{"uid":4,"name":"Vosk","inst":1,"p":[]}])");
    vosk.bloecke(1);
    auto& e = static_cast<qivvst::K_raskel&>(*vosk.k).eng();
    EXPECT_EQ(vosk.link(), "LINKED: QIV Vosk");
    EXPECT_TRUE(e.zielOhneOktave());
    EXPECT_TRUE(e.zielOhneFeinstimmung());
    // Nothing installed: "[]" from the forwarder, no target.
    auto blank = qivvst::macheKern_raskel();
    std::vector<qivvst::Kern::MidiOut> aus(256);
    blank->holeMidiBlock(aus.data(), 256, 0, 256, false);
    EXPECT_NE(blank->anzeige().find("EXT \xC2\xB7 MPE CH 2-7"), std::string::npos);
}

TEST(RaskelZiel, SlotsNurAusDemEigenenObjekt)
{
    Verlinkt v(R"([{"uid":9,"name":"Nimsel","inst":1,"p":[[0,"Cutoff"],[5,"Decay"]]},)"
               R"({"uid":10,"name":"Brontal","inst":1,"p":[[3,"Hardness"],[4,"Drive"]]}])");
    v.k->setzeParam(6, 30.f); // brightness of a down stroke 0.78
    v.bloecke(1);
    auto& e = static_cast<qivvst::K_raskel&>(*v.k).eng();
    EXPECT_EQ(e.linkModus(), 2);
    EXPECT_EQ(e.linkUid(), 9);
    EXPECT_EQ(e.slotIndex(0), 0);
    EXPECT_EQ(e.slotIndex(1), 5);
    EXPECT_EQ(e.slotIndex(2), -1); // the later module's Hardness is not this one's
    EXPECT_EQ(e.slotIndex(3), -1);
    // Changes of 0.005 or less are not sent again.
    v.bloecke(23); // two strokes of the same values: each slot sent once
    auto zaehle = [&](int idx) {
        int n = 0;
        for (auto& [u, i, w] : v.mods)
            n += (u == 9 && i == idx && !std::isnan(w));
        return n;
    };
    EXPECT_EQ(zaehle(0), 1);
    EXPECT_EQ(zaehle(5), 1);
    v.k->setzeParam(6, 29.7f); // brightness 0.003 higher
    v.bloecke(24);
    EXPECT_EQ(zaehle(0), 1);
    v.k->setzeParam(6, 25.f);
    v.bloecke(24);
    EXPECT_EQ(zaehle(0), 2);
    // Leaving Auto releases both slots with NaN.
    v.k->setzeParam(14, 1);
    v.bloecke(16);
    int frei = 0;
    for (auto& [u, i, w] : v.mods)
        frei += std::isnan(w);
    EXPECT_EQ(frei, 2);
}

TEST(RaskelZiel, HubDaempfungUndRing)
{
    // 64 plain strums: no damping signal; every note-on fills the next entry.
    Verlinkt v(kBrontal, "1:100:50");
    v.bloecke(64 * 6000 / 256 + 1);
    EXPECT_EQ(v.hub->anschlaege.load(), 0);
    const int geschrieben = v.hub->schreibIndex;
    EXPECT_GE(geschrieben, 64 * 5);
    const auto& r = v.hub->ring[(geschrieben - 1) % 128];
    EXPECT_EQ(r.bereit.load(), 1);
    EXPECT_LE(r.saite, 5);
    EXPECT_NEAR(r.pan, (r.saite - 2.5f) / 2.5f, 1e-6);
    EXPECT_GT(r.staerke, 0);
    // A Stop, a Chuck and a transport stop raise it by one each.
    for (const char* art : {"7:100:100", "6:100:25"}) {
        Verlinkt s(kBrontal, "1:100:150");
        s.k->extra("step", std::string("1:") + art);
        s.bloecke(6000 / 256 + 4);
        EXPECT_EQ(s.hub->anschlaege.load(), 1) << art;
    }
    Verlinkt t(kBrontal, "1:100:150");
    t.bloecke(8);
    t.spielt = false;
    t.bloecke(2);
    EXPECT_EQ(t.hub->anschlaege.load(), 1);
    // Reset: ring emptied, not active until the next check.
    t.k->leeren();
    EXPECT_EQ(t.hub->verbunden, 0);
    EXPECT_EQ(t.hub->leseIndex, t.hub->schreibIndex);
    for (const auto& e : t.hub->ring)
        EXPECT_EQ(e.bereit.load(), 0);
}

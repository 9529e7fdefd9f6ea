// The Tamberl kernel driven through its Kern interface: parameters, notes,
// slot records, accompaniment MIDI and the envelope preview.
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include "Allokzaehler.h"
#include "TamberlPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using qivvst::K_tamberl;
using MidiOut = qivvst::Kern::MidiOut;

std::unique_ptr<K_tamberl> neu()
{
    auto k = std::unique_ptr<K_tamberl>(static_cast<K_tamberl*>(qivvst::macheKern_tamberl().release()));
    k->vorbereiten(512);
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    return k;
}

struct Block {
    std::vector<float> l = std::vector<float>(1024), r = std::vector<float>(1024);
};

double rechne(K_tamberl& k, int bloecke, int n = 512)
{
    Block b;
    double e = 0.0;
    for (int i = 0; i < bloecke; ++i) {
        k.rechne(b.l.data(), b.r.data(), n);
        for (int j = 0; j < n; ++j) {
            EXPECT_TRUE(std::isfinite(b.l[size_t(j)]) && std::isfinite(b.r[size_t(j)]));
            e += double(b.l[size_t(j)]) * b.l[size_t(j)] + double(b.r[size_t(j)]) * b.r[size_t(j)];
        }
    }
    return e;
}

qivtarn::Note noteAn(int hoehe, int staerke)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(hoehe);
    n.staerke = uint8_t(staerke);
    return n;
}

std::vector<MidiOut> liste(const K_tamberl& k)
{
    return std::vector<MidiOut>(k.begleitListe(), k.begleitListe() + k.begleitZahl());
}

TEST(TamberlKern, ParameterTable)
{
    auto k = neu();
    ASSERT_EQ(k->anzahlParam(), 48);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_STREQ(k->param(0)->id, "space");
    EXPECT_STREQ(k->param(0)->name, "SPACE");
    EXPECT_STREQ(k->param(1)->id, "couple");
    EXPECT_STREQ(k->param(2)->name, "LIFE");
    EXPECT_EQ(k->param(2)->start, 0.5f);
    EXPECT_STREQ(k->param(3)->id, "t1_tune");
    EXPECT_STREQ(k->param(3)->name, "T1 TUNE");
    EXPECT_STREQ(k->param(27)->id, "t5_snap");
    EXPECT_STREQ(k->param(27)->name, "T5 SNAP");
    EXPECT_STREQ(k->param(28)->id, "t1_form");
    EXPECT_STREQ(k->param(33)->name, "T2 BLEND");
    EXPECT_STREQ(k->param(47)->id, "t5_pan");
    EXPECT_EQ(k->param(48), nullptr);
    EXPECT_EQ(k->param(-1), nullptr);
    const float t1[6] = { 0.38f, 0.6f, 0.7f, 0.75f, 0.5f, 0.7f };
    for (int j = 0; j < 5; ++j) EXPECT_EQ(k->param(3 + j)->start, t1[j]);
    EXPECT_EQ(k->param(28)->start, t1[5]);
    EXPECT_EQ(k->param(3 + 5 * 4 + 1)->start, 0.45f); // the clap's body on track 5
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(k->param(29 + 4 * t)->start, 0.0f);
        EXPECT_EQ(k->param(30 + 4 * t)->start, 0.5f);
        EXPECT_EQ(k->param(31 + 4 * t)->start, 0.5f);
    }
    const char* namen[] = { "TUNE", "BODY", "HIT", "MATERIAL", "SNAP" };
    for (int i = 0; i < 48; ++i) {
        const auto* p = k->param(i);
        EXPECT_EQ(p->min, 0.0f);
        EXPECT_EQ(p->max, 1.0f);
        EXPECT_EQ(p->exp, 1.0f);
        EXPECT_STREQ(p->einheit, "");
        if (i >= 3 && i < 28) {
            EXPECT_EQ(std::string(p->name), "T" + std::to_string((i - 3) / 5 + 1) + " " + namen[(i - 3) % 5]);
        }
    }
    EXPECT_EQ(k->param(5), neu()->param(5)); // one table for every kernel
}

TEST(TamberlKern, NotesBecomePendingHits)
{
    auto k = neu();
    k->note(noteAn(36, 127));
    EXPECT_EQ(k->wartend(0), 1000);
    k->note(noteAn(37, 1));
    EXPECT_EQ(k->wartend(1), 7);
    k->note(noteAn(41, 100));
    k->note(noteAn(35, 100));
    qivtarn::Note aus = noteAn(38, 100);
    aus.art = qivtarn::Note::Aus;
    k->note(aus);
    for (int t = 2; t < 5; ++t) EXPECT_EQ(k->wartend(t), 0);
    EXPECT_GT(rechne(*k, 8), 1e-3);
    EXPECT_EQ(k->wartend(0), 0);
    EXPECT_EQ(k->begleitZahl(), 0); // notes are not echoed as accompaniment

    // A muted track still sounds for a note.
    auto m = neu();
    m->mute[0].store(true);
    m->note(noteAn(36, 100));
    EXPECT_GT(rechne(*m, 8), 1e-3);
    // Nothing pending, nothing heard.
    EXPECT_EQ(rechne(*neu(), 8), 0.0);
}

TEST(TamberlKern, LevelAndPanCurvesReachTheSlots)
{
    EXPECT_EQ(K_tamberl::pegelKurve(0.5f), 1.0f);
    EXPECT_EQ(K_tamberl::pegelKurve(0.0f), 0.0f);
    EXPECT_EQ(K_tamberl::pegelKurve(0.001f), 0.0f);
    EXPECT_EQ(K_tamberl::pegelKurve(1.0f), 2.0f);
    EXPECT_EQ(K_tamberl::pegelKurve(3.0f), 2.0f);
    EXPECT_FLOAT_EQ(K_tamberl::pegelKurve(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(K_tamberl::pegelKurve(0.75f), 1.5f);
    EXPECT_EQ(K_tamberl::panKurve(0.5f), 0.0f);
    EXPECT_EQ(K_tamberl::panKurve(1.0f), 1.0f);
    EXPECT_EQ(K_tamberl::panKurve(0.0f), -1.0f);
    EXPECT_EQ(K_tamberl::panKurve(-4.0f), -1.0f);

    auto k = neu();
    k->soundIndex[2].store(tamberl::presetIndex("hat_zu"));
    k->setzeParam(28 + 4 * 2 + 2, 1.0f); // t3_level
    k->setzeParam(28 + 4 * 2 + 3, 1.0f); // t3_pan
    k->setzeParam(28 + 2, 0.25f);        // t1_level
    k->setzeParam(3 + 5 * 2, 0.1f);      // t3_tune
    k->choke[1].store(true);
    rechne(*k, 1);
    const auto& e = k->engineRef();
    EXPECT_FLOAT_EQ(e.slot(2).gain, 7.267f * 2.0f);
    EXPECT_EQ(e.slot(2).pan, 1.0f);
    EXPECT_EQ(e.slot(2).tune, 0.1f);
    EXPECT_EQ(e.slot(2).soundCode, 41);
    EXPECT_FLOAT_EQ(e.slot(0).gain, 0.788f * 0.25f);
    EXPECT_EQ(e.slot(0).pan, 0.0f);
    EXPECT_EQ(e.slot(0).chokeGroup, -1);
    EXPECT_EQ(e.slot(1).chokeGroup, 0);
    EXPECT_EQ(e.slot(4).soundClass, 4);
    for (int s = 5; s < 8; ++s) EXPECT_EQ(e.slot(s).gain, 0.0f);
    // A track without a sound plays the fallback tom.
    k->soundIndex[3].store(-1);
    k->setzeParam(0, 0.0f);
    rechne(*k, 1);
    EXPECT_EQ(e.slot(3).soundClass, 1);
    EXPECT_EQ(e.slot(3).gain, 1.0f);
    EXPECT_EQ(e.slot(3).soundCode, 1);

    // Level 0 silences the track; pan 1 puts it on the right only.
    auto a = neu();
    a->setzeParam(28 + 2, 0.0f);
    a->note(noteAn(36, 127));
    EXPECT_EQ(rechne(*a, 8), 0.0);
    auto b = neu();
    b->setzeParam(28 + 3, 1.0f);
    b->note(noteAn(36, 127));
    Block x;
    double l = 0, r = 0;
    for (int i = 0; i < 8; ++i) {
        b->rechne(x.l.data(), x.r.data(), 512);
        for (int j = 0; j < 512; ++j) l += std::fabs(x.l[size_t(j)]), r += std::fabs(x.r[size_t(j)]);
    }
    EXPECT_GT(r, 0.0);
    EXPECT_LT(l, 1e-4 * r);
}

TEST(TamberlKern, NonFiniteValuesAreIgnored)
{
    auto k = neu();
    k->setzeParam(3, 0.2f);
    for (float schlecht : { std::nanf(""), INFINITY, -INFINITY }) {
        k->setzeParam(3, schlecht);
        k->setzeParam(0, schlecht);
        k->setzeParam(30, schlecht);
    }
    k->setzeParam(99, 0.3f);
    k->setzeParam(-1, 0.3f);
    rechne(*k, 1);
    EXPECT_EQ(k->engineRef().slot(0).tune, 0.2f);
    k->note(noteAn(36, 127));
    EXPECT_GT(rechne(*k, 8), 1e-3);
}

TEST(TamberlKern, AccompanimentOfCallbackHits)
{
    auto k = neu();
    rechne(*k, 4); // queue position 2048
    ASSERT_EQ(k->begleitPosition(), 2048);
    K_tamberl::Rueckruf{ k.get(), 512 }(0, 100, 1.0f, 0.5f, 7, nullptr);
    auto l = liste(*k);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].status, 0x90);
    EXPECT_EQ(l[0].daten1, 36);
    EXPECT_EQ(l[0].daten2, 127);
    EXPECT_EQ(l[0].versatz, 2148);
    EXPECT_GT(rechne(*k, 3), 0.0);
    EXPECT_EQ(k->begleitZahl(), 1);
    rechne(*k, 1);
    l = liste(*k);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].status, 0x80);
    EXPECT_EQ(l[1].daten1, 36);
    EXPECT_EQ(l[1].versatz, 4067); // 1919 frames after the note-on

    // A second hit while the note sounds: note-off and note-on together.
    auto z = neu();
    rechne(*z, 2);
    K_tamberl::Rueckruf{ z.get(), 512 }(3, 10, 0.5f, 0.5f, 7, nullptr);
    rechne(*z, 1);
    K_tamberl::Rueckruf{ z.get(), 512 }(3, 700, 0.004f, 0.5f, 8, nullptr); // the offset is clamped to 511
    l = liste(*z);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].daten2, 64); // 0.5 × 127 rounds away from zero
    EXPECT_EQ(l[1].status, 0x80);
    EXPECT_EQ(l[2].status, 0x90);
    EXPECT_EQ(l[1].versatz, 1536 + 511);
    EXPECT_EQ(l[2].versatz, 1536 + 511);
    EXPECT_EQ(l[2].daten1, 39);
    EXPECT_EQ(l[2].daten2, 1);
    EXPECT_EQ(z->countdown(3), 511 + 1920);
}

TEST(TamberlKern, FetchRescalesAndQueueLimits)
{
    auto k = neu();
    rechne(*k, 1);
    K_tamberl::Rueckruf{ k.get(), 512 }(1, 300, 1.0f, 0.5f, 7, nullptr); // at 812
    rechne(*k, 1);
    MidiOut aus[256];
    ASSERT_EQ(k->holeBegleitMidi(aus, 256, 512), 1);
    EXPECT_EQ(aus[0].versatz, 406);
    EXPECT_EQ(k->begleitZahl(), 0);
    EXPECT_EQ(k->begleitPosition(), 0);
    // Position 0: every offset 0.
    K_tamberl::Rueckruf{ k.get(), 512 }(1, 300, 1.0f, 0.5f, 7, nullptr);
    ASSERT_EQ(k->holeBegleitMidi(aus, 256, 512), 2); // the sounding note's note-off, the new note-on
    EXPECT_EQ(aus[0].versatz, 0);
    EXPECT_EQ(aus[1].versatz, 0);

    // 256 events, then the next is dropped; a fetch takes at most max.
    auto v = neu();
    for (int i = 0; i < 300; ++i) K_tamberl::Rueckruf{ v.get(), 512 }(i % 5, i, 1.0f, 0.5f, 7, nullptr);
    EXPECT_EQ(v->begleitZahl(), 256);
    EXPECT_EQ(v->holeBegleitMidi(aus, 100, 512), 100);
    EXPECT_EQ(v->begleitZahl(), 0);

    // Nobody fetching: the queue empties once 8192 frames have gathered.
    auto w = neu();
    K_tamberl::Rueckruf{ w.get(), 512 }(0, 0, 1.0f, 0.5f, 7, nullptr);
    rechne(*w, 16);
    EXPECT_EQ(w->begleitPosition(), 8192);
    EXPECT_EQ(w->begleitZahl(), 2);
    rechne(*w, 1);
    EXPECT_EQ(w->begleitZahl(), 0);
    EXPECT_EQ(w->begleitPosition(), 512);
}

TEST(TamberlKern, StopMuteSoloAndCut)
{
    // Stopping ends the sounding notes in the next block.
    auto k = neu();
    K_tamberl::Rueckruf{ k.get(), 512 }(0, 0, 1.0f, 0.5f, 7, nullptr);
    K_tamberl::Rueckruf{ k.get(), 512 }(2, 5, 1.0f, 0.5f, 7, nullptr);
    rechne(*k, 1);
    k->setzeTransport4(false, 120.0, 0.0, 4.0);
    rechne(*k, 1);
    auto l = liste(*k);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2].status, 0x80);
    EXPECT_EQ(l[2].daten1, 36);
    EXPECT_EQ(l[3].daten1, 38);
    EXPECT_EQ(l[2].versatz, 512);
    EXPECT_EQ(k->countdown(0), 0);

    // Muted or not soloed: no sound, no MIDI.
    auto m = neu();
    m->mute[0].store(true);
    m->solo[3].store(true);
    for (int t = 0; t < 5; ++t)
        if (t != 3) K_tamberl::Rueckruf{ m.get(), 512 }(t, 0, 1.0f, 0.5f, 7, nullptr);
    K_tamberl::Rueckruf{ m.get(), 512 }(7, 0, 1.0f, 0.5f, 7, nullptr);
    K_tamberl::Rueckruf{ m.get(), 512 }(-1, 0, 1.0f, 0.5f, 7, nullptr);
    EXPECT_EQ(m->begleitZahl(), 0);
    EXPECT_EQ(rechne(*m, 8), 0.0);
    K_tamberl::Rueckruf{ m.get(), 512 }(3, 0, 1.0f, 0.5f, 7, nullptr);
    EXPECT_EQ(m->begleitZahl(), 1);
    EXPECT_GT(rechne(*m, 4), 0.0);

    // The cut mask chokes the slot and ends its note at once.
    auto c = neu();
    K_tamberl::Rueckruf{ c.get(), 512 }(4, 0, 1.0f, 0.5f, 7, nullptr);
    rechne(*c, 2);
    EXPECT_GT(c->engineRef().activeVoices(), 0);
    c->cutMask.fetch_or(1 << 4);
    rechne(*c, 1);
    l = liste(*c);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].status, 0x80);
    EXPECT_EQ(l[1].daten1, 40);
    EXPECT_EQ(l[1].versatz, 1024);
    EXPECT_EQ(c->countdown(4), 0);
    EXPECT_EQ(c->engineRef().activeVoices(), 0); // the 8 ms release is over within the block
}

TEST(TamberlKern, PreviewRing)
{
    auto k = neu();
    tamberlseq::HitCtl ctl;
    ctl.tn = 12.0f;
    EXPECT_TRUE(k->vorschau(1, 0.8f, 3, 0.5f, &ctl));
    EXPECT_TRUE(k->vorschau(9, 0.8f, 3, 0.5f, nullptr)); // consumed, not played
    for (int i = 2; i < 16; ++i) EXPECT_TRUE(k->vorschau(0, 0.8f, 3, 0.5f, nullptr));
    EXPECT_FALSE(k->vorschau(0, 0.8f, 3, 0.5f, nullptr)); // all 16 busy
    EXPECT_GT(rechne(*k, 4), 1e-3);
    EXPECT_TRUE(k->vorschau(2, 0.8f, 3, 0.5f, nullptr));
    EXPECT_EQ(k->begleitZahl(), 0);
}

// A hit's controls reach the engine as modifiers: an octave up on the kick
// crosses zero about twice as often.
TEST(TamberlKern, HitControlsBecomeEngineModifiers)
{
    auto nulldurchgaenge = [](const tamberlseq::HitCtl* ctl) {
        auto k = neu();
        k->setzeParam(2, 0.0f); // life 0: the same hit apart from the controls
        EXPECT_TRUE(k->vorschau(0, 1.0f, 3, 0.5f, ctl));
        Block b;
        int n = 0;
        float vorher = 0.0f;
        for (int i = 0; i < 16; ++i) {
            k->rechne(b.l.data(), b.r.data(), 512);
            for (int j = 0; j < 512; ++j) {
                const float x = b.l[size_t(j)];
                if (i >= 2 && ((x > 0.0f) != (vorher > 0.0f))) ++n;
                vorher = x;
            }
        }
        return n;
    };
    tamberlseq::HitCtl hoch;
    hoch.tn = 12.0f;
    const int ohne = nulldurchgaenge(nullptr), mit = nulldurchgaenge(&hoch);
    ASSERT_GT(ohne, 20);
    EXPECT_NEAR(double(mit) / ohne, 2.0, 0.3);
}

TEST(TamberlKern, EnvelopePreview)
{
    auto k = neu();
    const std::string a = k->synthEnv();
    EXPECT_EQ(k->envRenders(), 5);
    ASSERT_EQ(a.front(), '[');
    ASSERT_EQ(a.back(), ']');
    EXPECT_EQ(a.rfind("[{\"a\":[1.000,", 0), 0u) << a; // the kick peaks in its first point
    EXPECT_NE(a.find("],\"dt\":0.01,\"dur\":"), std::string::npos);
    // A silent rendering, and where the tail is cut.
    const std::vector<float> still(100, 0.0f);
    EXPECT_EQ(K_tamberl::huellText(still.data(), 100), "{\"a\":[0.000,0.000,0.000,0.000],\"dt\":0.01,\"dur\":0.040}");
    std::vector<float> p(100, 0.0f);
    p[0] = 0.5f, p[1] = 2.0f, p[2] = 1.0f, p[3] = 0.061f, p[4] = 0.059f, p[5] = 0.06f;
    EXPECT_EQ(K_tamberl::huellText(p.data(), 100), "{\"a\":[0.250,1.000,0.500,0.031,0.030],\"dt\":0.01,\"dur\":0.040}");
    p[9] = 0.07f;
    EXPECT_EQ(K_tamberl::huellText(p.data(), 100),
              "{\"a\":[0.250,1.000,0.500,0.031,0.030,0.030,0.000,0.000,0.000,0.035,0.000],\"dt\":0.01,\"dur\":0.100}");
    // Unchanged: the cached texts; a changed track renders alone; level is not part of it.
    EXPECT_EQ(k->hole(5), a);
    EXPECT_EQ(k->envRenders(), 5);
    k->setzeParam(31, 0.9f);
    EXPECT_EQ(k->synthEnv(), a);
    EXPECT_EQ(k->envRenders(), 5);
    k->setzeParam(4, 0.1f);
    const std::string b = k->synthEnv();
    EXPECT_EQ(k->envRenders(), 6);
    EXPECT_NE(b, a);
}

TEST(TamberlKern, AudioThreadAllocatesNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    auto k = neu();
    rechne(*k, 2);
    Block b;
    MidiOut aus[256];
    tamberlseq::HitCtl ctl;
    ctl.pn = 0.3f;
    const std::size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 64; ++i) {
            k->note(noteAn(36 + i % 5, 100));
            K_tamberl::Rueckruf{ k.get(), 512 }(i % 5, (i * 37) % 512, 0.9f, 0.5f, uint32_t(i), i % 2 ? &ctl : nullptr);
            k->setzeParam(i % 48, 0.3f + 0.01f * (i % 7));
            k->rechne(b.l.data(), b.r.data(), 512);
            if (i % 3 == 0) k->holeBegleitMidi(aus, 256, 512);
            if (i == 40) k->leeren();
        }
    });
    EXPECT_EQ(n, 0u);
}

} // namespace

namespace {

// The pattern plays through the kernel's own scheduler and hit callback.
TEST(TamberlKern, PatternPlaysWithTheTransport)
{
    auto k = neu();
    std::string fehler;
    ASSERT_TRUE(k->editorRef().loadJson(
        "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4,\"nextId\":9,\"tracks\":["
        "{\"loopLen\":4,\"events\":[{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":3}]},"
        "{\"loopLen\":4,\"events\":[]},"
        "{\"loopLen\":4,\"events\":[{\"id\":2,\"t\":0.25,\"vel\":0.5,\"place\":0.5,\"seed\":4}]},"
        "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]}]}",
        &fehler))
        << fehler;
    EXPECT_GT(rechne(*k, 13), 0.0);
    auto l = liste(*k);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].status, 0x90);
    EXPECT_EQ(l[0].daten1, 36);
    EXPECT_EQ(l[0].versatz, 0);
    EXPECT_EQ(l[1].status, 0x80);
    EXPECT_EQ(l[1].versatz, 1919);
    EXPECT_EQ(l[2].status, 0x90);
    EXPECT_EQ(l[2].daten1, 38);
    EXPECT_EQ(l[2].daten2, 64);
    EXPECT_EQ(l[2].versatz, 6000); // beat 0.25 at 120 BPM

    // Stopped: nothing plays.
    auto s = neu();
    s->setzeTransport4(false, 120.0, 0.0, 4.0);
    ASSERT_TRUE(s->editorRef().loadJson(k->editorRef().saveJson(), nullptr));
    rechne(*s, 13);
    EXPECT_EQ(s->begleitZahl(), 0);
}

// Ratchets, flams and wobble across a host loop and a tempo change: the
// pattern path allocates nothing either.
TEST(TamberlKern, PatternPlaybackAllocatesNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    auto k = neu();
    auto& ed = k->editorRef();
    for (int i = 0; i < 14; ++i) {
        const auto id = ed.addEvent(i % 5, 0.25 * i, 0.9f, 0.5f, 0);
        tamberlseq::HitVals v;
        v.ra = 1 + i % 4;
        v.fl = float(i % 3) * 10.0f;
        v.wb[0] = 2.0f;
        v.tn = 1.0f;
        ed.setVals(id, &v);
    }
    k->setzeSchleife(true, 0.0, 2.0);
    rechne(*k, 2);
    Block b;
    MidiOut aus[256];
    int toene = 0;
    const std::size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 200; ++i) {
            if (i == 100) k->setzeTransport4(true, 90.0, 1.5, 4.0);
            k->rechne(b.l.data(), b.r.data(), 512);
            toene += k->holeBegleitMidi(aus, 256, 512);
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_GT(toene, 20);
}

} // namespace

namespace {

// At a host rate other than 48 kHz the rate converter renders the kernel in
// pieces of 32 frames ahead of the host block; the device processor gives each
// piece the position of its own first frame. The pattern keeps the running
// count of the kernel's frames: every hit once, evenly spaced; a position a
// twentieth of a beat off that count is a relocation and taken as it is.
TEST(TamberlKern, PatternKeepsTimeWhenBlocksDoNotMeetTheHost)
{
    auto k = neu();
    ASSERT_TRUE(k->editorRef().loadJson(
        "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0,\"nextId\":3,\"tracks\":["
        "{\"loopLen\":1,\"events\":[{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":3},"
        "{\"id\":2,\"t\":0.5,\"vel\":1,\"place\":0.5,\"seed\":4}]},"
        "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},"
        "{\"loopLen\":4,\"events\":[]}]}",
        nullptr));
    Block b;
    MidiOut aus[256];
    int64_t gerendert = 0, abgeholt = 0;
    std::vector<int64_t> an;
    for (int i = 0; i < 400; ++i) {
        const double hostStart = i * 512.0;
        // A lead of two pieces past what this host block needs.
        const int64_t ziel = int64_t(std::ceil((hostStart + 512.0) * 48000.0 / 44100.0 / 32.0)) * 32 + 64;
        while (gerendert < ziel) {
            k->setzeTransport4(true, 120.0, double(gerendert) / 48000.0 * 2.0, 4.0);
            k->rechne(b.l.data(), b.r.data(), 32);
            gerendert += 32;
        }
        const int64_t p = k->begleitPosition();
        const int m = k->holeBegleitMidi(aus, 256, int(p));
        for (int j = 0; j < m; ++j)
            if (aus[j].status == 0x90) an.push_back(abgeholt + aus[j].versatz);
        abgeholt += p;
    }
    ASSERT_EQ(int64_t(an.size()), gerendert / 12000 + 1);
    for (size_t j = 0; j < an.size(); ++j) EXPECT_EQ(an[j], int64_t(j) * 12000) << j;

    // A relocation by a twentieth of a beat: the hit on the next half beat comes
    // where the new position puts it, not where the running count would.
    {
        auto j = neu();
        ASSERT_TRUE(j->editorRef().loadJson(
            "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0,\"nextId\":3,\"tracks\":["
            "{\"loopLen\":1,\"events\":[{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":3},"
            "{\"id\":2,\"t\":0.5,\"vel\":1,\"place\":0.5,\"seed\":4}]},"
            "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},"
            "{\"loopLen\":4,\"events\":[]}]}",
            nullptr));
        std::vector<int64_t> treffer;
        int64_t zeit = 0, geholt = 0;
        for (int i = 0; i < 200; ++i) {
            double beat = double(zeit) / 48000.0 * 2.0;
            if (zeit >= 48000) beat += 0.05;
            j->setzeTransport4(true, 120.0, beat, 4.0);
            j->rechne(b.l.data(), b.r.data(), 512);
            zeit += 512;
            const int64_t p = j->begleitPosition();
            const int m = j->holeBegleitMidi(aus, 256, int(p));
            for (int x = 0; x < m; ++x)
                if (aus[x].status == 0x90) treffer.push_back(geholt + aus[x].versatz);
            geholt += p;
        }
        // Beat 2 at 48000; from there the position runs 0.05 beats (1200 frames) ahead.
        std::vector<int64_t> danach;
        for (int64_t t : treffer)
            if (t > 48000 + 512) danach.push_back(t);
        ASSERT_GE(danach.size(), 3u);
        for (size_t x = 0; x < danach.size(); ++x) EXPECT_EQ(danach[x], 48000 + 12000 * int64_t(x + 1) - 1200) << x;
    }

    // A jump is taken as it is: from beat 100.25 the hit at 100.5 comes 6000 frames later.
    k->setzeTransport4(true, 120.0, 100.25, 4.0);
    k->rechne(b.l.data(), b.r.data(), 512);
    EXPECT_EQ(k->holeBegleitMidi(aus, 256, 512), 0);
    for (int i = 0; i < 12; ++i) k->rechne(b.l.data(), b.r.data(), 512);
    const auto l = liste(*k);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0].status, 0x90);
    EXPECT_EQ(l[0].versatz, 6000 - 512);
}

} // namespace

// The Clippet device kernel on its own: its host catalogue and order, the
// host presets computed on the second engine, the echo, the note bend, the
// kept key and rendering without allocation.
#include "Allokzaehler.h"
#include "dev_clippet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using qivvst::K_clippet;

namespace {

// The real engine behind a wrapper that records the bend and the scale and
// can rename one parameter to stand for an engine that no longer matches.
class Spion final : public qivtarn::ClippetInstrument {
public:
    // Owns the wrapped engine. The overrides forward to it, so the kernel under test still drives
    // a working instrument.
    std::unique_ptr<qivtarn::ClippetInstrument> e = qivtarn::macheClippetInstrument();
    std::vector<double> bends;
    std::vector<float> skala;
    // -1 means that setzeSkala has not been called yet, which differs from a call with 0 degrees.
    int skalaN = -1, skalaRoot = -1;
    // Index of the parameter to rename. -1 matches no valid index, so a fresh wrapper passes the
    // engine's rows through unchanged.
    int umbenannt = -1;
    // Holds the altered row. param() returns a pointer to it, so it has to outlive the call.
    qivtarn::ParamInfo anders {};

    const char* name() const override { return e->name(); }
    int anzahlParam() const override { return e->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override
    {
        if (i == umbenannt) {
            // param() is const but must fill the copy. The cast is allowed because the tests
            // create the wrapper as a non-const object.
            auto* s = const_cast<Spion*>(this);
            // Copied anew on each call, so the row keeps the engine's range and start value and
            // differs in its id alone.
            s->anders = *e->param(i);
            s->anders.id = "anders";
            return &anders;
        }
        return e->param(i);
    }
    void vorbereiten(int n) override { e->vorbereiten(n); }
    void setzeParam(int i, float w) override { e->setzeParam(i, w); }
    void note(const qivtarn::Note& n, int v) override { e->note(n, v); }
    void rechne(float* l, float* r, int n) override { e->rechne(l, r, n); }
    void allesAus() override { e->allesAus(); }
    int anzeigeDaten(float* a, int m) const override { return e->anzeigeDaten(a, m); }
    bool leseParam(int i, float& w) const override { return e->leseParam(i, w); }
    int anzahlPufferSlots() const override { return e->anzahlPufferSlots(); }
    void setzePuffer(int s, const qivtarn::AudioPuffer* p) override { e->setzePuffer(s, p); }
    void setzeTransport(double t, bool s) override { e->setzeTransport(t, s); }
    int anzahlPresets() const override { return e->anzahlPresets(); }
    const char* const* preset(int i) const override { return e->preset(i); }
    void ladePreset(int i) override { e->ladePreset(i); }
    void rueckgaengig() override { e->rueckgaengig(); }
    int paramIndex(const char* id) const override { return e->paramIndex(id); }
    int paramArt(int i) const override { return e->paramArt(i); }
    const char* const* paramEnum(int i) const override { return e->paramEnum(i); }
    void setzeEinSpur(bool a) override { e->setzeEinSpur(a); }
    void setzeSkala(int g, const float* c, int n) override
    {
        skalaRoot = g;
        skalaN = n;
        // A count of zero or less gives an empty range, so c is not read then. skalaN keeps the
        // count as it was passed.
        skala.assign(c, c + (n > 0 ? n : 0));
        e->setzeSkala(g, c, n);
    }
    // Values are stored in call order before they are forwarded, so a test can check how often the
    // bend was set as well as its value.
    void setzeBend(double b) override
    {
        bends.push_back(b);
        e->setzeBend(b);
    }
    void vorhoeren(int b, double p) override { e->vorhoeren(b, p); }
    std::string zustand() const override { return e->zustand(); }
    void setzeZustand(const std::string& t) override { e->setzeZustand(t); }
    const std::string& zustandPfad(int s) const override { return e->zustandPfad(s); }
    void setzeAuswahlStufe(int b, int s) override { e->setzeAuswahlStufe(b, s); }
    int stufe(int b) const override { return e->stufe(b); }
    void setzeSeed(unsigned s) override { e->setzeSeed(s); }
    void setzeEreignisSpur(bool a) override { e->setzeEreignisSpur(a); }
    int leseEreignisse(double* z, int m) const override { return e->leseEreignisse(z, m); }
};

std::unique_ptr<K_clippet> neu()
{
    auto k = qivvst::macheKern_clippet();
    return std::unique_ptr<K_clippet>(static_cast<K_clippet*>(k.release()));
}

// Finds a host index by parameter id, or -1 when no row carries it. Host and engine number the
// same parameters differently; engineIndex() translates.
int host(const K_clippet& k, const char* id)
{
    for (int h = 0; h < k.anzahlParam(); ++h)
        if (std::strcmp(k.param(h)->id, id) == 0) return h;
    return -1;
}

// Takes an engine index, not a host index. The value starts as NaN, which equals nothing, so a
// failed read cannot pass a later comparison by chance.
float engineWert(K_clippet& k, int i)
{
    float v = NAN;
    EXPECT_TRUE(k.eng().leseParam(i, v));
    return v;
}

// A snapshot of the 434 engine values in engine order, for comparing whole states. A NaN among
// them would make a snapshot unequal to itself.
std::vector<float> alleWerte(K_clippet& k)
{
    std::vector<float> w(434);
    for (int i = 0; i < 434; ++i) w[size_t(i)] = engineWert(k, i);
    return w;
}

TEST(ClippetKern, KatalogFolgtDerEngineUndVerstecktSiebzehn)
{
    auto k = neu();
    ASSERT_EQ(k->anzahlParam(), 434);
    EXPECT_TRUE(k->katalogStimmt());
    EXPECT_EQ(k->hole(9), "ok");
    EXPECT_EQ(k->hole(3), "");
    // Collects the engine indexes. 434 host rows giving 434 different entries means that no engine
    // parameter is mapped twice.
    std::set<int> gesehen;
    std::set<std::string> versteckt;
    int sichtbar = 0;
    for (int h = 0; h < 434; ++h) {
        const int e = k->engineIndex(h);
        gesehen.insert(e);
        EXPECT_STREQ(k->param(h)->id, k->eng().param(e)->id) << h;
        if (k->paramVersteckt(h)) {
            // Hidden rows must sit at the end, 417 to 433, so the visible ones form one unbroken
            // block from 0.
            EXPECT_GE(h, 417) << k->param(h)->id;
            versteckt.insert(k->param(h)->id);
        } else {
            EXPECT_LT(h, 417) << k->param(h)->id;
            ++sichtbar;
        }
    }
    EXPECT_EQ(gesehen.size(), 434u);
    EXPECT_EQ(sichtbar, 417);
    const std::set<std::string> erwartet { "g_gleiten", "g_ohr", "auto", "wann", "rolle0", "rolle1",
                                           "rolle2", "rolle3", "strenge", "gespielt", "umstimm", "tempotol",
                                           "unsicher", "g_folgen", "x_hoer_b", "x_hoer_ort", "x_hoer_n" };
    EXPECT_EQ(versteckt, erwartet);
    // One past the last row gives a null pointer instead of a neighbouring row.
    EXPECT_EQ(k->param(434), nullptr);

    // Front rows, the rows that differ from the engine, labels and kinds.
    EXPECT_STREQ(k->param(0)->id, "g_vol");
    EXPECT_STREQ(k->param(6)->id, "a0_vol");
    EXPECT_STREQ(k->param(31)->id, "m_dest");
    // Fixed positions guard the order the host sees. From a0_s1_pos at 32 to a1_s1_pos at 122 the
    // distance is 90 rows, so a row added or moved in between shows here.
    EXPECT_STREQ(k->param(32)->id, "a0_s1_pos");
    EXPECT_STREQ(k->param(112)->id, "a0_order");
    EXPECT_STREQ(k->param(122)->id, "a1_s1_pos");
    EXPECT_STREQ(k->param(416)->id, "sperre_global");
    const qivtarn::ParamInfo* t = k->param(30);
    EXPECT_STREQ(t->id, "g_tasten");
    EXPECT_EQ(t->start, 1.0f);
    const qivtarn::ParamInfo* tu = k->param(host(*k, "tuning"));
    EXPECT_STREQ(tu->name, "Pitch Bend In");
    EXPECT_EQ(tu->max, 1.0f);
    EXPECT_EQ(tu->start, 1.0f);
    EXPECT_EQ(k->param(31)->max, 8.0f);
    EXPECT_STREQ(k->param(host(*k, "a2_s5_pos"))->name, "Zone C Stage 5 Position");
    EXPECT_EQ(k->param(host(*k, "a2_s5_pos"))->start, 50.0f);
    EXPECT_EQ(k->param(host(*k, "a1_mute"))->start, 1.0f);
    EXPECT_EQ(k->param(host(*k, "a0_mute"))->start, 0.0f);
    EXPECT_STREQ(k->param(host(*k, "schloss3"))->name, "Lock D (all)");
    EXPECT_STREQ(k->param(host(*k, "m_s8"))->name, "Mod Step 8");
    // Whether a row is whole-numbered can't be guessed from its name: octave is not, a3_vol is.
    EXPECT_FALSE(k->ganz(host(*k, "a0_s1_pos")));
    EXPECT_FALSE(k->ganz(host(*k, "octave")));
    EXPECT_TRUE(k->ganz(host(*k, "a0_s1_gate")));
    EXPECT_TRUE(k->ganz(host(*k, "a3_vol")));

    // Start values: glide off, key transposition and bend input on.
    EXPECT_EQ(engineWert(*k, 388), 0.0f);
    EXPECT_EQ(engineWert(*k, 387), 1.0f);
    EXPECT_EQ(engineWert(*k, 404), 1.0f);
    EXPECT_EQ(k->wert(387), 1.0f);
}

TEST(ClippetKern, EineAndereEngineMeldetKatalogfehler)
{
    auto s = std::make_unique<Spion>();
    // Set before the kernel takes the engine, because s is empty after the move on the next line.
    s->umbenannt = 200;
    K_clippet k(std::move(s));
    EXPECT_EQ(k.hole(9), "katalogfehler");
    // A mismatch is reported through hole(9), but the host still gets its full parameter count and
    // rendering has to run through.
    EXPECT_EQ(k.anzahlParam(), 434);
    float l[64] {}, r[64] {};
    k.vorbereiten(64);
    k.rechne(l, r, 64);
}

TEST(ClippetKern, HostIndexSetztEngineIndex)
{
    auto k = neu();
    k->setzeParam(0, 55.0f);
    // Host row 0, g_vol, is engine parameter 384. wert() is asked by engine index too and must
    // agree with the engine.
    EXPECT_EQ(engineWert(*k, 384), 55.0f);
    EXPECT_EQ(k->wert(384), 55.0f);
    // A NaN is ignored and the earlier 55 stays.
    k->setzeParam(0, NAN);
    EXPECT_EQ(engineWert(*k, 384), 55.0f);
    // Indexes just outside both ends, -1 and 434, must be ignored; the calls only have to return.
    k->setzeParam(-1, 1.0f);
    k->setzeParam(434, 1.0f);
}

TEST(ClippetKern, PresetsLassenDieEngineUnberuehrt)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 80);
    EXPECT_STREQ(k->presetName(0), "Start here");
    EXPECT_STREQ(k->presetName(79), "Pulse Morph");
    EXPECT_STREQ(k->presetName(80), "");
    EXPECT_STREQ(k->presetName(-1), "");
    // Starts at -1 so that the 0 expected below can only come from the call.
    int n = -1;
    EXPECT_EQ(k->presetWerte(80, n), nullptr);
    EXPECT_EQ(n, 0);

    // Moves one value off its start first, so a preview that reset the engine would show up in the
    // comparison with vorher.
    k->setzeParam(0, 33.0f);
    const std::vector<float> vorher = alleWerte(*k);
    // Three visible rows that presets give no value for: volume, bend input and key transposition.
    // Their entry is NaN, like those of the 17 hidden rows.
    const int nanHost[] = { host(*k, "g_vol"), host(*k, "tuning"), host(*k, "g_tasten") };
    std::set<std::string> namen;
    for (int p = 0; p < 80; ++p) {
        namen.insert(k->presetName(p));
        const float* w = k->presetWerte(p, n);
        ASSERT_EQ(n, 434);
        for (int h : nanHost) EXPECT_TRUE(std::isnan(w[h])) << p << " " << h;
        for (int h = 417; h < 434; ++h) EXPECT_TRUE(std::isnan(w[h])) << p << " " << h;
        for (int h = 0; h < 417; ++h)
            if (h != nanHost[0] && h != nanHost[1] && h != nanHost[2]) {
                EXPECT_TRUE(std::isfinite(w[h])) << p << " " << h;
                // The remaining 414 values must lie inside the range the host was told for the
                // row.
                EXPECT_GE(w[h], k->param(h)->min);
                EXPECT_LE(w[h], k->param(h)->max) << p << " " << k->param(h)->id;
            }
    }
    EXPECT_EQ(namen.size(), 80u);
    // Computing the values of all 80 presets must not have changed a single one of the 434 engine
    // values.
    EXPECT_EQ(alleWerte(*k), vorher);

    // What the host is told matches what loading does.
    const float* w = k->presetWerte(1, n);
    // Copies the values before the preset is loaded, so the comparison does not depend on what w
    // points to afterwards.
    std::vector<float> vorschau(w, w + n);
    k->ladePreset(1);
    for (int h = 0; h < 417; ++h)
        if (!std::isnan(vorschau[size_t(h)])) {
            // Exact equality is intended: the preview and the load have to arrive at the same
            // float.
            EXPECT_EQ(engineWert(*k, k->engineIndex(h)), vorschau[size_t(h)]) << h;
        }
}

TEST(ClippetKern, LadenMeldetNurGeaenderteSichtbareWerte)
{
    auto k = neu();
    const int pos = host(*k, "a0_s2_pos");
    k->ladePreset(1);
    EXPECT_EQ(k->wert(k->engineIndex(pos)), 12.5f);
    // Confirms that preset 1 really differs from a fresh device; otherwise the echo checks below
    // would have nothing to report.
    EXPECT_NE(alleWerte(*k), alleWerte(*neu()));

    auto k2 = neu();
    std::vector<std::pair<int, float>> echo;
    // The callback receives a host index, so it has to be translated before the engine or wert()
    // is asked.
    k2->paramEcho = [&](int h, float v) { echo.push_back({ h, v }); };
    k2->ladePreset(1);
    // Stops here on an empty list, because the loop below would then pass without checking
    // anything.
    ASSERT_FALSE(echo.empty());
    for (auto [h, v] : echo) {
        EXPECT_LT(h, 417);
        EXPECT_EQ(v, engineWert(*k2, k2->engineIndex(h)));
        EXPECT_EQ(k2->wert(k2->engineIndex(h)), v);
    }
    echo.clear();
    // Loading the same preset again changes no value and therefore reports none.
    k2->ladePreset(1);
    EXPECT_TRUE(echo.empty());
    // 80 is one past the last preset and is ignored without an echo.
    k2->ladePreset(80);
    EXPECT_TRUE(echo.empty());
}

TEST(ClippetKern, NoteTraegtIhrenBend)
{
    auto s = std::make_unique<Spion>();
    // Keeps a plain pointer for reading the record after ownership moves into the kernel. It is
    // valid while k lives.
    Spion* spion = s.get();
    K_clippet k(std::move(s));
    struct Fall {
        uint8_t art;
        float wert;
        std::vector<double> bends;
    };
    // A note-on sets the bend from wert, limited to two either way: 3.5 becomes 2.0, -0.5 passes
    // and -9 becomes -2.0. A note-off sets no bend, even with a value of 1.
    const Fall faelle[] = {
        { qivtarn::Note::An, 3.5f, { 2.0 } },
        { qivtarn::Note::An, -0.5f, { -0.5 } },
        { qivtarn::Note::An, -9.0f, { -2.0 } },
        { qivtarn::Note::Aus, 1.0f, {} },
    };
    for (const Fall& f : faelle) {
        spion->bends.clear();
        qivtarn::Note n;
        n.art = f.art;
        n.hoehe = 60;
        n.staerke = 100;
        n.wert = f.wert;
        k.note(n);
        EXPECT_EQ(spion->bends, f.bends) << int(f.art) << " " << f.wert;
    }
    spion->bends.clear();
    k.leeren();
    // Clearing the kernel sets the bend back to 0, in exactly one call.
    EXPECT_EQ(spion->bends, std::vector<double> { 0.0 });
}

TEST(ClippetKern, TonartBehaeltHoechstens64StufenUndDiePeriode)
{
    auto s = std::make_unique<Spion>();
    Spion* spion = s.get();
    K_clippet k(std::move(s));
    std::vector<float> cents(100);
    // Degrees of 12 cents each, from 0 to 1188, all below the period of 1300 used first.
    for (int i = 0; i < 100; ++i) cents[size_t(i)] = 12.0f * float(i);
    k.setzeTonart(3, cents.data(), 100, 1300.0f, 440.0);
    EXPECT_TRUE(k.tonartDa());
    // The kernel's own copy stops at 64 degrees, while the engine gets 72 entries: degrees 0 to 70
    // and the period as the last one. Entry 70 is 840 cents, entry 71 is 1300.
    EXPECT_EQ(k.tonartStufen(), 64);
    EXPECT_EQ(k.tonartPeriodeJetzt(), 1300.0f);
    EXPECT_EQ(spion->skalaRoot, 3);
    ASSERT_EQ(spion->skalaN, 72);
    EXPECT_EQ(spion->skala[70], 12.0f * 70);
    EXPECT_EQ(spion->skala[71], 1300.0f);

    k.setzeTonart(0, cents.data(), 7, 0.0f, 440.0);
    // A period of 0 falls back to 1200. Seven degrees then reach the engine as eight entries, the
    // octave last.
    EXPECT_EQ(k.tonartPeriodeJetzt(), 1200.0f);
    EXPECT_EQ(k.tonartStufen(), 7);
    ASSERT_EQ(spion->skalaN, 8);
    EXPECT_EQ(spion->skala[7], 1200.0f);

    k.setzeTonart(0, cents.data(), 0, 1200.0f, 440.0);
    EXPECT_FALSE(k.tonartDa());
    // With no degrees there is no key and no period is appended, so the engine receives an empty
    // scale.
    EXPECT_EQ(spion->skalaN, 0);
}

TEST(ClippetKern, SpieltOhneAllokationUndMerktDasTempo)
{
    auto k = neu();
    std::vector<float> ton(96000);
    // Two seconds at 48 kHz with a louder stretch of 2000 samples at the start of every 12000,
    // which gives the loop eight clear onsets.
    for (size_t i = 0; i < ton.size(); ++i) ton[i] = 0.5f * std::sin(float(i) * 0.05f) * (i % 12000 < 2000 ? 1.0f : 0.2f);
    const qivtarn::AudioPuffer p { ton.data(), nullptr, ton.size(), 1, 48000.0, "ton" };
    k->eng().setzePuffer(0, &p);
    k->vorbereiten(256);
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    EXPECT_EQ(k->tempoJetzt(), 120.0);
    float l[256], r[256];
    // Eight blocks run before counting starts, so work done on the first blocks stays out of the
    // count. No note is sent; the sound comes from the running transport.
    for (int i = 0; i < 8; ++i) k->rechne(l, r, 256);
    double energie = 0;
    bool endlich = true;
    // Counts allocations over 200 blocks, about 1.07 s. Results go into plain locals and are
    // checked afterwards, so that the test's own checks add nothing to the count.
    const size_t a = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 200; ++i) {
            k->rechne(l, r, 256);
            for (int j = 0; j < 256; ++j) {
                energie += double(l[j]) * l[j];
                endlich = endlich && std::isfinite(l[j]) && std::isfinite(r[j]);
            }
        }
    });
    // The count says something only if the counter is in effect in this build.
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(a, 0u);
    }
    EXPECT_TRUE(endlich);
    EXPECT_GT(energie, 1.0);
    // The tempo is taken over even when the transport stands still.
    k->setzeTransport(90.0, false);
    EXPECT_EQ(k->tempoJetzt(), 90.0);
}

} // namespace

// The Slabbe device kernel over an engine that records what it is told: the
// note each key call hands on, the stepped row and the preset vectors.
#include "SlabbeEffekt.h"
#include "dev_slabbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The real engine, with its key calls recorded.
class Aufnahme final : public qivtarn::SlabbeEffekt {
public:
    // The list is held by reference because the kernel takes ownership of this engine, and the
    // test must still read the notes afterwards. The vector therefore has to outlive the kernel.
    explicit Aufnahme(std::vector<int>& n) : noten(n), echt(qivtarn::macheSlabbe()) {}
    const char* name() const override { return echt->name(); }
    int anzahlParam() const override { return echt->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return echt->param(i); }
    void vorbereiten(int n) override { echt->vorbereiten(n); }
    void setzeParam(int i, float v) override { echt->setzeParam(i, v); }
    void rechne(float* l, float* r, int n) override { echt->rechne(l, r, n); }
    void leeren() override { echt->leeren(); }
    int anzahlPresets() const override { return echt->anzahlPresets(); }
    const qivtarn::PresetInfo* preset(int i) const override { return echt->preset(i); }
    void ladePreset(int i) override { echt->ladePreset(i); }
    int paramIndex(const char* id) const override { return echt->paramIndex(id); }
    // The one override that does more than forward. The note is stored before the real engine sees
    // it, and the cents must be exactly 0, even for the calls that pass a 432 Hz reference.
    void setzeFolge(int note, float cents) override
    {
        noten.push_back(note);
        EXPECT_EQ(cents, 0.0f);
        echt->setzeFolge(note, cents);
    }
    double tuneWirksam() const override { return echt->tuneWirksam(); }
    const double* kernEingaenge(bool e) const override { return echt->kernEingaenge(e); }
    void gewichte(double& d, double& t, double& n) const override { echt->gewichte(d, t, n); }

private:
    std::vector<int>& noten;
    std::unique_ptr<qivtarn::SlabbeEffekt> echt;
};

TEST(SlabbeKern, KeyCallsHandTheEngineANote)
{
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    struct Fall {
        const char* name;
        bool tonart; // setzeTonart, else setzeFolge
        bool folgen;
        int grundton;
        int note;
    };
    // A root below 12 is expected in the octave that starts at 60, so 7 becomes 67 and 5 becomes
    // 65, while 60 and 67 pass unchanged. A missing root or a follow switch that is off gives -1,
    // whatever root comes with it.
    const Fall faelle[] = {
        {"bus root 7", true, true, 7, 67},     {"bus note 67", true, true, 67, 67},
        {"bare root 5", true, true, 5, 65},    {"no root", true, true, -1, -1},
        {"bus root 0", true, true, 60, 60},    {"own root G", false, true, 7, 67},
        {"own root C", false, true, 0, 60},    {"follow off", false, false, 7, -1},
        {"follow off at B", false, false, 11, -1},
    };
    for (const Fall& f : faelle) {
        std::vector<int> noten;
        qivvst::SlabbeKern k(std::make_unique<Aufnahme>(noten));
        if (f.tonart) k.setzeTonart(f.grundton, dur, 7, 1200.0f, 432.0);
        else k.setzeFolge(f.folgen, f.grundton, 3);
        // Comparing the whole list also fixes the number of calls: building the kernel must send
        // nothing, and the key call must send exactly one note.
        EXPECT_EQ(noten, std::vector<int>{f.note}) << f.name;
    }
}

TEST(SlabbeKern, RowsPresetsAndTheSteppedSwitch)
{
    auto k = qivvst::macheKern_slabbe();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_FALSE(k->brauchtLeiter());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->anzeige(), "");
    ASSERT_EQ(k->anzahlParam(), 12);
    EXPECT_STREQ(k->param(11)->id, "eco");
    // The loop goes one step beyond the table at both ends, so ganz must answer false for -1 and
    // 12 instead of reading outside the rows.
    for (int i = -1; i <= 12; ++i) EXPECT_EQ(k->ganz(i), i == 11) << i;
    ASSERT_EQ(k->anzahlPresets(), 72);
    for (int i = 0; i < 72; ++i) {
        // Starts at an impossible count, so a presetWerte that leaves n unset fails the check for
        // 11.
        int n = -1;
        const float* w = k->presetWerte(i, n);
        ASSERT_EQ(n, 11) << i;
        ASSERT_NE(w, nullptr);
        // Pointers are compared, not contents: the kernel must hand out the table's own row and
        // not a copy.
        EXPECT_EQ(w, qivtarn::kSlabbePresets[i].werte) << i;
        EXPECT_STREQ(k->presetName(i), qivtarn::kSlabbePresets[i].name) << i;
        for (int j = 0; j < n; ++j) {
            // Each value must lie within the limits of the parameter with the same index, which
            // ties the order of the preset columns to the order of the rows.
            EXPECT_GE(w[j], k->param(j)->min) << i << " " << j;
            EXPECT_LE(w[j], k->param(j)->max) << i << " " << j;
        }
    }
}

} // namespace

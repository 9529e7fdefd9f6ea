// Oscillator voices rendered side by side give every voice the very bits it
// gives alone: a table of settings, voice counts and rates; voices of
// different pitches, morph, fold and FM depth, staggered starts, releases,
// voices ending mid-group and rows changing within a block rendered ahead,
// driven as the engine drives them; the same for the feedback oscillator.
#include "Programme.h"
#include "Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace vr = murv::vrow;

struct Fall {
    const char* name;
    int quelle; // 0 oscillator, 2 feedback oscillator
    // oscillator: morph, symmetry, ratio, index, fold, feedback, ensemble (-1: the program's);
    // feedback: self 1, self 2, cross 1-2, cross 2-1, ratio, phase, damping, drive
    float ton[8];
};

const Fall kFaelle[] = {
    {"program 0", 0, {-1}},
    {"pure sine", 0, {0, 0.5f, 1, 0, 0, 0, 0}},
    {"all on", 0, {0.5f, 0.1f, 3.5f, 1, 1, 1, 1}},
    {"pulse", 0, {1, 0.8f, 1, 0, 0, 0.1f, 0.2f}},
    {"saw fm", 0, {0.67f, 0.3f, 12, 0.8f, 0, 0.2f, 0}},
    {"fold", 0, {0.2f, 0.5f, 2, 0.1f, 0.9f, 0.05f, 0.4f}},
    {"feedback", 0, {0.4f, 0.6f, 1.5f, 0.3f, 0.3f, 1, 0.1f}},
    {"feedback source, program's", 2, {-1}},
    {"feedback source, wild", 2, {0.9f, -0.7f, 1, 0.8f, 2.41f, 0.3f, 0.2f, 1}},
};

uint32_t bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Per voice, morph follows the velocity, fold and FM depth the note's random values.
void routen(float* p)
{
    const float r[3][8] = {{12, murv::kZielMorph, 0.8f, 0, 1, -1, 1, 0},
                           {23, murv::kZielFold, 0.7f, 0, 1, -1, 1, 0},
                           {24, murv::kZielIndex, 0.5f, 0, 1, -1, 1, 0}};
    for (int k = 0; k < 3; ++k) std::memcpy(p + vr::kRoute + vr::kRouteStride * (13 + k), r[k], sizeof r[k]);
}

TEST(SurlowGruppe, GleichDerEinzelnenStimme)
{
    const int tonZeilen[2][8] = {{vr::kMorph, vr::kSymmetry, vr::kRatio, vr::kIndex, vr::kFold, vr::kFeedback,
                                  vr::kEnsemble, vr::kEnsemble},
                                 {vr::kRecoilSelf1, vr::kRecoilSelf2, vr::kRecoilCross12, vr::kRecoilCross21,
                                  vr::kRecoilRatio, vr::kRecoilPhase, vr::kRecoilDamp, vr::kRecoilDrive}};
    for (const Fall& f : kFaelle) {
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            for (int anzahl : {1, 3, 5, 8, 9, 17, 32}) {
                murv::Werte w = murv::factory(0);
                float* p = w.data() + murv::kSystemA;
                p[vr::kSourceType] = float(f.quelle);
                if (f.ton[0] >= 0) {
                    for (int k = 0; k < (f.quelle == 0 ? 7 : 8); ++k) p[tonZeilen[f.quelle == 0 ? 0 : 1][k]] = f.ton[k];
                    routen(p);
                }
                p[vr::kAmpRelease] = 0.01f;
                murv::Tuning tuning;
                murv::Body body;
                murv::SampleView sample;
                std::vector<std::unique_ptr<murv::Voice>> allein, zusammen;
                for (int k = 0; k < anzahl; ++k) {
                    allein.push_back(std::make_unique<murv::Voice>());
                    zusammen.push_back(std::make_unique<murv::Voice>());
                }
                const int schritt = int(rate / 120.0), n = int(rate * 0.05);
                const int teil = rate < 80000.0 ? 8 : rate < 160000.0 ? 16 : 32; // the engine's ramp steps
                auto starte = [&](int k) {
                    const float pitch = float(24 + (7 * k) % 80);
                    for (auto* v : {allein[k].get(), zusammen[k].get()}) {
                        v->startNote(uint64_t(k + 1), 0, int(pitch), 0, pitch, 0.1f + 0.029f * float(k), false, -1,
                                     p, rate, 4711u + 31u * uint32_t(k), -200.0f, false, sample);
                        v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
                    }
                };
                // Every third voice starts later, so that voices of one group
                // stand at different points of their state.
                for (int k = 0; k < anzahl; ++k)
                    if (k % 3 != 2) starte(k);
                double zeit = 0;
                int gerendert = 0;
                for (int i = 0; i < n; ++i) {
                    if (i == n / 5)
                        for (int k = 2; k < anzahl; k += 3) starte(k);
                    // A row the block ahead was rendered with changes within a ramp step.
                    if (i == n / 3 + 5) p[vr::kSymmetry] = std::min(1.0f, p[vr::kSymmetry] + 0.05f);
                    if (i == n / 2 + 3) p[vr::kEnsemble] = p[vr::kEnsemble] > 0.0f ? 0.0f : 0.25f;
                    // Voice 1 ends within the run, voice 4 is released.
                    for (int k : {1, 4})
                        if (i == (k == 1 ? n / 4 : n / 2) && k < anzahl) {
                            allein[k]->off(0.5f, true);
                            zusammen[k]->off(0.5f, true);
                        }
                    std::vector<murv::Voice*> gruppe;
                    for (int k = 0; k < anzahl; ++k) {
                        if (i % teil == 0) {
                            allein[k]->subblock(p, teil);
                            zusammen[k]->subblock(p, teil);
                        }
                        if (zusammen[k]->active) gruppe.push_back(zusammen[k].get());
                    }
                    std::vector<float> gl(gruppe.size()), gr(gruppe.size());
                    (f.quelle == 0 ? murv::Voice::oscillatorGroup : murv::Voice::feedbackGroup)(
                        gruppe.data(), int(gruppe.size()), p, gl.data(), gr.data());
                    for (int k = 0, j = 0; k < anzahl; ++k) {
                        ASSERT_EQ(allein[k]->active, zusammen[k]->active);
                        if (!allein[k]->active) continue;
                        float al = 0, ar = 0, zl = 0, zr = 0;
                        allein[k]->render(p, sample, al, ar);
                        zusammen[k]->renderSource(p, gl[j], gr[j], zl, zr);
                        ++j;
                        ++gerendert;
                        ASSERT_EQ(bits(al), bits(zl)) << f.name << " " << rate << " " << anzahl << " voice " << k
                                                      << " sample " << i;
                        ASSERT_EQ(bits(ar), bits(zr)) << f.name << " " << rate << " " << anzahl << " voice " << k;
                    }
                    if ((i + 1) % schritt == 0) {
                        zeit += schritt / rate;
                        for (int k = 0; k < anzahl; ++k)
                            for (auto* v : {allein[k].get(), zusammen[k].get()})
                                if (v->active)
                                    v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate),
                                                0);
                    }
                }
                // Voice 1 has ended, the others still sound.
                if (anzahl > 1) {
                    EXPECT_FALSE(zusammen[1]->active) << f.name;
                    EXPECT_TRUE(zusammen[0]->active) << f.name;
                }
                EXPECT_GT(gerendert, n * anzahl / 2);
            }
        }
    }
}

} // namespace

// The oscillator source rendered ahead to the next ramp step gives the bits
// of the sample-by-sample source: ramp steps of every length (also beyond the
// block's size), rows and controls changing within a block, a note stolen, a
// release, a group render and a copy of the voice between two samples.
TEST(SurlowGruppe, VorausGleichEinzeln)
{
    for (const Fall& f : kFaelle) {
        if (f.quelle != 0) continue;
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            murv::Werte w = murv::factory(0);
            float* p = w.data() + murv::kSystemA;
            p[vr::kSourceType] = 0.0f;
            if (f.ton[0] >= 0) {
                const int zeilen[7] = {vr::kMorph, vr::kSymmetry, vr::kRatio, vr::kIndex, vr::kFold, vr::kFeedback,
                                       vr::kEnsemble};
                for (int k = 0; k < 7; ++k) p[zeilen[k]] = f.ton[k];
                routen(p);
            }
            murv::Tuning tuning;
            murv::Body body;
            murv::SampleView sample;
            auto voraus = std::make_unique<murv::Voice>(), einzeln = std::make_unique<murv::Voice>();
            auto nachbar = std::make_unique<murv::Voice>();
            const auto starte = [&](murv::Voice& v, int note, uint32_t seed) {
                v.startNote(1, 0, note, 0, float(note), 0.7f, false, -1, p, rate, seed, -200.0f, false, sample);
                v.controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
            };
            for (auto* v : {voraus.get(), einzeln.get()}) starte(*v, 45, 77);
            starte(*nachbar, 52, 5);
            const int n = int(rate * 0.06), schritt = int(rate / 120.0) + 5;
            uint32_t z = 99;
            int bis = 0;
            double zeit = 0;
            for (int i = 0; i < n; ++i) {
                if (i >= bis) {
                    z = z * 1103515245u + 12345u;
                    const int m = 1 + int((z >> 16) % 40);
                    for (auto* v : {voraus.get(), einzeln.get(), nachbar.get()}) v->subblock(p, m);
                    bis = i + m;
                }
                if (i % 613 == 300) p[vr::kSymmetry] = std::min(1.0f, p[vr::kSymmetry] + 0.07f);
                if (i % 977 == 500) p[vr::kEnsemble] = p[vr::kEnsemble] > 0.0f ? 0.0f : 0.3f;
                if (i % 1409 == 700) p[vr::kFeedback] = std::min(1.0f, p[vr::kFeedback] + 0.1f);
                if (i == n / 3)
                    for (auto* v : {voraus.get(), einzeln.get()}) starte(*v, 60, 3);
                if (i == 2 * n / 3)
                    for (auto* v : {voraus.get(), einzeln.get()}) v->off(0.5f, false);
                if (i == n / 2) voraus = std::make_unique<murv::Voice>(*voraus);
                float al = 0, ar = 0, el = 0, er = 0, L, R;
                if (i % 211 == 17) {
                    // Both through the group, the neighbour beside the voice.
                    murv::Voice* gruppe[2] = {voraus.get(), nachbar.get()};
                    float gl[2], gr[2];
                    murv::Voice::oscillatorGroup(gruppe, 2, p, gl, gr);
                    voraus->renderSource(p, gl[0], gr[0], al, ar);
                } else {
                    voraus->render(p, sample, al, ar);
                    nachbar->render(p, sample, L, R);
                }
                einzeln->source(p, sample, L, R);
                einzeln->renderSource(p, L, R, el, er);
                ASSERT_EQ(bits(al), bits(el)) << f.name << " " << rate << " sample " << i;
                ASSERT_EQ(bits(ar), bits(er)) << f.name << " " << rate << " sample " << i;
                if ((i + 1) % schritt == 0) {
                    zeit += schritt / rate;
                    for (auto* v : {voraus.get(), einzeln.get(), nachbar.get()})
                        v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate), 0);
                }
            }
        }
    }
}

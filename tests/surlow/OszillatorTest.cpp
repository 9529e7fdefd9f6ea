// The oscillator sources against their plain step-by-step form: a table of
// settings at the four host rates, driven as the engine drives a voice (ramps
// every 16 samples, controls at 120 Hz, LFO routes moving the shape).
#include "OszillatorReferenz.h"
#include "Programme.h"
#include "Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

namespace vr = murv::vrow;

struct Fall {
    const char* name;
    int typ;
    float pitch;
    // morph, symmetry, ratio, index, fold, feedback, ensemble
    float ton[7];
    // self1, self2, cross12, cross21, ratio, phase, damp, drive
    float rueck[8];
    bool routen; // program 0's own routes plus LFOs on morph, fold and index
};

constexpr float kWerk[8] = {0.21f, 0.17f, 0.18f, -0.26f, 1.5f, 0.18f, 0.4f, 0.3f};

const Fall kFaelle[] = {
    {"program 0", 0, 57, {0.29f, 0.5f, 2, 0.05f, 0.06f, 0.03f, 0.15f}, {}, true},
    {"pure sine", 0, 69, {0, 0.5f, 1, 0, 0, 0, 0}, {}, false},
    {"all on", 0, 45, {0.5f, 0.1f, 3.5f, 1, 1, 1, 1}, {}, true},
    {"pulse ensemble", 0, 60, {1, 0.9f, 1, 0, 0, 0, 0.5f}, {}, false},
    {"saw fm high", 0, 112, {0.7f, 0.3f, 12, 0.8f, 0, 0.4f, 0.3f}, {}, false},
    {"triangle fold low", 0, 3, {0.33f, 1, 0.125f, 0.2f, 0.7f, 0, 0.9f}, {}, true},
    {"feedback 0", 2, 57, {}, {0.21f, 0.17f, 0.18f, -0.26f, 1.5f, 0.18f, 0.4f, 0.3f}, true},
    {"feedback hard", 2, 40, {}, {0.97f, -0.97f, 0.97f, -0.97f, 8, 1, 1, 1}, false},
    {"feedback soft high", 2, 100, {}, {-0.5f, 0.3f, 0, 0.2f, 0.125f, 0, 0, 0}, false},
};

struct Lauf {
    murv::Werte w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    std::unique_ptr<murv::Voice> v = std::make_unique<murv::Voice>();
};

TEST(SurlowOszillator, GleichDerSchrittweisenForm)
{
    for (const Fall& f : kFaelle) {
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            Lauf s;
            float* p = s.p;
            p[vr::kSourceType] = float(f.typ);
            const int tonZeilen[7] = {vr::kMorph, vr::kSymmetry, vr::kRatio, vr::kIndex, vr::kFold, vr::kFeedback,
                                      vr::kEnsemble};
            if (f.typ == 0)
                for (int k = 0; k < 7; ++k) p[tonZeilen[k]] = f.ton[k];
            else
                for (int k = 0; k < 8; ++k) p[vr::kRecoilSelf1 + k] = f.rueck[k];
            if (f.routen) {
                const int ziele[3] = {murv::kZielMorph, murv::kZielFold, murv::kZielIndex};
                for (int k = 0; k < 3; ++k) {
                    float* r = p + vr::kRoute + vr::kRouteStride * (13 + k);
                    const float werte[8] = {float(murv::kQuelleLfo1 + (k & 1)), float(ziele[k]), 0.4f, 1, 1, -1, 1, 0};
                    std::copy(werte, werte + 8, r);
                }
                p[vr::kLfo + 1] = 7.0f; // fast enough to move within the run
            } else {
                for (int k = 0; k < 16; ++k) p[vr::kRoute + vr::kRouteStride * k] = 0;
            }
            s.v->startNote(1, 0, int(f.pitch), 0, f.pitch, 0.9f, false, -1, p, rate, 4711, -200.0f, false, s.sample);
            s.v->controls(p, s.w.data(), s.tuning, s.body, 0, 0, 120, 0, 0);
            oszref::Oszillator ref;
            const int schritt = int(rate / 120.0), n = int(rate * 0.3);
            double zeit = 0, fehler = 0, energie = 0;
            float groesster = 0;
            for (int i = 0; i < n; ++i) {
                if (i % 16 == 0) s.v->subblock(p, 16);
                float l, r, a, b;
                if (f.typ == 0) ref.welle(*s.v, p, a, b);
                else ref.rueckkopplung(*s.v, p, a, b);
                s.v->source(p, s.sample, l, r);
                ++s.v->rendered;
                s.v->age += 1.0 / rate;
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << f.name << " " << rate << " " << i;
                fehler += double(l - a) * double(l - a) + double(r - b) * double(r - b);
                energie += double(a) * double(a) + double(b) * double(b);
                groesster = std::max({groesster, std::fabs(l - a), std::fabs(r - b)});
                if ((i + 1) % schritt == 0) {
                    zeit += schritt / rate;
                    s.v->controls(p, s.w.data(), s.tuning, s.body, zeit * 2, zeit, 120, float(schritt / rate), 0);
                }
            }
            ASSERT_GT(energie, 0.0) << f.name;
            const double db = fehler > 0 ? 10 * std::log10(fehler / energie) : -400;
            EXPECT_LT(db, -120.0) << f.name << " at " << rate << ", largest difference " << groesster;
            RecordProperty(std::string(f.name) + "@" + std::to_string(int(rate)), std::to_string(db));
        }
    }
}

} // namespace

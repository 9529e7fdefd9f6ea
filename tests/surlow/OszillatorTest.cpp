// The oscillator sources against their plain step-by-step form, and against
// the arithmetic they had before it was shortened: a table of settings at the
// four host rates, driven as the engine drives a voice (ramps every 16
// samples, controls at 120 Hz, LFO routes moving the shape).
#include "OszillatorFrueher.h"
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
    bool chaotisch; // feedback high enough that any rounding grows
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
    {"program 0", false, 0, 57, {0.29f, 0.5f, 2, 0.05f, 0.06f, 0.03f, 0.15f}, {}, true},
    {"pure sine", false, 0, 69, {0, 0.5f, 1, 0, 0, 0, 0}, {}, false},
    {"all on", true, 0, 45, {0.5f, 0.1f, 3.5f, 1, 1, 1, 1}, {}, true},
    {"pulse ensemble", false, 0, 60, {1, 0.9f, 1, 0, 0, 0, 0.5f}, {}, false},
    {"saw fm high", false, 0, 112, {0.7f, 0.3f, 12, 0.8f, 0, 0.4f, 0.3f}, {}, false},
    {"triangle fold low", false, 0, 3, {0.33f, 1, 0.125f, 0.2f, 0.7f, 0, 0.9f}, {}, true},
    {"feedback 0", false, 2, 57, {}, {0.21f, 0.17f, 0.18f, -0.26f, 1.5f, 0.18f, 0.4f, 0.3f}, true},
    {"feedback hard", true, 2, 40, {}, {0.97f, -0.97f, 0.97f, -0.97f, 8, 1, 1, 1}, false},
    {"feedback soft high", false, 2, 100, {}, {-0.5f, 0.3f, 0, 0.2f, 0.125f, 0, 0, 0}, false},
};

struct Lauf {
    murv::Werte w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    std::unique_ptr<murv::Voice> v = std::make_unique<murv::Voice>();
};

// The voice's source beside a reference over 0.3 s: the difference, both
// levels and both "brightness" (energy of the first difference over energy).
struct Abstand {
    double db, pegel, pegelRef, hell, hellRef;
    float groesster, spitze;
};

template <class Ref>
Abstand vergleiche(const Fall& f, double rate, Ref& ref)
{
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
    const int schritt = int(rate / 120.0), n = int(rate * 0.3);
    double zeit = 0, fehler = 0, energie = 0, eigene = 0, hell = 0, hellRef = 0;
    float groesster = 0, spitze = 0, vorher[4] = {};
    for (int i = 0; i < n; ++i) {
        if (i % 16 == 0) s.v->subblock(p, 16);
        float l, r, a, b;
        if (f.typ == 0) ref.welle(*s.v, p, a, b);
        else ref.rueckkopplung(*s.v, p, a, b);
        s.v->source(p, s.sample, l, r);
        ++s.v->rendered;
        s.v->age += 1.0 / rate;
        EXPECT_TRUE(std::isfinite(l) && std::isfinite(r)) << f.name << " " << rate << " " << i;
        if (!(std::isfinite(l) && std::isfinite(r))) break;
        fehler += double(l - a) * double(l - a) + double(r - b) * double(r - b);
        energie += double(a) * double(a) + double(b) * double(b);
        eigene += double(l) * double(l) + double(r) * double(r);
        hell += double(l - vorher[0]) * double(l - vorher[0]) + double(r - vorher[1]) * double(r - vorher[1]);
        hellRef += double(a - vorher[2]) * double(a - vorher[2]) + double(b - vorher[3]) * double(b - vorher[3]);
        vorher[0] = l, vorher[1] = r, vorher[2] = a, vorher[3] = b;
        groesster = std::max({groesster, std::fabs(l - a), std::fabs(r - b)});
        spitze = std::max({spitze, std::fabs(l), std::fabs(r)});
        if ((i + 1) % schritt == 0) {
            zeit += schritt / rate;
            s.v->controls(p, s.w.data(), s.tuning, s.body, zeit * 2, zeit, 120, float(schritt / rate), 0);
        }
    }
    EXPECT_GT(energie, 0.0) << f.name;
    return {fehler > 0 ? 10 * std::log10(fehler / energie) : -400, 10 * std::log10(eigene / n),
            10 * std::log10(energie / n), hell / eigene, hellRef / energie, groesster, spitze};
}

constexpr double kRaten[4] = {44100.0, 48000.0, 96000.0, 192000.0};

TEST(SurlowOszillator, GleichDerSchrittweisenForm)
{
    for (const Fall& f : kFaelle) {
        for (double rate : kRaten) {
            oszref::Oszillator ref;
            const Abstand a = vergleiche(f, rate, ref);
            EXPECT_LT(a.db, -120.0) << f.name << " at " << rate << ", largest difference " << a.groesster;
            RecordProperty(std::string(f.name) + "@" + std::to_string(int(rate)), std::to_string(a.db));
        }
    }
}

// The shortened arithmetic changes only roundings: settings that are not
// chaotic stay within about -100 dB of the earlier form; chaotic ones (where any
// rounding grows) keep their level and brightness and stay bounded.
TEST(SurlowOszillator, NaheDerFrueherenRechnung)
{
    for (const Fall& f : kFaelle) {
        for (double rate : kRaten) {
            oszfrueher::Oszillator ref;
            const Abstand a = vergleiche(f, rate, ref);
            const std::string wo = std::string(f.name) + " at " + std::to_string(int(rate));
            if (!f.chaotisch) {
                EXPECT_LT(a.db, -98.0) << wo << ", largest difference " << a.groesster;
            } else {
                EXPECT_NEAR(a.pegel, a.pegelRef, 0.5) << wo;
                EXPECT_NEAR(a.hell / a.hellRef, 1.0, 0.1) << wo;
                EXPECT_LT(a.spitze, 4.0f) << wo;
            }
            RecordProperty(wo, std::to_string(a.db) + " dB, level " + std::to_string(a.pegel - a.pegelRef) +
                                   " dB, brightness " + std::to_string(a.hell / a.hellRef));
        }
    }
}

} // namespace

// The Wexen model's per-sample computation, in single precision throughout.
#include "WexenFaust.h"
#include "BahnenMathe.h"

// The lane helpers pass vectors only inside inlined code.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qivtarn::wexen_faust {

// 20 rows of 24 resonance frequencies in Hz; 0 marks a silent filter slot.
const float fCoupledCSGSIG0Wave0[480] = {
    65.93f, 95.47f, 122.01f, 129.12f, 185.21f, 200.53f, 200.79f, 234.44f, 263.72f, 290.53f, 301.48f, 348.24f,
    364.67f, 369.04f, 381.89f, 424.87f, 437.97f, 469.99f, 488.06f, 516.49f, 537.82f, 570.68f, 571.47f, 593.38f,
    61.28f, 97.64f, 130.87f, 140.67f, 162.58f, 178.78f, 193.37f, 214.49f, 220.52f, 223.52f, 248.74f, 253.2f,
    259.25f, 281.96f, 282.51f, 296.1f, 300.48f, 311.53f, 314.42f, 331.66f, 339.52f, 340.3f, 346.29f, 366.25f,
    53.02f, 146.16f, 286.54f, 473.66f, 707.57f, 885.71f, 988.26f, 1315.73f, 1689.99f, 1771.43f, 2111.02f, 2578.84f,
    2657.14f, 3093.44f, 3654.82f, 4262.98f, 4917.92f, 5619.65f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    72.65f, 73.02f, 87.19f, 87.62f, 108.98f, 109.53f, 145.31f, 146.04f, 181.64f, 182.55f, 193.99f, 194.96f,
    217.96f, 219.06f, 290.62f, 292.07f, 387.25f, 389.19f, 484.6f, 487.03f, 581.24f, 584.15f, 0.0f, 0.0f,
    54.08f, 108.17f, 162.27f, 216.4f, 270.56f, 324.76f, 379.0f, 433.29f, 487.63f, 542.03f, 596.48f, 651.0f,
    705.58f, 760.22f, 814.92f, 869.68f, 924.5f, 979.37f, 1034.3f, 1089.28f, 1144.31f, 1199.39f, 1254.51f, 1309.66f,
    87.54f, 145.9f, 204.26f, 262.64f, 321.03f, 379.42f, 437.83f, 496.26f, 554.71f, 613.17f, 671.65f, 730.15f,
    788.68f, 847.22f, 905.79f, 964.38f, 1022.99f, 1081.62f, 1140.27f, 1198.94f, 1257.63f, 1316.35f, 1375.08f, 1433.82f,
    62.81f, 63.25f, 177.66f, 178.9f, 340.64f, 343.03f, 550.89f, 554.76f, 808.14f, 813.82f, 1112.3f, 1120.11f,
    1463.33f, 1473.61f, 1861.21f, 1874.28f, 2305.92f, 2322.11f, 2797.46f, 2817.1f, 3335.82f, 3359.24f, 3921.01f, 3948.54f,
    43.63f, 60.28f, 99.21f, 105.81f, 162.31f, 170.86f, 186.29f, 229.58f, 256.86f, 289.83f, 307.49f, 356.37f,
    395.92f, 408.82f, 425.22f, 468.85f, 494.79f, 542.46f, 576.44f, 593.94f, 604.04f, 690.18f, 723.61f, 731.36f,
    107.22f, 133.12f, 159.25f, 193.91f, 241.24f, 308.27f, 671.92f, 834.27f, 998.03f, 1215.2f, 1511.81f, 1881.4f,
    1931.92f, 2336.01f, 2794.54f, 3402.62f, 3686.72f, 4233.15f, 4577.55f, 5409.46f, 5476.08f, 0.0f, 0.0f, 0.0f,
    91.57f, 103.01f, 114.46f, 122.09f, 137.35f, 152.61f, 171.69f, 183.13f, 366.27f, 412.05f, 457.83f, 488.36f,
    549.4f, 610.45f, 686.75f, 732.54f, 915.67f, 1030.13f, 1144.59f, 1220.89f, 1373.5f, 1526.12f, 1716.88f, 1831.34f,
    71.35f, 87.46f, 109.71f, 196.68f, 241.09f, 302.42f, 385.57f, 472.62f, 592.86f, 637.37f, 781.27f, 952.13f,
    980.03f, 1167.09f, 1329.83f, 1463.99f, 1630.06f, 1770.49f, 2044.75f, 2170.2f, 2274.09f, 2722.3f, 2787.5f, 2840.65f,
    55.92f, 83.97f, 112.11f, 140.39f, 168.84f, 197.48f, 226.36f, 255.49f, 284.93f, 314.68f, 344.79f, 375.29f,
    406.19f, 437.54f, 469.36f, 501.67f, 534.5f, 567.88f, 601.83f, 636.37f, 671.53f, 707.33f, 743.79f, 780.92f,
    81.0f, 163.44f, 248.72f, 338.18f, 433.01f, 534.31f, 643.05f, 760.04f, 885.99f, 1021.5f, 1167.05f, 1323.07f,
    1489.88f, 1667.77f, 1856.96f, 2057.65f, 2270.0f, 2494.13f, 2730.15f, 2978.15f, 3238.21f, 3510.39f, 3794.74f, 4091.3f,
    97.82f, 108.12f, 119.51f, 132.09f, 146.0f, 161.37f, 178.36f, 197.14f, 217.9f, 240.84f, 266.2f, 294.23f,
    325.22f, 359.46f, 397.31f, 439.14f, 485.38f, 536.49f, 592.98f, 655.42f, 724.43f, 800.71f, 885.02f, 978.21f,
    45.13f, 69.15f, 82.58f, 89.32f, 90.26f, 100.08f, 112.96f, 113.71f, 121.65f, 126.99f, 135.39f, 138.31f,
    144.6f, 145.48f, 152.03f, 162.2f, 164.64f, 165.15f, 170.72f, 176.33f, 178.65f, 180.53f, 184.26f, 187.76f,
    57.17f, 61.88f, 65.96f, 68.16f, 71.89f, 84.25f, 85.75f, 87.29f, 90.44f, 94.85f, 105.75f, 107.0f,
    108.18f, 114.33f, 123.76f, 124.63f, 127.02f, 130.01f, 131.92f, 132.0f, 134.98f, 136.33f, 140.24f, 142.92f,
    93.1f, 152.78f, 178.91f, 186.2f, 240.85f, 253.43f, 269.99f, 279.3f, 314.48f, 317.94f, 318.35f, 331.29f,
    348.6f, 360.82f, 368.45f, 372.4f, 377.14f, 395.21f, 402.52f, 423.2f, 441.23f, 442.39f, 446.69f, 450.45f,
    129.87f, 208.51f, 280.34f, 281.63f, 352.29f, 370.61f, 421.53f, 454.81f, 481.97f, 489.82f, 535.53f, 557.43f,
    574.34f, 613.93f, 624.53f, 662.19f, 680.29f, 690.66f, 691.23f, 746.96f, 757.6f, 766.09f, 773.9f, 823.69f,
    52.49f, 80.17f, 104.97f, 109.26f, 132.09f, 138.87f, 157.46f, 160.35f, 168.72f, 184.33f, 189.24f, 198.71f,
    209.95f, 212.12f, 218.52f, 228.78f, 236.67f, 240.52f, 248.04f, 258.91f, 262.43f, 264.18f, 269.34f, 277.73f,
    95.03f, 197.77f, 324.44f, 369.97f, 474.7f, 565.85f, 648.06f, 786.82f, 828.88f, 844.09f, 1032.76f, 1062.45f,
    1117.02f, 1302.86f, 1303.34f, 1430.85f, 1471.49f, 1565.07f, 1598.18f, 1770.28f, 1848.91f, 1851.67f, 1916.95f, 2135.07f,
};

// fuelleTabellen copies the frequency rows in here, and rechne reads this copy. Until that has run
// the zero-filled array turns every slot into a silent one.
float ftbl0CoupledCSGSIG0[480];
float ftbl1CoupledCSGSIG1[65536];

namespace {

// One all-pass section of the space ring: delay L in seconds, modulation
// depth in seconds, phase step per sample, ring size (a power of two).
struct Abschnitt {
    // For a section with delay L the modulated delay swings between L - 2 * tiefe and L. groesse
    // has to exceed L times the highest rate that instanceConstants admits, plus one: 0.199 s at
    // 192000 Hz is 38208 samples, so that ring needs 65536.
    float L, tiefe, schritt;
    int groesse;
};
// Entries 2k and 2k + 1 form the chain of core k, and the index also picks the ring in rechne and
// uebernimmZustand, so the order must agree in all three. The depth is L / 200 and the phase step
// 1 / (2000000 L): the first section takes 58000 samples per modulation cycle, whatever the rate.
constexpr Abschnitt kAbschnitte[16] = {
    {0.029f, 0.000145f, 1.0f / 58000.0f, 8192},   {0.031f, 0.000155f, 1.0f / 62000.0f, 8192},
    {0.047f, 0.000235f, 1.0f / 94000.0f, 16384},  {0.053f, 0.000265f, 1.0f / 106000.0f, 16384},
    {0.071f, 0.000355f, 1.0f / 142000.0f, 16384}, {0.073f, 0.000365f, 1.0f / 146000.0f, 16384},
    {0.097f, 0.000485f, 1.0f / 194000.0f, 32768}, {0.101f, 0.000505f, 1.0f / 202000.0f, 32768},
    {0.113f, 0.000565f, 1.0f / 226000.0f, 32768}, {0.127f, 0.000635f, 1.0f / 254000.0f, 32768},
    {0.149f, 0.000745f, 1.0f / 298000.0f, 32768}, {0.151f, 0.000755f, 1.0f / 302000.0f, 32768},
    {0.173f, 0.000865f, 1.0f / 346000.0f, 65536}, {0.179f, 0.000895f, 1.0f / 358000.0f, 65536},
    {0.197f, 0.000985f, 1.0f / 394000.0f, 65536}, {0.199f, 0.000995f, 1.0f / 398000.0f, 65536},
};

// The two tables are shared by all instances, so they are filled under one flag even when several
// instances are initialised at once.
std::once_flag tabellenFlag;

// One-pole low-pass with a trapezoidal integrator. g is t / (1 + t) with t = tan(pi * cutoff /
// rate), and z is the integrator state, not the last output. With z = 0, u = 1, g = 0.5 the output
// is 0.5 and z becomes 1, so the next output is 1. Once z equals u the step d is zero and the
// output stands still.
inline float ppLowpass(float& z, float g, float u) {
    const float d = g * (u - z);
    const float y = z + d;
    z = y + d;
    return y;
}

// Whether any of eight floats differs from its counterpart (a != b, lane by
// lane): one vector compare and an or across the lanes instead of eight
// scalar compares.
inline __attribute__((always_inline)) bool achtVerschieden(const float* a, const float* b) {
    using V = float __attribute__((vector_size(32)));
    using M = int32_t __attribute__((vector_size(32)));
    using H = int32_t __attribute__((vector_size(16)));
    V x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    // A lane holding NaN differs from everything, itself included, so a NaN frequency is never
    // taken for a settled one.
    const M m = x != y;
    // Folds the mask from eight lanes to four, then to two, then to one, so lane 0 ends up with
    // the or of all eight.
    H h = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
    h |= __builtin_shufflevector(h, h, 2, 3, 0, 1);
    h |= __builtin_shufflevector(h, h, 1, 0, 3, 2);
    return h[0] != 0;
}

} // namespace

// Fills one full turn: 65536 steps of c come to 6.28319, so a phase in [0, 1) times 65536 is the
// table index. ziel must have room for 65536 values.
void CoupledCSG::rechneSinus(float* ziel) {
    const float c = 9.58738e-05f;
    for (int i = 0; i < 65536; ++i) ziel[i] = std::sin(float(i) * c);
}

// Later calls return at once, and a call that arrives during the first one waits until the tables
// are complete.
void CoupledCSG::fuelleTabellen() {
    std::call_once(tabellenFlag, [] {
        for (int i = 0; i < 480; ++i) ftbl0CoupledCSGSIG0[i] = fCoupledCSGSIG0Wave0[i];
        rechneSinus(ftbl1CoupledCSGSIG1);
    });
}

// The tables come first because rechne depends on them and instanceInit does not fill them.
void CoupledCSG::init(int sr) {
    fuelleTabellen();
    instanceInit(sr);
}

void CoupledCSG::instanceInit(int sr) {
    instanceConstants(sr);
    instanceResetUserInterface();
    instanceClear();
}

// Derives all rate-dependent constants and drops the cached tangents; signal state and zones stay
// as they are.
void CoupledCSG::instanceConstants(int sr) {
    fSampleRate = sr;
    // The upper bound keeps the longest delays inside the fixed ring sizes, and the lower one
    // keeps the divisions below away from zero.
    fConstR = std::min(192000.0f, std::max(1.0f, float(sr)));
    const float pi = 3.14159265f;
    fConstPiR = pi / fConstR;
    const float t10 = std::tan(10.0f * fConstPiR);
    fConstG10 = t10 / (t10 + 1.0f);
    const float t100 = std::tan(100.0f * fConstPiR);
    fConstG100 = t100 / (t100 + 1.0f);
    // Gain and pole of the control smoothers. A target x enters as fConstS * x and the pole is 1 -
    // fConstS, so the recursion settles at x itself. At 44100 Hz these are 0.001 and 0.999, a time
    // constant of about 1000 samples or 23 ms.
    fConstS = 44.1f / fConstR;
    fConstP = 1.0f - fConstS;
    fConstInvR = 1.0f / fConstR;
    // This is 20 * fConstS: the smoother gain with the 20 Hz base of the tone cutoff already
    // multiplied in.
    fConst882 = 882.0f / fConstR;
    for (int i = 0; i < 16; ++i) {
        // The delay never exceeds L * rate, and one more sample is needed for the second
        // interpolation point. For 0.029 s at 48000 Hz that gives 1393. uebernimmZustand uses the
        // same number as the length of ring it has to copy.
        fConstApMax[i] = kAbschnitte[i].L * fConstR + 1.0f;
        iConstApMax[i] = int(fConstApMax[i]);
    }
    // Hold time of one peak holder in samples, 660 at 48000 Hz. Eight holders run in series, so a
    // single peak is held for about eight times that, 110 ms.
    fConstHold = std::rint(0.01375f * fConstR);
    // Poles of one envelope follower stage: time constants of about 6.9 ms falling and 0.69 ms
    // rising.
    fConstRelease = std::exp(-144.44786f / fConstR);
    fConstAttack = std::exp(-1444.4786f / fConstR);
    // Look-ahead of the limiter, about 10 ms: 8 * 60 = 480 samples at 48000 Hz. The envelope has
    // this long to rise before the peak that caused it leaves the ring.
    iConstLA = 8 * int(std::rint(0.00125f * fConstR));
    // Cached tangents belong to the old rate.
    std::fill(std::begin(fFcTan), std::end(fFcTan), -1.0f);
    fToneTan = -1.0f;
}

// These values repeat the initial values given in buildUserInterface, and the two lists have to be
// changed together. The smoothers are not touched, so a running instance glides to the defaults.
void CoupledCSG::instanceResetUserInterface() {
    fBandpassF = 0.1f;
    fBandpassG = 0.6f;
    fBandpassQ = 17.0f;
    fDamping = 0.46f;
    fForcing = 0.95f;
    fFrequency = 314.0f;
    fInteraction = 1.0f;
    fSmooth = 1.0f;
    fExtGain = 1.0f;
    fExtInEnable = 0.0f;
    fExtMode = 0.0f;
    fMidiImpulse = 0.0f;
    for (float& f : fFilter) f = 1.0f;
    fSpaceAmount = 0.3f;
    fSpaceEnable = 0.0f;
}

void CoupledCSG::instanceClear() {
    // iVec0[1] stays 0 through the first sample after a clear, which makes rechne start every
    // modulation phase at zero.
    iVec0[0] = iVec0[1] = 0;
    IOTA0 = 0;
    // The smoothers start from zero instead of from the zone values, so after a clear the controls
    // glide in over some tens of milliseconds.
    fRecP = fRecQ1 = fRecQ2 = fRecG = fRecF = fRecW = fRecE = fRecD = fRecI = fRecS = fRecA = 0.0f;
    fPhase = 0.0f;
    auto null = [](auto& feld) { std::fill(std::begin(feld), std::end(feld), 0.0f); };
    null(fV); null(fY); null(fX1); null(fX2);
    null(fFc); null(fBy1); null(fBy2); null(fGate); null(fWTan);
    // No frequency is negative, so the first sample computes every tangent.
    std::fill(std::begin(fFcTan), std::end(fFcTan), -1.0f);
    fToneTan = -1.0f;
    fToneG = 0.0f;
    null(fDcIn); null(fDcOut); null(fTone);
    null(fPsi); null(fApPrev); null(fFb);
    for (int k = 0; k < kKerne; ++k) {
        null(fLaRing[k]); null(fLimRing[k]);
    }
    for (auto& z : fHeld) null(z);
    for (auto& z : fHoldCnt) null(z);
    for (auto& z : fEnv) null(z);
    null(fAp0); null(fAp1); null(fAp2); null(fAp3); null(fAp4); null(fAp5); null(fAp6); null(fAp7);
    null(fAp8); null(fAp9); null(fAp10); null(fAp11); null(fAp12); null(fAp13); null(fAp14); null(fAp15);
}

// The caller owns the new object and has to delete it.
CoupledCSG* CoupledCSG::clone() { return new CoupledCSG(*this); }

// Hands out the addresses of the zones, so the host writes straight into the fields and rechne
// picks the values up at the next block start. The numbers after each address are initial value,
// minimum, maximum and step.
void CoupledCSG::buildUserInterface(UI* ui) {
    ui->openVerticalBox("modular_csg");
    ui->openVerticalBox("core");
    ui->addHorizontalSlider("Bandpass_F", &fBandpassF, 0.1f, -1.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Bandpass_G", &fBandpassG, 0.6f, 0.0f, 2.0f, 0.001f);
    ui->addHorizontalSlider("Bandpass_Q", &fBandpassQ, 17.0f, 0.1f, 240.0f, 0.01f);
    ui->addHorizontalSlider("Damping", &fDamping, 0.46f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Forcing", &fForcing, 0.95f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Frequency", &fFrequency, 314.0f, 0.0f, 400.0f, 0.01f);
    ui->addHorizontalSlider("Interaction", &fInteraction, 1.0f, 0.0f, 1.0f, 0.001f);
    ui->addHorizontalSlider("Smooth", &fSmooth, 1.0f, 0.001f, 1.0f, 0.001f);
    ui->closeBox();
    ui->openVerticalBox("external");
    ui->addHorizontalSlider("Ext_Gain", &fExtGain, 1.0f, 0.0f, 4.0f, 0.01f);
    ui->addCheckButton("Ext_In_Enable", &fExtInEnable);
    ui->addNumEntry("Ext_Mode", &fExtMode, 0.0f, 0.0f, 1.0f, 1.0f);
    ui->closeBox();
    ui->openVerticalBox("midi");
    ui->addHorizontalSlider("MIDI_Impulse", &fMidiImpulse, 0.0f, 0.0f, 2.0f, 0.001f);
    ui->closeBox();
    ui->openVerticalBox("presets");
    // Static, so the name pointers stay valid for a UI that keeps them after this call.
    static const char* const namen[kKerne] = {"Filter_1", "Filter_2", "Filter_3", "Filter_4",
                                              "Filter_5", "Filter_6", "Filter_7", "Filter_8"};
    // The selector counts from 1 to 20; rechne subtracts one to get the table row.
    for (int k = 0; k < kKerne; ++k) ui->addNumEntry(namen[k], &fFilter[k], 1.0f, 1.0f, 20.0f, 1.0f);
    ui->closeBox();
    ui->openVerticalBox("space");
    ui->addHorizontalSlider("Space_Amount", &fSpaceAmount, 0.3f, 0.0f, 1.0f, 0.001f);
    ui->addCheckButton("Space_Enable", &fSpaceEnable);
    ui->closeBox();
    ui->closeBox();
}

void CoupledCSG::metadata(Meta* m) {
    m->declare("basics.lib/name", "Faust Basic Element Library");
    m->declare("basics.lib/version", "1.23.0");
    m->declare("compile_options",
               "-lang cpp -fpga-mem-th 4 -ct 1 -cn CoupledCSG -es 1 -mcd 16 -mdd 1024 -mdy 33 -single -ftz 0");
    m->declare("delays.lib/name", "Faust Delay Library");
    m->declare("delays.lib/version", "1.2.0");
    m->declare("filename", "modular_csg.dsp");
    m->declare("filters.lib/dcblocker:author", "Julius O. Smith III");
    m->declare("filters.lib/dcblocker:copyright",
               "Copyright (C) 2003-2019 by Julius O. Smith III <jos@ccrma.stanford.edu>");
    m->declare("filters.lib/dcblocker:license", "MIT-style STK-4.3 license");
    m->declare("filters.lib/name", "Faust Filters Library");
    m->declare("filters.lib/tf2s:author", "Julius O. Smith III");
    m->declare("filters.lib/tf2s:copyright",
               "Copyright (C) 2003-2019 by Julius O. Smith III <jos@ccrma.stanford.edu>");
    m->declare("filters.lib/tf2s:license", "MIT-style STK-4.3 license");
    m->declare("filters.lib/version", "1.9.0");
    m->declare("maths.lib/author", "GRAME");
    m->declare("maths.lib/copyright", "GRAME");
    m->declare("maths.lib/license", "LGPL with exception");
    m->declare("maths.lib/name", "Faust Math Library");
    m->declare("maths.lib/version", "2.9.0");
    m->declare("name", "modular_csg");
    m->declare("oscillators.lib/name", "Faust Oscillator Library");
    m->declare("oscillators.lib/version", "1.8.0");
    m->declare("platform.lib/name", "Generic Platform Library");
    m->declare("platform.lib/version", "1.3.0");
    m->declare("routes.lib/name", "Faust Signal Routing Library");
    m->declare("routes.lib/version", "1.4.0");
    m->declare("signals.lib/name", "Faust Routing Library");
    m->declare("signals.lib/version", "1.7.0");
}

float CoupledCSG::toneCutoff() const { return std::min(std::max(fRecP, 1.0f) * fRecS, 20000.0f); }

template <bool Vektor>
inline __attribute__((always_inline)) void CoupledCSG::rechne(int count, float** inputs, float** outputs) {
    // An empty block leaves outputs, smoothers and the ring index untouched.
    if (count <= 0) return;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];

    // Block start: everything that depends only on the zones.
    const float* tab[kKerne];
    for (int k = 0; k < kKerne; ++k) {
        // The selector is truncated and clamped: 3.9 picks row 2, values below 2 pick row 0 and 20
        // or more picks row 19. The row length 24 in the next line has to match kFilter, since the
        // bank reads tk[j] up to there.
        const int r = std::min(19, std::max(0, int(fFilter[k]) - 1));
        tab[k] = &ftbl0CoupledCSGSIG0[24 * r];
    }
    // Targets are scaled by fConstS here once per block, so the sample loop needs just one
    // multiply and one add per control. Bandpass_F is in units of three octaves: -1, 0 and 1 give
    // factors of 1/8, 1 and 8.
    const float sP = fConstS * std::exp2(3.0f * fBandpassF);
    const float sQ = fConstS * fBandpassQ;
    const float sG = fConstS * fBandpassG;
    const float sF = fConstS * fForcing;
    const float sW = fConstS * fFrequency;
    const float sE = fConstS * fExtGain;
    const float sD = fConstS * fDamping;
    const float sI = fConstS * fInteraction;
    const float sS = fConst882 * std::exp(6.9077554f * fSmooth);
    const float sA = fConstS * fSpaceAmount;
    // The impulse and the two enable switches bypass the smoothers and take full effect at the
    // block boundary.
    const float M = fMidiImpulse;
    const float E = fExtInEnable;
    const bool mono = fExtMode == 1.0f;
    const float spaceEin = fSpaceEnable;
    const float p = fConstP;

    // The rings differ in size and so are separate arrays; this list lets the section index a of
    // kAbschnitte reach them.
    float* const ringe[16] = {fAp0, fAp1, fAp2,  fAp3,  fAp4,  fAp5,  fAp6,  fAp7,
                              fAp8, fAp9, fAp10, fAp11, fAp12, fAp13, fAp14, fAp15};

    float yNeu[kKerne];
    float W[kKerne];
    float lim[kKerne];

    for (int i = 0; i < count; ++i) {
        iVec0[0] = 1;
        // Unsigned, so that c - delay and the step past the largest value wrap by definition. The
        // masks then still find the right frame, because the ring sizes are powers of two.
        const uint32_t c = uint32_t(IOTA0);

        // Control smoothing.
        fRecP = p * fRecP + sP;
        fRecQ1 = p * fRecQ1 + sQ;
        fRecG = p * fRecG + sG;
        fRecF = p * fRecF + sF;
        fRecW = p * fRecW + sW;
        fRecE = p * fRecE + sE;
        fRecD = p * fRecD + sD;
        fRecI = p * fRecI + sI;
        fRecS = p * fRecS + sS;
        // Q is smoothed a second time at 10 Hz. The clamp that follows keeps it positive and
        // finite, and a NaN ends up at the lower bound because of the argument order.
        const float q2 = ppLowpass(fRecQ2, fConstG10, fRecQ1);
        const float q = std::min(3.4028235e38f, std::max(1.1920929e-07f, q2));

        // Forcing and external input.
        fPhase = fPhase + fRecW * fConstInvR;
        // The phase advances by fRecW / rate per sample, so Frequency is in radians per second:
        // 314 makes a forcing tone of about 50 Hz.
        const float f = fRecF * std::cos(fPhase);
        const float g = fRecE;
        float eL, eR;
        if (mono) {
            // Both sides get the mean of the two inputs, so a signal present on both keeps its
            // level.
            eL = eR = 0.5f * E * g * (in0[i] + in1[i]);
        } else {
            eL = E * g * in0[i];
            eR = E * g * in1[i];
        }

        // Cores and their banks.
        const float P = fRecP;
        float hy[kKerne][kFilter], x0k[kKerne];
        // The coupling reads limiter output of earlier samples only, so the
        // eight leak factors are formed together.
        float leckArg[kKerne], leckTanh[kKerne];
        for (int k = 0; k < kKerne; ++k) {
            // The cores form a ring in which each listens to its predecessor; core 0 listens to
            // the last one.
            const int vor = (k + kKerne - 1) % kKerne;
            const float u = fLimRing[vor][(c - uint32_t(kKopplung)) & (kRing - 1)];
            leckArg[k] = fRecI * u + fRecD;
        }
        tanhAcht(leckArg, leckTanh);
        // Each core's drive reads its own state only: eight arctangents together.
        float atanArg[kKerne], atanWert[kKerne];
        // Has to be formed before fV is advanced below: the drive uses the state the previous
        // sample left behind.
        for (int k = 0; k < kKerne; ++k) atanArg[k] = fY[k] + fV[k];
        atanAcht(atanArg, atanWert);
        for (int k = 0; k < kKerne; ++k) {
            // Maps the tanh to a retention factor between 0 and 1. With no coupling signal and
            // Damping 0.46 it is 0.5 * (1 - 0.43) = 0.285, and more damping makes fV forget
            // faster.
            const float leck = 0.5f * (1.0f - leckTanh[k]);
            const float yAlt = fY[k];
            const float x0 = fRecG * atanWert[k];
            x0k[k] = x0;
            // yAlt is the core's filtered output of the previous sample, which closes the feedback
            // loop. The cubic term pushes outwards below magnitude 1 and back above it: 0.5 gives
            // 0.375, 1 gives 0 and 2 gives -6. The external input is split by halves here, cores 0
            // to 3 left and 4 to 7 right, while the output mix below splits by even and odd.
            fV[k] = leck * fV[k] + yAlt * (1.0f - yAlt * yAlt) + M + f + (k < 4 ? eL : eR);

            // Drive of two samples ago. It is read before the shift of fX1 and fX2, which waits
            // until all banks are done.
            const float x2 = fX2[k];
            // The bank in passes across its filters, each filter's arithmetic
            // as it stands, so the loops without a call run side by side.
            const int n0 = k * kFilter;
            const float* tk = tab[k];
            // The clamp acts on the smoothed output and not on its state. With Bandpass_F at 1 a
            // table entry of 65.93 Hz settles at 527 Hz; a silent slot sits at the 20 Hz floor and
            // is muted by its gate.
            float fc[kFilter];
            for (int j = 0; j < kFilter; ++j)
                fc[j] = std::min(20000.0f, std::max(20.0f, ppLowpass(fFc[n0 + j], fConstG10, tk[j] * P)));
            // A settled filter keeps its frequency bit for bit: its tangent
            // is then the one already computed. Moving ones take eight
            // tangents at a time.
            for (int j0 = 0; j0 < kFilter; j0 += 8) {
                // Groups of eight require kFilter to be a multiple of eight.
                if (!achtVerschieden(fc + j0, fFcTan + n0 + j0)) continue;
                float arg[8], t[8];
                for (int j = 0; j < 8; ++j) arg[j] = fc[j0 + j] * fConstPiR;
                // tanAcht handles arguments below 0.4375 side by side, which at 48000 Hz means
                // filters below about 6685 Hz. A group with a moving filter above that costs
                // scalar calls for those lanes.
                tanAcht(arg, t);
                for (int j = 0; j < 8; ++j)
                    if (fc[j0 + j] != fFcTan[n0 + j0 + j]) {
                        // Frequency and tangent are stored as a pair, since the comparison above
                        // trusts fWTan to belong to fFcTan.
                        fFcTan[n0 + j0 + j] = fc[j0 + j];
                        fWTan[n0 + j0 + j] = t[j];
                    }
            }
            for (int j = 0; j < kFilter; ++j) {
                const int n = n0 + j;
                // Taken before smoothing and clamping, as only its sign matters: it tells a silent
                // slot from a sounding one.
                const float a = tk[j] * P;
                const float y = bandpassSchritt(fWTan[n], q, x0, x2, fBy1[n], fBy2[n]);
                // The older output has to be saved before the newer one replaces it.
                fBy2[n] = fBy1[n];
                fBy1[n] = y;
                // Fades at 100 Hz towards 1 or 0, so switching to a row with silent slots does not
                // cut a filter off abruptly. The fade scales only what is summed; the filter's own
                // history keeps the full output.
                const float h = ppLowpass(fGate[n], fConstG100, a > 0.0f ? 1.0f : 0.0f);
                hy[k][j] = h * y;
            }
        }
        // Each bank's outputs summed in filter order, the eight sums side by side.
        float summen[kKerne] = {};
        // Float sums depend on their order. With the filter loop outside, each core adds its
        // filters from 0 upwards while the cores still run side by side.
        for (int j = 0; j < kFilter; ++j)
            for (int k = 0; k < kKerne; ++k) summen[k] += hy[k][j];
        for (int k = 0; k < kKerne; ++k) {
            const float summe = summen[k];
            // Shift order matters here too: fX1 must move to fX2 before it takes the new drive.
            fX2[k] = fX1[k];
            fX1[k] = x0k[k];

            // Removes the constant part of the bank sum. A step from 0 to 1 comes out as 1, then
            // 0.995, then 0.990, and decays to zero.
            const float d = summe - fDcIn[k] + 0.995f * fDcOut[k];
            fDcIn[k] = summe;
            fDcOut[k] = d;
            yNeu[k] = d;
        }
        const float fT = toneCutoff();
        // The cutoff is common to all cores, so one tangent serves them all and is renewed only
        // when the cutoff moves.
        if (fT != fToneTan) {
            fToneTan = fT;
            const float tT = std::tan(fT * fConstPiR);
            fToneG = tT / (tT + 1.0f);
        }
        const float gT = fToneG;
        for (int k = 0; k < kKerne; ++k) {
            yNeu[k] = ppLowpass(fTone[k], gT, yNeu[k]);
            // From here the next sample's drive and cubic term read the core's output.
            fY[k] = yNeu[k];
        }

        // Space ring of modulated all-pass chains.
        fRecA = p * fRecA + sA;
        // With the switch off amt is 0: the feedback is muted and the mix below passes the core
        // output alone. The chains go on running, so their memory keeps following the cores.
        const float amt = spaceEin * fRecA;
        for (int k = 0; k < kKerne; ++k) {
            // fFb was written at the end of the previous sample, so the loop around the eight
            // chains contains at least one sample of delay.
            float sig = yNeu[k] + fFb[k];
            for (int s = 0; s < 2; ++s) {
                const int a = 2 * k + s;
                const Abschnitt& ab = kAbschnitte[a];
                const uint32_t maske = uint32_t(ab.groesse - 1);
                float* ring = ringe[a];
                float psi = 0.0f;
                if (iVec0[1] != 0) {
                    psi = fPsi[a] + ab.schritt;
                    psi = psi - std::floor(psi);
                }
                fPsi[a] = psi;
                // Keeps the index inside the sine table.
                const int si = std::min(65535, std::max(0, int(65536.0f * psi)));
                const float sn = ftbl1CoupledCSGSIG1[si];
                // The sine is lifted to 0..2, so modulation only shortens the delay. For the first
                // section at 48000 Hz it moves between 1378.08 and 1392 samples.
                const float del = (ab.L - ab.tiefe * (sn + 1.0f)) * fConstR;
                const int m = int(del);
                const float fr = del - std::floor(del);
                // Both read distances are capped at the length instanceConstants computed, so a
                // read cannot reach past the part of the ring that uebernimmZustand copies.
                const int o0 = std::min(m, iConstApMax[a]);
                const int o1 = std::min(m + 1, iConstApMax[a]);
                const float w = sig - 0.65f * fApPrev[a];
                // Written before the read below, because at very low rates the delay can be
                // shorter than one sample and the read then needs this value.
                ring[c & maske] = w;
                const float r = fr * ring[(c - uint32_t(o1)) & maske] + (1.0f - fr) * ring[(c - uint32_t(o0)) & maske];
                // Uses the delayed value of the previous sample, so fApPrev may be replaced only
                // afterwards. The same 0.65 with opposite signs in w and here is what makes the
                // section all-pass.
                sig = 0.65f * w + fApPrev[a];
                fApPrev[a] = r;
            }
            W[k] = sig;
        }
        // Chain k feeds chain k + 1 on the next sample, and the last one feeds chain 0.
        for (int k = 0; k < kKerne; ++k) fFb[(k + 1) % kKerne] = amt * W[k];

        // Channel mix and look-ahead limiter, each stage across the eight
        // cores side by side; every core's arithmetic as it stands.
        float v[kKerne];
        for (int k = 0; k < kKerne; ++k) {
            const float wVor = W[(k + kKerne - 1) % kKerne];
            // Multiplied out this is amt^2 * wVor + (1 - amt^2) * yNeu[k]: an amount of 0.3 mixes
            // 9 percent of the neighbouring chain into 91 percent of the core's own signal.
            const float ch = amt * (amt * wVor + (1.0f - amt) * yNeu[k]) + (1.0f - amt) * yNeu[k];
            fLaRing[k][c & (kRing - 1)] = ch;
            v[k] = std::fabs(ch);
        }
        // The holders and followers of the eight channels in the lanes of one
        // vector, each lane's operations as the channel's own.
        float env[kKerne];
        {
            using V = float __attribute__((vector_size(32)));
            using M = int32_t __attribute__((vector_size(32)));
            // The lambdas below copy whole vectors, so a kKerne other than eight would read and
            // write past the arrays.
            static_assert(sizeof(V) == kKerne * sizeof(float), "one lane per channel");
            auto lade = [](const float* q) {
                V x;
                std::memcpy(&x, q, sizeof x);
                return x;
            };
            auto lege = [](float* z, V x) { std::memcpy(z, &x, sizeof x); };
            V vv = lade(v);
            const V grenze = V{} + fConstHold, null = V{}, eins = V{} + 1.0f;
            // Each stage passes on the larger of its input and its held peak, and feeds the next.
            // A stage lets go once its counter reaches the limit. An equal input restarts the
            // counter, so a later stage begins counting only when the one before it releases, and
            // the hold times add up.
            for (int st = 0; st < 8; ++st) {
                const V held = lade(fHeld[st]), zahl = lade(fHoldCnt[st]);
                const M neu = (vv >= held) | (zahl >= grenze);
                vv = neu ? vv : held;
                lege(fHeld[st], vv);
                lege(fHoldCnt[st], neu ? null : zahl + eins);
            }
            V e = vv < V{} + 0.98f ? V{} + 0.98f : vv; // std::max(v, 0.98f), NaN included
            const V auf = V{} + fConstAttack, ab = V{} + fConstRelease;
            // Four one-pole stages in series, so the envelope starts and ends its moves smoothly.
            // The pole is chosen per stage and lane by comparing the input with that stage's own
            // state.
            for (int st = 0; st < 4; ++st) {
                const V z = lade(fEnv[st]);
                const V qq = e > z ? auf : ab;
                e = (eins - qq) * e + qq * z;
                lege(fEnv[st], e);
            }
            lege(env, e);
        }
        for (int k = 0; k < kKerne; ++k) {
            // Divides the delayed signal by an envelope that has already seen it: at an envelope
            // of 1.96 the gain is one half, at the floor of 0.98 it is 1. After a clear the
            // envelope starts near zero, but the delayed signal is silent until the look-ahead has
            // passed.
            lim[k] = fLaRing[k][(c - uint32_t(iConstLA)) & (kRing - 1)] / env[k] * 0.98f;
            // Read back by the next core in the ring kKopplung samples later.
            fLimRing[k][c & (kRing - 1)] = lim[k];
        }

        // Even cores go left and odd ones right. Four channels at 0.98 add up to 0.49 after
        // scaling, which tanh turns into 0.454.
        out0[i] = std::tanh(0.125f * (lim[0] + lim[2] + lim[4] + lim[6]));
        out1[i] = std::tanh(0.125f * (lim[1] + lim[3] + lim[5] + lim[7]));

        iVec0[1] = iVec0[0];
        // The index runs on across blocks and is reduced only by the masks, so splitting a run
        // into different blocks does not disturb the rings.
        IOTA0 = int(c + 1u);
    }
}

// On x86-64 Linux the model's loop is built for the baseline, for AVX2 and
// for AVX-512 (the band-pass passes eight and sixteen filters wide); one is
// chosen once. The file is built without contracted multiply-adds, so all
// three give the same bits.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_WEXEN_VARIANTEN 1
#endif

namespace {
void rechneBasis(CoupledCSG& m, int n, float** ein, float** aus) { m.rechne<false>(n, ein, aus); }
#ifdef QIV_WEXEN_VARIANTEN
// rechne is always inlined, so its body is compiled for the instruction set of the wrapper around
// it. That is how one source yields several loops.
__attribute__((target("arch=x86-64-v3"))) void rechneV3(CoupledCSG& m, int n, float** ein, float** aus) { m.rechne<true>(n, ein, aus); }
__attribute__((target("arch=x86-64-v4"))) void rechneV4(CoupledCSG& m, int n, float** ein, float** aus) { m.rechne<true>(n, ein, aus); }
#endif
CoupledCSG::Rechnung waehle() {
#ifdef QIV_WEXEN_VARIANTEN
    // Needed because this runs during static initialisation, where the processor data may not have
    // been set up yet.
    __builtin_cpu_init();
    // The wider level is tested first, since a processor that has it also reports the narrower
    // one.
    if (__builtin_cpu_supports("x86-64-v4")) return rechneV4;
    if (__builtin_cpu_supports("x86-64-v3")) return rechneV3;
#endif
    return rechneBasis;
}
const CoupledCSG::Rechnung kGewaehlt = waehle();
} // namespace

CoupledCSG::Rechnung CoupledCSG::basis() { return rechneBasis; }

// A loop set in rechnung has priority over the one chosen for the processor. kGewaehlt is still
// null if another static initialiser calls compute before this file's own have run, and the
// baseline steps in then.
void CoupledCSG::compute(int count, float** inputs, float** outputs) {
    (rechnung ? rechnung : kGewaehlt ? kGewaehlt : rechneBasis)(*this, count, inputs, outputs);
}

namespace {

// Copies the `laenge` frames of a ring that end just before write index `n`.
inline void kopiereFenster(float* ziel, const float* quelle, uint32_t groesse, uint32_t n, uint32_t laenge) {
    // Frames keep their positions in the ring, so the copied write index stays valid. With groesse
    // 8, n = 3 and laenge 5 the window starts at 6: frames 6 and 7 are copied first, then 0 to 2.
    // laenge must not exceed groesse, and 0 copies nothing.
    const uint32_t anfang = (n - laenge) & (groesse - 1);
    const uint32_t erst = std::min(laenge, groesse - anfang);
    std::memcpy(ziel + anfang, quelle + anfang, erst * sizeof(float));
    std::memcpy(ziel, quelle, (laenge - erst) * sizeof(float));
}

} // namespace

// Copying an object onto itself would hand memcpy overlapping ranges, hence the early return.
void CoupledCSG::uebernimmZustand(const CoupledCSG& quelle) {
    if (&quelle == this) return;
    // Every field from the first zone up to the rings, in one block.
    const char* von = reinterpret_cast<const char*>(&quelle.fBandpassF);
    // The block copy depends on the declaration order in the class: a new state field is carried
    // over only if it stands between fBandpassF and fLaRing.
    const char* bis = reinterpret_cast<const char*>(&quelle.fLaRing[0][0]);
    std::memcpy(static_cast<void*>(&fBandpassF), von, size_t(bis - von));
    // A sample at write index c reads a ring at most its longest delay back,
    // and older frames are overwritten before any read reaches them again.
    const uint32_t n = uint32_t(quelle.IOTA0);
    // The next sample reads fLaRing at n - la, so the la frames before n are exactly what is still
    // needed.
    const uint32_t la = uint32_t(std::clamp(quelle.iConstLA, 0, kRing));
    for (int k = 0; k < kKerne; ++k) {
        kopiereFenster(fLaRing[k], quelle.fLaRing[k], kRing, n, la);
        // The coupling reads this ring at one fixed distance, so a window of kKopplung frames is
        // enough.
        kopiereFenster(fLimRing[k], quelle.fLimRing[k], kRing, n, uint32_t(kKopplung));
    }
    float* const ziele[16] = {fAp0, fAp1, fAp2,  fAp3,  fAp4,  fAp5,  fAp6,  fAp7,
                              fAp8, fAp9, fAp10, fAp11, fAp12, fAp13, fAp14, fAp15};
    const float* const quellen[16] = {quelle.fAp0,  quelle.fAp1,  quelle.fAp2,  quelle.fAp3,
                                      quelle.fAp4,  quelle.fAp5,  quelle.fAp6,  quelle.fAp7,
                                      quelle.fAp8,  quelle.fAp9,  quelle.fAp10, quelle.fAp11,
                                      quelle.fAp12, quelle.fAp13, quelle.fAp14, quelle.fAp15};
    for (int a = 0; a < 16; ++a) {
        const int groesse = kAbschnitte[a].groesse;
        // Matches the cap on both read distances in rechne, and the clamp keeps the window within
        // its ring.
        const uint32_t laenge = uint32_t(std::clamp(quelle.iConstApMax[a], 0, groesse));
        kopiereFenster(ziele[a], quellen[a], uint32_t(groesse), n, laenge);
    }
}

} // namespace qivtarn::wexen_faust

// Gemmel: parameters, state text and the control step.
#include "GemmelInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace gemmel {

const qivtarn::ParamInfo* gemmelParam(); // GemmelPresets.cpp

// Order matters here. The values come first because the smoothed copies and steuerschritt read
// them, and setzeTonart must publish a scale before skalaHolen can fetch it. kurvenVorgabe raises
// the revision to 1 while gebaut_ is still 0, which makes the first control step build the
// outlines.
GemmelInstrument::GemmelInstrument() {
    const qivtarn::ParamInfo* p = gemmelParam();
    for (int i = 0; i < kAnzahlParam; ++i) werte_[i] = p[i].start;
    for (auto& r : radien_) r.store(0.0f, std::memory_order_relaxed);
    for (auto& f : form_) f.store(0.0f, std::memory_order_relaxed);
    kurvenVorgabe();
    baueTaps();
    setzeTonart(60, nullptr, -1, 0.0);
    skalaHolen();
    morphS_ = werte_[0] / 100.0;
    twistS_ = werte_[1] / 100.0;
    gemmelsS_ = werte_[2];
    pullS_ = werte_[3] / 100.0;
    roundS_ = werte_[4] / 100.0;
    edgeS_ = werte_[5] / 100.0;
    stereoS_ = werte_[6] / 100.0;
    spreadS_ = werte_[12] / 100.0;
    driveS_ = werte_[13] / 100.0;
    cutoffS_ = werte_[14];
    resoS_ = werte_[15] / 100.0;
    levelS_ = werte_[24];
    for (auto& s : st_) stimmeLoeschen(s);
    // With sofort_ set, smoothing jumps straight to its targets and the level starts without a
    // ramp, so the tables are complete before the first block.
    sofort_ = true;
    steuerschritt();
    sofort_ = false;
}

GemmelInstrument::~GemmelInstrument() = default;

const qivtarn::ParamInfo* GemmelInstrument::param(int i) const {
    return &gemmelParam()[std::clamp(i, 0, kAnzahlParam - 1)];
}

int GemmelInstrument::paramIndex(const char* id) const {
    if (!id) return -1;
    const qivtarn::ParamInfo* p = gemmelParam();
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(p[i].id, id) == 0) return i;
    return -1;
}

// Stores the target only; steuerschritt moves the smoothed value a tenth of the way there per
// step. Indices outside the table are ignored.
void GemmelInstrument::setzeParam(int i, float wert) {
    if (i < 0 || i >= kAnzahlParam) return;
    const qivtarn::ParamInfo& p = gemmelParam()[i];
    // Must come before the clamp, which would let NaN through.
    if (!std::isfinite(wert)) wert = p.start;
    werte_[i] = std::clamp(wert, p.min, p.max);
}

bool GemmelInstrument::leseParam(int i, float& wert) const {
    if (i < 0 || i >= kAnzahlParam) return false;
    wert = werte_[i];
    return true;
}

std::string GemmelInstrument::zustand() const {
    std::string t = "gemmel1;";
    char zahl[32];
    for (int i = 0; i < 32; ++i) {
        // Nine significant digits bring a float back to exactly the same value.
        qivtarn::formatC(zahl, sizeof zahl, "%.9g", static_cast<double>(radien_[i].load(std::memory_order_relaxed)));
        if (i) t += ',';
        t += zahl;
    }
    return t;
}

bool GemmelInstrument::setzeZustand(const std::string& text) {
    static const char kTag[] = "gemmel1;";
    if (text.compare(0, sizeof kTag - 1, kTag) != 0) return false;
    const char* s = text.c_str() + (sizeof kTag - 1);
    float r[32];
    // All 32 numbers are parsed before either curve is set, so a short or malformed text leaves
    // the current outlines untouched.
    for (float& x : r) {
        char* ende = nullptr;
        x = qivtarn::strtofC(s, &ende);
        if (ende == s || !std::isfinite(x)) return false;
        s = ende;
        if (*s == ',') ++s;
    }
    setzeKurve(0, r);
    setzeKurve(1, r + 16);
    return true;
}

std::unique_ptr<GemmelInstrument> macheGemmel() { return std::make_unique<GemmelInstrument>(); }

} // namespace gemmel

// Gemmel: parameters, state text and the control step.
#include "GemmelInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gemmel {

const qivtarn::ParamInfo* gemmelParam(); // GemmelPresets.cpp

namespace {
constexpr int kSteuerTakt = 32; // output frames per control step
}

GemmelInstrument::GemmelInstrument() {
    const qivtarn::ParamInfo* p = gemmelParam();
    for (int i = 0; i < kAnzahlParam; ++i) werte_[i] = p[i].start;
    for (auto& r : radien_) r.store(0.0f, std::memory_order_relaxed);
    for (auto& f : form_) f.store(0.0f, std::memory_order_relaxed);
    kurvenVorgabe();
    steuern();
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

void GemmelInstrument::vorbereiten(int) {}

void GemmelInstrument::setzeParam(int i, float wert) {
    if (i < 0 || i >= kAnzahlParam) return;
    const qivtarn::ParamInfo& p = gemmelParam()[i];
    if (!std::isfinite(wert)) wert = p.start;
    werte_[i] = std::clamp(wert, p.min, p.max);
}

bool GemmelInstrument::leseParam(int i, float& wert) const {
    if (i < 0 || i >= kAnzahlParam) return false;
    wert = werte_[i];
    return true;
}

// The voices are not built yet: notes are taken and the output is silent,
// but the control step runs so that the waveform tables follow the controls.
void GemmelInstrument::note(const qivtarn::Note&, int) {}
void GemmelInstrument::allesAus() {}
void GemmelInstrument::bendLaufend(int, double) {}
void GemmelInstrument::druckLaufend(int, double) {}

void GemmelInstrument::rechne(float* links, float* rechts, int n) {
    if (n <= 0) return;
    if (links) std::fill(links, links + n, 0.0f);
    if (rechts) std::fill(rechts, rechts + n, 0.0f);
    for (int k = 0; k < n; ++k) {
        if (zaehler_ == 0) steuern();
        zaehler_ = (zaehler_ + 1) % kSteuerTakt;
    }
}

void GemmelInstrument::steuern() {
    morphS_ = werte_[0] / 100.0;
    gemmelsS_ = werte_[2];
    pullS_ = werte_[3] / 100.0;
    roundS_ = werte_[4] / 100.0;
    if (revision_.load(std::memory_order_acquire) != gebaut_) baueUmrisse();
    baueForm();
}

std::string GemmelInstrument::zustand() const {
    std::string t = "gemmel1;";
    char zahl[32];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(zahl, sizeof zahl, "%.9g", static_cast<double>(radien_[i].load(std::memory_order_relaxed)));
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
    for (float& x : r) {
        char* ende = nullptr;
        x = std::strtof(s, &ende);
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

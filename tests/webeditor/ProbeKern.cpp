/*
 * Implements a silent kernel with fixed parameters and presets, so that tests can predict each
 * answer. What the page sends is appended to a log shared with the test, and the display text is
 * read back from that log. The factory at the end is the only way in, as the class itself is local
 * here.
 */
#include "ProbeKern.h"

namespace qivtest {

namespace {

// The tests rely on the count, the order and the start values of these rows.
const qivtarn::ParamInfo kParams[] = {
    { "pegel", "Level", 0.0f, 1.0f, 0.5f, 1.0f, "" },
    { "satz", "Set", 0.0f, 8.0f, 0.0f, 1.0f, "" },
    { "form", "Shape", -2.0f, 2.0f, 0.25f, 2.0f, "" },
};

class ProbeKern : public qivvst::Kern {
public:
    ProbeKern(std::shared_ptr<ProbeLog> l, bool f, bool i) : log(std::move(l)), folge(f), instrument(i) {}
    bool istInstrument() const override { return instrument; }
    int anzahlParam() const override { return 3; }
    // An index outside 0 to 2 gives null.
    const qivtarn::ParamInfo* param(int i) const override { return i >= 0 && i < 3 ? &kParams[i] : nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float* l, float* r, int n) override
    {
        for (int k = 0; k < n; ++k)
            l[k] = r[k] = 0.0f;
    }
    void leeren() override {}
    int anzahlPresets() const override { return 2; }
    const char* presetName(int i) const override { return i == 0 ? "Warm" : "Kälte"; }
    const float* presetWerte(int i, int& n) const override
    {
        // Static, because the caller receives a pointer into this table. The index is not checked
        // here, so it must be 0 or 1.
        static const float w[2][3] = { { 0.1f, 2.0f, 0.0f }, { 0.9f, 5.0f, 1.0f } };
        n = 3;
        return w[i];
    }
    bool hatFolge() const override { return folge; }
    // The keys the page sent, so that a host sees them in the saved state.
    std::string zustand() const override
    {
        std::string s = "probe1;";
        for (auto& [k, w] : log->extras)
            s += k + ",";
        return s;
    }
    std::string anzeige() const override { return log->anzeige; }
    void extra(const std::string& k, const std::string& w) override { log->extras.emplace_back(k, w); }
    std::string hole(int n) override { return "{\"block\":" + std::to_string(n) + "}"; }

private:
    std::shared_ptr<ProbeLog> log;
    bool folge, instrument;
};

} // namespace

std::unique_ptr<qivvst::Kern> macheProbeKern(std::shared_ptr<ProbeLog> log, bool folge, bool instrument)
{
    return std::make_unique<ProbeKern>(std::move(log), folge, instrument);
}

} // namespace qivtest

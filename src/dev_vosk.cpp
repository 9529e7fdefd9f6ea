#include "dev_vosk.h"

#include "KernAdapter.h"
#include "VoskInstrument.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace qivvst {

namespace {

// Fixed-point text of v without the C library's locale.
void fest(std::string& aus, double v, int stellen)
{
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, stellen);
    aus.append(b, r.ec == std::errc() ? size_t(r.ptr - b) : 0);
}

// Leading digits with an optional sign; anything else reads as 0.
int ganzzahl(const std::string& s)
{
    size_t i = 0;
    bool minus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647LL) v = 2147483648LL;
    }
    v = minus ? -v : v;
    if (v > 2147483647LL) v = 2147483647LL;
    return int(v);
}

// Forwards the rest to the engine; the device follows the key for its
// reference pitch only, restarts its lyrics on the transport and keeps the
// lyrics as its state text.
class K_vosk final : public KernInstrumentT<qivtarn::VoskInstrument, qivtarn::Instrument> {
public:
    using KernInstrumentT::KernInstrumentT;

    bool hatFolge() const override { return true; }
    std::string zustand() const override { return text; }
    void setzeZustand(const std::string& t) override
    {
        text = t;
        engine->setzeText(t);
    }
    void setzeTransport(double, bool spielt) override { engine->setzeTransport(spielt); }
    // The lyric bytes tx0 .. tx95 live in the state text, not in host rows.
    bool paramVersteckt(int i) const override
    {
        const auto* p = engine->param(i);
        if (p == nullptr || p->id == nullptr || std::strncmp(p->id, "tx", 2) != 0 || p->id[2] == 0) return false;
        for (const char* c = p->id + 2; *c; ++c)
            if (*c < '0' || *c > '9') return false;
        return true;
    }
    bool ganz(int i) const override
    {
        const auto* p = engine->param(i);
        return p != nullptr && p->id != nullptr && std::strcmp(p->id, "follow") == 0;
    }
    void setzeTonart(int, const float*, int, float, double a4) override { engine->setzeKammerton(a4); }
    std::string anzeige() const override
    {
        float f1 = 0, f2 = 0, f3 = 0, pegel = 0;
        int phase = 0;
        engine->anzeige(f1, f2, f3, pegel, phase);
        return voskAnzeigeJson(f1, f2, f3, pegel, phase, engine->aktuelleSilbe(), engine->naechsteSilbe(),
                               engine->gehalten());
    }
    void extra(const std::string& key, const std::string& wert) override
    {
        if (key == "text") {
            setzeZustand(wert);
        } else if (key == "springe") {
            engine->springe(ganzzahl(wert));
        } else if (key == "panik") {
            engine->panik();
        }
    }

private:
    std::string text;
};

} // namespace

std::string voskAnzeigeJson(float f1, float f2, float f3, float pegel, int phase, int silbe, int naechste,
                            int gehalten)
{
    std::string s;
    s.reserve(256);
    s += "{\"formanten\":[";
    fest(s, f1, 1);
    s += ',';
    fest(s, f2, 1);
    s += ',';
    fest(s, f3, 1);
    s += "],\"pegel\":";
    fest(s, pegel, 6);
    s += ",\"phase\":" + std::to_string(phase) + ",\"silbe\":" + std::to_string(silbe) +
         ",\"naechste\":" + std::to_string(naechste) + ",\"gehalten\":" + std::to_string(gehalten) + "}";
    // the display buffer holds 255 characters
    if (s.size() > 255) s.resize(255);
    return s;
}

std::unique_ptr<Kern> macheKern_vosk() { return std::make_unique<K_vosk>(qivtarn::macheVoskInstrument()); }

} // namespace qivvst

// Prints what the pages' browser preview imitates, taken from the real
// devices: every profile's rows and preset names, and the QIVS engine's rows
// and preset names, as one JSON object. nachbau.py writes the preview files
// from it.
#include "QivMotor.h"
#include "SeqEinschub.h"
#include "SeqProfile.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace {

// A row is an array without keys, so the order is the format: id, name, group, low, high, default,
// then 1 for stepped or 0 for continuous. Texts go through fromUTF8 because they may hold
// characters beyond ASCII.
juce::var zeile(const std::string& id, const std::string& name, const std::string& grp, double lo, double hi, double v,
                bool stufig)
{
    juce::Array<juce::var> z;
    z.add(juce::String::fromUTF8(id.c_str()));
    z.add(juce::String::fromUTF8(name.c_str()));
    z.add(juce::String::fromUTF8(grp.c_str()));
    z.add(lo);
    z.add(hi);
    z.add(v);
    z.add(stufig ? 1 : 0);
    return z;
}

} // namespace

int main()
{
    using namespace qivvst;
    // Wrapping the raw pointer in a juce::var further down hands over ownership by reference
    // count, so nothing is deleted by hand.
    auto* alle = new juce::DynamicObject();
    using F = const SeqProfil* (*)();
    // The order of this table is the order of the profiles in the output.
    const F fabriken[] = { &seqProfilGradel, &seqProfilQuasten, &seqProfilLorrim, &seqProfilZibble,
                           &seqProfilLogrith, &seqProfilOvelt,   &seqProfilMabrik, &seqProfilVrell,
                           &seqProfilYendle,  &seqProfilKobrast, &seqProfilMumbel };
    auto* seq = new juce::DynamicObject();
    for (auto f : fabriken) {
        const auto* p = f();
        auto* o = new juce::DynamicObject();
        o->setProperty("name", juce::String::fromUTF8(p->name.c_str()));
        juce::Array<juce::var> rows, presets;
        for (const auto& r : p->params)
            rows.add(zeile(r.id, r.name, r.gruppe, r.min, r.max, r.vorgabe, r.gestuft));
        for (const auto& n : p->presets)
            presets.add(juce::String::fromUTF8(n.c_str()));
        o->setProperty("params", rows);
        o->setProperty("presets", presets);
        seq->setProperty(juce::String::fromUTF8(p->id.c_str()), juce::var(o));
    }
    alle->setProperty("seq", juce::var(seq));
    auto* qiv = new juce::DynamicObject();
    juce::Array<juce::var> rows, presets;
    for (int i = 0; i < qivtarn::QivMotor::anzahlParam(); ++i) {
        const auto& r = qivtarn::QivMotor::param(i);
        // The engine's rows have no group; an empty one keeps them seven entries long like the
        // profile rows. Any nonzero art counts as stepped.
        rows.add(zeile(r.id, r.label, "", r.min, r.max, r.standard, r.art != 0));
    }
    int n = 0;
    // The call fills n with the number of names, so it must come before the loop.
    const char* const* namen = qivPresetNamen(n);
    for (int i = 0; i < n; ++i)
        presets.add(juce::String::fromUTF8(namen[i]));
    qiv->setProperty("params", rows);
    qiv->setProperty("presets", presets);
    alle->setProperty("qiv", juce::var(qiv));
    // Written on a single line with at most ten decimal places.
    const auto t = juce::JSON::toString(juce::var(alle), true, 10);
    // The byte count leaves out the terminating zero, so exactly the JSON text is written.
    std::fwrite(t.toRawUTF8(), 1, t.getNumBytesAsUTF8(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

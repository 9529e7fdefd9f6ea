// Page harness, Surlow mode (--geraet surlow): a real, prepared Surlow
// processor with a small audio thread, its real editor and natives behind the
// same token-guarded loopback server and page-side bridge as the device mode,
// serving the Surlow asset set through the editor's own resource provider.
// Test tooling only.
//
// Control lines on stdin, one answer line each on stdout:
//   zustand   {"rufe":[{"n":name,"t":ms,"a":[args..]}..],"preset","focus","page","size",
//              "reduced","expert","start","settings":{"tool","selected","lineHandle","collector"}
//              (two entries each, A then B),"w":[868 parameter values]}
//   ende
#include "EditorSeite.h"

#include "Processor.h"

namespace {

class SurlowHarness final : public qivseiten::ProzessorSeite<murv::Processor> {
public:
    void baue() override { zeigeProzessor(std::make_unique<murv::Processor>(nullptr)); }

private:
    std::string steuere(const std::string& zeile) override
    {
        if (zeile != "zustand")
            return "fehler unbekannt";
        return zustand([this](juce::DynamicObject& o) {
            o.setProperty("preset", proc->getCurrentProgram());
            const auto d = proc->init();
            for (const char* k : {"focus", "page", "size", "reduced", "expert"})
                o.setProperty(k, d[k]);
            o.setProperty("start", proc->startFlag());
            const auto e = proc->settings();
            auto* se = new juce::DynamicObject();
            auto paar = [](const int32_t* v) { return juce::Array<juce::var>{v[0], v[1]}; };
            se->setProperty("tool", paar(e.tool));
            se->setProperty("selected", paar(e.selected));
            se->setProperty("lineHandle", paar(e.lineHandle));
            se->setProperty("collector", paar(e.collector));
            o.setProperty("settings", juce::var(se));
            juce::Array<juce::var> w;
            const auto werte = proc->current();
            for (float v : werte) w.add(static_cast<double>(v));
            o.setProperty("w", w);
        });
    }
};

} // namespace

// Called from main with the message system already set up.
int surlowSeiteHaupt()
{
    SurlowHarness h;
    return qivseiten::seiteHaupt(h, "Surlow");
}

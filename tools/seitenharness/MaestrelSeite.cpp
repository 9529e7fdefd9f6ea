// Page harness, Maestrel mode (--geraet maestrel): a real, prepared Maestrel
// processor with a small audio thread, its real editor and natives behind the
// same token-guarded loopback server and page-side bridge as the device mode,
// serving the Maestrel's own web-file table. Test tooling only.
//
// Control lines on stdin, one answer line each on stdout:
//   zustand   {"rufe":[{"n":name,"t":ms,"a":[args..]}..],"sek":<section count>,
//              "mos":{"n","L","s","groessen","gueltig"} of the scale the processor plays,
//              "akkorde":[[MIDI notes of each section's chord]..]}
//   ende
#include "EditorSeite.h"

#include "MaestrelProcessor.h"

namespace {

class MaestrelHarness final : public qivseiten::ProzessorSeite<qivvst::MaestrelProcessor> {
public:
    void baue() override { zeigeProzessor(std::make_unique<qivvst::MaestrelProcessor>()); }

private:
    std::string steuere(const std::string& zeile) override
    {
        if (zeile != "zustand")
            return "fehler unbekannt";
        return zustand([this](juce::DynamicObject& o) {
            o.setProperty("sek", static_cast<int>(proc->abschnitte().size()));
            // The MOS scale the processor plays, for the page's MOS tab to be held against.
            const auto m = proc->mosSkalaUi();
            auto* mos = new juce::DynamicObject();
            mos->setProperty("n", m.n);
            mos->setProperty("L", m.anzahlL);
            mos->setProperty("s", m.anzahlS);
            mos->setProperty("groessen", m.groessen);
            mos->setProperty("gueltig", m.gueltig);
            o.setProperty("mos", juce::var(mos));
            // The chord each section plays, as MIDI notes.
            juce::Array<juce::var> akkorde;
            for (const auto& a : proc->abschnitte()) {
                uint8_t n[8] = {};
                juce::Array<juce::var> noten;
                const int k = qivvst::MaestrelProcessor::akkordNoten(a, n, nullptr);
                for (int i = 0; i < k; ++i) noten.add((int)n[i]);
                akkorde.add(noten);
            }
            o.setProperty("akkorde", akkorde);
        });
    }
};

} // namespace

// Called from main with the message system already set up.
int maestrelSeiteHaupt()
{
    MaestrelHarness h;
    return qivseiten::seiteHaupt(h, "Maestrel");
}

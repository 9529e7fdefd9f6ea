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
#include "AudioTakt.h"
#include "Server.h"

#include "MaestrelProcessor.h"
#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

namespace {

using qivseiten::aufNachricht;
using qivweb::WebBrowserComponent;

class MaestrelHarness {
public:
    // Message thread.
    void baue()
    {
        proc = std::make_unique<qivvst::MaestrelProcessor>();
        proc->prepareToPlay(qivseiten::AudioTakt::kRate, qivseiten::AudioTakt::kBlock);
        editor.reset(proc->createEditor());
        for (int i = 0; editor != nullptr && i < editor->getNumChildComponents() && web == nullptr; ++i)
            web = dynamic_cast<WebBrowserComponent*>(editor->getChildComponent(i));
        server.verbinde(web);
        beginn = std::chrono::steady_clock::now();
        takt.starte([this](juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) { proc->processBlock(puffer, midi); });
    }

    void abbau()
    {
        takt.stoppe();
        server.verbinde(nullptr);
        web = nullptr;
        editor.reset();
        proc.reset();
    }

    bool bereit() const { return web != nullptr; }

    int laufe()
    {
        return server.laufe([this] { abbau(); });
    }

private:
    std::string steuere(const std::string& zeile)
    {
        if (zeile != "zustand")
            return "fehler unbekannt";
        auto s = aufNachricht([this] {
            auto* o = new juce::DynamicObject();
            o->setProperty("rufe", server.rufe());
            o->setProperty("sek", static_cast<int>(proc->abschnitte().size()));
            // The MOS scale the processor plays, for the page's MOS tab to be held against.
            const auto m = proc->mosSkalaUi();
            auto* mos = new juce::DynamicObject();
            mos->setProperty("n", m.n);
            mos->setProperty("L", m.anzahlL);
            mos->setProperty("s", m.anzahlS);
            mos->setProperty("groessen", m.groessen);
            mos->setProperty("gueltig", m.gueltig);
            o->setProperty("mos", juce::var(mos));
            // The chord each section plays, as MIDI notes.
            juce::Array<juce::var> akkorde;
            for (const auto& a : proc->abschnitte()) {
                uint8_t n[8] = {};
                juce::Array<juce::var> noten;
                const int k = qivvst::MaestrelProcessor::akkordNoten(a, n, nullptr);
                for (int i = 0; i < k; ++i) noten.add((int)n[i]);
                akkorde.add(noten);
            }
            o->setProperty("akkorde", akkorde);
            return juce::JSON::toString(juce::var(o), true).toStdString();
        });
        return s ? *s : std::string("fehler");
    }

    // Calls are logged with their time since the build, for tests of how often the page polls.
    juce::var eintrag(const qivweb::SeitenAufruf& aufruf) const
    {
        auto* e = new juce::DynamicObject();
        e->setProperty("n", aufruf.name);
        e->setProperty("t", static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - beginn)
                                                    .count()));
        e->setProperty("a", aufruf.argumente);
        return juce::var(e);
    }

    // The editor's own resource provider decides what exists.
    std::optional<qivseiten::Datei> datei(const std::string& pfad)
    {
        const auto a = aufNachricht([this, pfad] {
                           return web != nullptr ? web->holeRessource(juce::String::fromUTF8(pfad.c_str()))
                                                 : std::nullopt;
                       }).value_or(std::nullopt);
        if (!a)
            return std::nullopt;
        return qivseiten::Datei { std::string(reinterpret_cast<const char*>(a->data.data()), a->data.size()),
                                  a->mimeType.toStdString() };
    }

    std::unique_ptr<qivvst::MaestrelProcessor> proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    WebBrowserComponent* web = nullptr;
    std::chrono::steady_clock::time_point beginn;

    qivseiten::AudioTakt takt;

    qivseiten::Server server { qivseiten::Betrieb {
        [this](const std::string& pfad) { return datei(pfad); },
        [this](const qivweb::SeitenAufruf& a) { return eintrag(a); },
        {},
        [this](const std::string& zeile) { return steuere(zeile); },
    } };
};

} // namespace

// Called from main with the message system already set up.
int maestrelSeiteHaupt()
{
    MaestrelHarness h;
    h.baue();
    if (!h.bereit()) {
        std::fprintf(stderr, "seitenharness: the Maestrel editor has no web view\n");
        h.abbau();
        return 1;
    }
    return h.laufe();
}

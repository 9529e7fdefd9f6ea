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
#include "AudioTakt.h"
#include "Server.h"

#include "Processor.h"
#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>

namespace {

using qivseiten::aufNachricht;
using qivweb::WebBrowserComponent;

class SurlowHarness {
public:
    // Message thread.
    void baue()
    {
        proc = std::make_unique<murv::Processor>(nullptr);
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
            o->setProperty("preset", proc->getCurrentProgram());
            const auto d = proc->init();
            for (const char* k : {"focus", "page", "size", "reduced", "expert"})
                o->setProperty(k, d[k]);
            o->setProperty("start", proc->startFlag());
            const auto e = proc->settings();
            auto* se = new juce::DynamicObject();
            auto paar = [](const int32_t* v) { return juce::Array<juce::var>{v[0], v[1]}; };
            se->setProperty("tool", paar(e.tool));
            se->setProperty("selected", paar(e.selected));
            se->setProperty("lineHandle", paar(e.lineHandle));
            se->setProperty("collector", paar(e.collector));
            o->setProperty("settings", juce::var(se));
            juce::Array<juce::var> w;
            const auto werte = proc->current();
            for (float v : werte) w.add(static_cast<double>(v));
            o->setProperty("w", w);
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

    std::unique_ptr<murv::Processor> proc;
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
int surlowSeiteHaupt()
{
    SurlowHarness h;
    h.baue();
    if (!h.bereit()) {
        std::fprintf(stderr, "seitenharness: the Surlow editor has no web view\n");
        h.abbau();
        return 1;
    }
    return h.laufe();
}

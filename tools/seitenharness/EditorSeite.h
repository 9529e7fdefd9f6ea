// What the harness modes with a device's own editor share: the editor and
// its web view, the stand-in audio thread, the call log with times and the
// loopback server serving the editor's own resources. A mode builds its
// processor, hands the editor and the block over to zeige() (or the
// processor to ProzessorSeite), and answers its control lines in steuere().
#pragma once

#include "AudioTakt.h"
#include "Server.h"

#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qivseiten {

class EditorSeite {
public:
    virtual ~EditorSeite() = default;

    // Message thread: builds the processor and calls zeige().
    virtual void baue() = 0;

    // Stops the audio thread, disconnects the view and drops the editor; a
    // mode that overrides it drops its processor after this.
    virtual void abbau()
    {
        takt.stoppe();
        server.verbinde(nullptr);
        web = nullptr;
        editor.reset();
    }

    bool bereit() const { return web != nullptr; }
    int laufe() { return server.laufe([this] { abbau(); }); }

protected:
    // The one answer line to a control line (stdin thread).
    virtual std::string steuere(const std::string& zeile) = 0;

    // Message thread: takes the editor, connects its web view and starts the
    // audio thread on the block.
    void zeige(std::unique_ptr<juce::AudioProcessorEditor> e, AudioTakt::Block block)
    {
        editor = std::move(e);
        for (int i = 0; editor != nullptr && i < editor->getNumChildComponents() && web == nullptr; ++i)
            web = dynamic_cast<qivweb::WebBrowserComponent*>(editor->getChildComponent(i));
        server.verbinde(web);
        beginn = std::chrono::steady_clock::now();
        takt.starte(std::move(block));
    }

    // The answer to "zustand": the call log as "rufe", then what fuelle
    // writes into the object on the message thread, as one JSON line.
    template <class F>
    std::string zustand(F fuelle)
    {
        auto s = aufNachricht([this, fuelle] {
            auto* o = new juce::DynamicObject();
            o->setProperty("rufe", server.rufe());
            fuelle(*o);
            return juce::JSON::toString(juce::var(o), true).toStdString();
        });
        return s ? *s : std::string("fehler");
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    qivweb::WebBrowserComponent* web = nullptr;
    std::chrono::steady_clock::time_point beginn;
    AudioTakt takt;

    Server server{Betrieb{
        [this](const std::string& pfad) { return datei(pfad); },
        [this](const qivweb::SeitenAufruf& a) { return eintrag(a); },
        {},
        [this](const std::string& zeile) { return steuere(zeile); },
    }};

private:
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
    std::optional<Datei> datei(const std::string& pfad)
    {
        const auto a = aufNachricht([this, pfad] {
                           return web != nullptr ? web->holeRessource(juce::String::fromUTF8(pfad.c_str()))
                                                 : std::nullopt;
                       }).value_or(std::nullopt);
        if (!a)
            return std::nullopt;
        return Datei{std::string(reinterpret_cast<const char*>(a->data.data()), a->data.size()),
                     a->mimeType.toStdString()};
    }
};

// A mode around one processor that its own editor serves.
template <class P>
class ProzessorSeite : public EditorSeite {
public:
    // The editor and the audio thread go before the processor they use.
    ~ProzessorSeite() override { ProzessorSeite::abbau(); }

    void abbau() override
    {
        EditorSeite::abbau();
        proc.reset();
    }

protected:
    // Message thread: takes the processor, prepares it, shows its editor and
    // runs its blocks.
    void zeigeProzessor(std::unique_ptr<P> p)
    {
        proc = std::move(p);
        proc->prepareToPlay(AudioTakt::kRate, AudioTakt::kBlock);
        zeige(std::unique_ptr<juce::AudioProcessorEditor>(proc->createEditor()),
              [this](juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) { proc->processBlock(puffer, midi); });
    }

    std::unique_ptr<P> proc;
};

// A mode's main: builds, runs until "ende", and says which editor lacked a
// web view when it has none.
inline int seiteHaupt(EditorSeite& h, const char* geraet)
{
    h.baue();
    if (!h.bereit()) {
        std::fprintf(stderr, "seitenharness: the %s editor has no web view\n", geraet);
        h.abbau();
        return 1;
    }
    return h.laufe();
}

} // namespace qivseiten

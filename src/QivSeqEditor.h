// The editor of every sequencer device: one web view showing "/qiv/" (QIVS)
// or "/seq/" (the profile devices), nine native functions the page talks
// through, and the occlusion watcher that every web editor shares.
#pragma once

#include "WebHelfer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qivvst {

class QivSeqProcessor;

// Lets a hidden web view stop drawing: every 250 ms it looks whether the
// editor is on screen, calls beiSichtbar while it is, and switches the view's
// occlusion detection off while visible and on while hidden. A switch that
// fails is tried again on the next tick. The switch is a parameter so that
// the state machine can be exercised without a window system. Kept inline so
// that editors without a sequencer (the Maestrel's) use it without linking one.
class VerdeckungsWaechter : public juce::Timer {
public:
    using Schalter = std::function<bool(juce::Component*, bool)>;

    VerdeckungsWaechter(juce::Component& beobachtet, std::function<juce::Component*()> ziel,
                        std::function<void()> beiSichtbar, Schalter schalter = {})
        : beobachtet_(beobachtet), ziel_(std::move(ziel)), beiSichtbar_(std::move(beiSichtbar)),
          schalter_(schalter ? std::move(schalter) : Schalter(&setzeVerdeckungsErkennung))
    {
        startTimer(250);
    }
    ~VerdeckungsWaechter() override { stopTimer(); }

    void timerCallback() override
    {
        auto* peer = beobachtet_.getPeer();
        schritt(peer != nullptr && beobachtet_.isShowing() && !peer->isMinimised());
    }

    // One tick with a given visibility.
    void schritt(bool sichtbar)
    {
        auto* ziel = ziel_ ? ziel_() : nullptr;
        if (sichtbar && beiSichtbar_)
            beiSichtbar_();
        const int neu = sichtbar ? 1 : 2;
        if (neu == zustand_ && gelungen_)
            return;
        gelungen_ = schalter_(ziel, !sichtbar);
        zustand_ = neu;
    }

    int zustand() const { return zustand_; }
    bool gelungen() const { return gelungen_; }

private:
    juce::Component& beobachtet_;
    std::function<juce::Component*()> ziel_;
    std::function<void()> beiSichtbar_;
    Schalter schalter_;
    int zustand_ = 0; // 1 visible, 2 hidden
    bool gelungen_ = false;
};

// Editors in an image that carries the web files; the plug-in entry installs it.
std::unique_ptr<juce::AudioProcessorEditor> macheQivSeqEditor(QivSeqProcessor& p);

namespace seqseite {

struct Antwort {
    std::vector<std::byte> daten;
    juce::String mime;
};

// What the resource provider answers for a request path.
std::optional<Antwort> ressource(bool qivs, const juce::String& pfad);

// A value as the page reads it: whole numbers plain, others with six decimals.
juce::String zahl(double v);

// The natives over a processor; the editor hands in what touches its window.
class Natives {
public:
    using Args = juce::Array<juce::var>;

    explicit Natives(QivSeqProcessor& p);

    std::function<void()> stufenVergessen;
    std::function<void()> groesseAnwenden;
    std::function<juce::String(int groesse)> stufen;

    juce::var init(const Args& a);
    juce::var poll(const Args& a);
    juce::var presets(const Args& a);
    juce::var set(const Args& a);
    juce::var cmd(const Args& a);
    juce::var bus(const Args& a);
    juce::var size(const Args& a);

    // The stored size when it is one the user can pick, else 100.
    int wahl() const;
    int hoehe() const;
    juce::String presetsJson() const;
    juce::String kopf() const;
    void werteAuffrischen();

private:
    QivSeqProcessor& proc;
    std::vector<float> letzte;
};

} // namespace seqseite

} // namespace qivvst

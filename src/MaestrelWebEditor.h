// The Maestrel's editor: one web view showing the Maestrel page, and the
// native functions the page talks through.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qivvst {

class MaestrelProcessor;

std::unique_ptr<juce::AudioProcessorEditor> macheMaestrelEditor(MaestrelProcessor& p);

namespace maestrelseite {

struct Antwort {
    std::vector<std::byte> daten;
    juce::String mime;
};

// What the resource provider answers for a request path.
std::optional<Antwort> ressource(const juce::String& pfad);

// The page's native functions over a processor. The editor hands in what
// touches the window: emptying its zoom-step cache and applying a new size.
class Natives {
public:
    using Args = juce::Array<juce::var>;

    explicit Natives(MaestrelProcessor& p) : proc(p) {}

    std::function<void()> stufenVergessen;
    std::function<void()> groesseAnwenden;

    juce::var init(const Args& a);
    juce::var poll(const Args& a);
    juce::var get(const Args& a);
    juce::var set(const Args& a);
    juce::var sections(const Args& a);
    juce::var mts(const Args& a);
    juce::var size(const Args& a);
    juce::var songs(const Args& a);

    juce::var zustandObjekt() const;
    juce::var abschnitteVar() const;
    juce::String abschnitteJson() const;
    void parameterSetzen(int index, float plain);
    void tonnetzSetzen(const juce::String& key, double wert);
    // Parameter index of a page key, -1 for none.
    static int hostParam(const juce::String& key);

private:
    void hostMelden();

    MaestrelProcessor& proc;
};

// How often a page has started (mstl_init) in this process; for diagnosis.
int initAufrufe();
// Names of the natives the pages of this process called, oldest first (message thread).
juce::StringArray& rufProtokoll();

// One-line JSON as the page receives it.
juce::String alsJson(const juce::var& v);

} // namespace maestrelseite

} // namespace qivvst

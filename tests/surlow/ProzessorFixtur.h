// A real Surlow processor for the page-command tests, with JUCE running and
// helpers to read what it holds.
#pragma once

#include "Processor.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>

namespace surlowpruefung {

// Looks up parameter rows by id and reads values, editor properties and the stored runtime out of
// a live processor. The editor and system readers take a fresh snapshot on each call; laufzeit
// copies the record out of such a tree and gives null when it is absent or of another size. wert
// needs an id that the specs hold, since zeile answers -1 otherwise.
inline int zeile(const char* id)
{
    const auto& s = murv::specs();
    for (int i = 0; i < murv::kParamAnzahl; ++i)
        if (s[(size_t)i].id == id) return i;
    return -1;
}

struct Geraet {
    // Declared before p, so JUCE is up before the processor is built and goes down after it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<murv::Processor> p = std::make_unique<murv::Processor>(nullptr);

    float wert(const char* id) const { return p->current()[(size_t)zeile(id)]; }
    juce::var editor(const char* key) const { return p->snapshot(false, true).getChildWithName("Editor").getProperty(key); }
    juce::var system(int s, const char* key) const
    {
        for (const auto& c : p->snapshot(false, true).getChildWithName("Editor"))
            if ((int)c.getProperty("s", -1) == s) return c.getProperty(key);
        return {};
    }
};

// The runtime record a snapshot carries.
inline std::unique_ptr<murv::Runtime> laufzeit(const juce::ValueTree& baum)
{
    auto r = std::make_unique<murv::Runtime>();
    const auto* d = baum.getChildWithName("Runtime").getProperty("data").getBinaryData();
    if (d == nullptr || d->getSize() != sizeof(murv::Runtime)) return nullptr;
    std::memcpy(static_cast<void*>(r.get()), d->getData(), sizeof(murv::Runtime));
    return r;
}

} // namespace surlowpruefung

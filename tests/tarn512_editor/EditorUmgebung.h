// A display for the editor tests (a private Xvfb unless DISPLAY is set), JUCE
// with this thread as its message thread, and helpers to build an editor.
#pragma once

#include "HuellePruefer.h"
#include "PanthalProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace edpruef {

bool anzeigeBereit();
const char* anzeigeGrund();
void pumpe(int ms);

#define EDITOR_BRAUCHT_ANZEIGE()                                                      \
    do {                                                                              \
        if (!edpruef::anzeigeBereit()) GTEST_SKIP() << edpruef::anzeigeGrund();       \
    } while (0)

// A host with a device table of the tests and its native editor.
struct Aufbau {
    explicit Aufbau(qivvst::ModulTafel t, bool midi = true);
    ~Aufbau();
    void oeffne();
    void schliesse();
    bool fuege(const char* id, int pos = -1);

    std::unique_ptr<qivvst::PanthalProcessor> host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    qivvst::HuellePruefer* pruefer = nullptr;
};

// A mouse event at design point p of the editor (scaled to pixels).
juce::MouseEvent maus(juce::AudioProcessorEditor& e, juce::Point<float> p, bool gedrueckt, juce::Point<float> start);

} // namespace edpruef

/*
 * Starts a display and JUCE once for the whole gtest run and hands the tests a processor whose
 * editor they can open, feed with mouse events and close. Aufbau prepares the host on
 * construction; oeffne then creates the editor and schliesse gives it back, so the two can
 * alternate on one host. JUCE messages wait until pumpe runs the loop, because the test thread is
 * also the message thread.
 */
#include "EditorUmgebung.h"

#include "Anzeige.h"

#include <juce_events/juce_events.h>

namespace edpruef {

namespace {

struct Umgebung : ::testing::Environment {
    void SetUp() override
    {
        anzeige = std::make_unique<qivtest::Anzeige>();
        init = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        init.reset();
        anzeige.reset();
    }
    std::unique_ptr<qivtest::Anzeige> anzeige;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};

// gtest owns and deletes the environment; this pointer only borrows it. Registration runs during
// static initialisation, so anzeige stays null until SetUp.
Umgebung* const umgebung = static_cast<Umgebung*>(::testing::AddGlobalTestEnvironment(new Umgebung));

} // namespace

bool anzeigeBereit() { return umgebung->anzeige != nullptr && umgebung->anzeige->bereit(); }
const char* anzeigeGrund() { return umgebung->anzeige != nullptr ? umgebung->anzeige->grund().c_str() : "no display"; }

void pumpe(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

Aufbau::Aufbau(qivvst::ModulTafel t, bool midi) : host(std::make_unique<qivvst::PanthalProcessor>(midi, t))
{
    host->prepareToPlay(48000.0, 256);
}

Aufbau::~Aufbau()
{
    schliesse();
    pumpe(10);
    host.reset();
    pumpe(10);
}

void Aufbau::oeffne()
{
    editor.reset(host->createEditorIfNeeded());
    pruefer = dynamic_cast<qivvst::HuellePruefer*>(editor.get());
    ASSERT_NE(pruefer, nullptr);
}

void Aufbau::schliesse()
{
    if (editor == nullptr) return;
    // The processor must forget its active editor before the object is destroyed; otherwise
    // createEditorIfNeeded would hand back the dead one.
    host->editorBeingDeleted(editor.get());
    editor.reset();
    pruefer = nullptr;
}

bool Aufbau::fuege(const char* id, int pos)
{
    const bool ok = host->fuegeEin(id, pos < 0 ? host->anzahl() : pos);
    pumpe(5);
    return ok;
}

juce::MouseEvent maus(juce::AudioProcessorEditor& e, juce::Point<float> p, bool gedrueckt, juce::Point<float> start)
{
    // Width 1920 gives 1.5; width 640 would give 0.5 and is held at 0.75.
    const float s = juce::jlimit(0.75f, 1.5f, (float)e.getWidth() / 1280.0f);
    const auto jetzt = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p * s,
                            gedrueckt ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                            gedrueckt ? 1.0f : 0.0f, 0, 0, 0, 0, &e, &e, jetzt, start * s, jetzt, 1, false);
}

} // namespace edpruef

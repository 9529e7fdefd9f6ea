// The built tarn512 bundle in the headless host opens a sequencer device's
// editor inside its own: the host editor grows by the device page at 100 %,
// the page is served and its init call answered, and closing leaves the
// plug-in running.
#include "KettenPruefstand.h"
#include "Anzeige.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>

namespace {

// Made before the test environment starts JUCE, tall enough for QIVS with the
// host's rows at 100 %.
qivtest::Anzeige gAnzeige("1600x1200x24");

KPRUEF_UMGEBUNG("seqeditor_bundle");

using Zaehler = int (*)();

// The probe inside the loaded bundle image, not a copy of our own.
Zaehler initAntworten()
{
    const auto so = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512").getChildFile("Contents/x86_64-linux/tarn512.so");
    void* h = dlopen(so.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    if (h == nullptr) return nullptr;
    auto* f = reinterpret_cast<Zaehler>(dlsym(h, "qivseq_init_antworten"));
    dlclose(h);
    return f;
}

bool warte(const std::function<bool()>& f, int ms)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!f() && std::chrono::steady_clock::now() < ende)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return f();
}

TEST(SeqEditorBundle, GeraeteSeiteImHostEditor)
{
    if (!gAnzeige.bereit()) GTEST_SKIP() << "no X display: " << gAnzeige.grund();
    struct Fall {
        const char* id;
        int seite; // page height at 100 %
    };
    for (const Fall f : { Fall { "gradel", 800 }, Fall { "qiv", 840 } }) {
        SCOPED_TRACE(f.id);
        auto p = kpruef::ladeTarn512(48000.0);
        ASSERT_NE(p, nullptr);
        const Zaehler antworten = initAntworten();
        ASSERT_NE(antworten, nullptr) << "the bundle exports no init probe";
        kpruef::setze(*p, pruef::block({ { f.id, kpruef::seqZustand("<QIVSEQ/>") } }, 0, { 0 }, { 0 }));
        ASSERT_TRUE(p->hasEditor());
        const int vorher = antworten();
        std::unique_ptr<juce::AudioProcessorEditor> ed(p->createEditorIfNeeded());
        ASSERT_NE(ed, nullptr);
        ed->addToDesktop(0);
        ed->setVisible(true);
        EXPECT_TRUE(warte([&] { return antworten() > vorher; }, 30000)) << "the page never called qiv_init";
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        EXPECT_EQ(antworten(), vorher + 1) << "one init per page load";
        // The host's rows (152 at 100 %) above the device page.
        EXPECT_EQ(ed->getWidth(), 1280);
        EXPECT_EQ(ed->getHeight(), 152 + f.seite);

        ed.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        // Closed: the chain still renders.
        juce::AudioBuffer<float> puffer(2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b) {
            puffer.clear();
            p->processBlock(puffer, midi);
        }
        EXPECT_TRUE(kpruef::endlich(puffer));
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}

} // namespace

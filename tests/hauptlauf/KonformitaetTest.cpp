// What a DAW's plug-in scanner checks, on every release bundle: each program
// of each program list has a name, each parameter has a name, and the state
// restores into a fresh instance unchanged. The device processors that the
// device table builds get the same program check.
#include "Geraete.h"
#include "PanthalProcessor.h"
#include "Host.h"
#include "Lader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Bundle {
    const char* ordner;
    const char* name;
};

const Bundle kBundles[] = {
    { TARN512_ARTEFAKTE, "tarn512" },
    { MAESTREL_ARTEFAKTE, "tarn maestrel" },
    { MAESTREL_MIDI_ARTEFAKTE, "tarn maestrel MIDI" },
};

std::unique_ptr<juce::AudioPluginInstance> lade(const Bundle& b)
{
    juce::String fehler;
    auto p = qivhost::ladeBundle(qivhost::bundlePfad(b.ordner, b.name).getFullPathName(), 48000.0, 512, fehler);
    EXPECT_NE(p, nullptr) << b.name << ": " << fehler;
    return p;
}

TEST(Konformitaet, JedesProgrammJedesBundlesHatEinenNamen)
{
    for (const auto& b : kBundles) {
        auto p = lade(b);
        if (p == nullptr) continue;
        const auto listen = qivhost::programmListen(*p);
        // Each of ours has one program list with at least the default program.
        ASSERT_EQ(listen.size(), 1u) << b.name;
        ASSERT_GE(listen[0].size(), 1u) << b.name;
        for (size_t k = 0; k < listen[0].size(); ++k) EXPECT_TRUE(listen[0][k].isNotEmpty()) << b.name << " program " << k;
        EXPECT_EQ(listen[0][0], "Default") << b.name;
    }
}

TEST(Konformitaet, JederParameterHatEinenNamen)
{
    for (const auto& b : kBundles) {
        auto p = lade(b);
        if (p == nullptr) continue;
        EXPECT_GT(p->getParameters().size(), 0) << b.name;
        for (auto* q : p->getParameters()) EXPECT_TRUE(q->getName(128).trim().isNotEmpty()) << b.name << " #" << q->getParameterIndex();
    }
}

juce::MemoryBlock zustand(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return m;
}

// A saved tarn512 chain holding these devices with their defaults.
juce::MemoryBlock kette(const std::vector<std::string>& ids)
{
    juce::MemoryOutputStream s;
    auto zahl = [&](int32_t v) { s.writeInt(v); };
    auto magie = [&](const char* m) { s.write(m, 4); };
    magie("PNTH");
    zahl(1);
    zahl(int32_t(ids.size()));
    for (const auto& id : ids) {
        s.write(id.c_str(), id.size() + 1);
        zahl(0);
    }
    magie("VTKA");
    zahl(0);
    magie("SKLB");
    zahl(int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) zahl(int32_t(i));
    magie("SSUA");
    zahl(int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) zahl(0);
    return s.getMemoryBlock();
}

TEST(Konformitaet, ZustandKommtUnveraendertZurueck)
{
    for (const auto& b : kBundles) {
        auto p = lade(b);
        auto q = lade(b);
        if (p == nullptr || q == nullptr) continue;
        if (juce::String(b.name) == "tarn512") {
            // A chain of the table's devices, eight at a time.
            std::vector<std::string> ids;
            for (const auto& d : qivvst::modulListe()) ids.push_back(d.id);
            for (size_t i = 0; i < ids.size(); i += 8) {
                const std::vector<std::string> teil(ids.begin() + long(i), ids.begin() + long(std::min(ids.size(), i + 8)));
                const auto roh = kette(teil);
                auto r = lade(b);
                ASSERT_NE(r, nullptr);
                juce::MemoryBlock gast;
                {
                    juce::XmlElement xml("VST3PluginState");
                    xml.createNewChildElement("IComponent")->addTextElement(roh.toBase64Encoding());
                    juce::AudioProcessor::copyXmlToBinary(xml, gast);
                }
                r->setStateInformation(gast.getData(), int(gast.getSize()));
                juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
                const auto a = zustand(*r);
                auto s = lade(b);
                ASSERT_NE(s, nullptr);
                s->setStateInformation(a.getData(), int(a.getSize()));
                juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
                EXPECT_EQ(zustand(*s), a) << "chain from " << teil.front();
            }
        }
        const auto a = zustand(*p);
        q->setStateInformation(a.getData(), int(a.getSize()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
        EXPECT_EQ(zustand(*q), a) << b.name;
    }
}

// Each device is made as the chain makes it (with the host's hubs published).
TEST(Konformitaet, JedesGeraetDerTafelBenenntSeineProgramme)
{
    for (const auto& d : qivvst::modulListe()) {
        qivvst::PanthalProcessor host(true);
        ASSERT_TRUE(host.fuegeEin(d.id, 0)) << d.id;
        auto* p = host.proc(0);
        ASSERT_NE(p, nullptr) << d.id;
        EXPECT_GE(p->getNumPrograms(), 1) << d.id;
        for (int i = 0; i < p->getNumPrograms(); ++i) EXPECT_TRUE(p->getProgramName(i).isNotEmpty()) << d.id << " program " << i;
        for (auto* q : p->getParameters()) EXPECT_TRUE(q->getName(128).trim().isNotEmpty()) << d.id << " #" << q->getParameterIndex();
        host.entferne(0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
}

} // namespace

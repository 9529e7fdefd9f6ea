// The state document applied from two threads at once (a page's "muster" on
// the message thread, a host restore on its state thread) while the audio
// thread renders the pattern: no race, the last document wins whole, and the
// audio thread allocates nothing meanwhile.
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using qivvst::K_tamberl;
using Uhr = std::chrono::steady_clock;

std::unique_ptr<K_tamberl> neu()
{
    auto k = std::unique_ptr<K_tamberl>(static_cast<K_tamberl*>(qivvst::macheKern_tamberl().release()));
    k->vorbereiten(512);
    k->setzeTransport4(true, 120.0, 0.0, 4.0);
    return k;
}

std::string ersetze(std::string s, const std::string& alt, const std::string& neu)
{
    const auto i = s.find(alt);
    EXPECT_NE(i, std::string::npos) << alt;
    if (i != std::string::npos) s.replace(i, alt.size(), neu);
    return s;
}

// The example with ratchets and flams on some hits, and a "ui" of its own.
std::string mitSchlaegen()
{
    std::string s = K_tamberl::beispielMuster();
    s = ersetze(s, "\"seed\":1390851129}", "\"seed\":1390851129,\"x\":{\"ra\":3,\"rt\":60,\"rd\":0.5,\"fl\":20}}");
    s = ersetze(s, "\"seed\":311111476}", "\"seed\":311111476,\"x\":{\"fl\":30,\"jt\":4}}");
    s = ersetze(s, "\"seed\":2301595692}", "\"seed\":2301595692,\"x\":{\"ra\":4,\"rt\":40,\"ch\":0.5}}");
    s = ersetze(s, "\"bpm\":120", "\"bpm\":120,\"folders\":[\"/seite\"]");
    return s;
}

// The example with track 2 muted and another folder.
std::string gedaempft()
{
    std::string s = K_tamberl::beispielMuster();
    s = ersetze(s, "\"sound\":\"fremd_glas_snare\"", "\"sound\":\"fremd_glas_snare\",\"mute\":true");
    return ersetze(s, "\"bpm\":120", "\"bpm\":100,\"folders\":[\"/host\"]");
}

std::string zustandNach(const std::string& text)
{
    auto k = neu();
    k->muster(text, false);
    return k->zustand();
}

TEST(TamberlZustandFaeden, PageAndHostApplyWhileTheAudioRenders)
{
    const std::string a = mitSchlaegen(), b = gedaempft();
    const std::string za = zustandNach(a), zb = zustandNach(b);
    ASSERT_NE(za, zb);
    auto k = neu();
    std::atomic<bool> halt { false };
    std::atomic<int> toene { 0 }, seiten { 0 }, hosts { 0 };
    std::thread audio([&] {
        std::vector<float> l(512), r(512);
        qivvst::Kern::MidiOut aus[256];
        while (!halt.load()) {
            k->rechne(l.data(), r.data(), 512);
            toene += k->holeBegleitMidi(aus, 256, 512);
        }
    });
    std::thread seite([&] {
        while (!halt.load()) {
            k->muster(a, false);
            ++seiten;
        }
    });
    std::thread host([&] {
        while (!halt.load()) {
            k->setzeZustand(b);
            const std::string z = k->zustand();
            EXPECT_TRUE(z == za || z == zb);
            ++hosts;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    halt.store(true);
    audio.join();
    seite.join();
    host.join();
    EXPECT_GT(seiten.load(), 0);
    EXPECT_GT(hosts.load(), 0);
    EXPECT_GT(toene.load(), 0);
    const std::string z = k->zustand();
    EXPECT_TRUE(z == za || z == zb) << z;
    EXPECT_TRUE(k->letzterText() == a || k->letzterText() == b);
}

// The example with ratchets and flams plays across a host loop and a tempo
// change while another thread keeps applying documents: the audio thread
// takes no allocation and frees nothing.
TEST(TamberlZustandFaeden, PlaybackAllocatesNothingWhileDocumentsApply)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not in place";
    const std::string a = mitSchlaegen(), b = gedaempft();
    auto k = neu();
    k->muster(a, false);
    k->setzeSchleife(true, 0.0, 3.0);
    std::vector<float> l(512), r(512);
    qivvst::Kern::MidiOut aus[256];
    for (int i = 0; i < 4; ++i) k->rechne(l.data(), r.data(), 512);
    std::atomic<bool> halt { false };
    std::atomic<int> angewandt { 0 };
    std::thread seite([&] {
        while (!halt.load()) {
            k->muster(angewandt % 2 ? a : b, false);
            ++angewandt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int toene = 0;
    std::size_t frei = 0;
    const std::size_t n = [&] {
        qiv::allokzaehler::Zaehlung z;
        const auto start = Uhr::now();
        for (int i = 0; i < 400 || Uhr::now() - start < std::chrono::milliseconds(300); ++i) {
            if (i == 200) k->setzeTransport4(true, 93.0, 1.25, 4.0);
            k->rechne(l.data(), r.data(), 512);
            toene += k->holeBegleitMidi(aus, 256, 512);
        }
        frei = z.freigaben();
        return z.anzahl();
    }();
    halt.store(true);
    seite.join();
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(frei, 0u);
    EXPECT_GT(angewandt.load(), 2);
    EXPECT_GT(toene, 40);
}

} // namespace

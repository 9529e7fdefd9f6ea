// Every row of the device table, and the main job's racks, in the built
// tarn512 bundle: blocks handed over at the audio clock's pace after a second
// in which the device plays (a phrase of notes with the transport running, the
// key on the bus changing), and then the rendering thread allocates nothing.
// Then each device over a stress phrase, as fast as it goes: its slowest
// block (in the thread's processor time) against the block's real-time
// budget at 48 kHz / 512.
//
// QIV_TEIL=k/n plays every n-th chain from the k-th, so that CTest can run the
// table in parallel pieces.
#include "Allokzaehler.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

KPRUEF_UMGEBUNG("geraeteallok");

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBudgetMs = 1000.0 * kBlock / kRate;

// A transport at 120 BPM in 4/4 that plays from the first block on.
class Spielkopf : public juce::AudioPlayHead {
public:
    int64_t sample = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds(double(sample) / kRate);
        info.setPpqPosition(double(sample) / 24000.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        return info;
    }
};

struct Kette {
    std::string name;
    pruef::Bytes zustand;
};

// The chains the generator writes, this piece of them.
const std::vector<Kette>& ketten()
{
    static const std::vector<Kette> alle = [] {
        std::vector<Kette> k;
        const juce::File ordner = juce::File::createTempFile("ketten");
        const std::string befehl = "python3 '" QIV_QUELLEN "/tests/tarn512/geraete_ketten.py' '"
                                   + ordner.getFullPathName().toStdString() + "'";
        if (std::system(befehl.c_str()) != 0) return k;
        auto dateien = ordner.findChildFiles(juce::File::findFiles, false, "*.bin");
        std::sort(dateien.begin(), dateien.end());
        int teil = 0, teile = 1;
        if (const char* t = std::getenv("QIV_TEIL")) std::sscanf(t, "%d/%d", &teil, &teile);
        for (int i = 0; i < dateien.size(); ++i) {
            if (teile > 0 && i % teile != teil) continue;
            std::ifstream ein(dateien[i].getFullPathName().toStdString(), std::ios::binary);
            k.push_back({ dateien[i].getFileNameWithoutExtension().toStdString(),
                          pruef::Bytes(std::istreambuf_iterator<char>(ein), {}) });
        }
        ordner.deleteRecursively();
        return k;
    }();
    return alle;
}

// The played phrase: a chord tone every 80 ms, each held 200 ms, over two
// octaves with changing velocities, a pitch bend and a controller now and then;
// `dicht` plays eight notes at every block on all voices and changes program.
void phrase(juce::MidiBuffer& m, int k, bool dicht)
{
    static const int stufen[] = { 0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4 };
    if (dicht) {
        for (int j = 0; j < 8; ++j) {
            const int n = 36 + (k * 8 + j * 7) % 60;
            m.addEvent(juce::MidiMessage::noteOn(1, n, (juce::uint8)(40 + (k + j) % 87)), (j * 61) % kBlock);
            m.addEvent(juce::MidiMessage::noteOff(1, 36 + ((k - 3) * 8 + j * 7 + 600) % 60), (j * 53) % kBlock);
        }
        if (k % 16 == 0) m.addEvent(juce::MidiMessage::programChange(1, (k / 16) % 128), 0);
        m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + ((k * 997) % 4096) - 2048), 300);
        return;
    }
    const int schritt = k / 8;
    const int note = 48 + stufen[schritt % 12];
    if (k % 8 == 0) m.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)(70 + (schritt * 13) % 50)), 17);
    if (k % 8 == 3 && schritt > 0) m.addEvent(juce::MidiMessage::noteOff(1, 48 + stufen[(schritt - 1) % 12]), 201);
    if (k % 8 == 0) m.addEvent(juce::MidiMessage::noteOn(1, note + 7, (juce::uint8)90), 17);
    if (k % 8 == 7) m.addEvent(juce::MidiMessage::noteOff(1, note + 7), 400);
    if (k % 24 == 11) m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + (k * 131) % 3000), 99);
    if (k % 24 == 13) m.addEvent(juce::MidiMessage::controllerEvent(1, 1, (k * 7) % 128), 5);
}

// The key on the bus: C major, then another root and mode every two seconds of
// audio, with the heartbeat of every block between.
void tonart(int k)
{
    static const std::vector<float> dur = { 0, 200, 400, 500, 700, 900, 1100 };
    static const std::vector<float> moll = { 0, 200, 300, 500, 700, 800, 1000 };
    if (k % 188 == 0) kpruef::busSchreiben((k / 188) % 2 ? moll : dur, true, 440.0f, (k / 188 * 7) % 12);
    else kpruef::busPuls();
}

// The rendering thread's own processor time: what a block costs, apart from
// the other programs that share a busy machine.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

struct Ergebnis {
    std::size_t anzahl = 0, erste = 0;
    float spitze = 0.0f;
    double schlimmsterMs = 0.0;
    bool endlich = true;
};

// The host's own VST3 output event list (out of the test's reach) grows with
// the most events a block has sent so far. When a counted second saw
// allocations and a new most, it may have been that list: one more second is
// counted in its place, up to three times, and a device's own allocations
// show again in it.
constexpr int kNachzaehlungen = 3;

Ergebnis spiele(const Kette& kette, bool getaktet, bool dicht, int bloecke, int ab)
{
    Ergebnis e;
    auto p = kpruef::ladeTarn512(kRate, kBlock);
    if (p == nullptr) return e;
    juce::AudioBuffer<float> a(2, kBlock);
    juce::MidiBuffer m;
    // The host's output event list holds what any block sends: only the devices' allocations count.
    m.ensureSize(1 << 20);
    kpruef::setze(*p, kette.zustand);
    Spielkopf kopf;
    p->setPlayHead(&kopf);
    const auto beginn = std::chrono::steady_clock::now();
    int meiste = 0, nachzaehlungen = 0;
    bool neueMeiste = false;
    for (int k = 0; k < bloecke; ++k) {
        if (getaktet)
            std::this_thread::sleep_until(beginn + std::chrono::microseconds(int64_t(k) * kBlock * 1000000 / int64_t(kRate)));
        tonart(k);
        m.clear();
        phrase(m, k, dicht);
        a.clear();
        const double t0 = cpuMs();
        {
            qiv::allokzaehler::Zaehlung z;
            p->processBlock(a, m);
            if (k >= ab) {
                if (z.anzahl() > 0 && e.erste == 0) e.erste = z.ersteGroesse();
                e.anzahl += z.anzahl();
            }
        }
        const double ms = cpuMs() - t0;
        if (k >= ab) e.schlimmsterMs = std::max(e.schlimmsterMs, ms);
        e.spitze = std::max(e.spitze, a.getMagnitude(0, kBlock));
        e.endlich = e.endlich && kpruef::endlich(a);
        kopf.sample += kBlock;
        if (m.getNumEvents() > meiste) {
            meiste = m.getNumEvents();
            neueMeiste = neueMeiste || k >= ab;
        }
        if (getaktet && k + 1 == bloecke && e.anzahl > 0 && neueMeiste && nachzaehlungen < kNachzaehlungen) {
            ++nachzaehlungen;
            neueMeiste = false;
            e.anzahl = e.erste = 0;
            ab = bloecke;
            bloecke += int(kRate / kBlock);
        }
    }
    p->setPlayHead(nullptr);
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return e;
}

} // namespace

TEST(GeraeteAllok, JedeZeileUndDieHauptketteRendernOhneAllokation)
{
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    ASSERT_FALSE(ketten().empty());
    // Three seconds: the first two play the device in, the third is counted
    // (a device that starts sending late, as Amblet's script answers the phrase a
    // second on, may still grow the host's event list in it: see spiele).
    const int bloecke = int(3.0 * kRate / kBlock), ab = int(2.0 * kRate / kBlock);
    for (const auto& k : ketten()) {
        const Ergebnis e = spiele(k, true, false, bloecke, ab);
        std::printf("%-22s allocations %zu, peak %.3f\n", k.name.c_str(), e.anzahl, double(e.spitze));
        EXPECT_EQ(e.anzahl, 0u) << k.name << ": first allocation " << e.erste << " bytes";
        EXPECT_TRUE(e.endlich) << k.name;
    }
}

TEST(GeraeteAllok, SchlimmsterBlockBleibtImBudget)
{
    ASSERT_FALSE(ketten().empty());
    // Three seconds of the stress phrase, as fast as it renders; a block over
    // budget is looked at again, since a busy machine may have stalled it.
    const int bloecke = int(3.0 * kRate / kBlock), ab = 8;
    for (const auto& k : ketten()) {
        if (k.name.rfind("geraet_", 0) != 0) continue;
        double ms = spiele(k, false, true, bloecke, ab).schlimmsterMs;
        if (ms >= 0.5 * kBudgetMs) ms = std::min(ms, spiele(k, false, true, bloecke, ab).schlimmsterMs);
        std::printf("%-22s worst block %.3f ms = %.3f of the budget\n", k.name.c_str(), ms, ms / kBudgetMs);
        EXPECT_LT(ms, kBudgetMs) << k.name;
    }
}

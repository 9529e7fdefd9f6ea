// Every note that starts ends: each MIDI device of the device table and each
// instrument that sends accompaniment MIDI, in the tarn512 chain (with Nimsel
// after the MIDI devices), over every factory program, under seeded random
// transport stops and starts, jumps, loop wraps, mutes, program changes, key
// presses and parameter sweeps. The note ledger reads the chain's MIDI.
// Bounded: every program of a device with up to 24, an even spread of the
// others, at one rate and block size each. QIV_NOTEN_TORTUR=<n> runs every
// program at every rate and block size, 8 n seconds each. A failure names its
// seed; QIV_NOTEN_GERAET=<id> replays one device's runs (QIV_NOTEN_PROGRAMM,
// QIV_NOTEN_RATE and QIV_NOTEN_BLOCK narrow them to one), QIV_NOTEN_ZEIGEN=1
// prints their MIDI and QIV_NOTEN_PEGEL=1 the level of each block.
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "NotenBuch.h"
#include "PanthalProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

KPRUEF_UMGEBUNG("notentortur");

namespace {

class Kopf : public juce::AudioPlayHead {
public:
    bool spielt = false, schleife = false;
    double tempo = 120.0, ppq = 0.0, von = 0.0, bis = 0.0;
    int64_t sample = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(spielt);
        info.setTimeInSamples(sample);
        info.setBpm(tempo);
        info.setPpqPosition(ppq);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setIsLooping(schleife);
        if (schleife) info.setLoopPoints(LoopPoints { von, bis });
        return info;
    }
};

struct Fall {
    std::string id;
    bool mitNimsel; // MIDI devices: Nimsel after them sounds what they send
    int programm;
    double rate;
    int block;
    uint32_t samen;
};

struct Ergebnis {
    std::vector<std::string> fehler;
    long ereignisse = 0, stopps = 0;
    float lautesterNachhall = 0.0f; // RMS one second after a stop, in Nimsel
};

float rms(const juce::AudioBuffer<float>& a, int n)
{
    double s = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k) s += double(a.getSample(c, k)) * a.getSample(c, k);
    return float(std::sqrt(s / std::max(1, 2 * n)));
}

Ergebnis spiele(const Fall& f, double sekunden)
{
    Ergebnis erg;
    qivvst::PanthalProcessor h(true);
    if (!h.fuegeEin(f.id, -1)) {
        erg.fehler.push_back("no row " + f.id);
        return erg;
    }
    if (f.mitNimsel) h.fuegeEin("nimsel", -1);
    Kopf kopf;
    std::mt19937 z(f.samen);
    auto gleich = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(z); };
    auto chance = [&](double p) { return gleich(0.0, 1.0) < p; };
    kopf.tempo = std::round(gleich(80.0, 170.0));
    h.setPlayHead(&kopf);
    h.setNonRealtime(true);
    h.prepareToPlay(f.rate, f.block);
    auto* geraet = h.proc(0);
    if (geraet == nullptr) {
        erg.fehler.push_back("no device " + f.id);
        return erg;
    }
    geraet->setCurrentProgram(f.programm);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    const auto& params = geraet->getParameters();
    int tempoParam = -1, stummParam = -1;
    for (int i = 0; i < params.size(); ++i) {
        const auto name = params[i]->getName(64);
        if (name == "Raskel Speed") tempoParam = i;
        if (name == "Mute") stummParam = i;
    }

    kpruef::NotenBuch buch;
    juce::AudioBuffer<float> audio(2, f.block);
    juce::MidiBuffer midi;
    const int bloecke = int(sekunden * f.rate / f.block) + 1;
    const double blockSek = f.block / f.rate;
    // Per block: the chance of each action, about so many per second.
    auto proSek = [&](double n) { return chance(n * blockSek); };
    std::vector<int> gehalten;
    int64_t stillAb = -1;        // when nothing may sound any more (one block after a stop)
    std::string stillGrund;
    int64_t gestopptBei = -1;    // the stop whose echo Nimsel is heard for
    bool aus = false, umschalten = false;
    kopf.spielt = true;

    auto tastenLoslassen = [&](int versatz) {
        for (int n : gehalten) midi.addEvent(juce::MidiMessage::noteOff(1, n), versatz);
        gehalten.clear();
    };
    auto stilleNachBlock = [&](int64_t t0, const std::string& grund) {
        stillAb = t0 + 2 * f.block;
        stillGrund = grund;
    };

    for (int b = 0; b < bloecke; ++b) {
        const int64_t t0 = int64_t(b) * f.block;
        midi.clear();
        const bool letzte = b >= bloecke - int(std::ceil(1.2 / blockSek)) - 2;
        if (letzte) {
            if (kopf.spielt) {
                kopf.spielt = false;
                tastenLoslassen(0);
                ++erg.stopps;
                stilleNachBlock(t0, "the final stop");
                gestopptBei = t0;
            }
        } else if (kopf.spielt) {
            if (proSek(0.5)) {
                kopf.spielt = false;
                tastenLoslassen(0);
                ++erg.stopps;
                stilleNachBlock(t0, "a stop");
                gestopptBei = t0;
            } else if (proSek(0.3)) {
                kopf.ppq = std::floor(gleich(0.0, 64.0) * 4.0) / 4.0 + (chance(0.5) ? gleich(0.0, 1.0) : 0.0);
            } else if (proSek(0.2) && !kopf.schleife) {
                kopf.von = std::floor(kopf.ppq) + std::floor(gleich(0.0, 3.0));
                kopf.bis = kopf.von + std::round(gleich(1.0, 8.0)) * (chance(0.5) ? 0.5 : 1.0);
                kopf.schleife = true;
            } else if (proSek(0.1)) {
                kopf.schleife = false;
            }
        } else if (proSek(chance(0.5) ? 4.0 : 0.6)) {
            kopf.spielt = true;
            stillAb = -1;
            gestopptBei = -1;
        }
        if (umschalten) {
            // Keys are let go a block before, so that the chain's own
            // release of what it held meets no key of the test's.
            umschalten = false;
            aus = !aus;
            h.setzeAus(0, aus);
            if (aus) stilleNachBlock(t0, "a mute");
            else stillAb = -1;
        } else if (!letzte) {
            if (proSek(0.25)) {
                umschalten = true;
                tastenLoslassen(0);
            }
            if (stummParam >= 0 && f.mitNimsel && proSek(0.2)) {
                const bool stumm = params[stummParam]->getValue() < 0.5f;
                params[stummParam]->setValueNotifyingHost(stumm ? 1.0f : 0.0f);
                if (stumm && !aus && kopf.spielt) {
                    tastenLoslassen(0);
                    stilleNachBlock(t0, "the device's Mute");
                } else if (!stumm) {
                    stillAb = -1;
                }
            }
            if (proSek(0.15)) geraet->setCurrentProgram(int(z() % unsigned(std::max(1, geraet->getNumPrograms()))));
            if (tempoParam >= 0 && proSek(2.0)) params[tempoParam]->setValueNotifyingHost(float(gleich(0.0, 1.0)));
            if (proSek(0.5) && params.size() > 0) {
                const int i = int(z() % unsigned(params.size()));
                if (i != stummParam && !params[i]->getName(64).startsWith("MIDI CC"))
                    params[i]->setValueNotifyingHost(float(gleich(0.0, 1.0)));
            }
            if (kopf.spielt && !aus && stillAb < 0 && !umschalten && proSek(3.0)) {
                const int v = int(z() % unsigned(f.block));
                if (!gehalten.empty() && chance(0.5)) {
                    const size_t k = z() % gehalten.size();
                    midi.addEvent(juce::MidiMessage::noteOff(1, gehalten[k]), v);
                    gehalten.erase(gehalten.begin() + long(k));
                } else if (gehalten.size() < 4) {
                    const int n = 40 + int(z() % 40);
                    if (std::find(gehalten.begin(), gehalten.end(), n) == gehalten.end()) {
                        midi.addEvent(juce::MidiMessage::noteOn(1, n, juce::uint8(100)), v);
                        gehalten.push_back(n);
                    }
                }
            }
        }

        kopf.sample = t0;
        if (std::getenv("QIV_NOTEN_ZEIGEN") != nullptr)
            for (const auto meta : midi)
                std::printf("%lld in %s\n", (long long)(t0 + meta.samplePosition),
                            meta.getMessage().getDescription().toRawUTF8());
        audio.clear();
        h.processBlock(audio, midi);
        if (std::getenv("QIV_NOTEN_ZEIGEN") != nullptr)
            for (const auto meta : midi)
                std::printf("%lld %s%s\n", (long long)(t0 + meta.samplePosition),
                            meta.getMessage().getDescription().toRawUTF8(), aus ? " (off)" : "");
        buch.lies(t0, midi);
        if (std::getenv("QIV_NOTEN_PEGEL") != nullptr)
            std::printf("%lld pegel %.5f%s%s\n", (long long)t0, rms(audio, f.block), aus ? " (off)" : "", kopf.spielt ? " play" : "");
        if (stillAb >= 0 && t0 + f.block >= stillAb) {
            buch.stillErwartet(t0 + f.block, stillGrund);
            stillAb = -1;
        }
        if (f.mitNimsel && gestopptBei >= 0 && t0 >= gestopptBei + int64_t(f.rate)) {
            erg.lautesterNachhall = std::max(erg.lautesterNachhall, rms(audio, f.block));
            if (std::getenv("QIV_NOTEN_ZEIGEN") != nullptr)
                std::printf("%lld rms %.5f after the stop at %lld%s\n", (long long)t0, rms(audio, f.block),
                            (long long)gestopptBei, aus ? " (off)" : "");
            if (t0 >= gestopptBei + int64_t(1.1 * f.rate)) gestopptBei = -1;
        }
        if (kopf.spielt) {
            kopf.ppq += f.block * kopf.tempo / (60.0 * f.rate);
            if (kopf.schleife && kopf.ppq >= kopf.bis) kopf.ppq -= kopf.bis - kopf.von;
        }
    }
    // The device leaves the chain: whatever it left would sound on.
    h.entferne(0);
    midi.clear();
    audio.clear();
    h.processBlock(audio, midi);
    buch.lies(int64_t(bloecke) * f.block, midi);
    buch.ende(int64_t(bloecke + 1) * f.block);
    h.setPlayHead(nullptr);
    erg.fehler = buch.fehler;
    erg.ereignisse = buch.ereignisse;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    return erg;
}

// The MIDI devices of the table and the instruments that send accompaniment MIDI.
std::vector<std::pair<std::string, bool>> geraete()
{
    std::vector<std::pair<std::string, bool>> v;
    for (const auto& d : qivvst::modulListe())
        if (d.art == qivvst::ModulArt::midi) v.emplace_back(d.id, true);
    for (const char* id : { "tamberl", "zirkov", "drubb" }) v.emplace_back(id, false);
    return v;
}

} // namespace

TEST(NotenTortur, JedeNoteEndet)
{
    const char* lang = std::getenv("QIV_NOTEN_TORTUR");
    const int faktor = lang != nullptr ? std::max(1, std::atoi(lang)) : 0;
    const double raten[2] = { 44100.0, 48000.0 };
    const int groessen[3] = { 64, 512, 4096 };
    long stopps = 0, ereignisse = 0, laeufe = 0;
    float nachhall = 0.0f;
    std::string lautester;
    const char* nur = std::getenv("QIV_NOTEN_GERAET");
    for (const auto& [id, nimsel] : geraete()) {
        if (nur != nullptr && id != nur) continue;
        int programme = 1;
        {
            qivvst::PanthalProcessor h(true);
            if (h.fuegeEin(id, -1) && h.proc(0) != nullptr) programme = std::max(1, h.proc(0)->getNumPrograms());
        }
        // Bounded: every program of a device with few, an even spread of the
        // programs of one with many, about twelve seconds a device.
        const int schritt = faktor > 0 || programme <= 24 ? 1 : programme / 12;
        uint32_t geraetSamen = 2166136261u;
        for (char c : id) geraetSamen = (geraetSamen ^ uint32_t(uint8_t(c))) * 16777619u;
        long geraetStopps = 0, geraetEreignisse = 0;
        for (int p = int(geraetSamen % unsigned(schritt)); p < programme; p += schritt) {
            std::vector<std::pair<double, int>> einstellungen;
            if (faktor > 0) {
                for (double r : raten)
                    for (int g : groessen) einstellungen.emplace_back(r, g);
            } else {
                const int k = int((uint32_t(p) + geraetSamen) % 6);
                einstellungen.emplace_back(raten[k % 2], groessen[k / 2]);
            }
            if (const char* nurP = std::getenv("QIV_NOTEN_PROGRAMM"); nurP != nullptr && std::atoi(nurP) != p) continue;
            for (const auto& [rate, block] : einstellungen) {
                if (const char* r = std::getenv("QIV_NOTEN_RATE"); r != nullptr && std::atof(r) != rate) continue;
                if (const char* g = std::getenv("QIV_NOTEN_BLOCK"); g != nullptr && std::atoi(g) != block) continue;
                const Fall f { id, nimsel, p, rate, block, geraetSamen + uint32_t(p) * 7919u + uint32_t(block) + uint32_t(rate) };
                const int gespielt = (programme + schritt - 1) / schritt;
                const Ergebnis e = spiele(f, faktor > 0 ? 8.0 * faktor : std::max(1.5, 12.0 / gespielt));
                ++laeufe;
                stopps += e.stopps;
                ereignisse += e.ereignisse;
                geraetStopps += e.stopps;
                geraetEreignisse += e.ereignisse;
                if (e.lautesterNachhall > nachhall) {
                    nachhall = e.lautesterNachhall;
                    lautester = id + " program " + std::to_string(p);
                }
                for (size_t i = 0; i < e.fehler.size() && i < 5; ++i)
                    ADD_FAILURE() << id << " program " << p << " at " << rate << " Hz, blocks of " << block
                                  << ", seed " << f.samen << ": " << e.fehler[i];
                EXPECT_LT(e.lautesterNachhall, 0.001f)
                    << id << " program " << p << " at " << rate << "/" << block << " seed " << f.samen
                    << ": Nimsel one second after a stop";
            }
        }
        std::printf("%-12s %3d programs: %5ld stops, %7ld events\n", id.c_str(), programme, geraetStopps, geraetEreignisse);
    }
    std::printf("note ledger: %ld runs, %ld stops, %ld MIDI events; loudest Nimsel 1 s after a stop %.1f dBFS (%s)\n",
                laeufe, stopps, ereignisse, 20.0 * std::log10(std::max(nachhall, 1e-9f)), lautester.c_str());
}

// A device's Mute or a transport stop silences it from the block the host
// sets it in: what it sounds ends there, and nothing a sequencer's worker
// computed ahead still starts after a Mute. The script devices hear of it only
// at their next cycle, up to a few blocks later.
TEST(NotenTortur, StummUndStoppEndenImSelbenBlock)
{
    struct Fall {
        const char* id;
        bool stopp; // else the device's Mute
    };
    for (const Fall f : { Fall { "lorrim", false }, Fall { "quasten", false }, Fall { "zibble", false },
                          Fall { "mabrik", false }, Fall { "zephal", false }, Fall { "zephal", true },
                          Fall { "amblet", true } }) {
        const char* id = f.id;
        for (const int block : { 64, 512 }) {
            qivvst::PanthalProcessor h(true);
            ASSERT_TRUE(h.fuegeEin(id, -1)) << id;
            h.fuegeEin("nimsel", -1);
            Kopf kopf;
            kopf.spielt = true;
            h.setPlayHead(&kopf);
            h.setNonRealtime(true);
            h.prepareToPlay(48000.0, block);
            auto* geraet = h.proc(0);
            ASSERT_NE(geraet, nullptr);
            juce::AudioProcessorParameter* stumm = nullptr;
            for (auto* par : geraet->getParameters())
                if (par->getName(64) == "Mute") stumm = par;
            ASSERT_TRUE(f.stopp || stumm != nullptr) << id;
            juce::AudioBuffer<float> audio(2, block);
            juce::MidiBuffer midi;
            kpruef::NotenBuch buch;
            int64_t stummAb = -1, spaeteAn = 0, mutes = 0;
            const int bloecke = int(4.0 * 48000.0 / block);
            for (int b = 0; b < bloecke; ++b) {
                const int64_t t0 = int64_t(b) * block;
                // Muted for a while whenever notes sound, then let go again.
                if (stummAb < 0 && buch.klingend() > 0 && b % int(24000 / block) == 0) {
                    if (f.stopp) kopf.spielt = false;
                    else stumm->setValueNotifyingHost(1.0f);
                    stummAb = t0;
                    ++mutes;
                } else if (stummAb >= 0 && t0 >= stummAb + 12000) {
                    if (f.stopp) kopf.spielt = true;
                    else stumm->setValueNotifyingHost(0.0f);
                    stummAb = -1;
                }
                midi.clear();
                audio.clear();
                kopf.sample = t0;
                h.processBlock(audio, midi);
                for (const auto meta : midi)
                    if (stummAb >= 0 && !f.stopp && meta.getMessage().isNoteOn()) ++spaeteAn;
                buch.lies(t0, midi);
                if (stummAb == t0) buch.stillErwartet(t0 + block, f.stopp ? "a stop" : "the device's Mute");
                if (kopf.spielt) kopf.ppq += block * kopf.tempo / (60.0 * 48000.0);
            }
            EXPECT_GT(mutes, 0) << id << " never sounded";
            EXPECT_EQ(spaeteAn, 0) << id << " in blocks of " << block << ": note-ons while muted";
            EXPECT_EQ(buch.fehler, std::vector<std::string> {}) << id << " in blocks of " << block;
            h.setPlayHead(nullptr);
        }
    }
}

// A MIDI device before an instrument that changes its output form (plain to
// MPE or back, after a program change) gets what it held released in the
// chain's new form: the instrument still ends the note its note-on started.
TEST(NotenTortur, FormwechselLaesstKeineNoteHaengen)
{
    for (const bool mpeAn : { false, true }) {
        auto p = kpruef::neuesGeraet("nimsel");
        ASSERT_NE(p, nullptr);
        p->setNonRealtime(true);
        p->prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> audio(2, 512);
        juce::MidiBuffer midi;
        float letzter = 0.0f;
        for (int b = 0; b < 200; ++b) {
            midi.clear();
            audio.clear();
            p->upstreamMpe = b < 20 ? mpeAn : !mpeAn;
            if (b == 2) midi.addEvent(juce::MidiMessage::noteOn(3, 50, juce::uint8(100)), 0);
            if (b == 20) midi.addEvent(juce::MidiMessage::noteOff(3, 50, juce::uint8(0)), 0);
            p->processBlock(audio, midi);
            letzter = rms(audio, 512);
            if (b == 19) ASSERT_GT(letzter, 0.001f) << "the note does not sound";
        }
        EXPECT_LT(letzter, 0.0001f) << (mpeAn ? "MPE to plain" : "plain to MPE") << ": the note still sounds 2 s after its release";
    }
}

// A generator that takes the MIDI before it as its input passes none of it on:
// the chord notes played into it (a Maestrel in front) do not reach the
// instrument behind it beside its own.
TEST(NotenTortur, GeneratorenReichenIhrenEingangNichtWeiter)
{
    for (const char* id : { "raskel", "marrel", "terrin", "sibbo", "mockel", "twangel" }) {
        qivvst::PanthalProcessor h(true);
        ASSERT_TRUE(h.fuegeEin(id, -1)) << id;
        h.fuegeEin("nimsel", -1);
        Kopf kopf;
        kopf.spielt = true;
        h.setPlayHead(&kopf);
        h.setNonRealtime(true);
        h.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> audio(2, 512);
        juce::MidiBuffer midi;
        int weiter = 0;
        for (int b = 0; b < 200; ++b) {
            midi.clear();
            const int taste = 1 + (b / 8) % 3;
            if (b % 8 == 1) midi.addEvent(juce::MidiMessage::noteOn(16, taste, juce::uint8(3)), 37);
            if (b % 8 == 5) midi.addEvent(juce::MidiMessage::noteOff(16, taste, juce::uint8(3)), 41);
            kopf.sample = int64_t(b) * 512;
            h.processBlock(audio, midi);
            for (const auto meta : midi) {
                const auto m = meta.getMessage();
                if (m.getChannel() == 16 && m.isNoteOnOrOff() && m.getNoteNumber() <= 3 && m.getVelocity() == 3) ++weiter;
            }
            kopf.ppq += 512 * 120.0 / (60.0 * 48000.0);
        }
        EXPECT_EQ(weiter, 0) << id << " passed the MIDI it received on";
        h.setPlayHead(nullptr);
    }
}

// A script plans its notes a block and more ahead: what it planned before it
// heard of a stop does not start after the stop. The transport stops at one
// phase of the device's rhythm after another (with keys held, let go at the
// stop), or the device is switched off in the chain while playing and on again
// after the stop; nothing starts after the stop's block until the transport
// runs again, and Nimsel is silent a second after each stop. A key pressed
// while stopped still plays what the program plays from the key.
TEST(NotenTortur, NachDemStoppBeginntNichtsNeues)
{
    struct Fall {
        const char* id;
        int programm;
        double rate;
        int block;
        bool abschalten;   // switched off in the chain across the stop, on again just before a second
        bool spieltTaste;  // the program plays from a key while stopped
    };
    for (const Fall f : { Fall { "amblet", 13, 44100.0, 64, false, true }, Fall { "amblet", 10, 44100.0, 4096, true, true },
                          Fall { "drubb", 16, 44100.0, 64, false, false } }) {
        SCOPED_TRACE(std::string(f.id) + " program " + std::to_string(f.programm) + " at " + std::to_string(int(f.rate))
                     + "/" + std::to_string(f.block) + (f.abschalten ? ", switched off across the stop" : ""));
        qivvst::PanthalProcessor h(true);
        ASSERT_TRUE(h.fuegeEin(f.id, -1));
        h.fuegeEin("nimsel", -1);
        Kopf kopf;
        h.setPlayHead(&kopf);
        h.setNonRealtime(true);
        h.prepareToPlay(f.rate, f.block);
        auto* geraet = h.proc(0);
        ASSERT_NE(geraet, nullptr);
        geraet->setCurrentProgram(f.programm);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        juce::AudioBuffer<float> audio(2, f.block);
        juce::MidiBuffer midi;
        kpruef::NotenBuch buch;
        const int64_t schlag = int64_t(f.rate * 0.5); // a beat at 120 BPM
        const int zyklen = 8;
        int64_t t0 = 0, spaeteAn = 0, anImSpiel = 0, anNachTaste = 0;
        float nachhall = 0.0f;
        for (int z = 0; z < zyklen + 1; ++z) {
            // Played for a while that moves the stop by an eighth of a beat each time.
            const int64_t anfang = t0;
            const int64_t stoppBei = anfang + 2 * schlag + z * schlag / zyklen;
            const int64_t startBei = stoppBei + int64_t(1.3 * f.rate);
            const bool taste = z == zyklen; // the last stop: a key pressed while stopped
            int64_t stoppBlock = -1;
            bool gedrueckt = false, losgelassen = false, aus = false;
            kopf.spielt = true;
            for (; t0 < startBei; t0 += f.block) {
                midi.clear();
                audio.clear();
                if (t0 == anfang)
                    for (int n : { 45, 52, 57 }) midi.addEvent(juce::MidiMessage::noteOn(1, n, juce::uint8(100)), 0);
                if (stoppBlock < 0 && t0 + f.block > stoppBei) {
                    kopf.spielt = false;
                    stoppBlock = t0;
                    for (int n : { 45, 52, 57 }) midi.addEvent(juce::MidiMessage::noteOff(1, n), 0);
                }
                if (f.abschalten && !taste && !aus && stoppBlock < 0 && t0 + 3 * f.block > stoppBei) {
                    h.setzeAus(0, true);
                    aus = true;
                }
                if (aus && stoppBlock >= 0 && t0 + f.block >= stoppBlock + int64_t(0.95 * f.rate)) {
                    h.setzeAus(0, false);
                    aus = false;
                }
                if (taste && !gedrueckt && stoppBlock >= 0 && t0 >= stoppBlock + int64_t(0.3 * f.rate)) {
                    midi.addEvent(juce::MidiMessage::noteOn(1, 50, juce::uint8(100)), 5);
                    gedrueckt = true;
                }
                if (gedrueckt && !losgelassen && t0 >= stoppBlock + int64_t(0.6 * f.rate)) {
                    midi.addEvent(juce::MidiMessage::noteOff(1, 50), 0);
                    losgelassen = true;
                }
                kopf.sample = t0;
                h.processBlock(audio, midi);
                for (const auto meta : midi) {
                    if (!meta.getMessage().isNoteOn()) continue;
                    if (stoppBlock < 0) ++anImSpiel;
                    else if (gedrueckt) ++anNachTaste;
                    else if (t0 > stoppBlock) ++spaeteAn;
                }
                buch.lies(t0, midi);
                if (!taste && stoppBlock >= 0 && t0 >= stoppBlock + int64_t(f.rate) && t0 < stoppBlock + int64_t(1.1 * f.rate))
                    nachhall = std::max(nachhall, rms(audio, f.block));
                if (kopf.spielt) kopf.ppq += f.block * kopf.tempo / (60.0 * f.rate);
            }
        }
        std::printf("%s %d: %lld note-ons playing, %lld after the stops, %lld from the key pressed while stopped\n", f.id,
                    f.programm, (long long)anImSpiel, (long long)spaeteAn, (long long)anNachTaste);
        EXPECT_GT(anImSpiel, 0) << "never sounded";
        if (f.spieltTaste) EXPECT_GT(anNachTaste, 0) << "the key pressed while stopped did not play";
        EXPECT_EQ(spaeteAn, 0) << "note-ons after a stop's block";
        EXPECT_LT(nachhall, 0.001f) << "Nimsel one second after a stop";
        EXPECT_EQ(buch.fehler, std::vector<std::string> {});
        h.setPlayHead(nullptr);
    }
}

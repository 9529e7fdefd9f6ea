// What went wrong away from 48 kHz and 512-frame blocks, one case each:
// accompaniment notes late at a block's end, effects over full scale after
// the converter, no latency right after a restore, slots that default to their
// minimum, small relocations ignored, a walk that drifts off the grid.
#include "RatenPruefung.h"

#include "Lader.h"
#include "PanthalProcessor.h"
#include "SlotParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace kraten;

void setzeNachId(qivvst::QivProcessor& g, const char* id, float wert)
{
    for (int i = 0; g.holeKern() != nullptr && i < g.holeKern()->anzahlParam(); ++i)
        if (const auto* row = g.holeKern()->param(i); row != nullptr && row->id != nullptr && std::strcmp(row->id, id) == 0) {
            g.setzeRohWert(i, wert, false);
            return;
        }
    ADD_FAILURE() << "no parameter " << id;
}

// Tamberl's accompaniment at 44.1 kHz: every note where the 48 kHz render has
// it, however near the end of a host block it falls.
TEST(Raten, AccompanimentNotesLandAtTheirTimeAtEveryRate)
{
    Fall f;
    f.name = "tamberl";
    f.kette = [] { return pruef::block({ { "tamberl", tamberlBeispiel() } }, 0, { 0 }, { 0 }); };
    f.sekunden = 16.0;
    f.noten = true;
    const Bild ref = spieleFall(f, 48000.0, 512);
    ASSERT_GE(ref.notenAn.size(), 50u);
    for (auto [rate, block] : { std::pair<double, int> { 44100.0, 512 }, { 96000.0, 1000 } }) {
        const Bild b = spieleFall(f, rate, block);
        std::string grund;
        EXPECT_TRUE(gleicheNoten(ref, b, grund)) << rate << "/" << block << ": " << grund;
    }
}

// An effect that clipped at 48 kHz leaves the converter no louder than full scale.
TEST(Raten, ConvertedEffectsStayWithinFullScale)
{
    struct Zeile {
        const char* id;
        const char* programm;
        std::vector<std::pair<const char*, float>> werte;
    };
    // Snap Glue so driven peaked at 1.17 at 44.1 kHz.
    for (const Zeile& z : { Zeile { "tinctor", "Snap Glue", { { "drive", 24.0f }, { "output", 12.0f } } },
                            Zeile { "tinctor", "Exciter Choir", { { "drive", 24.0f }, { "output", 12.0f } } },
                            Zeile { "caromel", "Slap Drive", { { "drive", 100.0f }, { "output", 12.0f } } } }) {
        Fall f;
        f.name = z.id;
        f.kette = [&z] {
            return pruef::block({ { "nimsel", {} }, { z.id, kpruef::geraetBytes(z.id, [&z](qivvst::QivProcessor& g) {
                                                        for (int i = 0; i < g.getNumPrograms(); ++i)
                                                            if (g.getProgramName(i) == z.programm) g.setCurrentProgram(i);
                                                        for (const auto& [id, w] : z.werte) setzeNachId(g, id, w);
                                                    }) } },
                                1, { 0, 1 }, { 0, 0 });
        };
        f.sekunden = 1.5;
        f.tasten = { { 0.0, 36 }, { 0.0, 48 }, { 0.0, 55 }, { 0.0, 60 }, { 0.0, 64 } };
        f.tastenDauer = 1.2;
        const Bild b = spieleFall(f, 44100.0, 512);
        EXPECT_GT(b.spitze, 0.5f) << z.id << " " << z.programm;
        EXPECT_LE(b.spitze, 1.0f) << z.id << " " << z.programm;
    }
}

// The host sees the chain's latency as soon as it has set the state, every time.
TEST(Raten, LatencyIsThereRightAfterARestore)
{
    struct Zeile {
        const char* id;
        std::string programm;
        int runden;
    };
    for (double rate : { 48000.0, 44100.0 })
        for (const Zeile& z : { Zeile { "gemmel", "", 20 }, Zeile { "glazard", "", 10 }, Zeile { "tinctor", "Snap Choir", 4 } }) {
            const pruef::Bytes geraet = z.programm.empty() ? kpruef::geraetBytes(z.id, [](qivvst::QivProcessor&) {})
                                                           : mitProgramm(z.id, z.programm);
            const pruef::Bytes kette = pruef::block({ { z.id, geraet } }, 0, { 0 }, { 0 });
            // What the device reports alone, prepared at this rate.
            auto g = kpruef::neuesGeraet(z.id);
            ASSERT_NE(g, nullptr);
            g->setPlayConfigDetails(z.id == std::string("gemmel") ? 0 : 2, 2, rate, 512);
            g->prepareToPlay(rate, 512);
            g->setStateInformation(geraet.data(), int(geraet.size()));
            const int soll = g->getLatencySamples();
            EXPECT_GT(soll, 0) << z.id;
            for (int k = 0; k < z.runden; ++k) {
                auto p = kpruef::ladeTarn512(rate);
                ASSERT_NE(p, nullptr);
                pruef::setzeGastZustand(*p, kette.data(), kette.size());
                // The plug-in has told the host by now; the host hears it with its next message.
                juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
                EXPECT_EQ(p->getLatencySamples(), soll) << z.id << " " << z.programm << " at " << rate << ", run " << k;
            }
        }
}

// A slot reports the default of the parameter it is mapped to, so that a host's
// reset-to-default leaves the device as it was made. (The VST3 wrapper reads a
// parameter's default once, when the host makes the plug-in: the processor is
// asked here.)
TEST(Raten, SlotsReportTheirParametersDefault)
{
    qivvst::PanthalProcessor h(true);
    const auto kette = pruef::block({ { "surlow", {} }, { "nimsel", {} } }, 0, { 0, 1 }, { 0, 0 });
    h.setStateInformation(kette.data(), int(kette.size()));
    // The devices' own parameters by name, to compare with.
    std::map<juce::String, float> eigen;
    for (int i = 0; i < 2; ++i)
        for (auto* par : h.proc(i)->getParameters()) eigen[par->getName(100)] = par->getDefaultValue();
    int geprueft = 0, master = 0, verglichen = 0;
    for (auto* par : h.getParameters()) {
        const auto name = par->getName(100);
        if (!name.startsWith("M1 Surlow ") && !name.startsWith("M2 Nimsel ")) continue;
        ++geprueft;
        ASSERT_NE(dynamic_cast<qivvst::SlotParam*>(par), nullptr);
        const auto label = name.fromFirstOccurrenceOf(name.startsWith("M1") ? "M1 Surlow " : "M2 Nimsel ", false, false);
        if (auto e = eigen.find(label); e != eigen.end()) {
            ++verglichen;
            EXPECT_FLOAT_EQ(par->getDefaultValue(), e->second) << name;
        }
        if (name.endsWith("Master")) {
            ++master;
            EXPECT_GT(par->getDefaultValue(), 0.5f) << name << " " << par->getText(par->getDefaultValue(), 32);
        }
    }
    EXPECT_GT(geprueft, 10);
    EXPECT_GT(verglichen, 5);
    EXPECT_EQ(master, 1);
}

// A relocation by a twentieth of a beat puts Tamberl's pattern on the host's new
// grid within a block: from then on it plays as a render that started there.
TEST(Raten, SmallRelocationsPutThePatternOnTheHostsGrid)
{
    for (double rate : { 48000.0, 44100.0 }) {
        const int block = 512;
        auto spiele = [&](double start, bool springen) {
            auto p = kpruef::ladeTarn512(rate, block);
            qivhost::vorbereiten(*p, rate, block, true);
            kpruef::setze(*p, pruef::block({ { "tamberl", tamberlBeispiel() } }, 0, { 0 }, { 0 }));
            qivhost::Lauf lauf;
            lauf.rate = rate;
            lauf.block = block;
            lauf.bloecke = int(6.0 * rate / block);
            lauf.transport.spielt = true;
            lauf.transport.tempo = 120;
            lauf.transport.ppq = start;
            if (springen) {
                qivhost::Ereignis e;
                e.art = qivhost::Ereignis::Position;
                e.zeit = int64_t(40) * block;
                e.wert = double(e.zeit) / rate * 2.0 + 0.05;
                lauf.ereignisse.push_back(e);
            }
            return qivhost::spiele(*p, lauf);
        };
        const auto gesprungen = spiele(0.0, true);
        const auto gleich = spiele(0.05, false);
        std::vector<std::pair<int64_t, int>> a, b;
        const int64_t ab = int64_t(42) * block;
        for (const auto& m : gesprungen.midi)
            if (m.msg.isNoteOn() && m.zeit >= ab) a.emplace_back(m.zeit, m.msg.getNoteNumber());
        for (const auto& m : gleich.midi)
            if (m.msg.isNoteOn() && m.zeit >= ab) b.emplace_back(m.zeit, m.msg.getNoteNumber());
        ASSERT_GE(b.size(), 8u) << rate;
        ASSERT_EQ(a.size(), b.size()) << rate;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_NEAR(double(a[i].first), double(b[i].first), 1.0) << rate << " note " << i;
            EXPECT_EQ(a[i].second, b[i].second) << rate << " note " << i;
        }
    }
}

// Mockel's walk at 110 BPM: after ten minutes every note still lies within a
// sample of its place on the grid, at 44.1 and 48 kHz.
TEST(Raten, TheWalkStaysOnTheGridForTenMinutes)
{
    for (double rate : { 44100.0, 48000.0 }) {
        Fall f;
        f.name = "mockel";
        f.kette = [] { return pruef::block({ { "mockel", {} } }, 0, { 0 }, { 0 }); };
        f.sekunden = 600.0;
        f.tempo = 110.0;
        const Bild b = spieleFall(f, rate, 4096);
        ASSERT_GE(b.notenAn.size(), 100u) << rate;
        // A 96th of a quarter note, in samples.
        const double tick = rate * 60.0 / 110.0 / 96.0;
        double schlimmst = 0.0, wo = 0.0;
        for (const auto& [t, note] : b.notenAn) {
            const double s = t * rate;
            const double d = std::fabs(s - std::round(s / tick) * tick);
            if (d > schlimmst) schlimmst = d, wo = t;
        }
        EXPECT_LE(schlimmst, 1.0) << rate << ": worst at " << wo << " s";
    }
}

// Zephal alone at its defaults: its notes come where its script's cycles put
// them, not on the first sample of a host block, so its first note and most
// others are at the same time whatever the block size and rate.
TEST(Raten, ScriptNotesAreNotHeldToBlockStarts)
{
    Fall f;
    f.name = "zephal";
    f.kette = [] { return pruef::block({ { "zephal", {} } }, 0, { 0 }, { 0 }); };
    f.sekunden = 4.0;
    const Bild ref = spieleFall(f, 48000.0, 512);
    ASSERT_GE(ref.notenAn.size(), 10u);
    for (double rate : { 44100.0, 48000.0 })
        for (int block : { 64, 512, 4096 }) {
            const Bild b = spieleFall(f, rate, block);
            ASSERT_FALSE(b.notenAn.empty()) << rate << "/" << block;
            EXPECT_NEAR(b.notenAn[0].first, ref.notenAn[0].first, 1.0 / rate + 1.0 / 48000.0) << rate << "/" << block;
            // Most notes at the reference's time to the sample (a few of the script's
            // cycles still fall 5 ms apart).
            int gleich = 0;
            for (const auto& [t, note] : ref.notenAn)
                for (const auto& [u, n] : b.notenAn)
                    if (n == note && std::fabs(u - t) <= 1.0 / rate + 1.0 / 48000.0) {
                        ++gleich;
                        break;
                    }
            EXPECT_GE(gleich * 10, int(ref.notenAn.size()) * 8) << rate << "/" << block;
        }
}

} // namespace

namespace {

// The figures of the faults above, printed (run with --gtest_also_run_disabled_tests).
TEST(Raten, DISABLED_Kennzahlen)
{
    using namespace kraten;
    auto wiederholungen = [](const Bild& b) {
        // 50 ms frames louder than -30 dBFS after 0.3 s: the repeats of a 0.1 s note.
        int n = 0;
        bool laut = false;
        for (size_t k = 6; k < b.huelle.size(); ++k) {
            const bool l = b.huelle[k] > -30.0;
            if (l && !laut) ++n;
            laut = l;
        }
        return n;
    };
    for (const auto& f : alleFaelle()) {
        if (f.name == "caromel_repeat")
            for (auto [r, bl] : { std::pair<double, int> { 48000, 512 }, { 44100, 441 }, { 96000, 512 }, { 44100, 512 }, { 48000, 2048 }, { 88200, 1024 } })
                std::printf("caromel repeat %g/%d: %d repeats after the note\n", r, bl, wiederholungen(spieleFall(f, r, bl)));
        if (f.name == "tinctor_gate") {
            const Bild ref = spieleFall(f, 48000, 512);
            for (int bl : { 2048, 4096 }) {
                const Bild b = spieleFall(f, 48000, bl);
                double schlimmst = 0;
                for (size_t k = 0; k < std::min(ref.huelle.size(), b.huelle.size()); ++k)
                    if (ref.huelle[k] > -50) schlimmst = std::max(schlimmst, std::fabs(b.huelle[k] - ref.huelle[k]));
                std::printf("tinctor gated pulse 48000/%d: worst 50 ms frame %.1f dB off the 512-frame render\n", bl, schlimmst);
            }
        }
    }
    Fall t;
    t.name = "tamberl";
    t.kette = [] { return pruef::block({ { "tamberl", tamberlBeispiel() } }, 0, { 0 }, { 0 }); };
    t.sekunden = 60.0;
    const Bild ref = spieleFall(t, 48000, 512), b = spieleFall(t, 44100, 512);
    int spaet = 0;
    for (const auto& [s, note] : b.notenAn) {
        double best = 1e9;
        for (const auto& [u, n] : ref.notenAn)
            if (n == note) best = std::min(best, std::fabs(s - u - b.latenz / 44100.0));
        const double roh = best * 44100.0;
        if (roh > 1.5) ++spaet;
    }
    int nachSchlag = 0;
    for (const auto& [s, note] : b.notenAn) {
        double best = 1e9;
        for (const auto& [u, n] : ref.notenAn)
            if (n == note) best = std::min(best, std::fabs(s - u));
        if (best * 44100.0 > 1.5) ++nachSchlag;
    }
    std::printf("tamberl 44100/512 60 s: %d of %zu notes more than a sample off their beat plus the latency, %d off their beat\n",
                spaet, b.notenAn.size(), nachSchlag);
    for (const char* id : { "tinctor", "caromel" }) {
        Fall f;
        f.kette = [id] {
            return pruef::block({ { "nimsel", {} }, { id, kpruef::geraetBytes(id, [id](qivvst::QivProcessor& g) {
                                                      setzeNachId(g, "drive", std::string(id) == "tinctor" ? 24.0f : 100.0f);
                                                      setzeNachId(g, "output", 12.0f);
                                                  }) } },
                                1, { 0, 1 }, { 0, 0 });
        };
        f.sekunden = 1.5;
        f.tasten = { { 0.0, 36 }, { 0.0, 48 }, { 0.0, 55 }, { 0.0, 60 }, { 0.0, 64 } };
        f.tastenDauer = 1.2;
        std::printf("%s drive and output up: peak %.4f at 44100, %.4f at 48000\n", id, spieleFall(f, 44100, 512).spitze,
                    spieleFall(f, 48000, 512).spitze);
        auto g = kpruef::neuesGeraet(id);
        for (int pr = 0; pr < g->getNumPrograms(); ++pr) {
            const std::string name = g->getProgramName(pr).toStdString();
            Fall h = f;
            h.kette = [id, name] {
                return pruef::block({ { "nimsel", {} }, { id, kpruef::geraetBytes(id, [id, name](qivvst::QivProcessor& q) {
                                                          for (int i = 0; i < q.getNumPrograms(); ++i)
                                                              if (q.getProgramName(i).toStdString() == name) q.setCurrentProgram(i);
                                                          setzeNachId(q, "drive", std::string(id) == "tinctor" ? 24.0f : 100.0f);
                                                          setzeNachId(q, "output", 12.0f);
                                                      }) } },
                                    1, { 0, 1 }, { 0, 0 });
            };
            std::printf("  %s %s: peak %.4f at 44100\n", id, name.c_str(), spieleFall(h, 44100, 512).spitze);
        }
    }
}

} // namespace

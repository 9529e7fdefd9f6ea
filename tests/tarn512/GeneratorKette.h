// What the chain tests of a pattern generator share: the generator followed
// by Nimsel in the built tarn512, restored from its saved block and played
// with the transport running, and the kernel alone fed as the device processor
// feeds it, so the chain's notes can be compared one for one.
#pragma once

#include "KettenPruefstand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kpruef {

using Note = std::tuple<int64_t, int, int, int>; // sample, channel, note, velocity

// `id` (its bytes, empty: as its row builds it) followed by Nimsel, `bloecke`
// blocks of 512 at 48 kHz, 120 bpm from 0, with `ereignisse` played in.
inline qivhost::Ausgabe spieleVorNimsel(const std::string& id, int bloecke, const pruef::Bytes& geraet = {},
                                        const std::vector<qivhost::Ereignis>& ereignisse = {})
{
    auto p = ladeTarn512(48000.0);
    if (p == nullptr) {
        ADD_FAILURE() << "the tarn512 bundle did not load";
        return {};
    }
    setze(*p, pruef::block({ { id, geraet }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = bloecke;
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    lauf.ereignisse = ereignisse;
    return qivhost::spiele(*p, lauf);
}

// Nimsel sounded: samples came, all finite, and not silent.
inline ::testing::AssertionResult klingt(const qivhost::Ausgabe& aus)
{
    const int n = aus.audio.getNumSamples();
    if (n <= 0) return ::testing::AssertionFailure() << "no samples";
    if (!endlich(aus.audio)) return ::testing::AssertionFailure() << "a sample is not finite";
    const float rms = aus.audio.getRMSLevel(0, 0, n);
    if (!(rms > 1e-4f)) return ::testing::AssertionFailure() << "silent, rms " << rms;
    return ::testing::AssertionSuccess();
}

// The chain's note-ons.
inline std::vector<Note> notenDerKette(const qivhost::Ausgabe& aus)
{
    std::vector<Note> noten;
    for (const qivhost::MidiAus& m : aus.midi)
        if (m.msg.isNoteOn())
            noten.emplace_back(m.zeit, m.msg.getChannel(), m.msg.getNoteNumber(), m.msg.getVelocity());
    return noten;
}

// How the chain's MIDI spreads: the channels of its note-ons, how many, and its bends.
struct MidiBild {
    std::set<int> kanaele;
    int noten = 0;
    int bends = 0;
};

inline MidiBild midiBild(const qivhost::Ausgabe& aus)
{
    MidiBild b;
    for (const qivhost::MidiAus& m : aus.midi) {
        if (m.msg.isNoteOn()) {
            b.kanaele.insert(m.msg.getChannel());
            ++b.noten;
        }
        b.bends += m.msg.isPitchWheel() ? 1 : 0;
    }
    return b;
}

// The kernel alone, fed as the device processor feeds it: program 0, Follow
// on at root C, the transport at 120 bpm from 0, blocks of 512 at 48 kHz with
// room for `platz` events; `vorBlock` feeds each block its input first.
inline std::vector<Note> kernAllein(std::unique_ptr<qivvst::Kern> k, int bloecke, int platz = 256,
                                    const std::function<void(qivvst::Kern&, int64_t)>& vorBlock = {})
{
    int n = 0;
    const float* w = k->presetWerte(0, n);
    for (int i = 0; i < n; ++i) k->setzeParam(i, w[i]);
    k->ladePreset(0);
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    k->setzeFolge(true, 0, 0);
    std::vector<qivvst::Kern::MidiOut> aus(static_cast<size_t>(platz));
    std::vector<Note> noten;
    for (int b = 0; b < bloecke; ++b) {
        const int64_t t0 = int64_t(b) * 512;
        if (vorBlock) vorBlock(*k, t0);
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        k->setzeSchleife(false, 0, 0);
        const int m = k->holeMidiBlock(aus.data(), platz, t0, 512, false);
        for (int i = 0; i < m; ++i) {
            const auto& e = aus[size_t(i)];
            if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
                noten.emplace_back(t0 + e.versatz, (e.status & 15) + 1, e.daten1, e.daten2);
        }
    }
    return noten;
}

// Notes played in on channel 1 at velocity 100: as the chain's events, and as
// the kernel alone's input, each at the block of 512 it falls in.
struct Gespielt {
    int64_t zeit;
    int note;
};

inline std::vector<qivhost::Ereignis> alsEreignisse(const std::vector<Gespielt>& noten)
{
    std::vector<qivhost::Ereignis> v;
    for (const Gespielt& n : noten) {
        qivhost::Ereignis e;
        e.zeit = n.zeit;
        e.midi = juce::MidiMessage::noteOn(1, n.note, juce::uint8(100));
        v.push_back(e);
    }
    return v;
}

inline std::function<void(qivvst::Kern&, int64_t)> spieleEin(std::vector<Gespielt> noten)
{
    return [noten](qivvst::Kern& k, int64_t t0) {
        for (const Gespielt& n : noten)
            if (n.zeit >= t0 && n.zeit < t0 + 512) k.midiEin(n.zeit, 0x90, n.note, 100);
    };
}

// A parameter's plain value on a device outside any chain; -1 when it has no range.
inline float klarWert(const juce::AudioProcessor& g, int i)
{
    auto* r = dynamic_cast<juce::RangedAudioParameter*>(g.getParameters()[i]);
    return r != nullptr ? r->convertFrom0to1(r->getValue()) : -1.0f;
}

} // namespace kpruef

// What the tests of a pattern generator's device kernel share: the kernel as
// its own class from the table's factory, the fixed answers, the rate
// threshold table, note-ons counted in a block, and a warm audio thread that
// must not allocate. Each test keeps its device's own values.
#pragma once

#include "Allokzaehler.h"
#include "Kern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kernpruef {

// The factory's kernel as its own class, null when it is another.
template <class K>
std::unique_ptr<K> alsGeraet(std::unique_ptr<qivvst::Kern> k)
{
    return std::unique_ptr<K>(dynamic_cast<K*>(k.release()));
}

// The answers a host asks before it plays: an instrument that sends MIDI,
// with this many parameters; an empty answer is not checked.
inline void pruefeAntworten(const qivvst::Kern& k, int parameter, std::optional<bool> folge, std::optional<bool> mpe,
                            bool verbrauchtMidi)
{
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.erzeugtMidi());
    if (folge) {
        EXPECT_EQ(k.hatFolge(), *folge);
    }
    if (mpe) {
        EXPECT_EQ(k.mpe(), *mpe);
    }
    EXPECT_EQ(k.verbrauchtMidi(), verbrauchtMidi);
    EXPECT_EQ(k.anzahlParam(), parameter);
}

// Host rate -> the rate the engine runs at: too low a host rate falls back.
template <class Rate>
void pruefeRaten(qivvst::Kern& k, const std::vector<std::pair<double, double>>& raten, Rate engineRate)
{
    for (const auto& [host, engine] : raten) {
        k.setzeAbtastrate(host);
        EXPECT_EQ(engineRate(), engine) << host;
    }
}

inline int notenAn(const std::vector<qivvst::Kern::MidiOut>& aus, int m)
{
    int an = 0;
    for (int i = 0; i < m; ++i) an += (aus[size_t(i)].status & 0xF0) == 0x90 ? 1 : 0;
    return an;
}

// 400 blocks of 512 at 48 kHz with parameters, key, transport stops and
// played notes changing; after two warm-up blocks nothing may allocate.
struct Warmlauf {
    int platz = 256; // room for events each block
    int werte = 7; // parameter values cycle through 0 .. werte - 1
    int notenSpanne = 1; // the played note is 60 + b % notenSpanne
    std::function<void(qivvst::Kern&)> bereit; // after the prepare and clear
    std::function<void(qivvst::Kern&, int)> vorTransport; // device input before the transport
    std::function<void(qivvst::Kern&, int)> nachNote; // device commands after the note
};

inline void pruefeOhneAllokation(qivvst::Kern& k, const Warmlauf& w = {})
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocations are not counted in this build";
    k.setzeAbtastrate(48000);
    k.vorbereiten(1024);
    k.leeren();
    if (w.bereit) w.bereit(k);
    const int parameter = k.anzahlParam();
    std::vector<qivvst::Kern::MidiOut> aus(size_t(w.platz));
    const float cents[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    int64_t t0 = 0;
    const auto block = [&](int b) {
        k.setzeParam(b % parameter, float(b % w.werte));
        k.setzeTonart(57 + b % 5, cents, 7, 1200, 440 + b % 3);
        if (w.vorTransport) w.vorTransport(k, b);
        k.setzeTransport4(b % 50 != 49, 120 + b % 2, double(t0) / 24000.0, 4);
        k.midiEin(t0, 0x90, 60 + b % w.notenSpanne, 100);
        if (w.nachNote) w.nachNote(k, b);
        k.holeMidiBlock(aus.data(), w.platz, t0, 512, false);
        t0 += 512;
    };
    block(0);
    block(1);
    qiv::allokzaehler::Zaehlung z;
    for (int b = 2; b < 400; ++b) block(b);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace kernpruef

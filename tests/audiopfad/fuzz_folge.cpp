// Arbitrary channel bytes and block settings through the key follower: it must
// never crash, read outside the record or hand the kernel out-of-range values.
#include "Folge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A kernel that does nothing but check what the follower hands it; abort makes the fuzzer report
// the input.
struct Pruefer : qivvst::Kern {
    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return 0; }
    const qivtarn::ParamInfo* param(int) const override { return nullptr; }
    void vorbereiten(int) override {}
    void setzeParam(int, float) override {}
    void rechne(float*, float*, int) override {}
    void leeren() override {}
    void setzeTonart(int g, const float* c, int s, float, double) override
    {
        if (s < 1 || s > 72 || g < 60 || g > 71 || c == nullptr)
            std::abort();
    }
    void setzeBusAkkord(const uint8_t* n, int anzahl, int oktave) override
    {
        // No notes at all is allowed, and only then may the pointer be null.
        if (anzahl < 0 || anzahl > 8 || oktave < -3 || oktave > 3 || (anzahl > 0 && n == nullptr))
            std::abort();
        for (int i = 0; i < anzahl; ++i)
            if (n[i] > 127)
                std::abort();
    }
};

qivvst::BusRaum raum;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    // Steuer takes exactly 16 bytes without padding: 8 + 4 + 2 + 1 + 1. A new field changes this
    // limit and the two steps below.
    if (groesse < 16)
        return 0;
    struct Steuer {
        double position;
        float tempo;
        int16_t n;
        int8_t laenge, stelle;
    } st;
    std::memcpy(&st, daten, sizeof st);
    daten += 16;
    groesse -= 16;

    std::memset(&raum, 0, sizeof raum);
    raum.oktave[0] = static_cast<int8_t>(st.stelle);
    auto* k = reinterpret_cast<uint8_t*>(&raum.kanal[0]);
    // The input, repeated, fills the channel from its write counter on, so that
    // short inputs reach every entry; the heartbeat stays live.
    if (groesse == 0)
        return 0;
    // The last copy is cut to the space left. An empty rest must return before this loop, which
    // would otherwise never advance.
    for (size_t i = 0; i < qivvst::kBusNutzlast; i += groesse)
        std::memcpy(k + 4 + i, daten, std::min(groesse, qivvst::kBusNutzlast - i));
    // Set after the fill, which may have written here; against jetztMs the heartbeat is 100 ms
    // old.
    raum.kanal[0].herzschlag = 5000;
    raum.kanal[0].seq = 2;

    // The follower outlives the call, so each input meets the state left by the one before.
    static qivvst::Folge* f = new qivvst::Folge("sorvel");
    Pruefer kern;
    qivvst::Folge::Block b;
    b.folgen = true;
    b.bus = &raum;
    b.jetztMs = 5100;
    b.position = st.position;
    b.tempo = st.tempo;
    b.spielt = (st.n & 1) != 0;
    // The mask gives 1 to 4096 for negative values too: -1 becomes 4095 + 1.
    b.n = (st.n & 0x0FFF) + 1;
    b.kettenLaenge = st.laenge;
    b.kettenPosition = st.stelle;
    for (int runde = 0; runde < 2; ++runde) {
        f->planen(kern, b);
        for (int i = 0; i < f->anzahlEreignisse(); ++i) {
            const auto& e = f->ereignisse()[i];
            if (e.versatz < 0 || e.versatz >= b.n)
                std::abort();
            f->tonartAnwenden(kern, e.slot);
        }
        // The second round shows the same content under a new counter, half a beat later.
        raum.kanal[0].seq += 2;
        b.position += 0.5;
    }
    return 0;
}

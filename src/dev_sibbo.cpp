/*
 * Wraps the pattern engine with an octave move for its drum notes and a history of seeds. Each
 * MIDI block comes from the base class and is then rewritten in place by gegenZug. The commands
 * "dice" and "undo" choose a seed under verlaufSperre and pass it to setzeSeed once the lock is
 * released. With a host listening, the seed goes out through paramEcho and comes back through
 * setzeParam, and unterwegs stands in for it meanwhile.
 */
#include "dev_sibbo.h"

#include <chrono>

namespace qivvst {

void K_sibbo::gegenZug(MidiOut* aus, int k, int oktave, int8_t* merker)
{
    for (int i = 0; i < k; ++i) {
        MidiOut& e = aus[i];
        const int p = e.daten1;
        if ((e.status & 0x0F) != 0 || p < 36 || p > 40) continue;
        const int art = e.status & 0xF0;
        if (art == 0x90 && e.daten2 > 0) {
            const int q = p - 12 * oktave;
            const int s = q >= 0 && q <= 127 ? oktave : 0;
            // The octave is kept per incoming pitch because busOktave can change while a note
            // sounds. With octave 1, note 38 leaves as 26 and merker[38] is 1; if the octave then
            // goes to 0, the note-off still leaves as 26.
            merker[p] = int8_t(s);
            if (s != 0) e.daten1 = q;
        } else if (art == 0x80 || art == 0x90) {
            if (merker[p] != 0) e.daten1 = p - 12 * merker[p];
            merker[p] = 0;
        }
    }
}

int K_sibbo::holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool offline)
{
    const int k = Basis::holeMidiBlock(aus, max, t0, n, offline);
    gegenZug(aus, k, busOktave, merker);
    return k;
}

std::string K_sibbo::anzeige() const
{
    int n = 0;
    {
        std::lock_guard<std::mutex> l(verlaufSperre);
        n = int(seeds.size());
    }
    return engine.anzeigeJson(n);
}

void K_sibbo::setzeSeed(int32_t seed)
{
    // Through the host when it listens, so its parameter shows the new seed;
    // the host passes it on a block later, so the next throw compares against
    // the seed sent, not the one the engine still has.
    if (paramEcho) {
        // Stored before the call: an echo that returns at once through setzeParam clears the mark,
        // and the opposite order would leave it set.
        unterwegs.store(seed);
        paramEcho(sibbo::pSeed, float(seed));
    } else {
        engine.setzeParam(sibbo::pSeed, float(seed));
    }
}

void K_sibbo::setzeParam(int i, float wert)
{
    if (i == sibbo::pSeed) {
        // The host moved the seed itself, or passed on the one sent.
        unterwegs.store(-1);
    }
    Basis::setzeParam(i, wert);
}

int32_t K_sibbo::aktuellerSeed() const
{
    const int32_t u = unterwegs.load();
    return u >= 0 ? u : int32_t(double(engine.wert(sibbo::pSeed)) + 0.5);
}

void K_sibbo::extra(const std::string& key, const std::string& wert)
{
    if (key == "dice") {
        int32_t neu = 0;
        {
            std::lock_guard<std::mutex> l(verlaufSperre);
            const int32_t cur = aktuellerSeed();
            const auto uhr = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
            wuerfel = wuerfel * 1664525u + uint32_t(uint64_t(uhr.count())) + 1013904223u;
            const uint32_t v = (((wuerfel >> 8) * 0x9E3779B1u) >> 4) % 999u;
            neu = int32_t(v) + 1;
            // neu lies in 1..999; a throw that hits the current seed moves on by one, with 999
            // going to 1, so a dice always changes the seed.
            if (neu == cur) neu = neu == 999 ? 1 : neu + 1;
            seeds.push_back(cur);
            if (int(seeds.size()) > kVerlauf) seeds.erase(seeds.begin());
        }
        setzeSeed(neu);
        return;
    }
    if (key == "undo") {
        int32_t alt = 0;
        {
            std::lock_guard<std::mutex> l(verlaufSperre);
            if (seeds.empty()) return;
            alt = seeds.back();
            seeds.pop_back();
        }
        setzeSeed(alt);
        return;
    }
    engine.extra(key, wert);
}

void K_sibbo::ladePreset(int i)
{
    Basis::ladePreset(i);
    unterwegs.store(-1);
    std::lock_guard<std::mutex> l(verlaufSperre);
    seeds.clear();
}

std::vector<int32_t> K_sibbo::verlauf() const
{
    std::lock_guard<std::mutex> l(verlaufSperre);
    return seeds;
}

std::unique_ptr<Kern> macheKern_sibbo() { return std::make_unique<K_sibbo>(); }

} // namespace qivvst

// Test helpers around a real Mammet engine: a render stand-in that records
// every call, polling waits and the display block.
#pragma once

#include "MammetInstrument.h"
#include "MammetMotorPruef.h"
#include "MammetRender.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mammettest {

using namespace qivtarn;
using Uhr = std::chrono::steady_clock;

// Echo returns the source unchanged, Eins just one sample per channel. Fehl fills in audio but
// reports failure, Langsam echoes after up to 3 s or as soon as it is cancelled, and Echt runs the
// real render.
enum class Art { Echo, Eins, Fehl, Langsam, Echt };

struct Aufruf {
    Uhr::time_point beginn;
    mammet::Job job;
    int kanaele = 0;
    int64_t frames = 0;
    std::vector<float> erste; // first samples of channel 0 (up to 4)
    bool abgebrochen = false;
};

// What the stand-in does and what it saw; shared with the worker thread.
struct Aufnahme {
    // Guards art and aufrufe, which the test thread and the worker both touch. The counter laeuft
    // is atomic and needs no lock.
    std::mutex mx;
    Art art = Art::Echo;
    std::vector<Aufruf> aufrufe;
    // Renders in progress. It drops after abgebrochen is written, so a test that sees a running
    // render end can rely on that flag.
    std::atomic<int> laeuft{0};

    // The render hook is a plain function and carries no state of its own, so it finds its record
    // through this single object. Engines in one process therefore share it.
    static Aufnahme& die()
    {
        static Aufnahme a;
        return a;
    }
    void zuruecksetzen(Art a)
    {
        std::lock_guard<std::mutex> l(mx);
        art = a;
        aufrufe.clear();
    }
    size_t anzahl()
    {
        std::lock_guard<std::mutex> l(mx);
        return aufrufe.size();
    }
    // Returns a copy, so the test can read the calls without the lock while the worker adds more.
    std::vector<Aufruf> kopie()
    {
        std::lock_guard<std::mutex> l(mx);
        return aufrufe;
    }
};

// Takes the lock just to enter the call and to note its end. The render itself runs unlocked, so a
// test can query the record while a slow one is under way.
inline bool stellvertreter(const float* const* kan, int kanaele, int64_t frames, int rate, const mammet::Job& job,
                           mammet::Result& r, const std::atomic<bool>* abbruch)
{
    Aufnahme& a = Aufnahme::die();
    Art art;
    size_t idx;
    {
        std::lock_guard<std::mutex> l(a.mx);
        art = a.art;
        Aufruf x;
        x.beginn = Uhr::now();
        x.job = job;
        x.kanaele = kanaele;
        x.frames = frames;
        for (int64_t i = 0; i < frames && i < 4; ++i) x.erste.push_back(kan[0][i]);
        a.aufrufe.push_back(std::move(x));
        // Kept as an index, since a later push_back may move the elements and leave a pointer
        // dangling.
        idx = a.aufrufe.size() - 1;
    }
    a.laeuft.fetch_add(1);
    bool ok = true;
    if (art == Art::Echt) {
        ok = mammet::mammetRender(kan, kanaele, frames, rate, job, r, abbruch);
    } else {
        if (art == Art::Langsam) {
            // Looks at the cancel flag every 2 ms, so a cancelled render ends long before the 3 s
            // are up.
            const auto ende = Uhr::now() + std::chrono::seconds(3);
            while (Uhr::now() < ende && !abbruch->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int64_t n = art == Art::Eins ? 1 : frames;
        for (int c = 0; c < kanaele; ++c) r.audio.emplace_back(kan[c], kan[c] + n);
        // Both durations follow the source length, even for Eins, whose audio holds a single
        // sample: 48000 frames at 48 kHz give 1.0.
        r.sourceSeconds = r.outputSeconds = double(frames) / rate;
        // The audio is already in the result when Fehl reports failure, so an engine that ignored
        // the return value would play it.
        ok = art != Art::Fehl;
        if (!ok) r.message = "stand-in failure";
    }
    {
        std::lock_guard<std::mutex> l(a.mx);
        a.aufrufe[idx].abgebrochen = abbruch->load();
    }
    a.laeuft.fetch_sub(1);
    return ok;
}

// An engine whose renders go through the stand-in.
inline std::unique_ptr<MammetInstrument> motor(Art art)
{
    // The record is emptied before the engine exists, so its first render is already counted from
    // zero.
    Aufnahme::die().zuruecksetzen(art);
    auto m = macheMammetInstrument();
    mammet::pruef::setzeRender(*m, &stellvertreter);
    return m;
}

inline std::vector<float> anzeige(const MammetInstrument& m)
{
    std::vector<float> d(210, 0.0f);
    m.anzeigeDaten(d.data(), 210);
    return d;
}

// Checks the condition once more after the deadline, so one that came true during the last sleep
// still counts. With 0 ms it is tested once.
inline bool warte(const std::function<bool()>& bed, int ms = 5000)
{
    const auto ende = Uhr::now() + std::chrono::milliseconds(ms);
    while (Uhr::now() < ende) {
        if (bed()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return bed();
}

inline void schlafe(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Milliseconds from the first time to the second, negative when the second lies earlier.
inline double msSeit(Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// A mono sine source handed over and freed at once.
inline void setzeSinus(MammetInstrument& m, int64_t frames, double hz = 440, double pegel = 0.5)
{
    std::vector<float> x(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) x[size_t(i)] = float(pegel * std::sin(2 * 3.14159265358979 * hz * double(i) / 48000));
    AudioPuffer p{x.data(), nullptr, uint64_t(frames), 1, 48000, nullptr};
    m.setzePuffer(0, &p);
}

// Needs at least one channel, as the duration is taken from the first: 24000 samples give 0.5 s at
// 48 kHz.
inline mammet::Result ergebnis(std::vector<std::vector<float>> audio)
{
    mammet::Result r;
    r.audio = std::move(audio);
    r.outputSeconds = double(r.audio[0].size()) / 48000;
    return r;
}

} // namespace mammettest

// What the script-driven device kernels share around their logic thread: the
// command queue, bus commands with the pulse correction, the host key
// announced to the script as if a Maestrel device had sent it, the handling
// of the script's own bus output, and the number format of their messages.
// Each kernel owns one, with its own command record `Cmd` (fields `art` and
// `worte` at least; kind 3 carries bus words).
#pragma once

#include "Taktfunk.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "ZahlText.h"

namespace qivvst {

template <class Cmd>
class SkriptRahmen {
public:
    using Worte = std::vector<std::string>;
    static constexpr int32_t kBus = 3;
    static constexpr size_t kMaxWartend = 20000;
    static constexpr const char* kAbsender = "1990000001";

    // Whole numbers below 1e15 (within 1e-9) without a fraction, else "%.10g".
    static std::string zahl(double x)
    {
        const double r = std::round(x); // halves away from zero
        char t[64];
        if (std::fabs(x) < 1e15 && std::fabs(x - r) <= 1e-9)
            qivtarn::formatC(t, sizeof t, "%.0f", r == 0 ? 0.0 : r);
        else
            qivtarn::formatC(t, sizeof t, "%.10g", x);
        return t;
    }

    // Appends a command; with 20000 waiting it is dropped. Any thread.
    void leg(Cmd c)
    {
        std::lock_guard<std::mutex> g(haupt);
        if (schlange.size() < kMaxWartend) {
            schlange.push_back(std::move(c));
            gelegt.fetch_add(1, std::memory_order_release);
        }
        wecker.notify_one();
    }

    // Takes waiting commands from the front until `bis` of all ever queued are
    // taken (all of them by default). Under `haupt`.
    void nimm(std::deque<Cmd>& ziel, uint64_t bis = UINT64_MAX)
    {
        while (!schlange.empty() && genommen < bis) {
            ziel.push_back(std::move(schlange.front()));
            schlange.pop_front();
            ++genommen;
        }
    }

    void legBus(Worte worte)
    {
        // Live a pulse is shortened by the wall time its last block has been playing; offline
        // that time says only how fast the machine is.
        if (!worte.empty() && worte[0] == "puls" && !offline.load(std::memory_order_relaxed))
            uhr.kuerze(worte, ausVerzoegerung, 48000);
        Cmd c{};
        c.art = kBus;
        c.worte = std::move(worte);
        leg(std::move(c));
    }

    // Any call withdraws the current announcement of the host key.
    void setzeFolge()
    {
        {
            std::lock_guard<std::mutex> g(haupt);
            if (!tonartDa) return;
            tonartDa = false;
            tonart.clear();
        }
        legBus({"leiterweg", kAbsender});
        legBus({"weg", kAbsender});
    }

    void setzeTonart(int grundton, const float* cents, int n, float periode)
    {
        if (n <= 0 || cents == nullptr) return;
        Worte v;
        for (int i = 1; i < n; ++i) v.push_back(zahl(double(cents[i])));
        v.push_back(zahl(double(periode)));
        Worte leiter = {"leiter", kAbsender, "0", "3", "1", "0"};
        const int rest = ((grundton - 60) % 12 + 12) % 12;
        leiter.push_back(std::to_string(60 + rest));
        leiter.push_back(zahl(double(periode)));
        leiter.push_back(std::to_string(v.size()));
        leiter.insert(leiter.end(), v.begin(), v.end());
        for (const char* w : {"QIV_Maestrel", "Maestrel_A", "Maestrel_scale"}) leiter.push_back(w);
        Worte a, b;
        {
            std::lock_guard<std::mutex> g(haupt);
            ++zaehler;
            Worte dirigent = {"dirigent", kAbsender, std::to_string(zaehler), "1", ""};
            tonart = {std::move(leiter), std::move(dirigent)};
            tonartDa = true;
            a = tonart[0];
            b = tonart[1];
        }
        legBus(std::move(a));
        legBus(std::move(b));
    }

    // The script's bus outlet: whitelisted heads go to the other instances of
    // the process; a "frage" hears the stored host key again. W has
    // `istZahl` and `text()` (the script runtime's value).
    template <class W>
    void busAus(const std::vector<W>& werte)
    {
        if (werte.empty() || werte[0].istZahl) return;
        const std::string kopf = werte[0].text();
        if (taktfunk::erlaubt(kopf)) {
            Worte w;
            w.reserve(werte.size());
            for (const W& x : werte) w.push_back(x.text());
            std::shared_ptr<taktfunk::Anschluss> a;
            {
                std::lock_guard<std::mutex> g(anschlussSperre);
                a = anschluss;
            }
            if (a) a->aus(w);
        }
        if (kopf == "frage") {
            std::vector<Worte> kopie;
            {
                std::lock_guard<std::mutex> g(haupt);
                kopie = tonart;
            }
            for (Worte& w : kopie) legBus(std::move(w));
        }
    }

    void setzeAnschluss(std::shared_ptr<taktfunk::Anschluss> a)
    {
        std::lock_guard<std::mutex> g(anschlussSperre);
        anschluss = std::move(a);
    }

    // The kernel's main mutex guards the queue, the stored key and the counter.
    std::mutex haupt;
    std::condition_variable wecker;
    std::deque<Cmd> schlange;
    // Commands ever queued (any thread reads it without the mutex) and ever
    // taken through `nimm` (under the mutex): a block can name the queue's
    // point it came at without touching the queue.
    std::atomic<uint64_t> gelegt{0};
    uint64_t genommen = 0;
    std::vector<Worte> tonart;
    bool tonartDa = false;
    int32_t zaehler = 0;
    // Output delay in engine samples (max(512, largest block) after vorbereiten).
    double ausVerzoegerung = 1024;
    taktfunk::BlockUhr uhr;
    std::atomic<bool> offline{false}; // the host renders offline

private:
    std::mutex anschlussSperre;
    std::shared_ptr<taktfunk::Anschluss> anschluss;
};

} // namespace qivvst

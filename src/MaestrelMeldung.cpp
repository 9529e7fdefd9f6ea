/*
 * Passes key changes and withdrawals from one producer to one consumer through a lock-free ring
 * and queues the resulting text messages under the mutex handed to the constructor. setzeTonart
 * and setzeFolge only fill a slot through schiebe; their messages reach the queue when verarbeiten
 * drains the ring. A key also stays saved until a withdrawal or the next key, so frage can queue
 * it again. nehmen empties the queue in one go.
 */
#include "MaestrelMeldung.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

MaestrelMeldung::MaestrelMeldung(std::mutex& sperre) : sperre_(sperre) {}

std::string MaestrelMeldung::zahl(double x)
{
    // The 1e15 bound keeps the cast within long long and sends infinities to the second branch;
    // NaN goes there too, as it fails the comparison.
    const double r = std::round(x);
    if (std::fabs(x) < 1e15 && std::fabs(x - r) < 1e-9) {
        char b[32];
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(r));
        return b;
    }
    char b[40];
    qivtarn::formatC(b, sizeof b, "%.10g", x);
    return b;
}

Meldung MaestrelMeldung::leiter(int grund, const float* cents, int anzahl, float periode)
{
    // The remainder keeps its sign in C++: note 57 gives -3, then 9, and is sent as 69. All notes
    // land in 60..71.
    int rest = (grund - 60) % 12;
    if (rest < 0) rest += 12;
    Meldung w { "leiter", kId, "0", "3", "1", "0", std::to_string(60 + rest), zahl(periode),
                std::to_string(anzahl) };
    // Degree 0 is left out and the period closes the list, so seven degrees still give seven
    // values.
    for (int i = 1; i < anzahl; ++i) w.push_back(zahl(cents[i]));
    w.push_back(zahl(periode));
    w.push_back("QIV_Maestrel");
    w.push_back("Maestrel_A");
    w.push_back("Maestrel_scale");
    return w;
}

bool MaestrelMeldung::schiebe(const Aufruf& a)
{
    const uint32_t s = schreib_.load(std::memory_order_relaxed);
    // The unsigned difference stays right across the wrap: s = 2 and lies_ = 4294967290 mean 8
    // pending calls.
    if (s - lies_.load(std::memory_order_acquire) >= kAufrufe) return false;
    ring_[s % kAufrufe] = a;
    schreib_.store(s + 1, std::memory_order_release);
    return true;
}

bool MaestrelMeldung::setzeTonart(int grund, const float* cents, int anzahl, float periode)
{
    // An empty key counts as done, so false means only a full ring.
    if (anzahl <= 0 || cents == nullptr) return true;
    Aufruf a;
    a.art = 1;
    a.grund = grund;
    a.anzahl = std::min(anzahl, kMaxCents);
    a.periode = periode;
    std::copy(cents, cents + a.anzahl, a.cents);
    return schiebe(a);
}

bool MaestrelMeldung::setzeFolge()
{
    Aufruf a;
    a.art = 2;
    return schiebe(a);
}

void MaestrelMeldung::verarbeiten()
{
    const uint32_t ende = schreib_.load(std::memory_order_acquire);
    for (uint32_t l = lies_.load(std::memory_order_relaxed); l != ende; ++l) {
        const Aufruf& a = ring_[l % kAufrufe];
        if (a.art == 1) {
            Meldung leiterW = leiter(a.grund, a.cents, a.anzahl, a.periode);
            // a still refers to the ring, so the words must be built before this store lets the
            // producer reuse the slot.
            lies_.store(l + 1, std::memory_order_release);
            std::lock_guard<std::mutex> g(sperre_);
            ++zaehler_;
            Meldung dirigent { "dirigent", kId, std::to_string(zaehler_), "1", "" };
            gespeichert_.clear();
            gespeichert_.push_back(std::move(dirigent));
            gespeichert_.push_back(std::move(leiterW));
            angekuendigt_ = true;
            for (const auto& m : gespeichert_) anhaengenGesperrt(m);
        } else {
            lies_.store(l + 1, std::memory_order_release);
            std::lock_guard<std::mutex> g(sperre_);
            // A second withdrawal without a key in between queues nothing.
            if (angekuendigt_) {
                angekuendigt_ = false;
                gespeichert_.clear();
                ein_.push_back({ "leiterweg", kId });
                ein_.push_back({ "weg", kId });
            }
        }
    }
}

void MaestrelMeldung::frage()
{
    std::lock_guard<std::mutex> g(sperre_);
    for (const auto& m : gespeichert_) anhaengenGesperrt(m);
}

bool MaestrelMeldung::anhaengenGesperrt(const Meldung& m)
{
    if (ein_.size() >= kGrenze) return false;
    ein_.push_back(m);
    return true;
}

bool MaestrelMeldung::anhaengen(const Meldung& m)
{
    std::lock_guard<std::mutex> g(sperre_);
    return anhaengenGesperrt(m);
}

std::vector<Meldung> MaestrelMeldung::nehmenGesperrt()
{
    std::vector<Meldung> alle;
    alle.swap(ein_);
    return alle;
}

std::vector<Meldung> MaestrelMeldung::nehmen()
{
    std::lock_guard<std::mutex> g(sperre_);
    return nehmenGesperrt();
}

std::size_t MaestrelMeldung::wartend()
{
    std::lock_guard<std::mutex> g(sperre_);
    return ein_.size();
}

int32_t MaestrelMeldung::zaehler()
{
    std::lock_guard<std::mutex> g(sperre_);
    return zaehler_;
}

bool MaestrelMeldung::angekuendigt()
{
    std::lock_guard<std::mutex> g(sperre_);
    return angekuendigt_;
}

std::vector<Meldung> MaestrelMeldung::gespeichert()
{
    std::lock_guard<std::mutex> g(sperre_);
    return gespeichert_;
}

} // namespace qivvst

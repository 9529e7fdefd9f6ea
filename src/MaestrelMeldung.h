// The Maestrel key as the peer messages a single harmony leader with a fixed
// identity would send, for kernels whose scripts follow such a leader. The
// device processor reports key changes on the audio thread; they cross to
// the kernel's logic thread through a fixed ring of plain numbers, and only
// there become words in the inbound message queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qivvst {

using Meldung = std::vector<std::string>;

class MaestrelMeldung {
public:
    static constexpr std::size_t kGrenze = 4096; // inbound messages at most
    static constexpr int kMaxCents = 72;
    static constexpr uint32_t kAufrufe = 64;     // pending key calls at most
    static constexpr const char* kId = "1990000001";

    // The lock guards the inbound queue and the announcement; it is the
    // owning kernel's one mutex.
    explicit MaestrelMeldung(std::mutex& sperre);

    // Audio thread, one producer: no lock, no allocation. A call that finds
    // the ring full is dropped (false).
    bool setzeTonart(int grund, const float* cents, int anzahl, float periode);
    bool setzeFolge();

    // Logic thread: turns the pending calls, in call order, into messages.
    void verarbeiten();
    // The answer to a script's "frage": the saved announcement once more.
    void frage();
    // Any producer: appends unless kGrenze messages wait (false).
    bool anhaengen(const Meldung& m);
    // Takes the whole queue.
    std::vector<Meldung> nehmen();
    // Same, for a caller that already holds the lock.
    std::vector<Meldung> nehmenGesperrt();

    // What the tests look at (they lock).
    std::size_t wartend();
    int32_t zaehler();
    bool angekuendigt();
    std::vector<Meldung> gespeichert();

    // Integers below 1e15 as such, everything else with ten digits.
    static std::string zahl(double x);
    // The "leiter" words of one key.
    static Meldung leiter(int grund, const float* cents, int anzahl, float periode);

private:
    struct Aufruf {
        int32_t art = 0; // 1 key, 2 withdrawal
        int32_t grund = 0;
        int32_t anzahl = 0;
        float periode = 0;
        float cents[kMaxCents] = {};
    };

    bool anhaengenGesperrt(const Meldung& m);
    bool schiebe(const Aufruf& a);

    std::mutex& sperre_;
    std::vector<Meldung> ein_;          // under sperre_
    std::vector<Meldung> gespeichert_;  // under sperre_: empty or dirigent + leiter
    bool angekuendigt_ = false;         // under sperre_
    int32_t zaehler_ = 0;               // under sperre_

    Aufruf ring_[kAufrufe];
    std::atomic<uint32_t> schreib_{0}, lies_{0}; // wrap modulo 2^32
};

} // namespace qivvst

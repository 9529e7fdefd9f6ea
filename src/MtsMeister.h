// The Maestrel as MTS-ESP master: the tuning of all 128 keys and the timer
// that registers, sends tunings and deregisters. The MTS-ESP library is
// loaded at run time; without it every call does nothing.
#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

namespace qivvst {

// Run-time binding to the master calls of the MTS-ESP library.
class MtsBibliothek {
public:
    // The library under its usual installed name, loaded on first use.
    static MtsBibliothek& standard();
    // A library at an exact path (null or unloadable: absent).
    explicit MtsBibliothek(const char* pfad);
    ~MtsBibliothek();
    MtsBibliothek(const MtsBibliothek&) = delete;
    MtsBibliothek& operator=(const MtsBibliothek&) = delete;
    MtsBibliothek(MtsBibliothek&& o) noexcept;

    bool geladen() const { return handle != nullptr; }
    // True when the library is absent: nothing else holds the role then.
    bool kannRegistrieren() const;
    void registrieren() const;
    void abmelden() const;
    void stimmungSetzen(const double* frequenzen128) const;
    void skalenName(const char* name) const;

private:
    MtsBibliothek() = default;
    void binden();

    void* handle = nullptr;
    bool (*fKann)() = nullptr;
    void (*fRegistrieren)() = nullptr;
    void (*fAbmelden)() = nullptr;
    void (*fStimmung)(const double*) = nullptr;
    void (*fName)(const char*) = nullptr;
};

// Frequencies of keys 0..127: key 60 + grundton is the root in the octave of A4;
// each key up or down moves one scale step. Each value is limited to 1..20000 Hz.
void stimmungRechnen(double a4, int grundton, int stufen, double periode, const float* cents, double aus[128]);

constexpr const char* kMtsSkalenName = "tarn maestrel";

class MtsMeister : public juce::Timer {
public:
    // What the master asks of its processor (message thread).
    struct Quelle {
        virtual ~Quelle() = default;
        virtual bool mtsAn() const = 0;
        // Changes whenever an input of the tuning changes.
        virtual uint32_t stimmHash() const = 0;
        virtual void stimmung(double aus[128]) const = 0;
        // Other message-thread upkeep of the owner, once per tick.
        virtual void jedenTakt() {}
    };

    // Starts the 100 ms timer unless starten is false (tests drive timerCallback).
    explicit MtsMeister(Quelle& q, const MtsBibliothek& bib = MtsBibliothek::standard(), bool starten = true);
    ~MtsMeister() override;

    void timerCallback() override;
    bool registriert() const { return angemeldet; }

private:
    Quelle& quelle;
    const MtsBibliothek& bib;
    bool angemeldet = false;
    int32_t letzterHash = -3;
};

} // namespace qivvst

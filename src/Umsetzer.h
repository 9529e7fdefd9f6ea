// Converted mode of a device: kernels always run at 48000 Hz; at any other host
// rate the device renders through this path (two converters, an input and an
// output queue, a list of pending events, the engine clocks and the latency).
// No JUCE here.
//
// Integration into the device's block processing:
//     prepareToPlay(rate, ...):
//         direkt = Umsetzer::direkt(rate);
//         if (!direkt) umsetzer.vorbereiten(rate, kern->istInstrument());   // allocates
//         latency = (direkt ? 0 : umsetzer.latenz()) + kernel latency in host samples
//     reset():  if (!direkt) umsetzer.zuruecksetzen();      // host sample counter back to 0 too
//     processBlock, instrument (events in block order, key events first at equal offsets):
//         umsetzer.instrument(events, count, hostZaehler, left, right, n, ziel);
//     processBlock, effect (only the block's key events, in order):
//         umsetzer.effekt(keyEvents, count, hostZaehler, left, right, n, ziel);
// `ziel` is the device's Umsetzer::Ziel: rechne() runs the kernel on at most 544
// frames, abgabe() dispatches one event (note kinds get zeit = ev.zeit48).
// Event types only need the fields versatz, art, hoehe, staerke, kanal, wert.
// MIDI devices render no audio and need none of this (nor its latency).
#pragma once

#include "Resampler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qivvst {

class Umsetzer {
public:
    static constexpr double kKernRate = 48000.0;
    static constexpr int kQuantum = 32;        // kernel frames per step
    static constexpr int kMeisteQuanten = 17;  // run together where nothing falls between them
    static constexpr int kStueck = 512;        // host frames per chunk
    static constexpr int kQueue = 16384;       // frames per queue
    static constexpr int kVorgemerkt = 8192;   // pending events kept
    static constexpr double kKleinsteRate = 8000.0, kGroessteRate = 768000.0;

    // The rate a device runs at: the host rate within 8-768 kHz, else 48000 Hz
    // (no converter serves such rates; the device then runs direct).
    static double wirksameRate(double hostRate);
    // True when the effective rate is within 0.5 Hz of 48000 Hz (render directly).
    static bool direkt(double hostRate);

    // A block event with its time at 48 kHz.
    struct Ereignis {
        int32_t versatz = 0, art = 0, hoehe = 0, staerke = 0, kanal = 0;
        int64_t zeit48 = 0;
        float wert = 0.0f;
    };

    // What the device gives the converted path.
    class Ziel {
    public:
        virtual ~Ziel() = default;
        virtual void rechne(float* links, float* rechts, int n) = 0;
        virtual void abgabe(const Ereignis& e) = 0;
    };

    // Allocates everything; rates that are not finite and positive count as 48000,
    // others are limited to 8 kHz .. 768 kHz.
    void vorbereiten(double hostRate, bool instrument);
    void zuruecksetzen();

    int latenz() const { return latenzHost; }               // host samples
    // Kernel frames rendered since the last reset, and how far the kernel's
    // frame for a host time lies after it (an event at host time h plays at
    // kernel frame zeit48(h) + kernVerzug()).
    int64_t kernUhr() const { return istInstrument ? uhrInstrument : uhrEffekt; }
    int64_t kernVerzug() const { return istInstrument ? verzug : -static_cast<int64_t>(ein.halb); }
    int64_t ereignisVerzug() const { return verzug; }        // 48 kHz samples (instrument)
    const Resampler& eingangsWandler() const { return ein; }
    const Resampler& ausgangsWandler() const { return aus; }
    int ausgabePufferLaenge() const { return pufferLaenge; }
    int offeneEreignisse() const { return static_cast<int>(vorgemerkt.size() - lesen); }

    // Instrument block: renders n host frames into left/right (soft limited).
    template <class E>
    void instrument(const E* ev, int anzahl, int64_t hostZaehler, float* links, float* rechts, int n, Ziel& z)
    {
        for (int i = 0; i < anzahl; ++i)
            vormerken(ev[i], zeit48(hostZaehler + ev[i].versatz) + verzug);
        instrumentRechnen(links, rechts, n, z);
    }

    // Effect block: converts left/right in place (soft limited); key events
    // take effect on 32-frame boundaries of the kernel.
    template <class E>
    void effekt(const E* tonart, int anzahl, int64_t hostZaehler, float* links, float* rechts, int n, Ziel& z)
    {
        for (int i = 0; i < anzahl; ++i)
            vormerken(tonart[i], zeit48(hostZaehler + tonart[i].versatz) - ein.halb);
        effektRechnen(links, rechts, n, z);
    }

    // Runs every quantum as a kernel call of its own (tests compare the two).
    void einzeln() { nurEinzeln = true; }

    // Above 0.95 the magnitude bends smoothly towards 1 and never passes it.
    static float weichBegrenzt(float x);
    static void weichBegrenzen(float* links, float* rechts, int n);

private:
    struct Ring {
        std::vector<float> l, r;
        int lesen = 0, fuell = 0;
        void anlegen();
        void leeren();
        int anhaengen(const float* a, const float* b, int n);   // returns frames taken
        int entnehmen(float* a, float* b, int n);               // returns frames given
    };

    template <class E>
    void vormerken(const E& e, int64_t t)
    {
        if (vorgemerkt.size() >= static_cast<std::size_t>(kVorgemerkt))
            return; // full: dropped, the list never grows on the audio thread
        Ereignis x;
        x.versatz = e.versatz;
        x.art = e.art;
        x.hoehe = e.hoehe;
        x.staerke = e.staerke;
        x.kanal = e.kanal;
        x.wert = e.wert;
        x.zeit48 = t;
        vorgemerkt.push_back(x);
    }

    int64_t zeit48(int64_t hostZeit) const;
    void instrumentRechnen(float* links, float* rechts, int n, Ziel& z);
    void effektRechnen(float* links, float* rechts, int n, Ziel& z);
    void quantumAusgeben(int m);
    int zusammen(int gebraucht, int64_t uhr) const;
    void aufraeumen();

    double hostRate = kKernRate;
    bool istInstrument = true;
    Resampler ein, aus;
    Ring eingang, ausgang;
    std::vector<float> arbeitL, arbeitR;
    std::vector<float> einL, einR, ausL, ausR;
    int pufferLaenge = 0;
    std::vector<Ereignis> vorgemerkt;
    std::size_t lesen = 0;
    int64_t uhrInstrument = 0, uhrEffekt = 0;
    int64_t verzug = 0;
    int latenzHost = 0;
    bool nurEinzeln = false;
};

} // namespace qivvst

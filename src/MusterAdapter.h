// The kernel adapter of the pattern generators: owns the engine by value and
// answers the device processor's kernel calls from a per-device table. A
// device's own adapter work goes into a subclass of its instantiation.
#pragma once

#include "Kern.h"
#include "MusterBasis.h"
#include "WirtsGrenzen.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace qivvst {

namespace muster_adapter {

enum class Vorbereiten { nichts, engineVorbereiten, engineLeeren };
enum class Leeren { engineLeeren, rueckstellung };
// A pattern generator plays in place of the MIDI it receives: the chain never
// passes that on; only an engine that reads it (engine) is handed it.
enum class MidiEin { ignorieren, engine };
enum class Schleife { keine, engine, adapter };
enum class Folge { nichts, engine };
// Family A: "category · name" and the line of the preset; Tabelle: the engine's
// preset rows with their name and values, applied by the engine; TabelleLinie:
// the engine's rows as "category · name", the engine taking only their line.
enum class Presets { linie, engineLaden, ohneLaden, tabelle, tabelleLinie };

struct Tafel {
    int anzahlParam;
    double rateSchwelle;  // a host rate at or below it runs the engine at 48000
    Vorbereiten vorbereiten;
    Leeren leeren;
    MidiEin midiEin;
    int mpeParam;         // -1: always MPE; else MPE while that parameter is below 0.5
    int puffer;           // 2048 (kept in the adapter) or 256 (on the stack)
    Schleife schleife;
    Folge folge;
    Presets presets;
};

} // namespace muster_adapter

template <class Engine, class Geraet>
class MusterKernT : public Kern {
public:
    static constexpr const muster_adapter::Tafel& T = Geraet::tafel;
    static_assert(T.puffer == 2048 || T.puffer == 256, "2048 or 256 events a block");
    static_assert(sizeof(muster::Ereignis) == sizeof(Kern::MidiOut), "events are copied as they are");

    MusterKernT() = default;

    bool istInstrument() const override { return true; }
    bool erzeugtMidi() const override { return true; }
    bool hatFolge() const override { return true; }
    int anzahlParam() const override { return T.anzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override { return &Engine::paramInfo(i); }
    void setzeParam(int i, float wert) override { engine.setzeParam(i, wert); }
    bool ganz(int i) const override { return Engine::istGanz(i); }
    void setzeAbtastrate(double r) override { engine.setzeRate(r > T.rateSchwelle ? r : 48000.0); }
    void rechne(float* l, float* r, int n) override
    {
        if (n <= 0) return;
        std::fill(l, l + n, 0.0f);
        std::fill(r, r + n, 0.0f);
    }
    void vorbereiten(int maxFrames) override
    {
        if constexpr (T.vorbereiten == muster_adapter::Vorbereiten::engineVorbereiten) engine.vorbereiten(maxFrames);
        else if constexpr (T.vorbereiten == muster_adapter::Vorbereiten::engineLeeren) engine.leeren();
        (void)maxFrames;
    }
    void leeren() override
    {
        if constexpr (T.leeren == muster_adapter::Leeren::engineLeeren) engine.leeren();
        else engine.rueckstellen();
    }
    bool verbrauchtMidi() const override { return true; }
    void midiEin(int64_t zeit, int status, int d1, int d2) override
    {
        if constexpr (T.midiEin == muster_adapter::MidiEin::engine) engine.midiEin(zeit, status, d1, d2);
        (void)zeit, (void)status, (void)d1, (void)d2;
    }
    bool mpe() const override
    {
        if constexpr (T.mpeParam < 0) return true;
        else return engine.wert(T.mpeParam) < 0.5f;
    }
    void setzeTransport4(bool spielt, double tempo, double ppq, double bpt) override
    {
        engine.setzeTransport(spielt, tempo, ppq, bpt);
    }
    void setzeSchleife(bool an, double von, double bis) override
    {
        if constexpr (T.schleife == muster_adapter::Schleife::engine) {
            engine.setzeSchleife(an, von, bis);
        } else if constexpr (T.schleife == muster_adapter::Schleife::adapter) {
            auto& r = engine.rahmenB();
            r.schleifeAn = an && bis > von;
            r.schleifeVon = von;
            r.schleifeBis = bis;
        }
        (void)an, (void)von, (void)bis;
    }
    void setzeTonart(int grund, const float* cents, int n, float periode, double a4) override
    {
        engine.setzeTonart(grund, cents, n, double(periode), a4);
    }
    void setzeFolge(bool folgen, int grund, int) override
    {
        if constexpr (T.folge == muster_adapter::Folge::engine) engine.setzeFolge(folgen, grund);
        (void)folgen, (void)grund;
    }
    std::string zustand() const override { return engine.zustand(); }
    void setzeZustand(const std::string& text) override { engine.setzeZustand(text); }
    std::string anzeige() const override { return engine.anzeigeJson(); }
    void extra(const std::string& key, const std::string& wert) override { engine.extra(key, wert); }

    int holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool) override
    {
        const int m = std::min(max, T.puffer);
        if constexpr (T.puffer == 2048) {
            return kopiere(aus, eigenerPuffer, m, engine.holeMidiBlock(eigenerPuffer, m, t0, n));
        } else {
            muster::Ereignis lokal[256];
            return kopiere(aus, lokal, m, engine.holeMidiBlock(lokal, m, t0, n));
        }
    }

    int anzahlPresets() const override { return Engine::anzahlPresets(); }
    const char* presetName(int i) const override
    {
        if constexpr (T.presets == muster_adapter::Presets::tabelle) {
            return Engine::preset(i).name;
        } else {
            const auto& n = anzeigeNamen();
            if (n.empty()) return "";
            return n[size_t(std::clamp(i, 0, int(n.size()) - 1))].c_str();
        }
    }
    const float* presetWerte(int i, int& anzahl) const override
    {
        const auto& p = Engine::preset(i);
        if constexpr (T.presets == muster_adapter::Presets::tabelle ||
                      T.presets == muster_adapter::Presets::tabelleLinie) {
            anzahl = int(p.anzahl);
            return p.werte;
        } else {
            anzahl = int(p.werte.size());
            return p.werte.data();
        }
    }
    void ladePreset(int i) override
    {
        if constexpr (T.presets == muster_adapter::Presets::linie) {
            if (i >= 0 && i < Engine::anzahlPresets()) engine.setzeLinie(Engine::preset(i).linie);
        } else if constexpr (T.presets == muster_adapter::Presets::engineLaden ||
                             T.presets == muster_adapter::Presets::tabelle) {
            engine.ladePreset(i);
        } else if constexpr (T.presets == muster_adapter::Presets::tabelleLinie) {
            engine.ladeLinie(i);
        }
        (void)i;
    }

    Engine& eng() { return engine; }
    const Engine& eng() const { return engine; }

protected:
    // "category · name" for every preset, built once per device type.
    static const std::vector<std::string>& anzeigeNamen()
    {
        static const std::vector<std::string> namen = [] {
            std::vector<std::string> v;
            for (int i = 0; i < Engine::anzahlPresets(); ++i) {
                const auto& p = Engine::preset(i);
                v.push_back(std::string(p.kategorie) + " \xC2\xB7 " + p.name);
            }
            return v;
        }();
        return namen;
    }

    static int kopiere(MidiOut* aus, const muster::Ereignis* von, int m, int k)
    {
        if (k <= 0) return k;
        k = std::min(k, m);
        for (int i = 0; i < k; ++i) aus[i] = MidiOut { von[i].status, von[i].daten1, von[i].daten2, von[i].versatz };
        return k;
    }

    Engine engine;
    // Each adapter renders into a buffer of its own: nothing is set up on the
    // audio thread, and two adapters never share it.
    std::conditional_t<T.puffer == 2048, muster::Ereignis[2048], char> eigenerPuffer {};
};

} // namespace qivvst

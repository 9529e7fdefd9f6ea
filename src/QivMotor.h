// The QIVS engine: one script context with the Max-scripting shim, the QIVS
// data, its script layer and the device script; feeds the script parameters,
// presets, calls and virtual time and collects the MIDI it plays, stamped in
// engine samples (48000 per second).
#pragma once

#include "JsKontext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivtarn {

struct QivMidi {
    int64_t zeit = 0;
    uint8_t laenge = 0;
    uint8_t status = 0;
    uint8_t daten1 = 0;
    uint8_t daten2 = 0;
};
static_assert(sizeof(QivMidi) == 16, "QivMidi is a 16-byte record");

// One row of the parameter table. art: 0 scale numbers (continuous),
// 1 counts and amounts, 2 switches and choices.
struct QivParam {
    const char* id;
    const char* label;
    double min;
    double max;
    double standard;
    int art;
};

// The three texts after the shim. A null text counts as missing.
struct QivTexte {
    const char* daten = nullptr;  // the data file, a JSON object
    std::size_t datenLaenge = 0;
    const char* schicht = nullptr; // the QIVS script layer
    std::size_t schichtLaenge = 0;
    const char* skript = nullptr;  // the device script
    std::size_t skriptLaenge = 0;
};

// The embedded QIVS texts (missing ones null).
QivTexte qivTexteEingebaut();

class QivMotor {
public:
    QivMotor(unsigned seed, bool ui);
    QivMotor(unsigned seed, bool ui, const QivTexte& texte);
    ~QivMotor();
    QivMotor(const QivMotor&) = delete;
    QivMotor& operator=(const QivMotor&) = delete;

    std::function<void(const std::vector<JsWert>&)> nachBus;
    std::function<void(const std::vector<JsWert>&)> nachEditor;

    bool bereit() const;
    std::string letzterFehler() const;
    int jsFehler() const;
    void setzeParam(const char* id, double wert);
    void setzePreset(int index);
    void rufe(const char* funktion, const std::vector<std::string>& args);
    void setzeTempo(double bpm);
    void rechneBis(int64_t sample);
    int64_t jetzt() const;
    std::vector<QivMidi> holeMidi();
    std::string zustand() const;
    void setzeZustand(const std::string& text);
    std::string js(const char* ausdruck) const;

    static int anzahlParam();
    // Row index clamped to the table.
    static const QivParam& param(int index);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qivtarn

// Kernel adapters: own one engine and forward the kernel operations to it.
#pragma once

#include "Kern.h"

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

namespace qivvst {

namespace adapter {
// A preset row never reaches past the parameter list: its value count is
// limited to 0 .. anzahlParam.
inline const float* presetZeile(const qivtarn::PresetInfo* row, int anzahlParam, int& anzahl)
{
    if (row == nullptr || row->werte == nullptr) { anzahl = 0; return nullptr; }
    int32_t a = row->anzahl;
    if (a < 0) a = 0;
    if (a > anzahlParam) a = anzahlParam;
    anzahl = int(a);
    return row->werte;
}
// An engine whose preset rows carry no plain value prefix: its device kernel
// supplies the values itself.
inline const float* presetZeile(const void*, int, int& anzahl)
{
    anzahl = 0;
    return nullptr;
}
// A preset row's name; engines whose preset head is a list of texts name the
// row by its first text.
template <class T> const char* presetRowName(const T* row)
{
    return row != nullptr && row->name != nullptr ? row->name : "";
}
inline const char* presetRowName(const char* const* kopf)
{
    return kopf != nullptr && kopf[0] != nullptr ? kopf[0] : "";
}
// Engines hand out their preset rows by pointer or by reference.
template <class T> const T* zeile(const T* p) { return p; }
template <class T> const T* zeile(const T& r) { return &r; }
// Engines without a preset table have no presets.
template <class E, class = void>
struct hatPresets : std::false_type {};
template <class E>
struct hatPresets<E, std::void_t<decltype(std::declval<const E&>().preset(0))>> : std::true_type {};
} // namespace adapter

template <class Engine, class Basis = qivtarn::Instrument>
class KernInstrumentT : public Kern {
public:
    explicit KernInstrumentT(std::unique_ptr<Engine> e) : engine(std::move(e)) {}
    // The engine goes before the callbacks held by the base.
    ~KernInstrumentT() override { engine.reset(); }

    bool istInstrument() const override { return true; }
    int anzahlParam() const override { return engine->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return engine->param(i); }
    void vorbereiten(int maxFrames) override { engine->vorbereiten(maxFrames); }
    // NaN marks "no value" only inside transfer arrays; a non-finite value here is dropped.
    void setzeParam(int i, float wert) override
    {
        if (std::isfinite(wert)) engine->setzeParam(i, wert);
    }
    void rechne(float* l, float* r, int n) override { engine->rechne(l, r, n); }
    void note(const qivtarn::Note& n) override { engine->note(n, 0); }
    void leeren() override { engine->allesAus(); }
    int anzahlPresets() const override
    {
        if constexpr (adapter::hatPresets<Engine>::value) return engine->anzahlPresets();
        else return 0;
    }
    const char* presetName(int p) const override
    {
        if constexpr (adapter::hatPresets<Engine>::value) {
            return adapter::presetRowName(engine->preset(p));
        } else {
            (void)p;
            return "";
        }
    }
    const float* presetWerte(int p, int& anzahl) const override
    {
        if constexpr (adapter::hatPresets<Engine>::value) {
            return adapter::presetZeile(engine->preset(p), engine->anzahlParam(), anzahl);
        } else {
            (void)p;
            anzahl = 0;
            return nullptr;
        }
    }
    bool brauchtEingang() const override { return engine->brauchtEingang(); }
    void eingang(const float* l, const float* r, int n) override { engine->eingang(l, r, n); }
    void setzeTransport(double tempo, bool spielt) override { engine->setzeTransport(tempo, spielt); }
    void bendLaufend(int note, float v) override
    {
        if (auto* lb = dynamic_cast<qivtarn::LaufendBend*>(engine.get())) lb->bendLaufend(note, double(v));
    }
    void druckLaufend(int note, float v) override
    {
        if (auto* lb = dynamic_cast<qivtarn::LaufendBend*>(engine.get())) lb->druckLaufend(note, double(v));
    }

    Engine& eng() { return *engine; }
    const Engine& eng() const { return *engine; }

protected:
    std::unique_ptr<Engine> engine;
};

template <class Engine>
class KernEffektT : public Kern {
public:
    explicit KernEffektT(std::unique_ptr<Engine> e) : engine(std::move(e)) {}
    ~KernEffektT() override { engine.reset(); }

    bool istInstrument() const override { return false; }
    int anzahlParam() const override { return engine->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return engine->param(i); }
    void vorbereiten(int maxFrames) override { engine->vorbereiten(maxFrames); }
    // NaN marks "no value" only inside transfer arrays; a non-finite value here is dropped.
    void setzeParam(int i, float wert) override
    {
        if (std::isfinite(wert)) engine->setzeParam(i, wert);
    }
    void rechne(float* l, float* r, int n) override { engine->rechne(l, r, n); }
    void leeren() override { engine->leeren(); }
    int anzahlPresets() const override { return engine->anzahlPresets(); }
    const char* presetName(int p) const override
    {
        const auto* row = adapter::zeile(engine->preset(p));
        return row != nullptr && row->name != nullptr ? row->name : "";
    }
    const float* presetWerte(int p, int& anzahl) const override
    {
        return adapter::presetZeile(adapter::zeile(engine->preset(p)), engine->anzahlParam(), anzahl);
    }
    bool brauchtEingang() const override { return engine->brauchtEingang(); }
    void setzeTransport(double tempo, bool spielt) override { engine->setzeTransport(tempo, spielt); }
    int latenzKern() const override { return 0; }

    Engine& eng() { return *engine; }
    const Engine& eng() const { return *engine; }

protected:
    std::unique_ptr<Engine> engine;
};

} // namespace qivvst

// The Hazz engine's own record, visible to tests through the factory's
// result.
#pragma once

#include "HazzEffekt.h"
#include "HazzKern.h"
#include "HazzSkalen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qivtarn {

namespace hazz {
// A key or grid: step count, root as a MIDI note, offset in cents, the steps
// above the root with the period last.
struct Tonart {
    int32_t anzahl;
    int32_t grund;
    double versatz;
    float stufen[hzgen::kSkalaMax];
};
} // namespace hazz

class Hazz final : public HazzEffekt {
public:
    Hazz() : kern(std::make_unique<hzgen::Kern>())
    {
        for (int i = 0; i < hazz::kAnzahlParam; ++i) werte[i] = hazz::kParam[i].kopf.start;
        anstehendAnzahl.store(0, std::memory_order_relaxed);
        anstehendGrund.store(60, std::memory_order_relaxed);
        anstehendVersatz.store(0.0, std::memory_order_relaxed);
        for (auto& s : anstehendStufen) s.store(0.0f, std::memory_order_relaxed);
        zuruecksetzen();
    }

    const char* name() const override { return "Qiv Hazz"; }
    int anzahlParam() const override { return hazz::kAnzahlParam; }
    const ParamInfo* param(int i) const override { return &hazz::kParam[i].kopf; }

    void vorbereiten(int) override { zuruecksetzen(); }
    void leeren() override { zuruecksetzen(); }

    // A non-finite value is ignored: it would pass the range limits and stay
    // in the kernel's smoothers for good.
    void setzeParam(int i, float v) override
    {
        if (i < 0 || i >= hazz::kAnzahlParam || !std::isfinite(v)) return;
        const ParamInfo& p = hazz::kParam[i].kopf;
        werte[i] = v < p.min ? p.min : (v > p.max ? p.max : v);
    }

    void rechne(float* L, float* R, int n) override;

    int anzeigeDaten(float* aus, int max) const override
    {
        const int n = std::max(0, std::min(max, hzgen::kAnzeige));
        if (n > 0) std::memcpy(aus, anzeige, sizeof(float) * size_t(n));
        return n;
    }

    int anzahlPresets() const override { return hazz::kAnzahlPresets; }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < hazz::kAnzahlPresets) ? hazz::kPresets[i].name : "";
    }
    const PresetInfo& preset(int i) const override
    {
        thread_local PresetInfo satz;
        if (i >= 0 && i < hazz::kAnzahlPresets) {
            const HazzPreset& p = hazz::kPresets[i];
            satz = PresetInfo{p.name, p.kategorie, p.beschreibung, p.werte, hazz::kPresetWerte};
        } else {
            satz = PresetInfo{"", "", "", nullptr, 0};
        }
        return satz;
    }
    void ladePreset(int i) override
    {
        if (i < 0 || i >= hazz::kAnzahlPresets) return;
        for (int k = 0; k < hazz::kPresetWerte; ++k)
            werte[k] = std::min(hazz::kPresets[i].werte[k], hazz::kParam[k].kopf.max);
    }
    int paramIndex(const char* id) const override
    {
        if (id == nullptr) return -1;
        for (int i = 0; i < hazz::kAnzahlParam; ++i)
            if (std::strcmp(hazz::kParam[i].kopf.id, id) == 0) return i;
        return -1;
    }
    int paramArt(int i) const override { return (i >= 0 && i < hazz::kAnzahlParam) ? hazz::kParam[i].art : 0; }

    int anzahlSkalen() const override { return hazz::kSkAnzahl; }
    const char* skalaName(int i) const override { return gueltigeSkala(i) ? hazz::kSk[i].name : ""; }
    int skalaKategorie(int i) const override { return gueltigeSkala(i) ? hazz::kSk[i].kategorie : 0; }
    const float* skalaCents(int i, int& anzahl) const override
    {
        if (!gueltigeSkala(i)) {
            anzahl = 0;
            return nullptr;
        }
        anzahl = hazz::kSk[i].stufen;
        return &hazz::kSkCent[hazz::kSk[i].erster];
    }
    int anzahlSkalaKategorien() const override { return hazz::kSkKategorien; }
    const char* skalaKategorieName(int i) const override
    {
        return (i >= 0 && i < hazz::kSkKategorien) ? hazz::kSkKat[i] : "";
    }

    void setzeTonart(int root, const float* cents, int count, double offsetCents) override;

    // Read-only views for tests and the device: the grid handed to the
    // kernel last, its revision, the pending key (false while unset or torn),
    // the mute amount and the held level.
    const hazz::Tonart& raster() const { return aktuell; }
    double revision() const { return rasterRevision; }
    bool anstehendeTonart(hazz::Tonart& t) const { return gesetzt.load(std::memory_order_acquire) == 1 && leseAnstehend(t); }
    double stummAnteil() const { return rampeJetzt; }
    float wert(int i) const { return werte[i]; }
    double gehaltenerPegel() const { return gehaltenPegel; }

private:
    static bool gueltigeSkala(int i) { return i >= 0 && i < hazz::kSkAnzahl; }

    void zuruecksetzen()
    {
        kern->zuruecksetzen();
        rasterRevision = 1;
        ersterBlock = 1;
        rampeJetzt = rampeZiel = rampeSchritt = rampeRest = 0;
        letzteStumm = -1;
        aktuell.anzahl = 0;
        aktuell.grund = 60;
        aktuell.versatz = 0;
        framePegel = gehaltenPegel = eingangSumme = 0;
        eingangZahl = 0;
        stilleLauf = 0;
    }

    bool leseAnstehend(hazz::Tonart& t) const;
    void tabellenSkala(hazz::Tonart& t) const;
    void ausgangGain();

    // Parameter values, in table order.
    float werte[hazz::kAnzahlParam];

    // The pending key: sequence word (odd while the writer is inside), set
    // flag, then the record. Its fields are atomics so that a torn read is
    // only ever discarded, never undefined.
    std::atomic<int32_t> sequenz{0};
    std::atomic<uint8_t> gesetzt{0};
    std::atomic<int32_t> anstehendAnzahl;
    std::atomic<int32_t> anstehendGrund;
    std::atomic<double> anstehendVersatz;
    std::atomic<float> anstehendStufen[hzgen::kSkalaMax];

    hazz::Tonart aktuell{};       // the grid handed to the kernel last
    double rasterRevision = 1;

    double rampeJetzt = 0, rampeZiel = 0, rampeSchritt = 0, rampeRest = 0;

    double framePegel = 0, gehaltenPegel = 0, eingangSumme = 0;
    int32_t eingangZahl = 0;
    int32_t stilleLauf = 0;

    int32_t letzteStumm = -1;
    uint8_t ersterBlock = 1;

    float anzeige[hzgen::kAnzeige] = {};

    std::unique_ptr<hzgen::Kern> kern;
};


} // namespace qivtarn

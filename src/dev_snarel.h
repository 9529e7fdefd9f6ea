// The Snarel device kernel: the chord synthesiser with its step sequencer in
// the chain, clocked by the host transport, in the Maestrel's key and chord
// (else its own root's major scale), with the page's pattern commands and an
// undo list of saved patterns.
#pragma once

#include "KernAdapter.h"
#include "SnarelInstrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

inline constexpr const char* kGeraeteId_snarel = "snarel";
inline constexpr const char* kGeraeteName_snarel = "Snarel";

class K_snarel final : public KernInstrumentT<snarel::SnarelInstrument> {
public:
    struct Stand {
        float maske[snarel::kSchritte];
        float mode;
        float seed;
    };
    static constexpr int kUndoMax = 16;

    K_snarel();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int) override;
    std::string zustand() const override { return engine->zustand(); }
    void setzeZustand(const std::string& t) override { engine->setzeZustand(t); }
    void setzeTransport4(bool spielt, double tempo, double ppq, double schlaegeProTakt) override
    {
        engine->setzeTransport4(spielt, tempo, ppq, schlaegeProTakt);
    }
    void setzeSchleife(bool an, double start, double ende) override { engine->setzeSchleife(an, start, ende); }
    bool ganz(int i) const override;
    void ladePreset(int i) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override
    {
        engine->setzeAkkord(noten, anzahl, oktave);
    }
    void setzeBusAkkordStufig(bool an) override { engine->setzeAkkordStufig(an); }
    int latenzKern() const override { return 16; }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
    bool nimmtRad() const override { return true; }
    void bendLaufend(int, float) override {}
    void druckLaufend(int, float) override {}

    int gespeichert() const { return int(undo_.size()); }

private:
    void sichere();
    uint32_t ziehe();

    std::vector<Stand> undo_; // oldest first; message thread only
    uint32_t wuerfel_ = 12345;
};

std::unique_ptr<Kern> macheKern_snarel();

} // namespace qivvst

// The Tessaro device kernel: the tiling canon generator behind the pattern
// generator adapter, with the bus chord and its stepped flag passed on.
#pragma once

#include "MusterAdapter.h"
#include "Tessaro.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_tessaro = "tessaro";
inline constexpr const char* kGeraeteName_tessaro = "Tessaro";

struct TessaroGeraet {
    static constexpr muster_adapter::Tafel tafel {
        tessaro::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::nichts, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::ignorieren, tessaro::pOut, 256, muster_adapter::Schleife::keine,
        muster_adapter::Folge::nichts, muster_adapter::Presets::tabelle,
    };
};

class K_tessaro final : public MusterKernT<tessaro::TessaroKern, TessaroGeraet> {
public:
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override
    {
        engine.setzeBusAkkord(noten, anzahl, oktave);
    }
    void setzeBusAkkordStufig(bool s) override { engine.setzeStufig(s); }
};

std::unique_ptr<Kern> macheKern_tessaro();

} // namespace qivvst

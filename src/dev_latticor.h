// The Latticor device kernel: the scaffold line elaborated in three layers,
// behind the pattern generator adapter.
#pragma once

#include "Latticor.h"
#include "MusterAdapter.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_latticor = "latticor";
inline constexpr const char* kGeraeteName_latticor = "Latticor";

struct LatticorGeraet {
    static constexpr muster_adapter::Tafel tafel {
        latticor::kAnzahlParam, qivtarn::kRateSchwelleFein, muster_adapter::Vorbereiten::engineVorbereiten,
        muster_adapter::Leeren::rueckstellung, muster_adapter::MidiEin::ignorieren, latticor::pOut, 256,
        muster_adapter::Schleife::adapter, muster_adapter::Folge::engine, muster_adapter::Presets::tabelleLinie,
    };
};

class K_latticor final : public MusterKernT<latticor::LatticorKern, LatticorGeraet> {};

std::unique_ptr<Kern> macheKern_latticor();

} // namespace qivvst

// The Pursel device kernel: the tempo canon generator behind the pattern
// generator adapter.
#pragma once

#include "MusterAdapter.h"
#include "Pursel.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_pursel = "pursel";
inline constexpr const char* kGeraeteName_pursel = "Pursel";

struct PurselGeraet {
    static constexpr muster_adapter::Tafel tafel {
        pursel::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::engineLeeren, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::ignorieren, -1, 2048, muster_adapter::Schleife::engine, muster_adapter::Folge::engine,
        muster_adapter::Presets::linie,
    };
};

class K_pursel final : public MusterKernT<pursel::PurselKern, PurselGeraet> {};

std::unique_ptr<Kern> macheKern_pursel();

} // namespace qivvst

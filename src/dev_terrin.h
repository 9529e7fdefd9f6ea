// The Terrin device kernel: figures landing on the bar over a ground line,
// behind the pattern generator adapter. It takes the block's played notes.
#pragma once

#include "MusterAdapter.h"
#include "Terrin.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_terrin = "terrin";
inline constexpr const char* kGeraeteName_terrin = "Terrin";

struct TerrinGeraet {
    static constexpr muster_adapter::Tafel tafel {
        terrin::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::engineLeeren, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::engine, -1, 2048, muster_adapter::Schleife::engine, muster_adapter::Folge::engine,
        muster_adapter::Presets::linie,
    };
};

class K_terrin final : public MusterKernT<terrin::TerrinKern, TerrinGeraet> {};

std::unique_ptr<Kern> macheKern_terrin();

} // namespace qivvst

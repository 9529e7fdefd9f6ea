// The Knottel device kernel: the chaotic walk generator behind the pattern
// generator adapter.
#pragma once

#include "Knottel.h"
#include "MusterAdapter.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_knottel = "knottel";
inline constexpr const char* kGeraeteName_knottel = "Knottel";

// The table is fixed at compile time and reaches the adapter as a template argument. Its entries
// are positional, so their order must match the members of muster_adapter::Tafel.
struct KnottelGeraet {
    static constexpr muster_adapter::Tafel tafel {
        knottel::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::engineLeeren, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::ignorieren, -1, 2048, muster_adapter::Schleife::engine, muster_adapter::Folge::engine,
        muster_adapter::Presets::engineLaden,
    };
};

// Adds nothing of its own: the engine type and the table settle how it behaves.
class K_knottel final : public MusterKernT<knottel::KnottelKern, KnottelGeraet> {};

std::unique_ptr<Kern> macheKern_knottel();

} // namespace qivvst

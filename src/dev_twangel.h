// The Twangel device kernel: a simulated string read as notes, behind the
// pattern generator adapter. Played notes twang the string.
#pragma once

#include "MusterAdapter.h"
#include "Twangel.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_twangel = "twangel";
inline constexpr const char* kGeraeteName_twangel = "Twangel";

// The host sets preset values itself; the kernel has nothing more to load.
struct TwangelGeraet {
    static constexpr muster_adapter::Tafel tafel {
        twangel::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::engineLeeren, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::engine, -1, 2048, muster_adapter::Schleife::engine, muster_adapter::Folge::engine,
        muster_adapter::Presets::ohneLaden,
    };
};

class K_twangel final : public MusterKernT<twangel::TwangelKern, TwangelGeraet> {};

std::unique_ptr<Kern> macheKern_twangel();

} // namespace qivvst

// The Pinnet device kernel: the self-similar row at five speeds behind the
// pattern generator adapter.
#pragma once

#include "MusterAdapter.h"
#include "Pinnet.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_pinnet = "pinnet";
inline constexpr const char* kGeraeteName_pinnet = "Pinnet";

struct PinnetGeraet {
    static constexpr muster_adapter::Tafel tafel {
        pinnet::kAnzahlParam, qivtarn::kRateSchwelleFein, muster_adapter::Vorbereiten::engineVorbereiten,
        muster_adapter::Leeren::rueckstellung, muster_adapter::MidiEin::ignorieren, pinnet::pOut, 256,
        muster_adapter::Schleife::adapter, muster_adapter::Folge::engine, muster_adapter::Presets::tabelle,
    };
};

class K_pinnet final : public MusterKernT<pinnet::PinnetKern, PinnetGeraet> {};

std::unique_ptr<Kern> macheKern_pinnet();

} // namespace qivvst

// The Mockel device kernel: the improviser walking its remembered notes
// behind the pattern generator adapter.
#pragma once

#include "Mockel.h"
#include "MusterAdapter.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_mockel = "mockel";
inline constexpr const char* kGeraeteName_mockel = "Mockel";

struct MockelGeraet {
    static constexpr muster_adapter::Tafel tafel {
        mockel::kAnzahlParam, qivtarn::kRateSchwelleFein, muster_adapter::Vorbereiten::engineVorbereiten,
        muster_adapter::Leeren::rueckstellung, muster_adapter::MidiEin::engine, mockel::pOut, 256,
        muster_adapter::Schleife::adapter, muster_adapter::Folge::engine, muster_adapter::Presets::tabelle,
    };
};

class K_mockel final : public MusterKernT<mockel::MockelKern, MockelGeraet> {};

std::unique_ptr<Kern> macheKern_mockel();

} // namespace qivvst

// The Sibbo device kernel: a motif in seeded variations behind the pattern
// generator adapter. It takes the block's played notes, moves its drum notes
// against the bus octave, and keeps the seed history of "dice" and "undo".
#pragma once

#include "MusterAdapter.h"
#include "Sibbo.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qivvst {

inline constexpr const char* kGeraeteId_sibbo = "sibbo";
inline constexpr const char* kGeraeteName_sibbo = "Sibbo";

struct SibboGeraet {
    static constexpr muster_adapter::Tafel tafel {
        sibbo::kAnzahlParam, qivtarn::kRateSchwelle, muster_adapter::Vorbereiten::engineLeeren, muster_adapter::Leeren::engineLeeren,
        muster_adapter::MidiEin::engine, -1, 2048, muster_adapter::Schleife::engine, muster_adapter::Folge::engine,
        muster_adapter::Presets::linie,
    };
};

class K_sibbo final : public MusterKernT<sibbo::SibboKern, SibboGeraet> {
    using Basis = MusterKernT<sibbo::SibboKern, SibboGeraet>;

public:
    static constexpr int kVerlauf = 16;

    // The bus octave moves the drum notes; the instrument after Sibbo shifts
    // them back, so the kit keeps its pieces in every octave.
    void setzeBusAkkord(const uint8_t*, int, int oktave) override { busOktave = std::clamp(oktave, -3, 3); }
    int holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool offline) override;
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
    void ladePreset(int i) override;
    void setzeParam(int i, float wert) override;

    // Drum notes 36..40 on channel 1 leave moved down by the octave; each
    // note-off with the move its note-on had, kept per pitch in `merker`.
    static void gegenZug(MidiOut* aus, int k, int oktave, int8_t* merker);

    int oktave() const { return busOktave; }
    std::vector<int32_t> verlauf() const;

private:
    void setzeSeed(int32_t seed);
    int32_t aktuellerSeed() const;

    int32_t busOktave = 0;
    int8_t merker[128] = {};
    // Touched by commands, preset loads and the display, never by the audio thread.
    mutable std::mutex verlaufSperre;
    std::vector<int32_t> seeds;
    uint32_t wuerfel = 12345;
    // The seed sent to the host and not yet passed back, -1 when none.
    std::atomic<int32_t> unterwegs { -1 };
};

std::unique_ptr<Kern> macheKern_sibbo();

} // namespace qivvst

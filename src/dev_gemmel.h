// The Gemmel device kernel: the drawn-shape synthesiser in the chain, playing
// its stacks on the Maestrel's key (else its root's major scale, or plain
// equal temperament when it does not follow) and drawing its outlines.
#pragma once

#include "GemmelInstrument.h"
#include "KernAdapter.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_gemmel = "gemmel";
inline constexpr const char* kGeraeteName_gemmel = "Gemmel";

class K_gemmel final : public KernInstrumentT<gemmel::GemmelInstrument, qivtarn::Instrument> {
public:
    K_gemmel();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgt, int grundton, int) override;
    std::string zustand() const override { return engine->zustand(); }
    void setzeZustand(const std::string& text) override;
    bool ganz(int i) const override { return i >= 7 && i <= 11; }
    void ladePreset(int i) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    int latenzKern() const override { return 32; }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;

    // Cleans up the bus steps (rising, inside the period, the period last) and
    // hands them to the engine with the tuning as an offset in cents.
    void sendeTonart(int grundton, const float* cents, int n, float periode, double a4);

    // Longest step list handed on, the period included.
    static constexpr int kStufenMax = 127;
};

std::unique_ptr<Kern> macheKern_gemmel();

// Reads "N:r0,r1,...,r15" as a page sends an outline; false (and nothing
// written) unless N is 0 or 1 and all sixteen radii are finite numbers.
bool gemmelKurveLesen(const std::string& wert, int& welche, float* radien);

} // namespace qivvst

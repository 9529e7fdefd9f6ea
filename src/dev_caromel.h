// The Caromel device kernel: the slice and stutter effect on the host's
// transport, its repeats pitched to the followed key and chord.
#pragma once

#include "CaromelEffekt.h"
#include "KernAdapter.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_caromel = "caromel";
inline constexpr const char* kGeraeteName_caromel = "Caromel";

class K_caromel final : public KernEffektT<caromel::CaromelEffekt> {
public:
    K_caromel();

    const float* presetWerte(int i, int& anzahl) const override;
    bool hatFolge() const override { return true; }
    // The third argument is ignored; only the switch and the root matter.
    void setzeFolge(bool folgen, int grundton, int) override;
    // The engine writes and reads this text itself, so a change of its format belongs there.
    std::string zustand() const override { return engine->zustand(); }
    void setzeZustand(const std::string& text) override { engine->setzeZustand(text); }
    void setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt) override;
    // The index goes through unchanged: host and engine number the parameters alike.
    bool ganz(int i) const override { return engine->ganz(i); }
    void ladePreset(int i) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override;
    // setzeFolge(false) also clears this flag, and setzeFolge(true) does not bring it back, so it
    // has to be set again when following resumes.
    void setzeBusAkkordStufig(bool stufig) override { engine->setzeAkkordStufig(stufig); }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
};

std::unique_ptr<Kern> macheKern_caromel();

} // namespace qivvst

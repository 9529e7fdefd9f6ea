// The render table the stored-output test compares: presets and hand-set
// slots of every class at 48 kHz, with coupling and room, struck at several
// offsets, velocities and places, re-struck and stolen while the mallet is
// still in contact. Every kStufe-th frame of both channels is kept.
#pragma once

#include "TamberlEngine.h"
#include "TamberlPresets.h"

#include <vector>

namespace tamberl_wiedergabe {

constexpr int kFaelle = 14;
constexpr int kBloecke = 24, kBlock = 400; // 0.2 s
constexpr int kStufe = 8;
constexpr int kWerte = kBloecke * kBlock / kStufe * 2; // per case, L and R interleaved

inline const char* kVorlagen[kFaelle] = {
    "kick_tief", "kick_punch", "fremd_gummi_kick", "tom_tief", "conga_rand", "fremd_fallende_membran", "snare_klassik",
    "snare_fett", "fremd_glas_snare", nullptr, nullptr, "ride", "clap", "shaker"};

inline std::vector<float> rendere(int fall) {
  tamberl::Engine e;
  e.prepare(48000.0, kBlock);
  int n = 0;
  const tamberl::Preset* tafel = tamberl::presets(n);
  for (int s = 0; s < 3; ++s) {
    tamberl::SlotParams p;
    if (kVorlagen[fall]) {
      p = tafel[tamberl::presetIndex(kVorlagen[fall])].slot;
      p.tune = std::min(1.0f, p.tune + 0.15f * s);
    } else {
      // A hand-set snare and tom with form, bright material and a hard hit.
      p.soundClass = fall == 9 ? 2 : 1;
      p.tune = 0.3f + 0.25f * s;
      p.material = 0.8f;
      p.body = 0.9f;
      p.snap = 0.8f;
      p.hit = 0.9f;
      p.form = 0.6f;
    }
    p.pan = 0.5f * (s - 1);
    e.setSlot(s, p);
  }
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = 0.5f;
  g.life = fall % 2 ? 0.8f : 0.3f;
  e.setGlobals(g);
  std::vector<float> l(kBlock), r(kBlock), aus;
  aus.reserve(kWerte);
  for (int b = 0; b < kBloecke; ++b) {
    if (b % 6 == 0)
      for (int s = 0; s < 3; ++s)
        e.trigger(s, 53 * s + 7 * b, 0.4f + 0.2f * s, 0.2f + 0.25f * s, 97u * b + s + 1u, nullptr);
    if (b == 8) e.trigger(1, 100, 1.0f, 0.5f, 5u, nullptr); // again while the last hit still rings
    if (b == 8) e.trigger(1, 160, 0.7f, 0.8f, 6u, nullptr); // and while that mallet is in contact
    e.process(l.data(), r.data(), kBlock);
    for (int i = 0; i < kBlock; i += kStufe) {
      aus.push_back(l[i]);
      aus.push_back(r[i]);
    }
  }
  return aus;
}

} // namespace tamberl_wiedergabe

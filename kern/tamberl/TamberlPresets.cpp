/*
 * Keeps the built-in sounds as a compact constant table and widens each row, on the first request,
 * into a Preset with a complete SlotParams. presets() hands out the widened rows and presetIndex()
 * searches the same array, so its result can be used as an index there.
 */
#include "TamberlPresets.h"

#include <cstring>

namespace tamberl {

namespace {

// One row as the table lists it; the fields every sound shares are filled in
// by machen().
struct Zeile {
  // The texts are string literals, so a Preset can copy the pointers and they stay valid for the
  // whole run.
  const char* id;
  const char* name;
  int soundClass;
  // Rows are filled by position: moving a field here without moving its column would still compile
  // and put values into the wrong parameters.
  float tune, body, hit, material, snap, gain, sizzle, scatter, spacing, form;
  int code;
  const char* group;
};

// Inserting or moving a row shifts the indices behind it, while the ids stay the same.
constexpr Zeile kZeilen[] = {
    // id, name, class, tune, body, hit, material, snap, gain, sizzle, scatter, spacing, form, code, group
    {"fremd_fluessig_kick", "Fluessig-Kick", 0, 0.2f, 0.7f, 0.45f, 0.55f, 0.3f, 0.694f, 0.5f, 0.5f, 0.5f, 0.9f, 111, "Werk"},
    {"fremd_gummi_kick", "Gummi-Kick", 0, 0.38f, 0.6f, 0.7f, 0.75f, 0.5f, 0.788f, 0.5f, 0.5f, 0.5f, 0.7f, 112, "Werk"},
    {"fremd_fallende_membran", "Fallende Membran", 1, 0.4f, 0.45f, 0.6f, 0.3f, 0.3f, 3.013f, 0.5f, 0.5f, 0.5f, 1.0f, 121, "Werk"},
    {"fremd_floetenfell", "Floetenfell", 1, 0.58f, 0.55f, 0.5f, 0.5f, 0.2f, 4.67f, 0.5f, 0.5f, 0.5f, 0.85f, 122, "Werk"},
    {"fremd_glas_snare", "Glas-Snare", 2, 0.45f, 0.4f, 0.7f, 0.85f, 0.8f, 1.311f, 0.5f, 0.5f, 0.5f, 0.35f, 131, "Werk"},
    {"fremd_rohr_snare", "Rohr-Snare", 2, 0.3f, 0.4f, 0.6f, 0.2f, 0.65f, 1.21f, 0.5f, 0.5f, 0.5f, 0.15f, 132, "Werk"},
    {"fremd_tonaler_hat", "Tonaler Hat", 3, 0.8f, 0.2f, 0.65f, 0.55f, 0.5f, 4.144f, 0.45f, 0.35f, 0.35f, 1.0f, 141, "Werk"},
    {"fremd_gummiglocke", "Gummiglocke", 3, 0.4f, 0.75f, 0.5f, 0.95f, 0.3f, 7.55f, 0.2f, 0.8f, 0.5f, 0.8f, 142, "Werk"},
    {"fremd_pfeifbecken", "Pfeifbecken", 3, 0.66f, 0.85f, 0.45f, 0.5f, 0.5f, 3.223f, 0.4f, 0.3f, 0.4f, 0.9f, 143, "Werk"},
    {"kick_tief", "Kick Tief", 0, 0.22f, 0.62f, 0.5f, 0.3f, 0.4f, 0.992f, 0.5f, 0.5f, 0.5f, 0.0f, 11, "Vorbild"},
    {"kick_punch", "Kick Punch", 0, 0.48f, 0.3f, 0.85f, 0.55f, 0.75f, 1.162f, 0.5f, 0.5f, 0.5f, 0.0f, 12, "Vorbild"},
    {"kick_sub", "Kick Sub", 0, 0.1f, 0.88f, 0.3f, 0.1f, 0.2f, 0.968f, 0.5f, 0.5f, 0.5f, 0.0f, 13, "Vorbild"},
    {"tom_tief", "Tom Tief", 1, 0.3f, 0.62f, 0.55f, 0.2f, 0.3f, 3.466f, 0.5f, 0.5f, 0.5f, 0.0f, 21, "Vorbild"},
    {"tom_hoch", "Tom Hoch", 1, 0.62f, 0.45f, 0.6f, 0.25f, 0.3f, 3.094f, 0.5f, 0.5f, 0.5f, 0.0f, 22, "Vorbild"},
    {"conga_rand", "Conga Rand", 1, 0.55f, 0.35f, 0.85f, 0.45f, 0.4f, 0.723f, 0.5f, 0.5f, 0.5f, 0.0f, 23, "Vorbild"},
    {"holz_trommel", "Holztrommel", 1, 0.45f, 0.3f, 0.7f, 0.7f, 0.3f, 1.722f, 0.5f, 0.5f, 0.5f, 0.0f, 24, "Vorbild"},
    {"snare_klassik", "Snare Klassik", 2, 0.4f, 0.45f, 0.65f, 0.4f, 0.6f, 1.516f, 0.5f, 0.5f, 0.5f, 0.0f, 31, "Vorbild"},
    {"snare_trocken", "Snare Trocken", 2, 0.55f, 0.2f, 0.8f, 0.3f, 0.65f, 1.195f, 0.5f, 0.5f, 0.5f, 0.0f, 32, "Vorbild"},
    {"snare_fett", "Snare Fett", 2, 0.22f, 0.65f, 0.55f, 0.6f, 0.75f, 1.004f, 0.5f, 0.5f, 0.5f, 0.0f, 33, "Vorbild"},
    {"hat_zu", "HiHat Zu", 3, 0.88f, 0.06f, 0.7f, 0.55f, 0.5f, 7.267f, 0.45f, 0.35f, 0.35f, 0.0f, 41, "Vorbild"},
    {"hat_offen", "HiHat Offen", 3, 0.88f, 0.52f, 0.6f, 0.55f, 0.4f, 3.475f, 0.55f, 0.35f, 0.35f, 0.0f, 42, "Vorbild"},
    {"ride", "Ride", 3, 0.66f, 0.85f, 0.45f, 0.5f, 0.5f, 1.67f, 0.4f, 0.3f, 0.4f, 0.0f, 43, "Vorbild"},
    {"hat_808", "HiHat 808", 3, 0.55f, 0.18f, 0.6f, 0.05f, 0.3f, 6.666f, 0.5f, 0.5f, 0.5f, 0.0f, 44, "Vorbild"},
    {"glocke", "Glocke", 3, 0.42f, 0.75f, 0.5f, 0.95f, 0.3f, 4.968f, 0.2f, 0.8f, 0.5f, 0.0f, 45, "Vorbild"},
    {"clap", "Clap", 4, 0.45f, 0.45f, 0.65f, 0.5f, 0.5f, 1.873f, 0.5f, 0.5f, 0.5f, 0.0f, 51, "Vorbild"},
    {"clap_dicht", "Clap Dicht", 4, 0.35f, 0.25f, 0.9f, 0.35f, 0.75f, 2.336f, 0.5f, 0.5f, 0.5f, 0.0f, 52, "Vorbild"},
    {"shaker", "Shaker", 5, 0.5f, 0.35f, 0.6f, 0.55f, 0.5f, 0.33f, 0.5f, 0.5f, 0.5f, 0.0f, 61, "Vorbild"},
    {"shaker_grob", "Shaker Grob", 5, 0.3f, 0.5f, 0.75f, 0.25f, 0.8f, 0.209f, 0.5f, 0.5f, 0.5f, 0.0f, 62, "Vorbild"},
};

// Taken from the table itself, so a new row needs no count changed by hand.
constexpr int kAnzahl = static_cast<int>(sizeof kZeilen / sizeof kZeilen[0]);

struct Tabelle {
  Preset rows[kAnzahl];
  // Joins each row with the fields that no row lists. Row 9, kick_tief, becomes class 0 with tune
  // 0.22, gain 0.992 and code 11, plus the shared values.
  Tabelle() {
    for (int i = 0; i < kAnzahl; ++i) {
      const Zeile& z = kZeilen[i];
      SlotParams p;
      p.soundClass = z.soundClass;
      p.tune = z.tune;
      p.body = z.body;
      p.hit = z.hit;
      p.material = z.material;
      p.snap = z.snap;
      // This and the other constants below equal the defaults of SlotParams; setting them here
      // keeps the sounds unchanged if a default there changes.
      p.fixedHz = 0.0f;
      p.exciterGain = 1.0f;
      p.exciterMix = 0.0f;
      p.gain = z.gain;
      p.pan = 0.0f;
      p.coupleSend = 1.0f;
      p.chokeGroup = -1;
      p.sizzle = z.sizzle;
      p.scatter = z.scatter;
      p.spacing = z.spacing;
      p.spare = 0.5f;
      p.form = z.form;
      p.soundCode = z.code;
      rows[i] = Preset{z.id, z.name, p, z.group};
    }
  }
};

// A function-local static is ready at its first use, even when the constructor of another static
// object asks for it.
const Tabelle& tabelle() {
  static const Tabelle t; // built once, safely across threads
  return t;
}

} // namespace

// Gives a view of the shared table, not a copy: the caller must not free it, and the pointer is
// the same on every call.
const Preset* presets(int& count) {
  count = kAnzahl;
  return tabelle().rows;
}

// Linear search comparing case and length too: kick_tief gives 9, while the display name Kick Tief
// gives -1, as does an empty text.
int presetIndex(std::string_view id) {
  int n = 0;
  const Preset* p = presets(n);
  for (int i = 0; i < n; ++i)
    if (id == p[i].id) return i;
  return -1;
}

} // namespace tamberl

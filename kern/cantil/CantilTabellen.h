// The Cantil parameter and preset tables (written by tools/cantil/cantil_daten.py).
#pragma once

#include "QivTarn.h"

namespace qivtarn {

constexpr int kCantilParams = 48;
constexpr int kCantilPresets = 70;
constexpr int kCantilKategorien = 7;

enum CantilParamArt : int { kCantilStetig = 0, kCantilGanz = 1, kCantilWahl = 2 };

struct CantilParamZeile {
    ParamInfo info;
    int32_t art;
    const char* const* wahl;  // null-terminated, null for other kinds
};

struct CantilPresetZeile {
    const char* name;
    const char* kategorie;
    const char* beschreibung;
    const float* werte;  // kCantilParams values
};

extern const CantilParamZeile kParam[kCantilParams];
extern const CantilPresetZeile kPresets[kCantilPresets];
extern const char* const kKategorien[kCantilKategorien];

// Parameter numbers the engine reads by name.
enum CantilP : int {
    P_ATTACK, P_DECAY, P_SUSTAIN, P_RELEASE, P_MODE, P_FTYPE, P_CUTOFF, P_RESO, P_ENVAMT, P_SIZE, P_DAMP,
    P_PREDELAY, P_MIX, P_VOL, P_VOWEL, P_CHOIR, P_SATZ, P_SCATTER, P_SEED, P_SMODE, P_WALK, P_SLOPPY, P_SETB,
    P_BLEND, P_SPAN, P_JUMP, P_JMODE, P_SSTART, P_REV, P_DROP, P_LVL, P_LOCK, P_REROLL, P_LRATE, P_LSYNC,
    P_LDEPTH, P_LSHAPE, P_LSPREAD, P_LRETRIG, P_LGLIDE, P_SPSRC, P_SPMIX, P_SPRATE, P_SPSYNC, P_SPFILT,
    P_SPDECAY, P_SPRELEASE, P_SPCONS
};
static_assert(P_SPCONS == kCantilParams - 1);

} // namespace qivtarn

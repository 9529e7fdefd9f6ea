#include "dev_slabbe.h"

#include <cstring>

namespace qivvst {

SlabbeKern::SlabbeKern(std::unique_ptr<qivtarn::SlabbeEffekt> e) : KernEffektT(std::move(e)) {}

// The device's own root (0..11) is a pitch class; the engine takes a note.
void SlabbeKern::setzeFolge(bool folgen, int grundton, int)
{
    engine->setzeFolge(folgen ? grundton + 60 : -1, 0.0f);
}

// Only the root matters to the plate: the scale, its period and A4 do not.
// A bus root already arrives as a note; a bare pitch class is lifted to one.
void SlabbeKern::setzeTonart(int grundton, const float*, int, float, double)
{
    const int note = grundton < 0 ? -1 : grundton >= 12 ? grundton : grundton + 60;
    engine->setzeFolge(note, 0.0f);
}

bool SlabbeKern::ganz(int i) const
{
    if (i < 0 || i >= engine->anzahlParam()) return false;
    const qivtarn::ParamInfo* p = engine->param(i);
    return p != nullptr && std::strcmp(p->id, "eco") == 0;
}

std::unique_ptr<Kern> macheKern_slabbe() { return std::make_unique<SlabbeKern>(qivtarn::macheSlabbe()); }

} // namespace qivvst

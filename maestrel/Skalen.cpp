/*
 * Looks up a scale's name and returns a pointer past the fixed prefix, without copying anything.
 */
#include "Skalen.h"

#include <cstring>

namespace qivvst {

const char* skalaAnzeigeName(int index)
{
    const char* n = skala(index).name;
    static const char kVorsatz[] = "Ableton/";
    if (std::strncmp(n, kVorsatz, sizeof kVorsatz - 1) == 0)
        return n + sizeof kVorsatz - 1;
    return n;
}

} // namespace qivvst

// Grid, network and growth kinds do not move yet: their steps leave the world
// as it is, so that such a world still ticks and crosses safely.
#include "World.h"

namespace murv {

void World::grid(const float*, float, float, const VideoView&, long long, Hits&) {}
void World::graph(const float*, float, float, long long, Hits&) {}
void World::growth(const float*, float, float, long long, Hits&) {}

} // namespace murv
